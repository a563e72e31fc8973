// The one assertion of the fuzz targets: it stays on in every build type and names the failed
// property, so that a finding is readable without a debugger.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace orvx::fuzz {

// The input as text; libFuzzer hands each run a buffer of exactly `size` bytes, so ASan
// reports any read past it.
inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first NUL byte into two texts (the second empty without one).
inline void splitAtNul(std::string_view text, std::string_view& first, std::string_view& second) {
  const std::size_t nul = text.find('\0');
  first = text.substr(0, nul);
  second = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
}

}  // namespace orvx::fuzz
