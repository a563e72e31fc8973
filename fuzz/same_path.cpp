// Comparing executable paths, all from outside (the process image, registry values): the
// answer does not depend on the order, agrees with comparing the cleaned forms and is
// transitive. The input is up to three NUL-separated paths.
#include "base/path.h"
#include "fuzz/fuzz_check.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view a;
  std::string_view rest;
  std::string_view b;
  std::string_view c;
  fuzz::splitAtNul(fuzz::textOf(data, size), a, rest);
  fuzz::splitAtNul(rest, b, c);
  const bool same = samePath(a, b);
  FUZZ_CHECK(same == samePath(b, a));
  FUZZ_CHECK(same == samePath(cleanPath(a), cleanPath(b)));
  if (same && samePath(b, c)) FUZZ_CHECK(samePath(a, c));
  return 0;
}
