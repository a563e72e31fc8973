// Durations are signed 64-bit nanosecond counts on a monotonic clock.
#pragma once

#include <cstdint>

namespace orvx {

using Duration = std::int64_t;

constexpr Duration kNanosecond = 1;
constexpr Duration kMillisecond = 1'000'000;
constexpr Duration kSecond = 1'000'000'000;

// Nanoseconds on the process's monotonic clock (its origin has no meaning).
Duration monotonicNow();
// Blocks the calling thread for `d` (nothing for zero or less).
void sleepFor(Duration d);

}  // namespace orvx
