// Opening a log file for appending so that nobody else can steer the writes: never through a
// reparse point, shared for deletion so it can be rotated while other processes hold it, and
// (for the logs an administrator writes) refused when it is not a file of ours.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/handle_windows.h"

namespace orvx {

// Opens `path` for appending (created when missing), with every kind of sharing and without
// following a reparse point. A file larger than `rotateAbove` bytes (0: never) is first given
// the name `path`.old by one rename that replaces an older one, and a new file is started; a
// rotation that fails is ignored. With `guarded`, a file with a second name, a reparse point
// or an owner other than SYSTEM, Administrators or this process's account is not written: its
// name is moved aside to `path`.refused and a new file started in its place.
Result<UniqueFile> openLogFile(std::string_view path, std::uint64_t rotateAbove, bool guarded);

}  // namespace orvx
