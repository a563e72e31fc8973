#include "setup/service_windows.h"

#include "base/format.h"
#include "base/handle_windows.h"
#include "base/wide_windows.h"

namespace orvx {

Error withRustDeskService(DWORD access, const std::function<Error(SC_HANDLE)>& operation) {
  UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return errorf("OpenSCManagerW: %w", lastError());
  UniqueServiceHandle service(OpenServiceW(manager.get(), L"RustDesk", access));
  if (!service) return errorf("OpenServiceW(RustDesk): %w", lastError());
  Error result = operation(service.get());
  service.reset();  // the service handle goes before the manager's
  return result;
}

Result<serviceSnapshot> rustDeskServiceStatus() {
  serviceSnapshot snapshot;
  Error error = withRustDeskService(SERVICE_QUERY_STATUS, [&snapshot](SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
      return errorf("QueryServiceStatusEx: %w", lastError());
    }
    snapshot.Exists = true;
    snapshot.State = status.dwCurrentState;
    snapshot.Win32Exit = status.dwWin32ExitCode;
    snapshot.ServiceExit = status.dwServiceSpecificExitCode;
    snapshot.Checkpoint = status.dwCheckPoint;
    snapshot.WaitHint = status.dwWaitHint;
    snapshot.PID = status.dwProcessId;
    return Error();
  });
  if (error.hasWindowsCode(ERROR_SERVICE_DOES_NOT_EXIST)) return serviceSnapshot{};
  if (error.hasWindowsCode(ERROR_SERVICE_MARKED_FOR_DELETE)) {
    return Result<serviceSnapshot>(serviceSnapshot{}, errServiceMarkedForDelete);
  }
  if (error) return error;
  return snapshot;
}

Error startRustDeskService() {
  return withRustDeskService(SERVICE_START, [](SC_HANDLE service) {
    if (StartServiceW(service, 0, nullptr)) return Error();
    const DWORD code = GetLastError();
    if (code == ERROR_SERVICE_ALREADY_RUNNING) return Error();
    if (code == ERROR_SERVICE_DISABLED) {
      return Error::make(
          "служба отключена (Windows 1058). Включите RustDesk в services.msc; настройки "
          "безопасности автоматически не меняются");
    }
    return errorf("StartServiceW: %w", Error::windows(code));
  });
}

}  // namespace orvx
