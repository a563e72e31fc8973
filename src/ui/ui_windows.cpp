// The branded window's life: single instance per session, creation and placement, the window
// procedure, layout, and the busy and failure states.
#include "ui/ui_windows.h"

#include <dwmapi.h>
#include <shobjidl.h>

#include <algorithm>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/log.h"
#include "base/process_windows.h"
#include "base/system32_windows.h"
#include "base/wide_windows.h"
#include "setup/install_windows.h"
#include "setup/log_paths_windows.h"
#include "setup/progress_windows.h"

namespace orvx {

brandUI* activeUI = nullptr;

namespace {

constexpr DWORD kWindowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

HWND createButton(const brandUI& ui, std::string_view caption, int id) {
  Result<std::wstring> text = wide(caption);
  return CreateWindowExW(0, L"BUTTON", text.error ? L"" : text.value.c_str(), kButtonStyle, 0, 0, 0,
                         0, ui.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         ui.instance, nullptr);
}

void setDarkFrame(HWND window) {
  using setAttribute = decltype(DwmSetWindowAttribute);
  static setAttribute* const set =
      system32Function<setAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (set == nullptr) return;
  const struct {
    DWORD attribute;
    DWORD value;
  } attributes[] = {
      {20, 1},           // immersive dark mode
      {35, 0x00191411},  // caption colour #111419
      {36, 0x00B3D1E1},  // caption text colour #E1D1B3
      {33, 2},           // rounded corners
  };
  for (const auto& a : attributes) set(window, a.attribute, &a.value, sizeof(a.value));
}

// Paints into a memory bitmap and copies it to the screen, so the window never flickers; falls
// back to painting straight into the paint context. Drawing is clipped to the invalid region
// and only that part reaches the screen: an animation tick (the progress strip) skips the rest
// of the scene (see `text`). The bitmap is one band of at most kBandBytes across the client
// area, kept with its memory context for the window's life; a larger area is painted band by
// band, each band a complete picture of its rows. Why not a new bitmap of the area per paint:
// under Wine a bitmap of the whole client area (2 MiB at scale 1), allocated and freed at every
// whole repaint, stays resident in the heap, and every new memory context or bitmap selected
// into one makes the X11 driver look up its font defaults again (reading ~/.Xdefaults), at
// each tick.
constexpr int kBandBytes = 256 * 1024;

paintBuffer* bufferFor(brandUI& ui, HDC paintDc, int width, int height) {
  if (ui.buffer && ui.buffer->width == width) return ui.buffer.get();
  ui.buffer.reset();
  auto made = std::make_unique<paintBuffer>();
  made->width = width;
  made->rows = std::clamp(kBandBytes / (width * 4), 1, height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -made->rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  made->dc.reset(CreateCompatibleDC(paintDc));
  if (!made->dc) return nullptr;
  made->bitmap.reset(CreateDIBSection(paintDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!made->bitmap) return nullptr;
  made->previous = SelectObject(made->dc.get(), made->bitmap.get());
  ui.buffer = std::move(made);
  return ui.buffer.get();
}

void paintBuffered(brandUI& ui, HWND window, HDC paintDc, const RECT& update, HRGN region) {
  RECT client = {};
  GetClientRect(window, &client);
  RECT area = {};
  if (!IntersectRect(&area, &update, &client)) return;
  paintBuffer* buffer = bufferFor(ui, paintDc, client.right, client.bottom);
  if (buffer == nullptr) {
    ui.paint(paintDc, client.left, client.top, client.right, client.bottom);
    return;
  }
  const HDC memory = buffer->dc.get();
  const int width = area.right - area.left;
  for (int top = area.top; top < area.bottom; top += buffer->rows) {
    const int bottom = std::min(top + buffer->rows, static_cast<int>(area.bottom));
    // The scene keeps its client coordinates: the bitmap's origin is the band's top left.
    SetViewportOrgEx(memory, -area.left, -top, nullptr);
    // Clipped to the invalid region itself, not its bounding box: a stage change invalidates a
    // few checklist rows, the status line and the bar, and the card between them is skipped.
    if (region != nullptr) {
      OffsetRgn(region, -area.left, -top);
      SelectClipRgn(memory, region);
      OffsetRgn(region, area.left, top);
    } else {
      SelectClipRgn(memory, nullptr);
    }
    IntersectClipRect(memory, area.left, top, area.right, bottom);
    ui.paint(memory, client.left, client.top, client.right, client.bottom);
    BitBlt(paintDc, area.left, top, width, bottom - top, memory, area.left, top, SRCCOPY);
  }
}

// Destroys the window on a way out with an error. WM_DESTROY posts WM_QUIT; left in the queue,
// it would end the modal loop of the message box that shows the error at once, and the player
// would never see the box.
void destroyWithoutQuit(HWND window) {
  DestroyWindow(window);
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

}  // namespace

bool resultSlot::put(Error result) {
  std::lock_guard<std::mutex> guard(lock_);
  if (value_) return false;
  value_ = std::move(result);
  return true;
}

std::optional<Error> resultSlot::take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::optional<Error> taken = std::move(value_);
  value_.reset();
  return taken;
}

void brandUI::layout() {
  RECT client = {};
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return;  // minimised
  const double next = clientScale(client.right, client.bottom);
  if (next != scale) {
    clearFonts();
    scale = next;
  }
  if (primary != nullptr) {
    MoveWindow(primary, px(286), px(504), px(340), px(48), TRUE);
    MoveWindow(secondary, px(640), px(504), px(182), px(48), TRUE);
  }
  InvalidateRect(window, nullptr, FALSE);
}

void brandUI::setButton(HWND button, std::string_view text) {
  Result<std::wstring> caption = wide(text);
  if (!caption.error) SetWindowTextW(button, caption.value.c_str());
}

void brandUI::enableClose(bool enable) {
  EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE,
                 MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar(window);
}

void brandUI::start() {
  if (busy) return;
  busy = true;
  failure.clear();
  stage = 1;
  percent = -1;
  setButton(primary, primaryCaption(viewState::busy, installed));
  setButton(secondary, secondaryCaption(viewState::busy));
  // The primary button usually holds the focus; disabling it would leave no control focused
  // and the keyboard dead until a click. The secondary stays enabled ("Свернуть").
  focused = secondary;
  SetFocus(secondary);
  EnableWindow(primary, FALSE);
  enableClose(false);
  InvalidateRect(window, nullptr, FALSE);
  // The animation runs only while busy: an idle window wakes for nothing.
  SetTimer(window, kAnimationTimer, 80, nullptr);
  progressWindow.store(reinterpret_cast<std::uintptr_t>(window));
  startWorker(run, result, window);
}

void brandUI::command(int id) {
  switch (id) {
    case IDOK: {
      // Dialog navigation turns Enter on an owner-drawn button into IDOK: press the focused
      // button, exactly as a click would.
      HWND focus = GetFocus();
      if ((focus == primary || focus == secondary) && focus != nullptr && IsWindowEnabled(focus)) {
        command(GetDlgCtrlID(focus));
      }
      return;
    }
    case IDCANCEL:
      if (!busy) DestroyWindow(window);
      return;
    case kPrimaryId:
      start();
      return;
    case kSecondaryId:
      if (busy) {
        ShowWindowAsync(window, SW_MINIMIZE);
      } else if (!failure.empty()) {
        openLog();
      } else {
        DestroyWindow(window);
      }
      return;
    default:
      return;
  }
}

void brandUI::complete(Error error) {
  busy = false;
  KillTimer(window, kAnimationTimer);
  enableClose(true);
  if (!error) {
    logLine("Main window confirmed visible; branded wrapper finished");
    DestroyWindow(window);
    return;
  }
  logLine(error.text());
  failure = error.text();
  setButton(primary, primaryCaption(viewState::failure, installed));
  setButton(secondary, secondaryCaption(viewState::failure));
  EnableWindow(primary, TRUE);
  ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
  // After activation, which may focus the window itself: the retry is one key press away.
  focused = primary;
  SetFocus(primary);
  InvalidateRect(window, nullptr, FALSE);
}

void brandUI::invalidateProgress(std::int64_t before) {
  // A stage changes the checklist rows from the old current step to the new one, the status
  // line and the bar; nothing else of the busy view depends on it.
  const int from = stageStep(before);
  const int to = stageStep(stage);
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
    const RECT row = rect(kStepLeft, kStepTop + kStepPitch * i, kStepWidth, kStepHeight);
    InvalidateRect(window, &row, FALSE);
  }
  const RECT status = rect(kStatusLeft, kStatusTop, kStatusWidth, kStatusHeight);
  InvalidateRect(window, &status, FALSE);
  const RECT strip = progressStrip();
  InvalidateRect(window, &strip, FALSE);
}

void brandUI::keepFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && (focus == primary || focus == secondary)) focused = focus;
}

void brandUI::restoreFocus() {
  HWND target = focused;
  if (target == nullptr || !IsWindowEnabled(target)) {
    target = primary != nullptr && IsWindowEnabled(primary) ? primary : secondary;
  }
  if (target != nullptr && IsWindowEnabled(target)) SetFocus(target);
}

void brandUI::openLog() {
  // setup.log where the setup copy writes it, else the launcher's own log.
  std::string path = setupLogFile();
  Result<fileStatus> status = statusOf(path);
  if (status.error || !status.value.exists || status.value.isDirectory) path = logPath;
  if (path.empty()) return;
  Result<UniqueHandleValue> opened = shellStart(path, "open", "");
  if (opened.error) logLine(opened.error.text());
}

LRESULT CALLBACK brandWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  brandUI* ui = activeUI;
  switch (message) {
    case WM_DESTROY:
      KillTimer(window, kAnimationTimer);
      KillTimer(window, kAutoStartTimer);
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (ui != nullptr && ui->window != nullptr) ui->layout();
      return 0;
    case WM_PAINT: {
      // The invalid region, read before BeginPaint validates it.
      UniqueGdiObject region(CreateRectRgn(0, 0, 0, 0));
      if (region && GetUpdateRgn(window, static_cast<HRGN>(region.get()), FALSE) == ERROR) {
        region.reset();
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (ui != nullptr && dc != nullptr) {
        paintBuffered(*ui, window, dc, ps.rcPaint, static_cast<HRGN>(region.get()));
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      if (ui == nullptr || !ui->busy) DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DRAWITEM:
      if (ui == nullptr || lParam == 0) break;
      ui->drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    case WM_COMMAND:
      // Owner-drawn buttons also report BN_DOUBLECLICKED (and focus changes); only a click,
      // or Enter and Escape from dialog navigation (which come as clicks), is a command.
      if (ui != nullptr && HIWORD(wParam) == BN_CLICKED) ui->command(LOWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the focused button is remembered when another window (the elevation
      // prompt, Alt+Tab) takes over, and gets the focus back on return. Left to DefWindowProcW,
      // the focus would go to the window itself and Enter would press nothing.
      if (ui == nullptr) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        ui->keepFocus();
      } else {
        ui->restoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      // The window itself takes no keys (after a restore from the taskbar, say): pass the focus
      // on to the button.
      if (ui == nullptr) break;
      ui->restoreFocus();
      return 0;
    case WM_TIMER:
      if (ui == nullptr) return 0;
      if (wParam == kAutoStartTimer) {
        KillTimer(window, kAutoStartTimer);
        ui->start();
      } else if (ui->busy) {
        ++ui->ticks;
        const RECT strip = ui->progressStrip();
        InvalidateRect(window, &strip, FALSE);
      }
      return 0;
    case WM_DPICHANGED:
      if (lParam != 0) {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_USER:
      return kWindowIdentity;
    case WM_SETUP_PROGRESS:
      if (ui != nullptr && ui->busy && static_cast<std::uint64_t>(wParam) <= 9 &&
          static_cast<std::uint64_t>(lParam) <= 101) {
        const std::int64_t before = ui->stage;
        ui->stage = static_cast<std::int64_t>(wParam);
        ui->percent = static_cast<std::int64_t>(lParam) - 1;
        ui->invalidateProgress(before);
      }
      return 0;
    case WM_SETUP_DONE:
      if (ui != nullptr) {
        if (std::optional<Error> taken = ui->result->take()) ui->complete(std::move(*taken));
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

Error openBrandedWindow(brandUI& ui) {
  activeUI = &ui;

  ui.icon = static_cast<HICON>(LoadImageW(ui.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0));
  ui.smallIcon =
      static_cast<HICON>(LoadImageW(ui.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 24, 24, 0));
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = brandWindowProc;
  windowClass.hInstance = ui.instance;
  windowClass.hIcon = ui.icon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kBrandClassName;
  windowClass.hIconSm = ui.smallIcon;
  if (RegisterClassExW(&windowClass) == 0) return errorf("RegisterClassExW: %w", lastError());

  using setAppId = decltype(SetCurrentProcessExplicitAppUserModelID);
  if (auto* set =
          loadedFunction<setAppId>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID")) {
    set(L"ORVX.Support");
  }

  UINT dpi = 96;
  if (auto* systemDpi =
          loadedFunction<decltype(GetDpiForSystem)>(L"user32.dll", "GetDpiForSystem")) {
    if (const UINT value = systemDpi(); value != 0) dpi = value;
  }
  RECT work = {};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = {0, 0, 1280, 800};
  const int workWidth = work.right - work.left;
  const int workHeight = work.bottom - work.top;
  ui.scale = windowScale(dpi, workWidth, workHeight);
  // The logo is built in for the usual scales; any other needs the PNG decoded.
  if (ui.readyLogo() == nullptr) {
    if (Error error = ui.loadLogo()) return error;
  }

  RECT outer = {0, 0, ui.px(kCanvasWidth), ui.px(kCanvasHeight)};
  using adjustForDpi = decltype(AdjustWindowRectExForDpi);
  if (auto* adjust = loadedFunction<adjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi")) {
    adjust(&outer, kWindowStyle, FALSE, kWindowExStyle, dpi);
  } else {
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
  }
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int x = work.left + (workWidth - width) / 2;
  const int y = work.top + (workHeight - height) / 2;

  Result<std::wstring> title = wide(windowTitle(ui.preview));
  ui.window = CreateWindowExW(kWindowExStyle, kBrandClassName,
                              title.error ? L"ORVX Support" : title.value.c_str(), kWindowStyle, x,
                              y, width, height, nullptr, nullptr, ui.instance, nullptr);
  if (ui.window == nullptr) return errorf("CreateWindowExW: %w", lastError());
  setDarkFrame(ui.window);

  ui.primary = createButton(ui, primaryCaption(viewState::idle, ui.installed), kPrimaryId);
  ui.secondary = createButton(ui, secondaryCaption(viewState::idle), kSecondaryId);
  if (ui.primary == nullptr || ui.secondary == nullptr) {
    destroyWithoutQuit(ui.window);
    ui.window = nullptr;
    return Error::make("не удалось создать кнопки помощника");
  }

  ui.layout();
  ShowWindow(ui.window, SW_SHOWNORMAL);
  UpdateWindow(ui.window);
  SetFocus(ui.primary);
  if (ui.installed && !ui.preview) SetTimer(ui.window, kAutoStartTimer, 600, nullptr);
  return Error();
}

void closeBrandedWindow(brandUI& ui) {
  // The window still exists only on a way out with an error (the loop ends when it is gone).
  if (ui.window != nullptr && IsWindow(ui.window)) destroyWithoutQuit(ui.window);
  UnregisterClassW(kBrandClassName, ui.instance);
  ui.buffer.reset();
  ui.clearFonts();
  if (activeUI == &ui) activeUI = nullptr;
}

void dispatchBrandMessage(const brandUI& ui, MSG& message) {
  // Dialog navigation: Tab between the buttons, Space on a button, Escape as IDCANCEL and
  // Enter as IDOK.
  if (ui.window != nullptr && IsDialogMessageW(ui.window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Error runBrandedUI(const std::string& logPath, bool preview, windowRun run) {
  HANDLE mutexHandle = CreateMutexW(nullptr, FALSE, kBrandMutexName);
  const DWORD mutexError = GetLastError();
  if (mutexHandle == nullptr) return errorf("CreateMutexW: %w", Error::windows(mutexError));
  UniqueHandleValue mutex(mutexHandle);
  if (mutexError == ERROR_ALREADY_EXISTS) {
    // Another launcher of this session owns the window: bring it forward and end quietly.
    if (HWND first = FindWindowW(kBrandClassName, nullptr); first != nullptr) {
      ShowWindowAsync(first, SW_RESTORE);
      SetForegroundWindow(first);
    }
    return Error();
  }

  brandUI ui;
  ui.instance = GetModuleHandleW(nullptr);
  ui.preview = preview;
  ui.logPath = logPath;
  ui.run = std::move(run);
  ui.installed = !installedRustDesk().empty();

  struct closeOnExit {
    brandUI& ui;
    ~closeOnExit() { closeBrandedWindow(ui); }
  } cleanup{ui};
  if (Error error = openBrandedWindow(ui)) return error;

  for (;;) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return errorf("GetMessageW: %w", lastError());
    if (got == 0) return Error();
    dispatchBrandMessage(ui, message);
  }
}

}  // namespace orvx
