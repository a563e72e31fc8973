// The branded window.
#pragma once

#include <string>

#include "base/error.h"

namespace orvx {

// Shows the branded window and runs its message loop until it is destroyed.
Error runBrandedUI(const std::string& logPath, bool preview);

}  // namespace orvx
