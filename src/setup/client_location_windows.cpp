#include "setup/client_location_windows.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "base/format.h"
#include "base/path.h"
#include "base/security_windows.h"
#include "base/wide_windows.h"

namespace orvx {
namespace {

bool isTrustedInstaller(PSID sid) {
  static PSID trustedInstaller = [] {
    PSID made = nullptr;
    ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                           &made);
    return made;  // kept for the life of the process
  }();
  return sid != nullptr && trustedInstaller != nullptr && EqualSid(sid, trustedInstaller);
}

bool trusted(PSID sid) {
  return trustedOwner(sid) || isTrustedInstaller(sid);
}

ACCESS_MASK forbidden(clientPathPart part) {
  constexpr ACCESS_MASK kComponent = DELETE | WRITE_DAC | WRITE_OWNER;
  switch (part) {
    case clientPathPart::file:
      return kComponent | FILE_WRITE_DATA | FILE_APPEND_DATA;
    case clientPathPart::folder:
      return kComponent | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    case clientPathPart::ancestor:
      return kComponent | FILE_DELETE_CHILD;
    case clientPathPart::root:
      return WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD;
  }
  return kComponent;
}

const char* partName(clientPathPart part) {
  switch (part) {
    case clientPathPart::file:
      return "файл";
    case clientPathPart::folder:
      return "папку";
    case clientPathPart::ancestor:
      return "папку выше";
    case clientPathPart::root:
      return "корень диска";
  }
  return "";
}

// Opens a path component to read its security; a folder with backup semantics.
UniqueFile openToRead(const std::string& path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return UniqueFile();
  return UniqueFile(CreateFileW(widePath.value.c_str(), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Error judgeHandle(HANDLE handle, const std::string& path, clientPathPart part) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    return errorf("права на %s %s не прочитаны: %w", partName(part), path, Error::windows(code));
  }
  UniqueLocal owned(descriptor);
  switch (judgeClientPathPart(descriptor, part)) {
    case clientPathJudgement::safe:
      return Error();
    case clientPathJudgement::foreignOwner:
      return errorf("владелец (%s) %s — не система и не администраторы", partName(part), path);
    case clientPathJudgement::foreignRights:
      return errorf("%s %s могут изменить другие пользователи", partName(part), path);
  }
  return Error();
}

}  // namespace

clientPathJudgement judgeClientPathPart(PSECURITY_DESCRIPTOR descriptor, clientPathPart part) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !trusted(owner)) {
    return clientPathJudgement::foreignOwner;
  }
  PACL acl = nullptr;
  BOOL present = FALSE;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present ||
      acl == nullptr) {
    return clientPathJudgement::foreignRights;  // no list grants everyone everything
  }
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) return clientPathJudgement::foreignRights;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;        // applies to children only
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // takes rights away only
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return clientPathJudgement::foreignRights;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (trusted(sid)) continue;
    ACCESS_MASK mask = allowed->Mask;
    MapGenericMask(&mask, &mapping);
    if (mask & forbidden(part)) return clientPathJudgement::foreignRights;
  }
  return clientPathJudgement::safe;
}

Result<UniqueFile> holdTrustedClient(std::string_view path) {
  const std::string file = cleanPath(path);
  const auto refused = [&](const Error& why) {
    return errorf("RustDesk %s не будет запущен с правами администратора: %w", file, why);
  };
  Result<std::wstring> widePath = wide(file);
  if (widePath.error) return refused(widePath.error);
  // Held first and judged on this handle: what is judged is what runs.
  UniqueFile held(CreateFileW(widePath.value.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) return refused(lastError());
  if (Error e = judgeHandle(held.get(), file, clientPathPart::file)) return refused(e);
  std::string component = directoryOf(file);
  clientPathPart part = clientPathPart::folder;
  while (true) {
    const std::string parent = directoryOf(component);
    const bool isRoot = parent == component || parent.empty() || parent == ".";
    if (isRoot && part != clientPathPart::folder) part = clientPathPart::root;
    UniqueFile folder = openToRead(component);
    if (!folder) return refused(errorf("%s: %w", component, lastError()));
    if (Error e = judgeHandle(folder.get(), component, part)) return refused(e);
    if (isRoot) break;
    component = parent;
    part = clientPathPart::ancestor;
  }
  return held;
}

}  // namespace orvx
