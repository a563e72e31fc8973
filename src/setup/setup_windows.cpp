#include "setup/setup_windows.h"

#include <optional>

#include "base/format.h"
#include "base/log.h"
#include "base/process_windows.h"
#include "base/wide_windows.h"
#include "setup/client_location_windows.h"
#include "setup/progress_windows.h"
#include "setup/run_cli_windows.h"
#include "setup/server_config.h"
#include "setup/setup_backend_windows.h"
#include "setup/setup_flow.h"

namespace orvx {
namespace {

// The installed client as the configuration step runs it.
class installedClient : public optionClient {
 public:
  explicit installedClient(std::string path) : path_(std::move(path)) {}
  Result<std::string> runClient(const std::vector<std::string>& arguments,
                                Duration timeLimit) override {
    // Run elevated only from where ordinary accounts cannot plant it, and held while it runs.
    Result<UniqueFile> client = holdTrustedClient(path_);
    if (client.error) return client.error;
    return runCLI(path_, timeLimit, arguments);
  }
  void sleep(Duration duration) override { sleepFor(duration); }
  void log(const std::string& line) override { logLine(line); }
  void report(int stage) override { reportStage(stage); }

 private:
  std::string path_;
};

}  // namespace

setupLock::~setupLock() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

Result<setupLock> lockSetup() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\ORVX.Support.Setup");
  if (mutex == nullptr) return errorf("блокировка настройки: %w", lastError());
  const DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return setupLock(mutex);
  const Error waitError = wait == WAIT_FAILED ? lastError() : Error();
  CloseHandle(mutex);
  if (wait == WAIT_TIMEOUT) {
    return Error::make(
        "другая копия ORVX Support уже выполняет настройку. Дождитесь её завершения");
  }
  return errorf("не удалось получить блокировку настройки: wait=%d, error=%v", wait, waitError);
}

Error setup() {
  reportStage(2);
  if (!isAdmin()) return Error::make("для настройки нужны права администратора");
  Result<setupLock> lock = lockSetup();
  if (lock.error) return lock.error;

  std::string clientPath;
  {
    windowsSetup backend;
    Result<std::string> installed = ensureInstallation(backend);
    if (installed.error) return installed.error;
    clientPath = installed.value;
  }
  installedClient client(clientPath);
  return applyServerConfiguration(client);
}

}  // namespace orvx
