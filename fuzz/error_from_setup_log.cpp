// Reading the elevated copy's error back from the tail of setup.log, which any earlier run or
// a torn write may have left in any state. The first four bytes choose the process id, the
// rest is the log text; the result is checked against a plain line-by-line reading.
#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/setup_flow.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t processId = 0;
  std::memcpy(&processId, data, 4);
  // Small ids are the interesting ones: they collide with prefixes of longer ids.
  processId %= 2000;
  const std::string_view text = fuzz::textOf(data + 4, size - 4);

  const std::string found = errorFromSetupLog(text, processId);

  const std::string key = format("SETUP_RESULT pid=%d error=", processId);
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t feed = text.find('\n', begin);
    lines.push_back(text.substr(begin, feed == std::string_view::npos ? feed : feed - begin));
    if (feed == std::string_view::npos) break;
    begin = feed + 1;
  }
  std::string expected;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::size_t at = line->find(key);
    if (at == std::string_view::npos) continue;
    expected = std::string(trimSpace(line->substr(at + key.size())));
    break;
  }
  FUZZ_CHECK(found == expected);
  FUZZ_CHECK(found.find('\n') == std::string::npos);
  FUZZ_CHECK(trimSpace(found) == found);
  return 0;
}
