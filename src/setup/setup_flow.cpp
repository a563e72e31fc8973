#include "setup/setup_flow.h"

#include "base/format.h"
#include "base/text.h"

namespace orvx {

namespace {

constexpr std::uint32_t kStopped = 1;
constexpr std::uint32_t kStartPending = 2;
constexpr std::uint32_t kStopPending = 3;
constexpr std::uint32_t kRunning = 4;
constexpr std::uint32_t kContinuePending = 5;
constexpr std::uint32_t kPausePending = 6;
constexpr std::uint32_t kPaused = 7;

constexpr int kStageChecking = 2;
constexpr int kStageWaitingForService = 6;

// How long the installer may take to leave the executable behind after it returned, and how
// long the service gets to reach the running state (counted again after a registration).
constexpr Duration kExecutableWait = 90 * kSecond;
constexpr Duration kServiceWindow = 90 * kSecond;
// A fresh installer registers the service itself, sometimes a little after it returned; only
// after this grace do we register it ourselves.
constexpr Duration kRegistrationGrace = 15 * kSecond;
constexpr Duration kPollInterval = 500 * kMillisecond;
constexpr Duration kMarkedForDeletePoll = 1 * kSecond;
// A service still stopped this long after our start request has stopped on its own.
constexpr Duration kStopAfterStart = 3 * kSecond;

std::string_view stateName(std::uint32_t state) {
  switch (state) {
    case kStopped:
      return "STOPPED";
    case kStartPending:
      return "START_PENDING";
    case kStopPending:
      return "STOP_PENDING";
    case kRunning:
      return "RUNNING";
    case kContinuePending:
      return "CONTINUE_PENDING";
    case kPausePending:
      return "PAUSE_PENDING";
    case kPaused:
      return "PAUSED";
    default:
      return "";
  }
}

// Looks for the executable the installer has just run for, every half second.
Result<std::string> waitForExecutable(setupBackend& backend) {
  const Duration deadline = backend.now() + kExecutableWait;
  while (true) {
    Result<std::string> found = backend.findInstalled();
    if (found.error) return found.error;
    if (!found.value.empty()) return found.value;
    if (backend.now() >= deadline) {
      return Error::make(
          "установщик завершил запуск, но RustDesk.exe не появился. Подробности: "
          "rustdesk-install.log и setup.log");
    }
    backend.sleep(kPollInterval);
  }
}

// Polls the service until it runs, starting or registering it as needed.
Result<std::string> waitForService(setupBackend& backend, const std::string& path,
                                   bool freshInstall) {
  backend.trace(format("Installed executable: %s", path));
  backend.report(kStageWaitingForService);

  const Duration start = backend.now();
  Duration windowEnd = start + kServiceWindow;
  const Duration graceEnd = freshInstall ? start + kRegistrationGrace : start;
  std::string lastStatus;
  bool polled = false;
  serviceSnapshot lastGood;
  bool startRequested = false;
  Duration startRequestedAt = 0;
  bool registered = false;

  while (backend.now() < windowEnd) {
    Result<serviceSnapshot> status = backend.serviceStatus();
    std::string statusText = status.error ? status.error.text() : status.value.String();
    if (!polled || statusText != lastStatus) {
      backend.trace(format("RustDesk service: %s", statusText));
      lastStatus = std::move(statusText);
      polled = true;
    }
    if (status.error) {
      // A service marked for deletion disappears once its last handle closes; wait for that
      // and register it anew.
      if (status.error.is(errServiceMarkedForDelete)) {
        backend.sleep(kMarkedForDeletePoll);
        continue;
      }
      return errorf("не удалось проверить службу RustDesk: %w", status.error);
    }
    lastGood = status.value;
    const serviceSnapshot& snapshot = status.value;

    if (snapshot.Exists) {
      switch (snapshot.State) {
        case kStopped:
          if (!startRequested) {
            backend.trace("Requesting service start through Windows SCM");
            if (Error error = backend.startService()) {
              return errorf("не удалось запустить службу RustDesk: %w", error);
            }
            startRequestedAt = backend.now();
            startRequested = true;
          } else if (backend.now() - startRequestedAt >= kStopAfterStart) {
            return errorf(
                "служба RustDesk остановилась после запуска (Windows=%d, служба=%d). "
                "Подробности в setup.log",
                snapshot.Win32Exit, snapshot.ServiceExit);
          }
          break;
        case kStartPending:
        case kStopPending:
        case kContinuePending:
        case kPausePending:
          break;
        case kRunning:
          backend.trace("Installed executable and running service confirmed");
          return path;
        case kPaused:
          return Error::make(
              "служба RustDesk приостановлена в Windows. Возобновите её в services.msc и "
              "повторите запуск");
        default:
          return errorf("неизвестное состояние службы RustDesk: %s", snapshot);
      }
    } else if (backend.now() >= graceEnd && !registered) {
      backend.trace("Service missing; registering via official --install-service (once)");
      if (Error error = backend.installService(path)) {
        return errorf("регистрация службы RustDesk: %w", error);
      }
      // The registered service gets a full window of its own and a start request of its own.
      windowEnd = backend.now() + kServiceWindow;
      startRequested = false;
      registered = true;
    }
    backend.sleep(kPollInterval);
  }
  return errorf("служба RustDesk не готова: %s. Подробности в setup.log",
                lastOrState(lastStatus, lastGood));
}

}  // namespace

const Error errServiceMarkedForDelete =
    Error::make("служба RustDesk помечена на удаление (Windows 1072)");

std::string serviceSnapshot::String() const {
  if (!Exists) return "NOT_INSTALLED";
  return format("%s(%d); pid=%d; win32=%d; service=%d; checkpoint=%d; waitHint=%d",
                stateName(State), State, PID, Win32Exit, ServiceExit, Checkpoint, WaitHint);
}

std::string lastOrState(std::string_view last, const serviceSnapshot& snapshot) {
  return last.empty() ? snapshot.String() : std::string(last);
}

Result<std::string> ensureInstallation(setupBackend& backend) {
  backend.report(kStageChecking);
  Result<std::string> found = backend.findInstalled();
  if (found.error) return found.error;
  if (!found.value.empty()) {
    backend.trace(format("Existing installation found: %s; full reinstall skipped", found.value));
    return waitForService(backend, found.value, false);
  }

  // The installer runs only where no service is registered or the registered one is stopped;
  // a live service without its executable is reported, not installed over.
  Result<serviceSnapshot> status = backend.serviceStatus();
  if (status.error) return errorf("проверка службы перед установкой: %w", status.error);
  if (status.value.Exists && status.value.State != kStopped) {
    return errorf(
        "служба RustDesk существует (%s), но её EXE не найден. Повторная установка не запущена",
        status.value);
  }

  backend.trace("RustDesk executable not found; starting one verified installation");
  if (Error error = backend.install()) return error;
  Result<std::string> installed = waitForExecutable(backend);
  if (installed.error) return installed.error;
  return waitForService(backend, installed.value, true);
}

std::string errorFromSetupLog(std::string_view text, std::uint32_t processId) {
  const std::string key = format("SETUP_RESULT pid=%d error=", processId);
  // Pieces from the last line feed backwards; the newest line with the key wins.
  std::size_t end = text.size();
  while (true) {
    const std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
    const std::string_view piece = text.substr(begin, end - begin);
    const std::size_t at = piece.find(key);
    if (at != std::string_view::npos) return std::string(trimSpace(piece.substr(at + key.size())));
    if (feed == std::string_view::npos) return "";
    end = feed;
  }
}

}  // namespace orvx
