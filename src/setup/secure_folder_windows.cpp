#include "setup/secure_folder_windows.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/log_paths_windows.h"

namespace orvx {
namespace {

// The security descriptor of kDataFolderSddl, made once.
PSECURITY_DESCRIPTOR dataFolderDescriptor() {
  static const PSECURITY_DESCRIPTOR descriptor = [] {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDataFolderSddl.data(),
                                                              SDDL_REVISION_1, &made, nullptr)) {
      return PSECURITY_DESCRIPTOR{};
    }
    return made;  // kept for the life of the process
  }();
  return descriptor;
}

bool isSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  if (sid == nullptr || !CreateWellKnownSid(type, nullptr, buffer, &size)) return false;
  return EqualSid(sid, buffer) != FALSE;
}

// The account this process runs as. Its own unelevated programs can already replace the
// executable that asks for elevation, so trusting what it owns adds no exposure; it is what
// owns new files when Windows is set to give them to their creator (and always under Wine).
PSID processUser() {
  static std::vector<BYTE> user = [] {
    std::vector<BYTE> buffer;
    UniqueHandleValue token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return buffer;
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) {
      return buffer;
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    buffer.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    return buffer;
  }();
  return user.empty() ? nullptr : user.data();
}

bool trustedSid(PSID sid) {
  if (sid == nullptr) return false;
  if (isSid(sid, WinBuiltinAdministratorsSid) || isSid(sid, WinLocalSystemSid)) return true;
  PSID self = processUser();
  return self != nullptr && EqualSid(sid, self);
}

bool trustedOwner(PSID owner) {
  return trustedSid(owner);
}

// Only SYSTEM, Administrators (and this process's account) may hold more than read and
// execute; any other kind of entry is not ours and makes the list unsafe.
bool safeAccessList(PACL acl) {
  if (acl == nullptr) return false;  // a null list grants everyone everything
  constexpr ACCESS_MASK kReadOnly =
      FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | GENERIC_READ | GENERIC_EXECUTE;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (trustedSid(sid)) continue;
    if ((allowed->Mask & ~kReadOnly) != 0) return false;
  }
  return true;
}

// Enables a privilege of the process token when it holds it; failures are left to the calls
// that need it.
void enablePrivilege(const wchar_t* name) {
  UniqueHandleValue token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
    return;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return;
  AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
}

struct ownerAndList {
  PSID owner = nullptr;
  PACL acl = nullptr;
  bool isProtected = false;
  UniqueLocal descriptor;
};

Result<ownerAndList> readSecurity(HANDLE object) {
  ownerAndList security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(object, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &security.owner, nullptr, &security.acl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return Error::windows(code);
  security.descriptor.reset(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    security.isProtected = (control & SE_DACL_PROTECTED) != 0;
  }
  return security;
}

bool isSafe(const ownerAndList& security, bool requireProtected) {
  return trustedOwner(security.owner) && (security.isProtected || !requireProtected) &&
         safeAccessList(security.acl);
}

// Opens a file or folder itself, never what a link points to.
UniqueFile openEntry(const std::wstring& path, DWORD access) {
  return UniqueFile(CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

Error removeEntry(const std::wstring& path);

// The names in a folder, "." and ".." left out; an empty folder is no error.
Result<std::vector<std::wstring>> folderEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = folder + L"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::vector<std::wstring>();
    return Error::windows(code);
  }
  std::vector<std::wstring> names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

Error removeChildren(const std::wstring& folder) {
  Result<std::vector<std::wstring>> names = folderEntries(folder);
  if (names.error) return names.error;
  for (const std::wstring& name : names.value) {
    if (Error e = removeEntry(folder + L"\\" + name)) return e;
  }
  return Error();
}

// Removes a file, a link (not its target) or a folder with everything in it.
Error removeEntry(const std::wstring& path) {
  UniqueFile entry = openEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (!entry) return lastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.get(), &info)) return lastError();
  const bool isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink) {
    if (Error e = removeChildren(path)) return e;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                  sizeof disposition)) {
    return lastError();
  }
  return Error();
}

// Makes one folder safe: created with the safe list, or checked and repaired on the handle
// that was checked, so a swap between check and repair is seen.
Error secureFolder(const std::string& path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  PSECURITY_DESCRIPTOR descriptor = dataFolderDescriptor();
  if (descriptor == nullptr) return errorf("права папки %s не подготовлены: %w", path, lastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (!CreateDirectoryW(widePath.value.c_str(), &attributes)) {
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
      return Error::windows(code);  // the file system's own error, as for any folder
    }
  }

  UniqueFile folder = openEntry(widePath.value, READ_CONTROL | WRITE_DAC | WRITE_OWNER);
  if (!folder) return errorf("не удалось открыть папку %s: %w", path, lastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) {
    return errorf("не удалось проверить папку %s: %w", path, lastError());
  }
  // The name is asked too: Wine reports a link only there.
  const DWORD byName = GetFileAttributesW(widePath.value.c_str());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT))) {
    return errorf("папка данных %s является ссылкой на другое место; удалите её и повторите запуск",
                  path);
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return errorf("%s не является папкой; удалите этот файл и повторите запуск", path);
  }
  Result<ownerAndList> security = readSecurity(folder.get());
  if (security.error)
    return errorf("не удалось прочитать права папки %s: %w", path, security.error);
  if (isSafe(security.value, true)) return Error();

  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  BOOL present = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  const DWORD code = SetSecurityInfo(
      folder.get(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      owner, nullptr, acl, nullptr);
  if (code != ERROR_SUCCESS) {
    return errorf("не удалось исправить права папки %s: %w", path, Error::windows(code));
  }
  security = readSecurity(folder.get());
  // Where the file system keeps no protection flag (Wine), what counts is who may write now.
  if (security.error || !isSafe(security.value, false)) {
    return errorf("права папки %s не удалось исправить", path);
  }
  return Error();
}

// Removes everything directly inside `folder` whose owner is not trusted, and every file that
// has another name elsewhere: a hard link shares its owner with the file it names, so writing
// to it would write to that file.
Error removeUntrusted(const std::string& folder) {
  Result<std::wstring> wideFolder = wide(folder);
  if (wideFolder.error) return wideFolder.error;
  Result<std::vector<std::wstring>> names = folderEntries(wideFolder.value);
  if (names.error) return Error();  // nothing listed, nothing to remove
  for (const std::wstring& name : names.value) {
    const std::wstring path = wideFolder.value + L"\\" + name;
    UniqueFile entry = openEntry(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    bool trusted = false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (entry && GetFileInformationByHandle(entry.get(), &info)) {
      // Folders are never hard links (Wine counts their subfolders as links).
      const bool oneName =
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks <= 1;
      Result<ownerAndList> security = readSecurity(entry.get());
      trusted = oneName && !security.error && trustedOwner(security.value.owner);
    }
    entry.reset();
    if (trusted) continue;
    if (Error e = removeEntry(path)) {
      return errorf("не удалось удалить чужой файл %s: %w", narrow(path), e);
    }
  }
  return Error();
}

}  // namespace

bool dataFolderSecurityIsSafe(PSECURITY_DESCRIPTOR descriptor, bool requireProtected) {
  ownerAndList security;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &security.owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &security.acl, &defaulted)) {
    return false;
  }
  if (!present) security.acl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    security.isProtected = (control & SE_DACL_PROTECTED) != 0;
  }
  return isSafe(security, requireProtected);
}

Error secureDataFolder(std::string_view base) {
  // Taking ownership of a folder someone else made needs these, when the token holds them.
  enablePrivilege(SE_TAKE_OWNERSHIP_NAME);
  enablePrivilege(SE_RESTORE_NAME);
  if (Error e = createDirectories(base)) return e;
  const std::string orvx = joinPath({base, "ORVX"});
  const std::string support = joinPath({orvx, "Support"});
  for (const std::string& folder : {orvx, support}) {
    if (Error e = secureFolder(folder)) return e;
  }
  return removeUntrusted(support);
}

Error secureProductFolder() {
  return secureDataFolder(programDataDir());
}

}  // namespace orvx
