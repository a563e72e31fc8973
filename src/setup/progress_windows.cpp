#include "setup/progress_windows.h"

namespace orvx {

std::atomic<std::uintptr_t> progressWindow{0};

void reportStage(int stage, std::int64_t percent) {
  const std::uintptr_t window = progressWindow.load();
  if (window == 0) return;
  PostMessageW(reinterpret_cast<HWND>(window), WM_SETUP_PROGRESS, static_cast<WPARAM>(stage),
               static_cast<LPARAM>(percent + 1));
}

}  // namespace orvx
