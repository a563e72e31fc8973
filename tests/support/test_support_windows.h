// Helpers shared by the Windows tests that run under Wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace orvx::testing {

// A Windows path of a file in the build tree (ORVX_BUILD_DIR, seen through Wine's Z: drive).
std::string buildFile(const std::string& relative);
// A Windows path of a file in the source tree (ORVX_SOURCE_DIR).
std::string sourceFile(const std::string& relative);
// A new empty folder under the temporary folder, unique to this call.
std::string freshFolder(const std::string& stem);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Sets (or with an empty value removes) an environment variable for one scope.
class scopedEnvironment {
 public:
  scopedEnvironment(std::string name, const std::string& value);
  ~scopedEnvironment();
  scopedEnvironment(const scopedEnvironment&) = delete;
  scopedEnvironment& operator=(const scopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// ProgramData pointed at a new empty folder (`folder`) for one scope, so that what the code
// under test writes there (setup.log, the installer log, the stand-in's records) is the test's
// own.
class freshProgramData {
 public:
  explicit freshProgramData(const std::string& stem)
      : folder(freshFolder(stem)), environment_("ProgramData", folder) {}

  const std::string folder;

 private:
  scopedEnvironment environment_;
};

struct processRun {
  HANDLE process = nullptr;  // owned by the caller of startProcess
  DWORD processId = 0;
};
// Starts `commandLine` with the current environment plus `environment` (NAME=VALUE entries).
processRun startProcess(const std::string& commandLine,
                        const std::vector<std::pair<std::string, std::string>>& environment = {});
// Waits for the process (closing its handle) and returns its exit code, or -1 on time-out.
std::int64_t waitExit(processRun run, Duration limit);

// The first top-level window (in the system's order) for which `match` holds, or null.
HWND findTopLevelWindow(const std::function<bool(HWND)>& match);
// The process that owns `window`, or 0.
DWORD windowProcess(HWND window);

// Polls `condition` every 20 ms until it holds or `limit` has passed; returns its last answer.
bool waitUntil(const std::function<bool()>& condition, Duration limit);

}  // namespace orvx::testing
