#include "base/fs_windows.h"

#include <windows.h>

#include <vector>

#include "base/path.h"
#include "base/wide_windows.h"

namespace orvx {

std::string environmentVariable(std::string_view name) {
  Result<std::wstring> wideName = wide(name);
  if (wideName.error) return "";
  std::vector<wchar_t> buffer(256);
  while (true) {
    const DWORD n = GetEnvironmentVariableW(wideName.value.c_str(), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) return narrow(buffer.data(), n);
    buffer.resize(n);
  }
}

std::string temporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return "";
  return narrow(buffer, n);
}

Error createDirectories(std::string_view path) {
  const std::string clean = cleanPath(path);
  Result<fileStatus> status = statusOf(clean);
  if (status.error) return status.error;
  if (status.value.exists) {
    return status.value.isDirectory ? Error() : Error::windows(ERROR_ALREADY_EXISTS);
  }
  const std::string parent = directoryOf(clean);
  if (parent != clean && parent != ".") {
    if (Error e = createDirectories(parent)) return e;
  }
  Result<std::wstring> widePath = wide(clean);
  if (widePath.error) return widePath.error;
  if (!CreateDirectoryW(widePath.value.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(widePath.value.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Error();
      }
    }
    return Error::windows(code);
  }
  return Error();
}

Result<fileStatus> statusOf(std::string_view path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widePath.value.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return fileStatus{};
    return Error::windows(code);
  }
  fileStatus status;
  status.exists = true;
  status.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return status;
}

Error deleteFile(std::string_view path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  return DeleteFileW(widePath.value.c_str()) ? Error() : lastError();
}

Error renameFile(std::string_view from, std::string_view to) {
  Result<std::wstring> wideFrom = wide(from);
  if (wideFrom.error) return wideFrom.error;
  Result<std::wstring> wideTo = wide(to);
  if (wideTo.error) return wideTo.error;
  return MoveFileExW(wideFrom.value.c_str(), wideTo.value.c_str(), 0) ? Error() : lastError();
}

Result<std::string> ownExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= 32768) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return lastError();
    if (n < buffer.size()) return narrow(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return Error::windows(ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace orvx
