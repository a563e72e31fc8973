// The branded window under Wine on a virtual display: the window runs on the test's own thread,
// its messages are pumped here, and the client area is read back as pixels.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/progress_windows.h"
#include "support/test_support_windows.h"
#include "ui/ui_windows.h"

namespace orvx {
namespace {

constexpr std::string_view kPreviewEnd =
    "Предпросмотр завершён. Программы не устанавливались, настройки не изменялись.";

// The client area as 0xRRGGBB values.
struct capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::string hex(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof(text), "#%06X", static_cast<unsigned>(colour));
  return text;
}

class brandWindow : public ::testing::Test {
 public:
  void SetUp() override {
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    ui_.instance = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
    // A run's worker posts until its end; let it finish before the next test's window exists.
    if (open() && ui_.busy) {
      EXPECT_TRUE(pumpUntil([&] { return !ui_.busy; }));
    }
    closeBrandedWindow(ui_);
    pumpPending();
    progressWindow.store(0);
    if (com_) CoUninitialize();
  }

  void open(bool preview) {
    ui_.preview = preview;
    ui_.run = previewRun;
    ASSERT_FALSE(openBrandedWindow(ui_));
    pumpPending();
    ASSERT_EQ(GetFocus(), ui_.primary);
  }

  // Dispatches what is queued, as the window's message loop would.
  void pumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;  // the window's end; the test goes on
      dispatchBrandMessage(ui_, message);
    }
  }
  // Runs the window until `done` holds; false when `limit` passed first.
  bool pumpUntil(const std::function<bool()>& done, Duration limit = 15 * kSecond) {
    const Duration deadline = monotonicNow() + limit;
    while (!done()) {
      if (monotonicNow() > deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      pumpPending();
    }
    return true;
  }

  // A key pressed and released as the system delivers it: to the focused control, or, when
  // nothing has the focus, to the active window as a system key.
  void press(WORD key, bool alt = false) {
    HWND target = GetFocus();
    bool system = alt;
    if (target == nullptr) {
      target = GetActiveWindow();
      system = true;
    }
    ASSERT_NE(target, nullptr);
    const LPARAM down = 1 | (alt ? (1 << 29) : 0);
    const LPARAM up = down | (1 << 30) | (1u << 31);
    PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
    pumpPending();
    if (IsWindow(target)) PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, key, up);
    pumpPending();
  }

  // Closes the window and opens a fresh one in the idle view.
  void reopen(bool preview) {
    if (open() && ui_.busy) {
      ASSERT_TRUE(pumpUntil([&] { return !ui_.busy; }));
    }
    closeBrandedWindow(ui_);
    pumpPending();
    ui_ = brandUI();
    ui_.instance = GetModuleHandleW(nullptr);
    open(preview);
  }

  bool open() const { return ui_.window != nullptr && IsWindow(ui_.window); }
  std::string caption(HWND button) const {
    wchar_t text[160] = {};
    GetWindowTextW(button, text, 160);
    return narrow(text);
  }

  capture grab() {
    RedrawWindow(ui_.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client = {};
    GetClientRect(ui_.window, &client);
    capture shot;
    shot.width = client.right;
    shot.height = client.bottom;
    HDC windowDc = GetDC(ui_.window);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(windowDc);
    HGDIOBJ previous = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.width, shot.height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(words, words + static_cast<std::size_t>(shot.width) * shot.height);
    for (std::uint32_t& p : shot.pixels) p &= 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(dib);
    ReleaseDC(ui_.window, windowDc);
    return shot;
  }

  // The pixel at a point given in layout units.
  std::uint32_t colourAt(const capture& shot, std::int64_t x, std::int64_t y) const {
    return shot.at(ui_.px(x), ui_.px(y));
  }
  void expectColour(const capture& shot, std::int64_t x, std::int64_t y, std::uint32_t colour,
                    const char* what) const {
    EXPECT_EQ(hex(colourAt(shot, x, y)), hex(colour))
        << what << " at " << x << "," << y << " (scale " << ui_.scale << ")";
  }
  // True when some pixel of the box (layout units) has exactly this colour.
  bool boxHolds(const capture& shot, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                std::uint32_t colour) const {
    const RECT r = ui_.rect(x, y, w, h);
    for (int py = r.top; py < r.bottom; ++py) {
      for (int px = r.left; px < r.right; ++px) {
        if (shot.at(px, py) == colour) return true;
      }
    }
    return false;
  }
  // Pixels on the top edge of the focus rectangle of a button that differ from its fill.
  int focusMarks(const capture& shot, HWND button, std::uint32_t fill) const {
    RECT box = {};
    GetWindowRect(button, &box);
    MapWindowPoints(nullptr, ui_.window, reinterpret_cast<POINT*>(&box), 2);
    const int e = ui_.px(5);
    int marks = 0;
    for (int x = box.left + e + 12; x < box.right - e - 12; ++x) {
      if (shot.at(x, box.top + e) != fill) ++marks;
    }
    return marks;
  }

  // Saves the client area for the README gallery when ORVX_SCREENSHOT_DIR names a folder.
  void saveShot(const capture& shot, const std::string& name) const {
    const std::string folder = environmentVariable("ORVX_SCREENSHOT_DIR");
    if (folder.empty()) return;
    std::string bytes = format("P6\n%d %d\n255\n", shot.width, shot.height);
    for (std::uint32_t p : shot.pixels) {
      bytes.push_back(static_cast<char>(p >> 16));
      bytes.push_back(static_cast<char>(p >> 8));
      bytes.push_back(static_cast<char>(p));
    }
    testing::writeFile(joinPath({folder, name + ".ppm"}), bytes);
  }

  // Makes the client area width × height pixels; layout derives the scale from it.
  void resizeClient(int width, int height) {
    RECT outer = {0, 0, width, height};
    AdjustWindowRectEx(&outer, GetWindowLongW(ui_.window, GWL_STYLE), FALSE,
                       GetWindowLongW(ui_.window, GWL_EXSTYLE));
    SetWindowPos(ui_.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    pumpPending();
  }

  brandUI ui_;
  bool com_ = false;
};

TEST_F(brandWindow, OpensAtTheSystemScaleWithTheIdleView) {
  open(false);
  // 96 dpi on a 1920 × 1080 work area: one pixel per layout unit.
  RECT client = {};
  GetClientRect(ui_.window, &client);
  EXPECT_EQ(client.right, 860);
  EXPECT_EQ(client.bottom, 584);
  EXPECT_EQ(ui_.scale, 1.0);
  wchar_t title[80] = {};
  GetWindowTextW(ui_.window, title, 80);
  EXPECT_EQ(narrow(title), "ORVX Support");
  EXPECT_EQ(caption(ui_.primary), "Начать настройку");
  EXPECT_EQ(caption(ui_.secondary), "Закрыть");
  EXPECT_EQ(SendMessageW(ui_.window, WM_USER, 0, 0), kWindowIdentity);
  // The logo was decoded and composited: its transparent corner is the sidebar colour.
  ASSERT_EQ(ui_.logoW, 512);
  ASSERT_EQ(ui_.logoH, 512);
  EXPECT_EQ(ui_.logo[0], 25);
  EXPECT_EQ(ui_.logo[1], 20);
  EXPECT_EQ(ui_.logo[2], 17);
}

// Every state drawn at two scales, checked at the scene's own coordinates.
TEST_F(brandWindow, PaintsEachStateAtBothScales) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    reopen(true);
    if (scale != 1.0) resizeClient(1290, 876);
    ASSERT_EQ(ui_.scale, scale);
    capture shot = grab();
    ASSERT_EQ(shot.width, ui_.px(860));
    ASSERT_EQ(shot.height, ui_.px(584));
    if (scale == 1.0) saveShot(shot, "idle");

    const auto expectFrame = [&](const capture& s) {
      expectColour(s, 845, 300, 0x181B22, "background");
      expectColour(s, 10, 300, 0x111419, "sidebar");
      expectColour(s, 251, 300, 0x303037, "sidebar edge");
      expectColour(s, 815, 365, 0x20242C, "card");
    };
    expectFrame(shot);
    for (int i = 0; i < 3; ++i) expectColour(shot, 314, 212 + 60 * i, 0x373125, "idle circle");
    expectColour(shot, 296, 528, 0xD6B16B, "primary button");
    expectColour(shot, 660, 528, 0x282E38, "secondary button");
    expectColour(shot, 800, 430, 0x30353D, "track");
    expectColour(shot, 300, 430, 0x30353D, "track without a bar");
    EXPECT_FALSE(boxHolds(shot, 308, 196, 490, 28, 0xF0B589));

    // Busy with the moving segment (stage 1, no percent). Nothing is dispatched between a state
    // change and its picture, so the worker's progress cannot slip in between.
    ui_.start();
    ASSERT_EQ(ui_.stage, 1);
    const std::int64_t segment = 286 + (ui_.ticks * 8) % 426;
    shot = grab();
    expectFrame(shot);
    expectColour(shot, 296, 528, 0x464133, "disabled primary button");
    expectColour(shot, segment + 55, 430, 0xD6B16B, "moving segment");
    if (segment + 118 < 818) {
      expectColour(shot, segment + 118, 430, 0x30353D, "track after the segment");
    } else {
      expectColour(shot, segment - 8, 430, 0x30353D, "track before the segment");
    }

    // Busy at stage 3 with 50 %: a bar 268 units wide.
    SendMessageW(ui_.window, WM_SETUP_PROGRESS, 3, 51);
    ASSERT_EQ(ui_.percent, 50);
    shot = grab();
    if (scale == 1.0) saveShot(shot, "busy");
    expectColour(shot, 290, 430, 0xD6B16B, "bar start");
    expectColour(shot, 550, 430, 0xD6B16B, "bar end");
    expectColour(shot, 560, 430, 0x30353D, "track after the bar");
    expectColour(shot, 700, 430, 0x30353D, "track far right");

    // The run ends in the failure view.
    ASSERT_TRUE(pumpUntil([&] { return !ui_.busy; }));
    shot = grab();
    if (scale == 1.0) saveShot(shot, "failure");
    expectFrame(shot);
    expectColour(shot, 296, 528, 0xD6B16B, "primary button again");
    expectColour(shot, 550, 430, 0x30353D, "track only");
    EXPECT_TRUE(boxHolds(shot, 308, 196, 490, 28, 0xF0B589)) << "failure title colour";
  }
}

TEST_F(brandWindow, FollowsProgressOnlyWhileBusyAndInRange) {
  open(true);
  SendMessageW(ui_.window, WM_SETUP_PROGRESS, 3, 51);
  EXPECT_EQ(ui_.stage, 0) << "idle";
  EXPECT_EQ(ui_.percent, -1);

  ui_.start();
  EXPECT_EQ(ui_.stage, 1);
  struct Step {
    WPARAM stage;
    LPARAM percentPlusOne;
    std::int64_t stageAfter, percentAfter;
  } steps[] = {
      {3, 51, 3, 50}, {10, 0, 3, 50},   {4, 102, 3, 50}, {2, -1, 3, 50},
      {3, 0, 3, -1},  {9, 101, 9, 100}, {5, 1, 5, 0},
  };
  for (const Step& s : steps) {
    SendMessageW(ui_.window, WM_SETUP_PROGRESS, s.stage, s.percentPlusOne);
    EXPECT_EQ(ui_.stage, s.stageAfter) << s.stage << " " << s.percentPlusOne;
    EXPECT_EQ(ui_.percent, s.percentAfter) << s.stage << " " << s.percentPlusOne;
  }

  // A completion message with nothing in the slot, closing and Escape change nothing.
  SendMessageW(ui_.window, WM_SETUP_DONE, 0, 0);
  SendMessageW(ui_.window, WM_CLOSE, 0, 0);
  SendMessageW(ui_.window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(open());
  EXPECT_TRUE(ui_.busy);
}

// The preview run walks stages 2 to 8 without a percent and ends in the failure view after
// 4.2 s; the keyboard alone can retry it.
TEST_F(brandWindow, PreviewRunEndsInFailureAndEnterRetries) {
  open(true);
  const Duration started = monotonicNow();
  press(VK_RETURN);  // the focused "Начать настройку"
  ASSERT_TRUE(ui_.busy);
  EXPECT_EQ(caption(ui_.primary), "Подготовка…");
  EXPECT_EQ(caption(ui_.secondary), "Свернуть");
  EXPECT_FALSE(IsWindowEnabled(ui_.primary));
  EXPECT_EQ(GetFocus(), ui_.secondary) << "the focus must not be lost with the primary";

  std::vector<std::int64_t> stages;
  bool percentSeen = false;
  ASSERT_TRUE(pumpUntil([&] {
    if (stages.empty() || stages.back() != ui_.stage) stages.push_back(ui_.stage);
    percentSeen = percentSeen || ui_.percent != -1;
    return !ui_.busy;
  }));
  const Duration took = monotonicNow() - started;
  // The worker's first stage may already be dispatched with the key press that started it.
  ASSERT_FALSE(stages.empty());
  ASSERT_LE(stages.front(), 2);
  std::vector<std::int64_t> expected;
  for (std::int64_t stage = stages.front(); stage <= 8; ++stage) expected.push_back(stage);
  EXPECT_EQ(stages, expected);
  EXPECT_FALSE(percentSeen);
  EXPECT_GE(took, 4100 * kMillisecond);
  EXPECT_LT(took, 12 * kSecond);
  EXPECT_EQ(ui_.failure, kPreviewEnd);
  EXPECT_EQ(caption(ui_.primary), "Повторить запуск");
  EXPECT_EQ(caption(ui_.secondary), "Открыть журнал");
  EXPECT_TRUE(IsWindowEnabled(ui_.primary));
  EXPECT_EQ(GetFocus(), ui_.primary);

  press(VK_RETURN);
  EXPECT_TRUE(ui_.busy) << "Enter on \"Повторить запуск\" starts a new run";
  EXPECT_LE(ui_.stage, 2);
  EXPECT_TRUE(ui_.failure.empty());
}

TEST_F(brandWindow, KeyboardWhileIdle) {
  open(true);
  // Tab moves between the two buttons and the focus rectangle follows.
  capture shot = grab();
  EXPECT_GT(focusMarks(shot, ui_.primary, 0xD6B16B), 0);
  EXPECT_EQ(focusMarks(shot, ui_.secondary, 0x282E38), 0);
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), ui_.secondary);
  shot = grab();
  EXPECT_EQ(focusMarks(shot, ui_.primary, 0xD6B16B), 0);
  EXPECT_GT(focusMarks(shot, ui_.secondary, 0x282E38), 0);
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), ui_.primary);

  // Space presses the focused button like a click.
  press(VK_SPACE);
  EXPECT_TRUE(ui_.busy);
}

TEST_F(brandWindow, KeyboardWhileBusy) {
  open(true);
  ui_.start();
  ASSERT_EQ(GetFocus(), ui_.secondary);
  // The focus rectangle is never drawn on the disabled primary, and Tab skips it.
  capture shot = grab();
  EXPECT_EQ(focusMarks(shot, ui_.primary, 0x464133), 0);
  EXPECT_GT(focusMarks(shot, ui_.secondary, 0x282E38), 0);
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), ui_.secondary);

  // Escape, Alt+F4 and the close box do nothing while the run goes on.
  press(VK_ESCAPE);
  press(VK_F4, true);
  SendMessageW(ui_.window, WM_SYSCOMMAND, SC_CLOSE, 0);
  pumpPending();
  ASSERT_TRUE(open());

  // Enter on "Свернуть" minimises; the failure brings the window back with the focus on
  // "Повторить запуск".
  press(VK_RETURN);
  EXPECT_TRUE(pumpUntil([&] { return IsIconic(ui_.window) != FALSE; }, 5 * kSecond));
  ASSERT_TRUE(pumpUntil([&] { return !ui_.busy; }));
  EXPECT_TRUE(pumpUntil([&] { return IsIconic(ui_.window) == FALSE; }, 5 * kSecond));
  pumpPending();
  EXPECT_EQ(GetFocus(), ui_.primary);

  // Escape closes the window in the failure state.
  press(VK_ESCAPE);
  EXPECT_FALSE(open());
}

// How each way of closing behaves in the idle view: Escape, Alt+F4, the close box and
// Enter or Space on "Закрыть" all close it.
TEST_F(brandWindow, ClosesFromIdleByEveryWay) {
  const struct {
    const char* name;
    std::function<void(brandWindow&)> close;
  } ways[] = {
      {"Escape", [](brandWindow& t) { t.press(VK_ESCAPE); }},
      {"Alt+F4", [](brandWindow& t) { t.press(VK_F4, true); }},
      {"close box", [](brandWindow& t) { SendMessageW(t.ui_.window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Enter on Закрыть",
       [](brandWindow& t) {
         t.press(VK_TAB);
         t.press(VK_RETURN);
       }},
      {"Space on Закрыть",
       [](brandWindow& t) {
         t.press(VK_TAB);
         t.press(VK_SPACE);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    open(true);
    way.close(*this);
    pumpPending();
    EXPECT_FALSE(open());
    closeBrandedWindow(ui_);
    pumpPending();
    ui_ = brandUI();
    ui_.instance = GetModuleHandleW(nullptr);
  }
}

// The real executable: a preview run and a second launcher in the same session.
class launcherExe : public ::testing::Test {
 protected:
  static HWND brandedWindow() { return FindWindowW(kBrandClassName, nullptr); }
  static std::string text(HWND window) {
    wchar_t buffer[160] = {};
    GetWindowTextW(window, buffer, 160);
    return narrow(buffer);
  }
  void TearDown() override {
    for (HANDLE process : processes_) {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        if (HWND window = brandedWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
      }
      CloseHandle(process);
    }
  }
  HANDLE launch(const std::string& arguments) {
    const std::string line = format("\"%s\"%s", testing::buildFile("ORVX Support.exe"), arguments);
    testing::processRun run = testing::startProcess(line);
    if (run.process != nullptr) processes_.push_back(run.process);
    return run.process;
  }
  std::vector<HANDLE> processes_;
};

TEST_F(launcherExe, PreviewRunsToTheFailureViewAndASecondLauncherRestoresTheFirst) {
  const std::string log =
      joinPath({environmentVariable("LOCALAPPDATA"), "ORVX", "Support", "launcher.log"});
  const std::size_t logBefore = testing::readFile(log).size();

  HANDLE first = launch(" --preview");
  ASSERT_NE(first, nullptr);
  HWND window = nullptr;
  ASSERT_TRUE(
      testing::waitUntil([&] { return (window = brandedWindow()) != nullptr; }, 30 * kSecond));
  EXPECT_EQ(text(window), "ORVX Support — предпросмотр");
  ASSERT_TRUE(testing::waitUntil([&] { return IsWindowVisible(window) != FALSE; }, 10 * kSecond));
  HWND primary = GetDlgItem(window, kPrimaryId);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(text(primary), "Начать настройку");

  // Press the primary button and wait for the simulated run to fail.
  const Duration pressed = monotonicNow();
  PostMessageW(window, WM_COMMAND, kPrimaryId, 0);
  ASSERT_TRUE(testing::waitUntil([&] { return text(primary) == "Подготовка…"; }, 5 * kSecond));
  PostMessageW(window, WM_CLOSE, 0, 0);  // ignored while busy
  ASSERT_TRUE(
      testing::waitUntil([&] { return text(primary) == "Повторить запуск"; }, 20 * kSecond));
  EXPECT_GE(monotonicNow() - pressed, 4100 * kMillisecond);
  EXPECT_EQ(brandedWindow(), window);
  const std::string logged = testing::readFile(log);
  ASSERT_GT(logged.size(), logBefore);
  EXPECT_NE(logged.find(kPreviewEnd, logBefore), std::string::npos);

  // A second launcher brings the minimised first window back and ends without one.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(testing::waitUntil([&] { return IsIconic(window) != FALSE; }, 5 * kSecond));
  HANDLE second = launch("");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(second, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(testing::waitUntil([&] { return IsIconic(window) == FALSE; }, 5 * kSecond));
  int windows = 0;
  EnumWindows(
      [](HWND w, LPARAM count) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (std::wstring_view(name) == kBrandClassName) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(windows, 1);

  // Closing in the failure state ends the first launcher normally.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(first, 15000), WAIT_OBJECT_0);
  GetExitCodeProcess(first, &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace orvx
