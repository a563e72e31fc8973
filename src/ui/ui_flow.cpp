#include "ui/ui_flow.h"

#include "base/format.h"

namespace orvx {

Error ensureMainWindow(uiBackend& backend) {
  const Duration loopStart = backend.now();
  Duration nextLaunch = loopStart;
  int launches = 0;
  Error lastLaunchError;
  std::uint64_t lastRequested = 0;
  std::uint64_t lastShown = 0;
  Duration shownSince = 0;

  // The limit is tested only at the top, so a pass that has begun runs to its end.
  while (backend.now() - loopStart < kMainWindowLimit) {
    const std::uint64_t window = backend.findMainWindow();
    std::uint64_t shown = 0;
    if (window == 0) {
      lastRequested = 0;
    } else {
      // A window seen for the first time is always asked to show; the same window only when
      // it has been hidden or minimised since.
      if (window != lastRequested || !backend.isShown(window)) backend.showMainWindow(window);
      lastRequested = window;
      if (backend.isShown(window)) {
        shown = window;
        if (window != lastShown) shownSince = backend.now();
        if (backend.now() - shownSince >= kMainWindowStable) return Error();
      }
    }
    if (shown == 0 && backend.now() >= nextLaunch && launches < kMainLaunchLimit) {
      lastLaunchError = backend.launchMain();
      // Spacing counts from the moment the launch returned: a slow shell start does not
      // eat into the client's time to open its window.
      nextLaunch = backend.now() + kMainLaunchSpacing;
      ++launches;
    }
    backend.sleep(kMainWindowPass);
    lastShown = shown;
  }
  if (lastLaunchError) return errorf("не удалось открыть окно RustDesk: %w", lastLaunchError);
  return Error::make(
      "главное окно RustDesk не появилось за 25 секунд; приложение не было остановлено");
}

}  // namespace orvx
