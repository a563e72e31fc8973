// The branded window's run that is not the preview: the setup, in this process or in an
// elevated copy, then the client window hand-off.
#pragma once

#include <windows.h>

#include "base/error.h"

namespace orvx {

// Gets the machine ready and opens the client's window; `window` is the branded window the
// elevated copy reports its progress to. Returns the run's error or none.
Error setupRun(HWND window);

}  // namespace orvx
