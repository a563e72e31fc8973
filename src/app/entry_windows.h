// The Windows side of the entry: logs, the setup copy's window check, message boxes and the
// choice of the run the branded window is given.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/launch.h"
#include "base/error.h"
#include "base/process_windows.h"

namespace orvx {

// Opens launcher.log or setup.log (with rotation), points the process logger at it and writes
// the first line. Returns the path, or empty text when the folder cannot be created.
std::string initLog(bool setup);

// Judges the setup-mode arguments (starting with "--setup"): the --ui= window must belong to a
// process that runs this same executable in this session.
// `open` stands in for OpenProcess in tests (see identifyProcess).
Result<std::uint64_t> helperWindow(const std::vector<std::string>& setupArguments,
                                   const processOpener& open = {});

// A modal message box captioned "ORVX Support".
void msg(const std::string& text, UINT style);

// The process's arguments as the system splits its command line, in UTF-8.
std::vector<std::string> commandLineArguments();

// The entry as the executable runs it.
class windowsEntry : public entryPlatform {
 public:
  std::string initLog(bool setup) override;
  Result<std::uint64_t> helperWindow(const std::vector<std::string>& setupArguments) override;
  void setProgressWindow(std::uint64_t window) override;
  Error setup() override;
  Error runBrandedUI(const std::string& logPath, bool preview) override;
  void msg(const std::string& text) override;
  std::uint32_t processId() override;
};

}  // namespace orvx
