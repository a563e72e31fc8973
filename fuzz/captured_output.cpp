// The client's captured output (an option read): a leading byte order mark goes, then Unicode
// white space at both ends, whatever bytes the child wrote. The result is the plain trim of the
// output without its mark, and trimming is idempotent.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/command_line.h"

using namespace orvx;

namespace {

// True when the text starts with a white-space code point, decoded forward.
bool startsWithSpace(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  return isUnicodeSpace(decodeUtf8(text, pos));
}

// True when one of the text's last 1 to 4 bytes starts a white-space code point that ends
// exactly at the end.
bool endsWithSpace(std::string_view text) {
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    std::size_t pos = text.size() - length;
    if (isUnicodeSpace(decodeUtf8(text, pos)) && pos == text.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output = fuzz::textOf(data, size);
  const std::string cleaned = cleanCapturedOutput(output);

  std::string_view unmarked = output;
  if (unmarked.starts_with("\xEF\xBB\xBF")) unmarked.remove_prefix(3);
  FUZZ_CHECK(cleaned == trimSpace(unmarked));
  FUZZ_CHECK(trimSpace(cleaned) == cleaned);
  FUZZ_CHECK(!startsWithSpace(cleaned));
  FUZZ_CHECK(!endsWithSpace(cleaned));
  // A mark after leading white space is kept; any other cleaned text cleans to itself.
  if (!cleaned.starts_with("\xEF\xBB\xBF")) FUZZ_CHECK(cleanCapturedOutput(cleaned) == cleaned);
  return 0;
}
