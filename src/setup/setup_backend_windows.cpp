#include "setup/setup_backend_windows.h"

#include <utility>

#include "base/format.h"
#include "base/log.h"
#include "base/path.h"
#include "setup/client_location_windows.h"
#include "setup/config.h"
#include "setup/download_windows.h"
#include "setup/fallback_download.h"
#include "setup/install_windows.h"
#include "setup/log_paths_windows.h"
#include "setup/progress_windows.h"
#include "setup/run_cli_windows.h"
#include "setup/secure_folder_windows.h"
#include "setup/service_windows.h"

namespace orvx {

namespace {

constexpr Duration kInstallerRunLimit = 180 * kSecond;
constexpr Duration kServiceRegistrationLimit = 120 * kSecond;

// Empties the progress slot on every way out of the scope that filled it.
struct emptyProgressOnExit {
  emptyProgressOnExit() = default;
  emptyProgressOnExit(const emptyProgressOnExit&) = delete;
  emptyProgressOnExit& operator=(const emptyProgressOnExit&) = delete;
  ~emptyProgressOnExit() { downloadProgress = nullptr; }
};

}  // namespace

installerSource officialInstaller() {
  installerSource source{std::string(config::downloadUrl()),
                         std::string(config::installerSha256())};
  for (std::string_view mirror : config::downloadMirrors()) source.mirrors.emplace_back(mirror);
  return source;
}

windowsSetup::windowsSetup(installerSource source)
    : start(monotonicNow()), source_(std::move(source)) {}

Result<std::string> windowsSetup::findInstalled() {
  return findInstalledRustDesk();
}

Error windowsSetup::install() {
  // The elevated setup writes and runs what lies in this folder: it is made safe and held
  // before use. The installer is written and run only in a folder this run creates itself;
  // nothing that lies in the data folder from before is used for it.
  Result<dataFolderHold> data = holdDataFolder(programDataDir());
  if (data.error) return data.error;
  if (Error e = removeRunLeftovers(data.value)) {
    trace(format("Leftover run folders not removed: %v", e));
  }
  Result<runFolder> folder = createRunFolder(data.value);
  if (folder.error) return folder.error;
  const std::string target = joinPath({folder.value.path(), config::installerFileName()});

  trace(format("Downloading or verifying official RustDesk %s", config::kClientVersion));
  report(3);
  downloadProgress = [](std::int64_t received, std::int64_t total) {
    reportStage(3, downloadPercent(received, total));
  };
  emptyProgressOnExit emptyProgress;

  // Held until the installer has run: nobody can write, rename or delete the checked file.
  UniqueFile image;
  const auto fetch = [&](const std::string& url) {
    downloadClient client = newDownloadClient();
    client.timeLimit = source_.downloadLimit;  // each address has the whole time limit
    downloadAttempt attempt;
    attempt.error =
        downloadVerified(client, url, target, source_.sha256, &image, &attempt.folderFault);
    return attempt;
  };
  const auto restartProgress = [] { reportStage(3, 0); };
  const auto traceLine = [this](const std::string& line) { trace(line); };
  if (Error e = downloadFromAny(source_.url, source_.mirrors, fetch, restartProgress, traceLine)) {
    return errorf("скачивание/проверка RustDesk: %w", e);
  }
  report(4);
  trace("Starting verified installer; stdout/stderr -> rustdesk-install.log");
  report(5);
  Result<std::string> run = runCLI(target, kInstallerRunLimit, {"--silent-install"});
  image.reset();
  if (Error e = folder.value.remove()) {
    trace(format("Run folder not removed (the next run removes it): %v", e));
  }
  if (run.error) return errorf("установка RustDesk: %w", run.error);
  trace("Installer process returned; checking actual files and service, not exit code alone");
  return Error();
}

Error windowsSetup::installService(const std::string& clientPath) {
  // The registration's output is appended to rustdesk-install.log in the data folder, which
  // must be made safe first here too: the folder check at log opening may have failed, and
  // the client can be found installed without `install` ever running.
  if (Error e = secureDataFolder(programDataDir())) return e;
  // Run elevated only from where ordinary accounts cannot plant it, and held while it runs.
  Result<UniqueFile> client = holdTrustedClient(clientPath);
  if (client.error) return client.error;
  return runCLI(clientPath, kServiceRegistrationLimit, {"--install-service"}).error;
}

Duration windowsSetup::now() {
  return monotonicNow() - start;
}

void windowsSetup::report(int stage) {
  reportStage(stage, -1);
}

Result<serviceSnapshot> windowsSetup::serviceStatus() {
  return rustDeskServiceStatus();
}

void windowsSetup::sleep(Duration duration) {
  sleepFor(duration);
}

Error windowsSetup::startService() {
  return startRustDeskService();
}

void windowsSetup::trace(const std::string& line) {
  logLine(line);
}

}  // namespace orvx
