#include "setup/install_windows.h"

#include <windows.h>

#include <set>
#include <vector>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/path.h"
#include "base/text.h"
#include "base/wide_windows.h"
#include "setup/setup_flow.h"

namespace orvx {

namespace {

constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::string_view kInnoSetupId = "{54E86BC2-6C85-41F3-A9EB-1A94AC9B1F93}_is1";

// A registry hint: where to read it and how it becomes a candidate.
enum class hintRule { command, folder };
struct registryHint {
  std::string keyPath;
  std::string_view valueName;
  std::uint32_t viewFlags;
  hintRule rule;
};

std::vector<registryHint> registryHints() {
  std::vector<registryHint> hints;
  hints.push_back(
      {"SYSTEM\\CurrentControlSet\\Services\\RustDesk", "ImagePath", 0, hintRule::command});
  for (std::uint32_t view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    for (std::string_view subkey : {std::string_view("RustDesk"), kInnoSetupId}) {
      const std::string key = std::string(kUninstallKey) + std::string(subkey);
      hints.push_back({key, "InstallLocation", view, hintRule::folder});
      hints.push_back({key, "DisplayIcon", view, hintRule::command});
    }
  }
  return hints;
}

// An install location as the installer writes it, possibly quoted or padded.
std::string trimFolder(std::string_view folder) {
  const auto strip = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
  while (!folder.empty() && strip(folder.front())) folder.remove_prefix(1);
  while (!folder.empty() && strip(folder.back())) folder.remove_suffix(1);
  return std::string(folder);
}

// A file's kind and size, links followed: the attributes of a symbolic link describe the
// link itself, so a reparse point is opened (which resolves it) and asked again.
struct targetStatus {
  bool folder = false;
  std::uint64_t size = 0;
};
Result<targetStatus> statusFollowingLinks(const std::string& path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widePath.value.c_str(), GetFileExInfoStandard, &data)) {
    return lastError();
  }
  DWORD attributes = data.dwFileAttributes;
  DWORD sizeHigh = data.nFileSizeHigh;
  DWORD sizeLow = data.nFileSizeLow;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    UniqueFile file(CreateFileW(widePath.value.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return lastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return lastError();
    attributes = info.dwFileAttributes;
    sizeHigh = info.nFileSizeHigh;
    sizeLow = info.nFileSizeLow;
  }
  targetStatus status;
  status.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  return status;
}

}  // namespace

Result<std::string> expandEnvironment(std::string_view text) {
  Result<std::wstring> source = wide(text);
  if (source.error) return source.error;
  const DWORD needed = ExpandEnvironmentStringsW(source.value.c_str(), nullptr, 0);
  if (needed == 0 || needed > 32768) return errorf("ExpandEnvironmentStringsW: %w", lastError());
  std::vector<wchar_t> buffer(needed, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(source.value.c_str(), buffer.data(), needed);
  if (written == 0 || written > needed) {
    return errorf("ExpandEnvironmentStringsW: %w", lastError());
  }
  return narrow(buffer.data(), buffer.size());
}

Result<std::string> machineString(std::string_view keyPath, std::string_view valueName,
                                  std::uint32_t viewFlags) {
  Result<std::wstring> wideKey = wide(keyPath);
  if (wideKey.error) return wideKey.error;
  Result<std::wstring> wideValue = wide(valueName);
  if (wideValue.error) return wideValue.error;

  UniqueKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideKey.value.c_str(), 0,
                                 KEY_QUERY_VALUE | viewFlags, key.put());
  if (status != ERROR_SUCCESS) return Error::windows(static_cast<std::uint32_t>(status));

  DWORD type = 0;
  DWORD size = 0;
  status = RegQueryValueExW(key.get(), wideValue.value.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return Error::windows(static_cast<std::uint32_t>(status));
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < 2 || size > 65536) {
    return Error::make("invalid registry string size/type");
  }

  // One unit more than the data needs, so the text always ends in a zero unit even when the
  // stored value lacks its terminator.
  std::vector<wchar_t> buffer((size + 1) / 2 + 1, L'\0');
  DWORD bufferSize = size;
  status = RegQueryValueExW(key.get(), wideValue.value.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(buffer.data()), &bufferSize);
  if (status != ERROR_SUCCESS) return Error::windows(static_cast<std::uint32_t>(status));

  std::string text = narrow(buffer.data(), buffer.size());
  if (type == REG_EXPAND_SZ) return expandEnvironment(text);
  return text;
}

Result<std::string> findInstalledRustDesk() {
  Error last;
  std::vector<std::string> candidates;

  for (const registryHint& hint : registryHints()) {
    Result<std::string> value = machineString(hint.keyPath, hint.valueName, hint.viewFlags);
    if (value.error) {
      // A missing key, a value of the wrong kind or a failed expansion just gives no hint;
      // only a denial says something about why nothing was found.
      if (value.error.hasWindowsCode(ERROR_ACCESS_DENIED)) {
        last = errorf("чтение HKLM\\%s: %w", hint.keyPath, value.error);
      }
      continue;
    }
    candidates.push_back(hint.rule == hintRule::folder
                             ? joinPath({trimFolder(value.value), "RustDesk.exe"})
                             : exeFromCommand(value.value));
  }
  for (std::string_view name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
    const std::string folder = environmentVariable(name);
    if (!folder.empty()) candidates.push_back(joinPath({folder, "RustDesk", "RustDesk.exe"}));
  }
  for (std::string_view folder : {"C:\\Program Files", "C:\\Program Files (x86)"}) {
    candidates.push_back(joinPath({folder, "RustDesk", "RustDesk.exe"}));
  }

  std::set<std::string> seen;
  for (const std::string& candidate : candidates) {
    const std::string path = normalizeRustDeskPath(candidate);
    if (path.empty()) continue;
    if (!seen.insert(toLower(path)).second) continue;

    Result<targetStatus> status = statusFollowingLinks(path);
    if (status.error) {
      const std::uint32_t code = status.error.windowsCode();
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
          code != ERROR_BAD_NETPATH) {
        last = errorf("проверка %s: %w", path, status.error);
      }
      continue;
    }
    const bool folder = status.value.folder;
    const bool empty = status.value.size == 0;
    if (!folder && !empty) return path;
  }
  return Result<std::string>(std::string(), last);
}

std::string installedRustDesk() {
  Result<std::string> found = findInstalledRustDesk();
  return found.error ? std::string() : found.value;
}

}  // namespace orvx
