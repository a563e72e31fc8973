// The --ui= window number of the elevated copy's command line, which anyone may write. It is
// accepted exactly when it is a non-zero unsigned 64-bit decimal of ASCII digits, and then
// names that number.
#include <charconv>
#include <string>
#include <vector>

#include "app/launch.h"
#include "base/format.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view number = fuzz::textOf(data, size);

  // The reference reading: digits only, and std::from_chars for the range.
  bool digitsOnly = !number.empty();
  for (const char c : number) digitsOnly = digitsOnly && c >= '0' && c <= '9';
  std::uint64_t reference = 0;
  bool fits = false;
  if (digitsOnly) {
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), reference);
    fits = error == std::errc() && end == number.data() + number.size();
  }

  std::uint64_t parsed = 0;
  const bool ok = parseDecimal(number, parsed);
  FUZZ_CHECK(ok == (digitsOnly && fits));
  if (ok) {
    FUZZ_CHECK(parsed == reference);
    const std::string printed = format("%d", parsed);
    const std::size_t firstDigit = number.find_first_not_of('0');
    FUZZ_CHECK(printed == (firstDigit == std::string_view::npos ? std::string_view("0")
                                                                : number.substr(firstDigit)));
  }

  const std::vector<std::string> arguments = {"--setup", "--ui=" + std::string(number)};
  const Result<std::uint64_t> window = parseSetupArguments(arguments);
  if (ok && parsed != 0) {
    FUZZ_CHECK(window.ok() && window.value == parsed);
  } else {
    FUZZ_CHECK(!window.ok() && window.error.text() == "неверное окно помощника");
  }
  return 0;
}
