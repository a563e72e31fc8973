// Random numbers from the system's generator (CNG, loaded from System32).
#pragma once

#include <cstdint>

#include "base/error.h"

namespace orvx {

// A random number below 2^63, for names that must not be guessed or must not collide.
Result<std::uint64_t> randomNumber();

}  // namespace orvx
