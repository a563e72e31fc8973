// The Windows side of the window benchmarks (bench/window/run.py). Nothing inside the measured
// program is told it is being measured; everything is observed from outside.
//
//   window_probe paint RRGGBB X Y PROGRAM [ARGUMENT]
//     Starts PROGRAM, then polls every millisecond for a visible captioned top-level window of
//     that process and, once there, for the screen pixel at client point X,Y to show RRGGBB:
//     the moment the window's first WM_PAINT has reached the screen. Prints
//     "window <ms> paint <ms>", both counted from just before CreateProcessW, then closes the
//     window (WM_CLOSE) and waits for the process to end.
//   window_probe busy HWND SECONDS
//     Clicks the branded window's primary button (as a mouse click does: BM_CLICK), checks that
//     the run started (the secondary button reads "Свернуть"), prints "busy", waits SECONDS and
//     prints "still busy" when the run has not ended by then (exit 0), else "ended" (exit 1).
//   window_probe close HWND
//     Posts WM_CLOSE to the window.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/handle_windows.h"

namespace {

constexpr int kPrimaryButton = 1001;
constexpr int kSecondaryButton = 1002;

struct processWindow {
  DWORD processID = 0;
  HWND found = nullptr;
};

BOOL CALLBACK visitTopLevel(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<processWindow*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (owner == search->processID && IsWindowVisible(window) && (style & WS_CAPTION) == WS_CAPTION) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

double millisecondsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

HWND windowFrom(const wchar_t* decimal) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(decimal, nullptr, 10)));
}

std::wstring captionOf(HWND window, int id) {
  wchar_t caption[256] = {};
  const HWND child = GetDlgItem(window, id);
  if (child != nullptr) GetWindowTextW(child, caption, 256);
  return caption;
}

int timeFirstPaint(const wchar_t* colourText, const wchar_t* x, const wchar_t* y,
                   const wchar_t* program, const wchar_t* argument) {
  const unsigned long colour = std::wcstoul(colourText, nullptr, 16);
  const COLORREF expected = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
  const POINT point{std::wcstol(x, nullptr, 10), std::wcstol(y, nullptr, 10)};
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
  if (argument != nullptr) commandLine += L" " + std::wstring(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
    return 1;
  }
  const orvx::UniqueHandleValue process(started.hProcess);
  const orvx::UniqueHandleValue thread(started.hThread);

  processWindow search{started.dwProcessId, nullptr};
  double windowShown = -1;
  double painted = -1;
  COLORREF seen = CLR_INVALID;
  const HDC screen = GetDC(nullptr);
  // The 60 s bound is only for a program that never paints.
  while (millisecondsSince(start) < 60000 &&
         WaitForSingleObject(process.get(), 1) == WAIT_TIMEOUT) {
    if (search.found == nullptr) {
      EnumWindows(visitTopLevel, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) continue;
      windowShown = millisecondsSince(start);
    }
    POINT onScreen = point;
    ClientToScreen(search.found, &onScreen);
    seen = GetPixel(screen, onScreen.x, onScreen.y);
    if (seen == expected) {
      painted = millisecondsSince(start);
      break;
    }
  }
  ReleaseDC(nullptr, screen);

  if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 30000);
  }
  if (painted < 0) {
    std::fprintf(stderr, "no paint seen: window %p, last pixel %06lx\n",
                 static_cast<void*>(search.found), static_cast<unsigned long>(seen));
    return 1;
  }
  std::printf("window %.1f paint %.1f\n", windowShown, painted);
  return 0;
}

int holdBusy(HWND window, const wchar_t* seconds) {
  const HWND primary = GetDlgItem(window, kPrimaryButton);
  if (primary == nullptr) {
    std::fprintf(stderr, "no primary button\n");
    return 1;
  }
  // Returns once the window has handled the click, that is once the run has started.
  SendMessageTimeoutW(primary, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, nullptr);
  if (captionOf(window, kSecondaryButton) != L"Свернуть") {
    std::fprintf(stderr, "the run did not start\n");
    return 1;
  }
  std::printf("busy\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstod(seconds, nullptr) * 1000));
  const bool stillBusy = captionOf(window, kSecondaryButton) == L"Свернуть";
  std::printf(stillBusy ? "still busy\n" : "ended\n");
  std::fflush(stdout);
  return stillBusy ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"paint" && (argc == 6 || argc == 7)) {
    return timeFirstPaint(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
  }
  if (command == L"busy" && argc == 4) return holdBusy(windowFrom(argv[2]), argv[3]);
  if (command == L"close" && argc == 3) {
    return PostMessageW(windowFrom(argv[2]), WM_CLOSE, 0, 0) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: window_probe paint RRGGBB X Y PROGRAM [ARGUMENT]\n"
               "       window_probe busy HWND SECONDS\n"
               "       window_probe close HWND\n");
  return 2;
}
