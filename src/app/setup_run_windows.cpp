#include "app/setup_run_windows.h"

#include <cstdint>
#include <string>

#include "app/client_window_windows.h"
#include "app/elevation_windows.h"
#include "app/entry_windows.h"
#include "base/process_windows.h"
#include "setup/install_windows.h"
#include "setup/progress_windows.h"
#include "setup/setup_windows.h"
#include "ui/ui_flow.h"

namespace orvx {

Error setupRun(HWND window) {
  // An administrator needs no elevated copy: the setup runs here, and from now on this
  // process's lines go to setup.log.
  Error error;
  if (isAdmin()) {
    initLog(true);
    error = setup();
  } else {
    error = elevatedSetup(reinterpret_cast<std::uintptr_t>(window));
  }
  if (error) return error;
  reportStage(8);
  const std::string client = installedRustDesk();
  if (client.empty()) return Error::make("установленный RustDesk не найден");
  windowsUI ui(client, sessionID(GetCurrentProcessId()));
  return ensureMainWindow(ui);
}

}  // namespace orvx
