// The launch modes of the executable and the parts of the entry that need no system call, so
// that the mode logic can be tested with the mode bodies replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvx {

enum class LaunchMode { window, preview, setup, refusal };

// `arguments` is the full argument list; element 0 is the program itself.
LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments);

// The number named by the setup arguments (which start with "--setup"): 0 for "--setup" alone.
// Fails with "неверное окно помощника" for a bad --ui= number and with
// "неизвестный параметр настройки" for any other list. Ownership is not checked here.
Result<std::uint64_t> parseSetupArguments(const std::vector<std::string>& setupArguments);

// "SETUP_RESULT pid=N ok" or "SETUP_RESULT pid=N error=TEXT" with the text on one line.
std::string setupResultLine(std::uint32_t processId, const Error& error);

// What the entry needs from the system; the Windows entry implements it, tests replace it.
class entryPlatform {
 public:
  virtual ~entryPlatform() = default;
  virtual std::string initLog(bool setup) = 0;
  // Judges the setup arguments (without element 0) and checks the window's owner.
  virtual Result<std::uint64_t> helperWindow(const std::vector<std::string>& setupArguments) = 0;
  virtual void setProgressWindow(std::uint64_t window) = 0;
  virtual Error setup() = 0;
  virtual Error runBrandedUI(const std::string& logPath, bool preview) = 0;
  virtual void msg(const std::string& text) = 0;
  virtual std::uint32_t processId() = 0;
};

// Runs the chosen mode. Returns the exit code: 1 only for a failed setup mode (the caller then
// ends the process at once), 0 otherwise.
int runEntry(const std::vector<std::string>& arguments, entryPlatform& platform);

}  // namespace orvx
