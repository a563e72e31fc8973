// Locating the installed RustDesk client: the service's image path, the uninstall entries of
// both registry views and the usual program folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvx {

// The first candidate that names an existing non-empty file: its path and no error. No client:
// an empty path, with the last error recorded while looking (access denied on a key, a file
// that could not be checked), or none.
Result<std::string> findInstalledRustDesk();
// The path of findInstalledRustDesk, empty when no client was found or on any error.
std::string installedRustDesk();

// A REG_SZ or REG_EXPAND_SZ value below HKEY_LOCAL_MACHINE (expanded when REG_EXPAND_SZ);
// `viewFlags` is 0, KEY_WOW64_64KEY or KEY_WOW64_32KEY.
Result<std::string> machineString(std::string_view keyPath, std::string_view valueName,
                                  std::uint32_t viewFlags);
// Replaces %NAME% references with environment values.
Result<std::string> expandEnvironment(std::string_view text);

}  // namespace orvx
