#include "app/entry_windows.h"

#include <shellapi.h>

#include <share.h>
#include <cstdio>

#include "app/setup_run_windows.h"
#include "base/fs_windows.h"
#include "base/log.h"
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

  // One older generation is kept; rotation happens only here, at opening.
  constexpr std::uint64_t kRotateAbove = 524288;
  Result<fileStatus> status = statusOf(path);
  if (!status.error && status.value.exists && status.value.size > kRotateAbove) {
    (void)deleteFile(path + ".old");
    (void)renameFile(path, path + ".old");
  }
  Result<std::wstring> widePath = wide(path);
  if (!widePath.error) {
    if (std::FILE* file = _wfsopen(widePath.value.c_str(), L"ab", _SH_DENYNO)) setLogTarget(file);
  }
  logf("ORVX Support %s; setup=%v; session=%d", config::kVersion, setup,
       sessionID(GetCurrentProcessId()));
  return path;
}

Result<std::uint64_t> helperWindow(const std::vector<std::string>& setupArguments) {
  Result<std::uint64_t> window = parseSetupArguments(setupArguments);
  if (window.error || window.value == 0) return window;
  DWORD owner = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.value)),
                           &owner);
  const Error refused = Error::make("окно не принадлежит этому помощнику");
  if (owner == 0 || sessionID(owner) != sessionID(GetCurrentProcessId())) return refused;
  const std::string ownerPath = processPath(owner);
  Result<std::string> ownPath = ownExecutablePath();
  if (ownerPath.empty() || ownPath.error || !samePath(ownerPath, ownPath.value)) return refused;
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
