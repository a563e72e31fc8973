// Accounts and privileges of this process: who is trusted as the owner of what an
// administrator's process writes, and privileges enabled only for the call that needs them.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "base/handle_windows.h"

namespace orvx {

// True when `sid` is the given well-known account or group.
bool isWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type);
// The account this process runs as, or null when it cannot be read.
PSID processUser();
// SYSTEM, Administrators or the account this process runs as. The account's own unelevated
// programs can already replace the executable that asks for elevation, so what it owns adds
// no exposure; it owns new files when Windows gives them to their creator (always under Wine).
bool trustedOwner(PSID sid);

// Enables privileges of the process token for one scope (those the token holds; the others
// are left to fail in the call that needs them) and puts back their previous state on exit,
// so no child process started later inherits them enabled.
class privilegeScope {
 public:
  explicit privilegeScope(std::initializer_list<const wchar_t*> names);
  ~privilegeScope();
  privilegeScope(const privilegeScope&) = delete;
  privilegeScope& operator=(const privilegeScope&) = delete;

 private:
  UniqueHandleValue token_;
  std::vector<BYTE> previous_;
};

// True when the privilege is enabled in the process token now.
bool privilegeEnabled(const wchar_t* name);

}  // namespace orvx
