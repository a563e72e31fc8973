#include "base/security_windows.h"

#include "base/handle_windows.h"

namespace orvx {

bool isWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  if (sid == nullptr || !CreateWellKnownSid(type, nullptr, buffer, &size)) return false;
  return EqualSid(sid, buffer) != FALSE;
}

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

bool trustedOwner(PSID sid) {
  if (sid == nullptr) return false;
  if (isWellKnownSid(sid, WinBuiltinAdministratorsSid) || isWellKnownSid(sid, WinLocalSystemSid)) {
    return true;
  }
  PSID self = processUser();
  return self != nullptr && EqualSid(sid, self);
}

privilegeScope::privilegeScope(std::initializer_list<const wchar_t*> names) {
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put())) {
    return;
  }
  std::vector<BYTE> wanted(sizeof(TOKEN_PRIVILEGES) + names.size() * sizeof(LUID_AND_ATTRIBUTES));
  auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(wanted.data());
  privileges->PrivilegeCount = 0;
  for (const wchar_t* name : names) {
    LUID_AND_ATTRIBUTES& entry = privileges->Privileges[privileges->PrivilegeCount];
    if (!LookupPrivilegeValueW(nullptr, name, &entry.Luid)) continue;
    entry.Attributes = SE_PRIVILEGE_ENABLED;
    ++privileges->PrivilegeCount;
  }
  previous_.resize(wanted.size());
  DWORD size = static_cast<DWORD>(previous_.size());
  // Privileges the token does not hold are skipped (ERROR_NOT_ALL_ASSIGNED); the previous
  // state names only those that changed.
  if (!AdjustTokenPrivileges(token_.get(), FALSE, privileges, size,
                             reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), &size)) {
    previous_.clear();
  }
}

privilegeScope::~privilegeScope() {
  if (!token_ || previous_.empty()) return;
  const DWORD lastError = GetLastError();
  AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()),
                        0, nullptr, nullptr);
  SetLastError(lastError);
}

bool privilegeEnabled(const wchar_t* name) {
  UniqueHandleValue token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  LUID luid{};
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) return false;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) {
    return false;
  }
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
    if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart) {
      return (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  return false;
}

}  // namespace orvx
