// Handing the setup to an elevated copy of this executable and reading its outcome back.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

// Starts this executable through the elevation prompt with "--setup --ui=<window>", waits up
// to 10 minutes, 5 more for each fallback download address, and turns its exit code (and its
// error line in setup.log) into the result.
Error elevatedSetup(std::uintptr_t window);

// The same hand-off for a given executable and wait limit.
Error elevatedSetupWith(const std::string& executable, std::uintptr_t window, Duration waitLimit);

}  // namespace orvx
