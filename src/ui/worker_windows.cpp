// The setup worker: one thread per run, talking to the window only through the result slot
// and posted messages.
#include <objbase.h>

#include <memory>

#include "base/clock.h"
#include "base/format.h"
#include "base/handle_windows.h"
#include "base/wide_windows.h"
#include "setup/progress_windows.h"
#include "ui/ui_windows.h"

namespace orvx {
namespace {

struct workerOrder {
  windowRun run;
  std::shared_ptr<resultSlot> result;
  HWND window = nullptr;
};

void finishRun(const workerOrder& order, Error error) {
  // The result goes in before the message, so the window always finds it.
  (void)order.result->put(std::move(error));
  PostMessageW(order.window, WM_SETUP_DONE, 0, 0);
}

DWORD WINAPI workerMain(void* parameter) {
  std::unique_ptr<workerOrder> order(static_cast<workerOrder*>(parameter));
  const bool com =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  finishRun(*order, order->run(order->window));
  if (com) CoUninitialize();
  return 0;
}

}  // namespace

void startWorker(windowRun run, std::shared_ptr<resultSlot> result, HWND window) {
  auto order =
      std::make_unique<workerOrder>(workerOrder{std::move(run), std::move(result), window});
  UniqueHandleValue thread(CreateThread(nullptr, 0, workerMain, order.get(), 0, nullptr));
  if (!thread) {
    // Without a worker the run ends at once with the reason, so the window leaves busy.
    finishRun(*order, errorf("CreateThread: %w", lastError()));
    return;
  }
  (void)order.release();  // the worker owns it now
}

Error previewRun(HWND) {
  for (int stage = 2; stage <= 8; ++stage) {
    if (const std::uintptr_t target = progressWindow.load(); target != 0) {
      PostMessageW(reinterpret_cast<HWND>(target), WM_SETUP_PROGRESS, static_cast<WPARAM>(stage),
                   0);
    }
    sleepFor(600 * kMillisecond);
  }
  return Error::make(
      "Предпросмотр завершён. Программы не устанавливались, настройки не изменялись.");
}

}  // namespace orvx
