#include "support/test_support_windows.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"

namespace orvx::testing {
namespace {

std::string unixToWindows(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::wstring wideOrDie(const std::string& text) {
  Result<std::wstring> w = wide(text);
  return w.value;
}

}  // namespace

std::string buildFile(const std::string& relative) {
  return joinPath({unixToWindows(environmentVariable("ORVX_BUILD_DIR")), relative});
}

std::string sourceFile(const std::string& relative) {
  return joinPath({unixToWindows(environmentVariable("ORVX_SOURCE_DIR")), relative});
}

std::string freshFolder(const std::string& stem) {
  static std::atomic<int> counter{0};
  // Wine reuses process ids from run to run, so the name carries the time as well.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::string folder =
      joinPath({temporaryFolder(), "orvx-tests",
                stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(now.QuadPart) + "-" + std::to_string(counter++)});
  (void)createDirectories(folder);
  return folder;
}

std::string readFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(wideOrDie(path)), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(wideOrDie(path)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

scopedEnvironment::scopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  wchar_t probe[1];
  hadOld_ = GetEnvironmentVariableW(wideOrDie(name_).c_str(), probe, 1) > 0 ||
            GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  old_ = environmentVariable(name_);
  SetEnvironmentVariableW(wideOrDie(name_).c_str(),
                          value.empty() ? nullptr : wideOrDie(value).c_str());
}

scopedEnvironment::~scopedEnvironment() {
  SetEnvironmentVariableW(wideOrDie(name_).c_str(), hadOld_ ? wideOrDie(old_).c_str() : nullptr);
}

processRun startProcess(const std::string& commandLine,
                        const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::unique_ptr<scopedEnvironment>> scoped;
  for (const auto& [name, value] : environment) {
    scoped.push_back(std::make_unique<scopedEnvironment>(name, value));
  }
  std::wstring line = wideOrDie(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return {};
  }
  CloseHandle(info.hThread);
  return {info.hProcess, info.dwProcessId};
}

std::int64_t waitExit(processRun run, Duration limit) {
  if (run.process == nullptr) return -2;
  const DWORD wait = WaitForSingleObject(run.process, static_cast<DWORD>(limit / kMillisecond));
  DWORD code = 0;
  const bool ended = wait == WAIT_OBJECT_0 && GetExitCodeProcess(run.process, &code);
  CloseHandle(run.process);
  return ended ? static_cast<std::int64_t>(code) : -1;
}

bool waitUntil(const std::function<bool()>& condition, Duration limit) {
  const Duration deadline = monotonicNow() + limit;
  while (true) {
    if (condition()) return true;
    if (monotonicNow() >= deadline) return condition();
    Sleep(20);
  }
}

HWND findTopLevelWindow(const std::function<bool(HWND)>& match) {
  struct search {
    const std::function<bool(HWND)>& match;
    HWND found = nullptr;
  } s{match};
  // EnumWindows reports failure when the callback stops it early, so its result says nothing.
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<search*>(parameter);
        if (!s->match(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

DWORD windowProcess(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner;
}

}  // namespace orvx::testing
