#include "app/client_window_windows.h"

#include <windows.h>

#include <mutex>

#include "base/log.h"
#include "base/path.h"
#include "base/process_windows.h"
#include "base/system32_windows.h"
#include "base/text.h"
#include "base/wide_windows.h"

namespace orvx {
namespace {

// EnumWindows hands its callback only the window and a parameter, so the search's target and
// result live in one process-wide record; the lock lets only one enumeration use it at a time.
struct windowSearch {
  std::mutex lock;
  std::string path;
  std::uint32_t session = 0;
  HWND found = nullptr;
};

windowSearch& search() {
  static windowSearch state;
  return state;
}

BOOL CALLBACK matchMainWindow(HWND window, LPARAM) {
  windowSearch& s = search();
  wchar_t title[512];
  const int length = GetWindowTextW(window, title, 512);
  if (length <= 0) return TRUE;
  if (!equalFold(narrow(title, static_cast<std::size_t>(length)), "RustDesk")) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return TRUE;
  // The session first: it is cheap, and the owner is only opened for windows in our session.
  if (sessionID(processId) != s.session) return TRUE;
  std::string owner = processPath(processId);
  if (owner.starts_with("\\\\?\\")) owner.erase(0, 4);
  if (owner.empty() || !samePath(owner, s.path)) return TRUE;
  s.found = window;
  return FALSE;
}

HWND handleOf(std::uint64_t window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

}  // namespace

std::uint64_t windowsUI::findMainWindow() {
  windowSearch& s = search();
  std::lock_guard<std::mutex> guard(s.lock);
  s.path = path;
  s.session = session;
  s.found = nullptr;
  // EnumWindows reports failure when the callback stops it early, so its result says nothing.
  EnumWindows(matchMainWindow, 0);
  return reinterpret_cast<std::uintptr_t>(s.found);
}

bool windowsUI::isShown(std::uint64_t window) {
  const bool visible = IsWindowVisible(handleOf(window)) != FALSE;
  const bool minimised = IsIconic(handleOf(window)) != FALSE;
  return visible && !minimised;
}

Error windowsUI::launchMain() {
  logLine("Opening main UI normally, with installation folder as working directory");
  Result<UniqueHandleValue> started = shellStart(path, "open", "");
  if (started.value) {
    static auto* processIdOf =
        loadedFunction<decltype(GetProcessId)>(L"kernel32.dll", "GetProcessId");
    static auto* allowForeground = loadedFunction<decltype(AllowSetForegroundWindow)>(
        L"user32.dll", "AllowSetForegroundWindow");
    const DWORD id = processIdOf != nullptr ? processIdOf(started.value.get()) : 0;
    // The new client may then bring its own window to the front over the launcher.
    if (id != 0 && allowForeground != nullptr) allowForeground(id);
  }
  return started.error;
}

Duration windowsUI::now() {
  return monotonicNow() - start;
}

void windowsUI::showMainWindow(std::uint64_t window) {
  HWND handle = handleOf(window);
  // The asynchronous call never waits for the client's (possibly busy) window thread.
  ShowWindowAsync(handle, IsIconic(handle) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(handle);
  logf("Requested main-window visibility: hwnd=%x", window);
}

void windowsUI::sleep(Duration duration) {
  sleepFor(duration);
}

}  // namespace orvx
