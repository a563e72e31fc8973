// The machine-wide data folder %ProgramData%\ORVX\Support made safe for a process with
// administrator rights. Ordinary users may create folders under ProgramData and own what they
// create; a folder they made first, or a link they put in its place, would let them swap what
// the elevated setup writes or runs. So before such a process opens or creates anything there:
// neither ORVX nor Support may be a reparse point, both must be owned by Administrators or
// SYSTEM with a protected access list that lets only SYSTEM and Administrators write (users
// may read), and anything inside Support owned by someone else is removed.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvx {

// Creates or repairs `base`\ORVX and `base`\ORVX\Support as above. A folder that cannot be
// created gives the file system's error; a reparse point, or a folder that cannot be repaired,
// an error with a Russian text. Nothing may be used there after an error.
Error secureDataFolder(std::string_view base);

// secureDataFolder of programDataDir().
Error secureProductFolder();

// The judgement on a folder's security: owned by Administrators, SYSTEM or this process's
// account, nobody else allowed more than read and execute, and (when asked) the list
// protected from inheritance.
bool dataFolderSecurityIsSafe(PSECURITY_DESCRIPTOR descriptor, bool requireProtected);

// The access list the folders get: protected, SYSTEM and Administrators full control, Users
// read and execute, inherited by everything inside.
inline constexpr std::wstring_view kDataFolderSddl =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

}  // namespace orvx
