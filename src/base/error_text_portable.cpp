// Outside Windows there is no system message table: every code reads as its number.
#include "base/error.h"
#include "base/format.h"

namespace orvx {

std::string windowsErrorText(std::uint32_t code) {
  return format("winapi error #%d", code);
}

}  // namespace orvx
