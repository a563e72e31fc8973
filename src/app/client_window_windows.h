// The desktop side of the client window hand-off: finding the installed client's main window,
// showing it and starting the client.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/error.h"
#include "ui/ui_flow.h"

namespace orvx {

// The one desktop implementation of the wait loop's backend. Make a fresh one right before
// the wait: `now` counts from its creation.
class windowsUI : public uiBackend {
 public:
  windowsUI(std::string clientPath, std::uint32_t clientSession)
      : path(std::move(clientPath)), session(clientSession), start(monotonicNow()) {}

  // The first top-level window titled "RustDesk" (in any case) whose process runs in `session`
  // and runs exactly the executable `path`, or 0.
  std::uint64_t findMainWindow() override;
  // Visible and not minimised.
  bool isShown(std::uint64_t window) override;
  // Starts `path` with no arguments from its own folder; lets it take the foreground.
  Error launchMain() override;
  Duration now() override;
  // Restores a minimised window (shows any other), then brings it to the foreground.
  void showMainWindow(std::uint64_t window) override;
  void sleep(Duration duration) override;

  std::string path;       // the installed client executable
  std::uint32_t session;  // the launcher's own terminal-services session
  Duration start;         // monotonic reading at creation
};

}  // namespace orvx
