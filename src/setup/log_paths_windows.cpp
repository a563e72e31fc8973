#include "setup/log_paths_windows.h"

#include <windows.h>

#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/setup_flow.h"

namespace orvx {

std::string programDataDir() {
  std::string dir = environmentVariable("ProgramData");
  return dir.empty() ? std::string("C:\\ProgramData") : dir;
}

std::string productDataFolder() {
  return joinPath({programDataDir(), "ORVX", "Support"});
}

std::string setupLogFile() {
  return joinPath({productDataFolder(), "setup.log"});
}

std::string installerLogFile() {
  return joinPath({productDataFolder(), "rustdesk-install.log"});
}

std::string loggedSetupError(std::uint32_t processId) {
  constexpr LONGLONG kTail = 32768;
  Result<std::wstring> path = wide(setupLogFile());
  if (path.error) return "";
  UniqueFile file(CreateFileW(path.value.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return "";
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return "";
  LARGE_INTEGER offset{};
  offset.QuadPart = size.QuadPart > kTail ? size.QuadPart - kTail : 0;
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) return "";
  std::string tail(static_cast<std::size_t>(kTail), '\0');
  std::size_t filled = 0;
  while (filled < tail.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), tail.data() + filled, static_cast<DWORD>(tail.size() - filled), &read,
                  nullptr)) {
      return "";
    }
    if (read == 0) break;
    filled += read;
  }
  tail.resize(filled);
  return errorFromSetupLog(tail, processId);
}

}  // namespace orvx
