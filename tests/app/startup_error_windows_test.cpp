// When the branded window cannot be made, the entry's error box stays on screen until the
// player answers it. The window's buttons are refused here by a CBT hook, as a desktop out of
// resources would refuse them.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "app/entry_windows.h"
#include "app/launch.h"
#include "base/log.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"
#include "ui/ui_windows.h"

namespace orvx {
namespace {

std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Set by the hook when a dialog (the message box) is created: whether a WM_QUIT was waiting in
// the queue then. The box's own loop would take it and close at once.
std::atomic<bool> boxCreated{false};
std::atomic<bool> quitPendingAtBox{false};

LRESULT CALLBACK refuseBrandButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const HWND created = reinterpret_cast<HWND>(wParam);
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (create->hwndParent != nullptr && classOf(create->hwndParent) == kBrandClassName) {
      return 1;  // no button for the branded window
    }
    if (classOf(created) == L"#32770" && !boxCreated.exchange(true)) {
      MSG quit;
      quitPendingAtBox = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND visibleBoxOfThisProcess() {
  struct search {
    HWND found = nullptr;
  } s;
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId() && IsWindowVisible(window) &&
            classOf(window) == L"#32770") {
          reinterpret_cast<search*>(parameter)->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

TEST(startupError, BoxStaysUntilThePlayerAnswersIt) {
  const bool com =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  testing::scopedEnvironment localAppData("LOCALAPPDATA", testing::freshFolder("startup-error"));
  HHOOK hook = SetWindowsHookExW(WH_CBT, refuseBrandButtons, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  // The player: waits for the box, reads it and presses OK.
  const DWORD entryThread = GetCurrentThreadId();
  std::atomic<bool> answered{false};
  std::atomic<bool> returned{false};
  std::string shown;
  std::thread player([&] {
    HWND box = nullptr;
    if (!testing::waitUntil([&] { return (box = visibleBoxOfThisProcess()) != nullptr; },
                            30 * kSecond)) {
      if (!returned) PostThreadMessageW(entryThread, WM_QUIT, 0, 0);  // never hang the test
      return;
    }
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's message text
    shown = narrow(text);
    answered = true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });

  windowsEntry entry;
  EXPECT_EQ(runEntry({"ORVX Support.exe"}, entry), 0);
  returned = true;
  const bool answeredFirst = answered;
  player.join();
  UnhookWindowsHookEx(hook);
  setLogTarget(nullptr);
  if (com) CoUninitialize();

  EXPECT_TRUE(boxCreated);
  EXPECT_FALSE(quitPendingAtBox) << "a WM_QUIT waited for the box's loop";
  EXPECT_TRUE(answeredFirst) << "the box closed before the player answered it";
  EXPECT_EQ(shown, "Не удалось открыть ORVX Support.\n\nне удалось создать кнопки помощника");
}

}  // namespace
}  // namespace orvx
