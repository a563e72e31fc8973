// The portable part of the setup engine: the installation and service state machine over an
// abstract backend, the status record of the client's service, and the texts it parses
// (command lines, candidate paths, setup.log result lines). No system call lives here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

// The status of the "RustDesk" service as the service control manager reports it.
struct serviceSnapshot {
  bool Exists = false;  // when false every other field is zero
  std::uint32_t State = 0;
  std::uint32_t Win32Exit = 0;
  std::uint32_t ServiceExit = 0;
  std::uint32_t Checkpoint = 0;
  std::uint32_t WaitHint = 0;
  std::uint32_t PID = 0;

  // "NOT_INSTALLED", or "RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; waitHint=0".
  std::string String() const;
  friend bool operator==(const serviceSnapshot&, const serviceSnapshot&) = default;
};

// The one error value for a service marked for deletion (Windows 1072); recognised by identity
// (Error::is) through any wrapping.
extern const Error errServiceMarkedForDelete;

// `last` when it is not empty, else the snapshot's text form.
std::string lastOrState(std::string_view last, const serviceSnapshot& snapshot);

// What the state machine needs from the machine. Every call comes from one thread.
class setupBackend {
 public:
  virtual ~setupBackend() = default;
  // The installed client's full path, or empty when none is installed.
  virtual Result<std::string> findInstalled() = 0;
  // Downloads, verifies and runs the installer; reports stages 3, 4 and 5 itself.
  virtual Error install() = 0;
  // Registers the service through the client's own --install-service.
  virtual Error installService(const std::string& clientPath) = 0;
  // Time since the backend was created, on a monotonic clock.
  virtual Duration now() = 0;
  // Shows a progress stage without a percent. Never fails.
  virtual void report(int stage) = 0;
  // Not registered: Exists false, no error. Marked for deletion: errServiceMarkedForDelete.
  virtual Result<serviceSnapshot> serviceStatus() = 0;
  virtual void sleep(Duration duration) = 0;
  // Asks for the service to start; an already running service is success.
  virtual Error startService() = 0;
  // Writes one (already formatted) line to the process log. Never fails.
  virtual void trace(const std::string& line) = 0;
};

// Makes sure a client is installed (running the installer at most once) and its service runs;
// returns the client executable's path.
Result<std::string> ensureInstallation(setupBackend& backend);

// The executable at the start of a command line or icon reference, or empty text.
std::string exeFromCommand(std::string_view command);
// A candidate path in its accepted form (prefixes \??\ and \\?\ removed, '/' turned into
// '\'), or empty text when it is not an absolute drive path ending in rustdesk.exe.
std::string normalizeRustDeskPath(std::string_view candidate);

// The error text of the newest "SETUP_RESULT pid=N error=" line of `processId` in `text`,
// trimmed; empty when there is none.
std::string errorFromSetupLog(std::string_view text, std::uint32_t processId);

}  // namespace orvx
