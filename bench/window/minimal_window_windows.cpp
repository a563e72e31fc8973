// The baseline of the window benchmarks: the least a Win32 program does to show one window.
// One class with a solid background brush (#3A6EA5), one window with the branded window's
// client size (860 x 584) and caption style, shown and updated, and a message loop. The first
// WM_PAINT goes to DefWindowProcW, whose erase fills the client area with the brush.
//   minimal_window           the empty window
//   minimal_window animate   the same, with the branded window's busy animation reduced to its
//                            bare form: every 80 ms the strip 285,427-823,434 is invalidated
//                            and repainted with a moving segment (two FillRect calls)
#include <windows.h>

#include <cwchar>

namespace {

constexpr UINT_PTR kAnimationTimer = 1;
constexpr RECT kStrip = {285, 427, 823, 434};
bool animate = false;
long ticks = 0;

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

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
