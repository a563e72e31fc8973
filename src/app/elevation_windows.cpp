#include "app/elevation_windows.h"

#include <windows.h>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/process_windows.h"
#include "base/wide_windows.h"
#include "setup/config.h"
#include "setup/log_paths_windows.h"

namespace orvx {

Error elevatedSetup(std::uintptr_t window) {
  Result<std::string> own = ownExecutablePath();
  if (own.error) return own.error;
  // Each fallback address may take the download's whole 300 s: the wait grows with them, so
  // the window does not give up on a copy that is still trying the next address.
  const Duration waitLimit =
      600 * kSecond + 300 * kSecond * static_cast<Duration>(config::downloadMirrors().size());
  return elevatedSetupWith(own.value, window, waitLimit);
}

Error elevatedSetupWith(const std::string& executable, std::uintptr_t window, Duration waitLimit) {
  // Split by the system's rules this gives exactly the two arguments the setup mode expects.
  const std::string parameters = format("--setup --ui=%d", window);
  Result<UniqueHandleValue> started = shellStart(executable, "runas", parameters);
  if (started.error) return started.error;
  if (!started.value) return Error::make("не получен дескриптор процесса настройки");
  HANDLE process = started.value.get();

  const DWORD wait = WaitForSingleObject(process, static_cast<DWORD>(waitLimit / kMillisecond));
  if (wait == WAIT_FAILED) return lastError();
  if (wait != WAIT_OBJECT_0) {
    // The copy goes on in the background; the setup lock keeps a second one out.
    return Error::make("настройка ещё не завершилась; проверь окно установщика");
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return lastError();
  if (code == 0) return Error();

  const std::string logged = loggedSetupError(GetProcessId(process));
  if (!logged.empty()) return Error::make(logged);
  return errorf("настройка завершилась с ошибкой (код %d); подробности в setup.log",
                static_cast<std::uint32_t>(code));
}

}  // namespace orvx
