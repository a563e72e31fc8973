#include "base/log_file_windows.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <string>

#include "base/folder_handle_windows.h"
#include "base/format.h"
#include "base/security_windows.h"
#include "base/wide_windows.h"

namespace orvx {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle that is written through holds no DELETE: readers that share no deletion (an
// editor the user opens the log in) can still open the file.
UniqueFile openForAppend(const std::wstring& path) {
  return UniqueFile(CreateFileW(
      path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE, kShareAll,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// One rename that replaces the older generation, on a handle of its own (a link is renamed
// as itself). When another holder shares no deletion the file stays and is appended to.
void rotate(const std::wstring& path, std::string_view oldPath, std::uint64_t rotateAbove) {
  UniqueFile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) <= rotateAbove) {
    return;
  }
  (void)renameOpened(file.get(), oldPath, true);
}

// A file this process may append to: one name, no reparse point, a trusted owner. The name is
// asked too: Wine shows a host link only there.
bool ourFile(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (info.nNumberOfLinks != 1) return false;
  const DWORD byName = GetFileAttributesW(path.c_str());
  if (byName == INVALID_FILE_ATTRIBUTES || (byName & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  UniqueLocal ownedDescriptor(descriptor);
  return trustedOwner(owner);
}

}  // namespace

Result<UniqueFile> openLogFile(std::string_view path, std::uint64_t rotateAbove, bool guarded) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  const std::string refusedPath = std::string(path) + ".refused";
  if (rotateAbove > 0) rotate(widePath.value, std::string(path) + ".old", rotateAbove);
  // A few rounds: a name moved aside may be taken again before the new file is made.
  for (int attempt = 0; attempt < 3; ++attempt) {
    UniqueFile file = openForAppend(widePath.value);
    if (!file) return lastError();
    if (guarded && !ourFile(file.get(), widePath.value)) {
      file.reset();
      // The name goes, as itself: a link is moved, never what it points to.
      UniqueFile name(CreateFileW(widePath.value.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      Error moved = name ? renameOpened(name.get(), refusedPath, true) : lastError();
      if (moved)
        return errorf("%s is not a file of ours and cannot be moved aside: %w", path, moved);
      continue;
    }
    return file;
  }
  return errorf("%s: %w", path, Error::windows(ERROR_SHARING_VIOLATION));
}

}  // namespace orvx
