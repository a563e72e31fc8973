// Process and shell helpers: sessions, executable paths, starting files through the shell.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/handle_windows.h"

namespace orvx {

inline constexpr std::uint32_t kNoSession = 0xFFFFFFFFu;

// The terminal-services session of a process, or kNoSession when it cannot be told.
std::uint32_t sessionID(std::uint32_t processId);
// The full path of a process's executable as the system reports it (a "\\?\" prefix
// included), or empty text on any failure.
std::string processPath(std::uint32_t processId);

// A process's executable path and session, read through one handle opened for limited
// queries. An administrator may open another account's process only with SeDebugPrivilege
// enabled (a parent's password typed at the elevation prompt makes the elevated copy run as
// another account than the launcher): a refused open is tried again with it enabled for that
// one call. Empty path and kNoSession when the process cannot be read. `open` stands in for
// OpenProcess in tests.
struct processIdentity {
  std::string path;
  std::uint32_t session = kNoSession;
};
using processOpener = std::function<HANDLE(DWORD access, DWORD processId)>;
processIdentity identifyProcess(std::uint32_t processId, const processOpener& open = {});

// Starts `file` through the shell with `verb`, shown normally, with the file's folder as the
// working folder; empty `parameters` pass no parameter text at all. The handle may be empty
// even on success (the shell handed the request to a running program).
Result<UniqueHandleValue> shellStart(std::string_view file, std::string_view verb,
                                     std::string_view parameters);
// True when the process runs with administrator rights (the shell's IsUserAnAdmin).
bool isAdmin();

}  // namespace orvx
