// The baseline of the window benchmarks: the least a Win32 program does to show one window.
// One class with a solid background brush (#3A6EA5), one window with the branded window's
// client size (860 x 584) and caption style, shown and updated, and a message loop. The first
// WM_PAINT goes to DefWindowProcW, whose erase fills the client area with the brush.
//   minimal_window           the empty window
//   minimal_window animate   the same, with the branded window's busy animation reduced to its
//                            bare form: every 80 ms the strip 285,427-823,434 is invalidated
//                            and repainted with a moving segment (two FillRect calls)
//   minimal_window kind      the same empty window plus what any window of the launcher's kind
//                            must have under the same Wine, and nothing of the launcher: once
//                            shown, one worker thread that initialises COM and ends (a run's
//                            worker), and one line of text drawn in each of the scene's fifteen
//                            font sizes and weights ("Segoe UI", ClearType quality)
#include <objbase.h>
#include <windows.h>

#include <cwchar>

namespace {

constexpr UINT_PTR kAnimationTimer = 1;
constexpr RECT kStrip = {285, 427, 823, 434};
bool animate = false;
bool kind = false;
long ticks = 0;

// The branded window's fonts: size in pixels at scale 1 and weight.
constexpr int kSceneFonts[][2] = {{36, 700}, {15, 600}, {22, 500}, {11, 500}, {17, 600},
                                  {12, 600}, {30, 600}, {14, 400}, {14, 600}, {16, 600},
                                  {13, 400}, {14, 500}, {11, 400}, {16, 500}, {18, 600}};

void drawSceneFonts(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  int y = 30;  // below the benchmark's probe point (268, 12), which must show the background
  for (const auto& f : kSceneFonts) {
    const HFONT font = CreateFontW(-f[0], 0, 0, 0, f[1], FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    const HGDIOBJ previous = SelectObject(dc, font);
    RECT line = {20, y, 840, y + 40};
    DrawTextW(dc, L"Проверяем установленную программу ORVX 0123456789 %", -1, &line,
              DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, previous);
    DeleteObject(font);
    y += 36;
  }
}

// COM is loaded only in this mode, so that the other two do not import it.
DWORD WINAPI workerMain(void*) {
  const HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (ole32 == nullptr) return 1;
  auto* initialize = reinterpret_cast<decltype(CoInitializeEx)*>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx")));
  auto* uninitialize = reinterpret_cast<decltype(CoUninitialize)*>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoUninitialize")));
  if (initialize != nullptr && uninitialize != nullptr &&
      SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    uninitialize();
  }
  return 0;
}

LRESULT CALLBACK minimalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      ++ticks;
      InvalidateRect(window, &kStrip, FALSE);
      return 0;
    case WM_PAINT:
      if (kind) {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(window, &ps);
        FillRect(dc, &ps.rcPaint,
                 reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)));
        drawSceneFonts(dc);
        EndPaint(window, &ps);
        return 0;
      }
      if (!animate) break;
      {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(window, &ps);
        FillRect(dc, &ps.rcPaint,
                 reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)));
        const long x = kStrip.left + (ticks * 8) % 426;
        const RECT segment = {x, kStrip.top, x + 110, kStrip.bottom};
        FillRect(dc, &segment, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &ps);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  animate = std::wcscmp(commandLine, L"animate") == 0;
  kind = std::wcscmp(commandLine, L"kind") == 0;
  constexpr wchar_t kClass[] = L"ORVX.Bench.MinimalWindow";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = minimalWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(0x3A, 0x6E, 0xA5));
  windowClass.lpszClassName = kClass;
  if (RegisterClassExW(&windowClass) == 0) return 1;

  constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, 860, 584};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  const HWND window = CreateWindowExW(
      0, kClass, L"Minimal window", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
      outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  if (animate) SetTimer(window, kAnimationTimer, 80, nullptr);
  if (kind) {
    const HANDLE worker = CreateThread(nullptr, 0, workerMain, nullptr, 0, nullptr);
    if (worker != nullptr) {
      WaitForSingleObject(worker, INFINITE);
      CloseHandle(worker);
    }
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
