#include "base/clock.h"

#include <chrono>
#include <thread>

namespace orvx {

Duration monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleepFor(Duration d) {
  if (d > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(d));
}

}  // namespace orvx
