// The machine-wide data folder %ProgramData%\ORVX\Support made safe for a process with
// administrator rights. Ordinary users may create folders under ProgramData and own what they
// create; a folder they made first, or a link they put in its place, would let them swap what
// the elevated setup writes or runs. So before such a process opens or creates anything there:
// neither ORVX nor Support may be a reparse point, both must be owned by Administrators or
// SYSTEM with a protected access list that lets only SYSTEM and Administrators write (users
// may read), and anything inside Support owned by someone else, a second name of a file or a
// link is removed.
//
// A folder repaired in place stays open to whoever held a handle on it before the repair, so
// what runs elevated never runs from Support itself: each installer run gets a run folder
// that this process creates with the safe list, holds open until the run is over and then
// removes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/folder_handle_windows.h"
#include "base/handle_windows.h"

namespace orvx {

// ORVX and Support, checked and held open: while held, nobody can rename or delete them (no
// delete sharing), so paths below them keep naming what was checked.
struct dataFolderHold {
  std::string supportPath;
  UniqueFile orvx;
  UniqueFile support;
};

// Creates or repairs `base`\ORVX and `base`\ORVX\Support as above and holds them. A folder
// that cannot be created gives the file system's error; a reparse point, a folder that cannot
// be repaired, or a Support whose entries cannot be listed, an error with a Russian text.
// Nothing may be used there after an error.
Result<dataFolderHold> holdDataFolder(std::string_view base);
// holdDataFolder, the folders released again.
Error secureDataFolder(std::string_view base);

// secureDataFolder of programDataDir().
Error secureProductFolder();

// A folder made by this run inside Support, with the safe list given at creation, held open
// without delete sharing; removed with everything in it when the owner goes.
class runFolder {
 public:
  runFolder() = default;
  runFolder(runFolder&& other) noexcept
      : support_(std::exchange(other.support_, nullptr)),
        name_(std::exchange(other.name_, std::wstring())),
        path_(std::exchange(other.path_, std::string())),
        folder_(std::move(other.folder_)) {}
  runFolder& operator=(runFolder&&) = delete;
  ~runFolder();
  const std::string& path() const { return path_; }
  HANDLE handle() const { return folder_.get(); }
  // Removes the folder now; the error says why it could not be.
  Error remove();

 private:
  friend Result<runFolder> createRunFolder(const dataFolderHold& data);
  HANDLE support_ = nullptr;  // the held Support, which outlives this folder
  std::wstring name_;
  std::string path_;
  UniqueFile folder_;
};

// Creates "run-<random>" in the held Support (another name is drawn when one exists).
Result<runFolder> createRunFolder(const dataFolderHold& data);

// Removes the run folders that runs killed half-way left in Support. Called while the setup
// lock is held; the error names what could not be removed (never a reason to stop).
Error removeRunLeftovers(const dataFolderHold& data);

// The judgement on a folder's security: owned by Administrators, SYSTEM or this process's
// account, nobody else allowed more than read and execute, and (when asked) the list
// protected from inheritance.
bool dataFolderSecurityIsSafe(PSECURITY_DESCRIPTOR descriptor, bool requireProtected);

// Removes everything directly inside the held folder whose owner is not trusted, every file
// with another name elsewhere and every reparse point. Entries are judged on the handle they
// are removed through; `afterListing` is a seam for tests.
Error removeUntrusted(HANDLE folder, const afterListingHook& afterListing = {});

// The access list the folders get: protected, SYSTEM and Administrators full control, Users
// read and execute, inherited by everything inside.
inline constexpr std::wstring_view kDataFolderSddl =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

}  // namespace orvx
