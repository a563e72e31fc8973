// Small file-system and environment helpers over the Windows API (UTF-8 paths).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvx {

// The value of an environment variable; empty when it is unset.
std::string environmentVariable(std::string_view name);
// The system's temporary folder.
std::string temporaryFolder();
// Creates a folder with all its missing parents; an existing folder is success, an existing
// file in the way is an error.
Error createDirectories(std::string_view path);

struct fileStatus {
  bool exists = false;
  bool isDirectory = false;
  std::uint64_t size = 0;
};
// The status of a path, following links. A missing path is no error (exists false).
Result<fileStatus> statusOf(std::string_view path);

Error deleteFile(std::string_view path);
Error renameFile(std::string_view from, std::string_view to);
// The full path of the running executable.
Result<std::string> ownExecutablePath();

}  // namespace orvx
