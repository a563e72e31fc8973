#include "setup/secure_folder_windows.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/log.h"
#include "base/path.h"
#include "base/random_windows.h"
#include "base/security_windows.h"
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
    if (trustedOwner(sid)) continue;
    if ((allowed->Mask & ~kReadOnly) != 0) return false;
  }
  return true;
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

// A folder checked, repaired and then held through this handle: no delete sharing, so nobody
// can rename or delete it while it is open; listing and opening entries inside go through it.
UniqueFile openFolder(const std::wstring& path) {
  return UniqueFile(CreateFileW(
      path.c_str(),
      READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Makes one folder safe: created with the safe list, or checked and repaired on the handle
// that was checked, so a swap between check and repair is seen. Returns that handle, held.
Result<UniqueFile> secureFolder(const std::string& path) {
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

  UniqueFile folder = openFolder(widePath.value);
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
  if (isSafe(security.value, true)) return folder;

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
  return folder;
}

// An entry of a folder opened to be judged and, when it fails, removed through that handle.
// `removable` is false when only a judging handle could be had: a run in progress holds its
// run folder without delete sharing, and what is ours stays untouched anyway.
Result<UniqueFile> openToJudge(HANDLE folder, const std::wstring& name, bool& readable,
                               bool& removable) {
  constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  readable = true;
  removable = true;
  Result<UniqueFile> entry = openInFolder(folder, name, READ_CONTROL | kRemovalAccess, kShareAll,
                                          FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
  if (!entry.error || entry.error.hasWindowsCode(ERROR_FILE_NOT_FOUND)) return entry;
  if (entry.error.hasWindowsCode(ERROR_SHARING_VIOLATION)) {
    removable = false;
    return openInFolder(folder, name, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                        FILE_OPEN_FOR_BACKUP_INTENT);
  }
  // Not even its access list can be read: it is not ours, and goes.
  readable = false;
  return openInFolder(folder, name, kRemovalAccess, kShareAll, FILE_OPEN,
                      FILE_OPEN_FOR_BACKUP_INTENT);
}

bool trustedEntry(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry, &info)) return false;
  // We never make links there; folders are never hard links (Wine counts their subfolders).
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  const bool oneName =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks <= 1;
  if (!oneName) return false;
  Result<ownerAndList> security = readSecurity(entry);
  return !security.error && trustedOwner(security.value.owner);
}

Result<UniqueFile> createRunFolderIn(HANDLE support, std::wstring& name) {
  PSECURITY_DESCRIPTOR descriptor = dataFolderDescriptor();
  if (descriptor == nullptr) return lastError();
  for (int attempt = 0; attempt < 100; ++attempt) {
    Result<std::uint64_t> number = randomNumber();
    if (number.error) return number.error;
    name = wide(format("run-%d", number.value)).value;
    // Created and opened in one call, with its list: no handle from before can reach it.
    Result<UniqueFile> folder = openInFolder(
        support, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_DIRECTORY_FILE, descriptor);
    if (!folder.error || !folder.error.hasWindowsCode(ERROR_ALREADY_EXISTS)) return folder;
  }
  return Error::windows(ERROR_ALREADY_EXISTS);
}

}  // namespace

Error removeUntrusted(HANDLE folder, const afterListingHook& afterListing) {
  Result<std::vector<std::wstring>> names = folderNames(folder);
  if (names.error) return errorf("не удалось прочитать содержимое папки данных: %w", names.error);
  for (const std::wstring& name : names.value) {
    bool readable = true;
    bool removable = true;
    Result<UniqueFile> entry = openToJudge(folder, name, readable, removable);
    if (entry.error) {
      if (entry.error.hasWindowsCode(ERROR_FILE_NOT_FOUND)) continue;  // gone meanwhile
      return errorf("не удалось удалить чужой файл %s: %w", narrow(name), entry.error);
    }
    if (readable && trustedEntry(entry.value.get())) continue;
    if (!removable) {
      return errorf("не удалось удалить чужой файл %s: %w", narrow(name),
                    Error::windows(ERROR_SHARING_VIOLATION));
    }
    if (Error e = removeOpened(entry.value.get(), afterListing)) {
      return errorf("не удалось удалить чужой файл %s: %w", narrow(name), e);
    }
  }
  return Error();
}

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

Result<dataFolderHold> holdDataFolder(std::string_view base) {
  if (Error e = createDirectories(base)) return e;
  dataFolderHold hold;
  const std::string orvx = joinPath({base, "ORVX"});
  hold.supportPath = joinPath({orvx, "Support"});
  // Taking ownership of what someone else made, and opening and removing it whatever its
  // list says, need these; they are enabled for this work only.
  privilegeScope privileges({SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME});
  Result<UniqueFile> orvxFolder = secureFolder(orvx);
  if (orvxFolder.error) return orvxFolder.error;
  hold.orvx = std::move(orvxFolder.value);
  Result<UniqueFile> supportFolder = secureFolder(hold.supportPath);
  if (supportFolder.error) return supportFolder.error;
  hold.support = std::move(supportFolder.value);
  if (Error e = removeUntrusted(hold.support.get())) return e;
  return hold;
}

Error secureDataFolder(std::string_view base) {
  return holdDataFolder(base).error;
}

Error secureProductFolder() {
  return secureDataFolder(programDataDir());
}

namespace {
constexpr Duration kRunFolderRelease = 10 * kSecond;
}  // namespace

Result<runFolder> createRunFolder(const dataFolderHold& data) {
  runFolder run;
  Result<UniqueFile> folder = createRunFolderIn(data.support.get(), run.name_);
  if (folder.error) {
    return errorf("не удалось создать папку запуска в %s: %w", data.supportPath, folder.error);
  }
  run.support_ = data.support.get();
  run.folder_ = std::move(folder.value);
  run.path_ = joinPath({data.supportPath, narrow(run.name_)});
  return run;
}

Error runFolder::remove() {
  if (path_.empty()) return Error();
  // Our own handle shares no delete: it goes first.
  folder_.reset();
  const std::string path = std::exchange(path_, std::string());
  privilegeScope privileges({SE_RESTORE_NAME, SE_BACKUP_NAME});
  // What the installer started may still hold the folder (its working folder) for a moment
  // after it ended: a sharing violation is tried again for a while.
  const Duration deadline = monotonicNow() + kRunFolderRelease;
  while (true) {
    Error e = removeInFolder(support_, name_);
    if (!e || e.hasWindowsCode(ERROR_FILE_NOT_FOUND)) return Error();
    if (!e.hasWindowsCode(ERROR_SHARING_VIOLATION) || monotonicNow() >= deadline) {
      return errorf("%s: %w", path, e);
    }
    sleepFor(50 * kMillisecond);
  }
}

runFolder::~runFolder() {
  if (Error e = remove()) logf("Run folder not removed (the next run removes it): %v", e);
}

Error removeRunLeftovers(const dataFolderHold& data) {
  Result<std::vector<std::wstring>> names = folderNames(data.support.get());
  if (names.error) return names.error;
  privilegeScope privileges({SE_RESTORE_NAME, SE_BACKUP_NAME});
  Error last;
  for (const std::wstring& name : names.value) {
    if (!name.starts_with(L"run-")) continue;
    if (Error e = removeInFolder(data.support.get(), name)) {
      if (!e.hasWindowsCode(ERROR_FILE_NOT_FOUND)) last = errorf("%s: %w", narrow(name), e);
    }
  }
  return last;
}

}  // namespace orvx
