// The wait for the client's main window: start the installed client, bring its main window to
// the front and wait until it has stayed visible. No system call lives here.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

// What the wait loop needs from the desktop. Every call comes from one thread.
class uiBackend {
 public:
  virtual ~uiBackend() = default;
  // The client's main window, or 0 when there is none.
  virtual std::uint64_t findMainWindow() = 0;
  // True when the window is visible and not minimised.
  virtual bool isShown(std::uint64_t window) = 0;
  // Starts the client once.
  virtual Error launchMain() = 0;
  // Time since the backend was created, on a monotonic clock.
  virtual Duration now() = 0;
  // Asks the system to show, restore and activate the window.
  virtual void showMainWindow(std::uint64_t window) = 0;
  virtual void sleep(Duration duration) = 0;
};

inline constexpr Duration kMainWindowLimit = 25 * kSecond;
inline constexpr Duration kMainWindowPass = 200 * kMillisecond;
inline constexpr Duration kMainWindowStable = 800 * kMillisecond;
inline constexpr Duration kMainLaunchSpacing = 5 * kSecond;
inline constexpr int kMainLaunchLimit = 4;

// Starts the client as needed (at most 4 times, 5 s apart) and waits up to 25 s until one main
// window has been seen shown for 800 ms. The client is never stopped, whatever the outcome.
Error ensureMainWindow(uiBackend& backend);

}  // namespace orvx
