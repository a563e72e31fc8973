// The branded window: its state record, window procedure, drawing and the setup worker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/handle_windows.h"
#include "setup/progress_windows.h"
#include "ui/presentation.h"

namespace orvx {

// One run of the setup worker, on the worker's thread: returns the run's error or none.
// `window` is the branded window the run belongs to.
using windowRun = std::function<Error(HWND window)>;

// Shows the branded window and runs its message loop until it is destroyed; each press of the
// primary button starts `run` on the worker. A second launcher of the same session only brings
// the first window to the front and returns none.
Error runBrandedUI(const std::string& logPath, bool preview, windowRun run);

inline constexpr wchar_t kBrandClassName[] = L"ORVX.Support.Branded.2";
inline constexpr wchar_t kBrandMutexName[] = L"Local\\ORVX.Support.Branded.2";
inline constexpr int kPrimaryId = 1001;
inline constexpr int kSecondaryId = 1002;
inline constexpr UINT_PTR kAnimationTimer = 1;
inline constexpr UINT_PTR kAutoStartTimer = 2;
// The fixed answer to WM_USER: tells a window of this build from any other.
inline constexpr LRESULT kWindowIdentity = 0x4F525658;  // "ORVX"

// Where the busy view draws what a stage changes, in layout units: painting and the repaint of
// a stage change both take them from here. A checklist step's row holds its marker and label.
inline constexpr std::int64_t kStepLeft = 309;
inline constexpr std::int64_t kStepTop = 188;
inline constexpr std::int64_t kStepPitch = 45;
inline constexpr std::int64_t kStepWidth = 486;
inline constexpr std::int64_t kStepHeight = 29;
inline constexpr std::int64_t kStatusLeft = 286;
inline constexpr std::int64_t kStatusTop = 395;
inline constexpr std::int64_t kStatusWidth = 536;
inline constexpr std::int64_t kStatusHeight = 24;

// The result of one run: the worker puts it, the window thread takes it without waiting.
class resultSlot {
 public:
  // False when the slot is already full (a run never finds it so).
  bool put(Error result);
  std::optional<Error> take();

 private:
  std::mutex lock_;
  std::optional<Error> value_;
};

struct fontKey {
  std::int64_t Size = 0;
  std::int64_t Weight = 0;
  auto operator<=>(const fontKey&) const = default;
};

// A memory context with a bitmap selected for its whole life: `rows` rows of `width` pixels.
struct paintBuffer {
  UniqueDc dc;
  UniqueGdiObject bitmap;
  HGDIOBJ previous = nullptr;
  int width = 0;
  int rows = 0;
  paintBuffer() = default;
  paintBuffer(const paintBuffer&) = delete;
  paintBuffer& operator=(const paintBuffer&) = delete;
  ~paintBuffer() {
    if (dc && previous != nullptr) SelectObject(dc.get(), previous);
  }
};

// The window's state. Every field is read and written on the window thread; the worker only
// gets `run` and `result` handed over when it starts.
struct brandUI {
  HWND window = nullptr;
  HWND primary = nullptr;
  HWND secondary = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  double scale = 1;
  std::map<fontKey, HFONT> fonts;
  // The memory context and bitmap every paint draws into (ui_windows.cpp); made at the first
  // paint and again when the client width changes.
  std::unique_ptr<paintBuffer> buffer;
  // The font size the support domain fits the sidebar with at this scale; 0 until measured.
  std::int64_t domainSize = 0;
  std::vector<std::uint8_t> logo;
  std::int32_t logoW = 0;
  std::int32_t logoH = 0;
  bool busy = false;
  bool preview = false;
  bool installed = false;
  std::int64_t stage = 0;
  std::int64_t percent = -1;
  std::int64_t ticks = 0;
  std::string failure;
  std::string logPath;
  // The button that gets the keyboard focus back when the window is activated again.
  HWND focused = nullptr;
  windowRun run;
  std::shared_ptr<resultSlot> result = std::make_shared<resultSlot>();

  viewState state() const {
    if (!failure.empty()) return viewState::failure;
    return busy ? viewState::busy : viewState::idle;
  }

  // Window (ui_windows.cpp).
  void layout();
  void setButton(HWND button, std::string_view text);
  void enableClose(bool enable);
  void start();
  void command(int id);
  // Invalidates what a new stage or percent changes, `before` being the stage shown so far.
  void invalidateProgress(std::int64_t before);
  // The strip that holds the progress track and bar, in pixels.
  RECT progressStrip() const { return {px(285), px(427), px(823), px(434)}; }
  // Keeps the focused button when the window is deactivated; gives the focus back to it (or,
  // when it is disabled, to the enabled button) when the window is activated or focused.
  void keepFocus();
  void restoreFocus();
  void complete(Error error);
  void openLog();

  // Drawing (draw_windows.cpp); coordinates in layout units unless said otherwise.
  std::int32_t px(std::int64_t v) const { return orvx::px(scale, v); }
  RECT rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const;
  void round(HDC dc, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t r,
             std::uint32_t fill, std::uint32_t border);
  void line(HDC dc, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
            std::uint32_t c);
  HFONT font(std::int64_t size, std::int64_t weight);
  void clearFonts();
  void text(HDC dc, std::string_view s, std::int64_t x, std::int64_t y, std::int64_t w,
            std::int64_t h, std::int64_t size, std::int64_t weight, std::uint32_t c, UINT format);
  // The largest font size from `size` down to `smallest` in which s fits in one line into w
  // layout units; `smallest` when none does.
  std::int64_t fittingSize(HDC dc, std::string_view s, std::int64_t w, std::int64_t size,
                           std::int64_t smallest, std::int64_t weight);
  // A check mark drawn as two strokes with a round pen, centred in the 29 × 29 box at x, y.
  void checkMark(HDC dc, std::int64_t x, std::int64_t y, std::uint32_t c);
  void drawButton(const DRAWITEMSTRUCT& item);
  Error loadLogo();
  // The logo built in for this scale, ready to draw; null at scales without one.
  const std::uint8_t* readyLogo() const;
  void paintLogo(HDC dc);

  // Painting (paint_windows.cpp): the whole client area; the rectangle is in pixels.
  void paint(HDC dc, int left, int top, int right, int bottom);
};

// Fills r (pixels, not scaled) with the colour 0xRRGGBB.
void rectFill(HDC dc, const RECT& r, std::uint32_t c);

// The record brandWindowProc serves; null outside runBrandedUI's window life.
extern brandUI* activeUI;
LRESULT CALLBACK brandWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's life in pieces, so that a test can drive it on a thread of its own:
// openBrandedWindow takes a record with instance, preview, installed, logPath and run set, loads
// the logo, registers the class and creates, lays out and shows the window; closeBrandedWindow
// undoes what was done (class, fonts, activeUI) and may be called after a failed open.
Error openBrandedWindow(brandUI& ui);
void closeBrandedWindow(brandUI& ui);
// Dialog navigation first, then the usual translation and dispatch.
void dispatchBrandMessage(const brandUI& ui, MSG& message);

// Starts the worker of one run on a thread of its own. It puts the run's result into `result`
// and then posts WM_SETUP_DONE to `window`, whatever happens.
void startWorker(windowRun run, std::shared_ptr<resultSlot> result, HWND window);
// The preview's run: shows the progress of a run without touching the machine.
Error previewRun(HWND window);

}  // namespace orvx
