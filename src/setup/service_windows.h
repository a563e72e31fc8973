// The RustDesk client's Windows service through the service control manager: its status and
// its start. Nothing here registers, changes, stops or deletes the service.
#pragma once

#include <windows.h>

#include <functional>

#include "base/error.h"
#include "setup/setup_flow.h"

namespace orvx {

// Opens the service manager and the "RustDesk" service with `access`, runs `operation` on the
// service handle, closes the service and then the manager, and returns the operation's error
// (or the error of opening).
Error withRustDeskService(DWORD access, const std::function<Error(SC_HANDLE)>& operation);

// The service's status. Not registered: Exists false and no error. Marked for deletion: the zero
// snapshot with errServiceMarkedForDelete itself. Any other failure: the zero snapshot and the
// error.
Result<serviceSnapshot> rustDeskServiceStatus();

// Asks the service control manager to start the service; an already running one is success.
Error startRustDeskService();

}  // namespace orvx
