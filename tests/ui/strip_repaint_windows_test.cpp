// The busy window's animation tick repaints only the progress strip: the moving segment
// advances there and every other pixel of the window stays exactly as the last whole paint
// left it.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "setup/progress_windows.h"
#include "ui/ui_windows.h"

namespace orvx {
namespace {

// The client area as 0xRRGGBB values, read back from the window.
std::vector<std::uint32_t> clientPixels(HWND window, int width, int height) {
  HDC windowDc = GetDC(window);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(windowDc);
  HGDIOBJ previous = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* words = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(words, words + static_cast<std::size_t>(width) * height);
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(dib);
  ReleaseDC(window, windowDc);
  return pixels;
}

// Opens the branded window for a preview run, COM initialised as the entry does it.
void openPreviewWindow(brandUI& ui, bool& com) {
  com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  ui.instance = GetModuleHandleW(nullptr);
  ui.preview = true;
  ui.run = previewRun;
  ASSERT_FALSE(openBrandedWindow(ui));
}

// Lets the preview run end before the window goes, then closes it.
void endPreviewRun(brandUI& ui, bool com) {
  const Duration deadline = monotonicNow() + 15 * kSecond;
  while (ui.busy && monotonicNow() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) dispatchBrandMessage(ui, message);
    }
  }
  EXPECT_FALSE(ui.busy);
  closeBrandedWindow(ui);
  progressWindow.store(0);
  if (com) CoUninitialize();
}

TEST(brandWindowStrip, TickRepaintsTheStripAndNothingElse) {
  brandUI ui;
  bool com = false;
  ASSERT_NO_FATAL_FAILURE(openPreviewWindow(ui, com));
  RECT client = {};
  GetClientRect(ui.window, &client);

  // Busy, with the segment at a known place; the run's own messages wait in the queue.
  ui.start();
  ASSERT_TRUE(ui.busy);
  ui.ticks = 10;
  RedrawWindow(ui.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::vector<std::uint32_t> before = clientPixels(ui.window, client.right, client.bottom);

  // One tick, painted as the message loop would paint it: only the strip is invalid.
  SendMessageW(ui.window, WM_TIMER, 1, 0);
  ASSERT_EQ(ui.ticks, 11);
  UpdateWindow(ui.window);
  const std::vector<std::uint32_t> after = clientPixels(ui.window, client.right, client.bottom);

  const RECT strip = {ui.px(285), ui.px(427), ui.px(823), ui.px(434)};
  int changedOutside = 0;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      const POINT p = {x, y};
      const std::size_t i = static_cast<std::size_t>(y) * client.right + x;
      if (!PtInRect(&strip, p) && before[i] != after[i]) ++changedOutside;
    }
  }
  EXPECT_EQ(changedOutside, 0);

  // The segment moved from 366 to 374 units: its old start shows the track, the part past its
  // old end is gold.
  const auto at = [&](const std::vector<std::uint32_t>& pixels, std::int64_t x) {
    return pixels[static_cast<std::size_t>(ui.px(430)) * client.right + ui.px(x)];
  };
  EXPECT_EQ(at(before, 368), 0xD6B16Bu);
  EXPECT_EQ(at(after, 368), 0x30353Du);
  EXPECT_EQ(at(before, 480), 0x30353Du);
  EXPECT_EQ(at(after, 480), 0xD6B16Bu);

  endPreviewRun(ui, com);
}

// A stage change repaints only what it changes (checklist rows, status line, bar); after each,
// the window shows exactly what a whole repaint shows.
TEST(brandWindowStrip, StageChangeRepaintsWhatAWholePaintShows) {
  brandUI ui;
  bool com = false;
  ASSERT_NO_FATAL_FAILURE(openPreviewWindow(ui, com));
  RECT client = {};
  GetClientRect(ui.window, &client);
  ui.start();
  // Stage and percent steps of a run, backwards ones included (a retried step).
  const struct {
    WPARAM stage;
    LPARAM percentPlusOne;
  } steps[] = {{2, 0}, {3, 0}, {3, 1}, {3, 51}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
               {9, 0}, {2, 0}, {8, 101}, {3, 0}};
  for (const auto& step : steps) {
    SendMessageW(ui.window, WM_SETUP_PROGRESS, step.stage, step.percentPlusOne);
    UpdateWindow(ui.window);
    const std::vector<std::uint32_t> shown = clientPixels(ui.window, client.right, client.bottom);
    RedrawWindow(ui.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::vector<std::uint32_t> whole = clientPixels(ui.window, client.right, client.bottom);
    int differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differing += shown[i] != whole[i];
    EXPECT_EQ(differing, 0) << "stage " << step.stage << ", lParam " << step.percentPlusOne;
  }

  endPreviewRun(ui, com);
}

}  // namespace
}  // namespace orvx
