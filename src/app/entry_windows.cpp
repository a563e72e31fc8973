#include "app/entry_windows.h"

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "app/setup_run_windows.h"
#include "base/fs_windows.h"
#include "base/log.h"
#include "base/log_file_windows.h"
#include "base/path.h"
#include "base/process_windows.h"
#include "base/wide_windows.h"
#include "setup/config.h"
#include "setup/log_paths_windows.h"
#include "setup/progress_windows.h"
#include "setup/secure_folder_windows.h"
#include "setup/setup_windows.h"
#include "ui/ui_windows.h"

namespace orvx {

std::string initLog(bool setup) {
  std::string base = setup ? programDataDir() : environmentVariable("LOCALAPPDATA");
  if (base.empty()) base = temporaryFolder();
  const std::string folder = joinPath({base, "ORVX", "Support"});
  // An administrator's process makes the machine-wide folder safe before it opens anything there.
  const Error folderError = setup && isAdmin() ? secureDataFolder(base) : createDirectories(folder);
  if (folderError) return "";
  const std::string path = joinPath({folder, setup ? "setup.log" : "launcher.log"});

  // An administrator's launcher that runs setup again keeps appending to the setup.log it
  // opened for the first run.
  static std::string openSetupLog;
  if (setup && !openSetupLog.empty() && samePath(openSetupLog, path)) {
    logf("ORVX Support %s; setup=%v; session=%d", config::kVersion, setup,
         sessionID(GetCurrentProcessId()));
    return path;
  }
  // One older generation is kept; rotation happens only here, at opening. setup.log is
  // written with administrator rights in a machine-wide folder: only a file of ours is used.
  constexpr std::uint64_t kRotateAbove = 524288;
  Result<UniqueFile> file = openLogFile(path, kRotateAbove, setup && isAdmin());
  if (!file.error) {
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(file.value.get()), _O_APPEND | _O_WRONLY);
    if (descriptor != -1) {
      (void)file.value.release();  // the descriptor owns it now
      if (std::FILE* stream = _fdopen(descriptor, "ab")) {
        setLogTarget(stream);
        if (setup) openSetupLog = path;
      } else {
        _close(descriptor);
      }
    }
  }
  logf("ORVX Support %s; setup=%v; session=%d", config::kVersion, setup,
       sessionID(GetCurrentProcessId()));
  return path;
}

Result<std::uint64_t> helperWindow(const std::vector<std::string>& setupArguments,
                                   const processOpener& open) {
  Result<std::uint64_t> window = parseSetupArguments(setupArguments);
  if (window.error || window.value == 0) return window;
  DWORD owner = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.value)),
                           &owner);
  const Error refused = Error::make("окно не принадлежит этому помощнику");
  if (owner == 0) return refused;
  // The launcher may run as another account than this copy (an administrator's password
  // typed at the prompt): its process is read as identifyProcess allows.
  const processIdentity identity = identifyProcess(owner, open);
  if (identity.session == kNoSession || identity.session != sessionID(GetCurrentProcessId())) {
    return refused;
  }
  Result<std::string> ownPath = ownExecutablePath();
  if (identity.path.empty() || ownPath.error || !samePath(identity.path, ownPath.value)) {
    return refused;
  }
  return window;
}

void msg(const std::string& text, UINT style) {
  Result<std::wstring> wideText = wide(text);
  MessageBoxW(nullptr, wideText.error ? L"" : wideText.value.c_str(), L"ORVX Support", style);
}

std::vector<std::string> commandLineArguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(narrow(list[i]));
  LocalFree(list);
  return arguments;
}

std::string windowsEntry::initLog(bool setup) {
  return orvx::initLog(setup);
}

Result<std::uint64_t> windowsEntry::helperWindow(const std::vector<std::string>& setupArguments) {
  return orvx::helperWindow(setupArguments);
}

void windowsEntry::setProgressWindow(std::uint64_t window) {
  progressWindow.store(static_cast<std::uintptr_t>(window));
}

Error windowsEntry::setup() {
  return orvx::setup();
}

Error windowsEntry::runBrandedUI(const std::string& logPath, bool preview) {
  // The preview's run shows the stages and touches nothing; the other one sets the machine up.
  windowRun run = preview ? windowRun(previewRun) : windowRun(setupRun);
  return orvx::runBrandedUI(logPath, preview, std::move(run));
}

void windowsEntry::msg(const std::string& text) {
  orvx::msg(text, MB_OK | MB_ICONERROR);
}

std::uint32_t windowsEntry::processId() {
  return GetCurrentProcessId();
}

}  // namespace orvx
