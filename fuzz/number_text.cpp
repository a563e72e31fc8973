// Error-code texts and number formatting: exit codes and Windows codes come from other
// programs and the system, so every 32- and 64-bit value must print as the standard decimal
// or hexadecimal digits. The first 20 bytes give the numbers; any bytes after them are used
// as a format text with a mix of arguments, which must never read past its arguments.
#include <charconv>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/format.h"
#include "fuzz/fuzz_check.h"
#include "setup/command_line.h"

using namespace orvx;

namespace {

template <typename T>
std::string digits(T value, int base) {
  char buffer[72];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  return std::string(buffer, result.ptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 20) return 0;
  std::uint32_t code = 0;
  std::uint64_t unsignedValue = 0;
  std::int64_t signedValue = 0;
  std::memcpy(&code, data, 4);
  std::memcpy(&unsignedValue, data + 4, 8);
  std::memcpy(&signedValue, data + 12, 8);

  const std::string status = exitStatusText(code);
  if (code < 65536) {
    FUZZ_CHECK(status == "exit status " + digits(code, 10));
  } else {
    FUZZ_CHECK(status == "exit status 0x" + digits(code, 16));
  }

  FUZZ_CHECK(format("%d", unsignedValue) == digits(unsignedValue, 10));
  FUZZ_CHECK(format("%x", unsignedValue) == digits(unsignedValue, 16));
  FUZZ_CHECK(format("%d", signedValue) == digits(signedValue, 10));
  // Hexadecimal of a negative number is its sign and magnitude, as in the decimal form.
  FUZZ_CHECK(format("%x", signedValue) == digits(signedValue, 16));
  FUZZ_CHECK(format("%v|%%|%d", code, signedValue) ==
             digits(code, 10) + "|%|" + digits(signedValue, 10));

  const std::string_view pattern(reinterpret_cast<const char*>(data + 20), size - 20);
  const Error cause = Error::make("cause");
  (void)format(pattern);
  (void)format(pattern, code, signedValue, "text", true);
  const Error wrapped = errorf(pattern, cause, unsignedValue, cause);
  FUZZ_CHECK(wrapped.text() == format(pattern, cause, unsignedValue, cause));
  return 0;
}
