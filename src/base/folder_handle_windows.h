// File-system work relative to an open folder handle: opening an entry inside a held folder
// without following a reparse point, listing a held folder, and removing a tree entry by
// entry through handles, so a link swapped in by someone else during the work is never
// followed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/handle_windows.h"

namespace orvx {

// An NTSTATUS as the Windows error it stands for.
Error ntStatusError(long status);

// NtCreateFile of the one name `name` inside the folder `folder`, with FILE_OPEN_REPARSE_POINT
// and synchronous I/O added to `options`; `security` is given to what is created.
// `disposition` is FILE_OPEN, FILE_CREATE...
Result<UniqueFile> openInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                ULONG share, ULONG disposition, ULONG options,
                                PSECURITY_DESCRIPTOR security = nullptr);

// The names in an open folder (opened with FILE_LIST_DIRECTORY and synchronous I/O), "." and
// ".." left out. A listing that fails is an error, never an empty list.
Result<std::vector<std::wstring>> folderNames(HANDLE folder);

// What an entry must be opened with to be removed by removeOpened.
inline constexpr ACCESS_MASK kRemovalAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
// Folders below the one removed that are followed; anything deeper is an error.
inline constexpr int kMaxRemovalDepth = 16;

// Called with each folder's handle after it was listed and before its entries are removed
// (tests put a swap there).
using afterListingHook = std::function<void(HANDLE folder)>;

// Removes an entry opened with kRemovalAccess: a file or a link as itself (a link's target is
// never touched), a folder with everything inside it, each child opened relative to its
// folder's handle with FILE_OPEN_REPARSE_POINT. A read-only file loses that attribute first.
Error removeOpened(HANDLE entry, const afterListingHook& afterListing = {});
// removeOpened of `name` inside the held folder `folder`.
Error removeInFolder(HANDLE folder, std::wstring_view name,
                     const afterListingHook& afterListing = {});

// Gives an open entry (opened with DELETE) the full path `newPath`, replacing what has that
// name when `replace` is set.
Error renameOpened(HANDLE entry, std::string_view newPath, bool replace);

// True when both handles name the same file (volume and file index).
bool sameFile(HANDLE a, HANDLE b);

}  // namespace orvx
