// Where the located client may lie before it runs with administrator rights: the setup runs
// the installed RustDesk.exe elevated (--install-service, --option), so the file, its folder
// and every folder above it must be out of reach of ordinary accounts.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/error.h"
#include "base/handle_windows.h"

namespace orvx {

// The parts of a client path that are judged, each with what no one else may hold on it.
enum class clientPathPart {
  file,      // RustDesk.exe: write, DELETE, WRITE_DAC, WRITE_OWNER
  folder,    // its folder: add file or folder, delete child, DELETE, WRITE_DAC, WRITE_OWNER
  ancestor,  // a folder above: delete child, DELETE, WRITE_DAC, WRITE_OWNER
  root,      // the volume root: delete child, WRITE_DAC, WRITE_OWNER (creating folders is fine)
};
enum class clientPathJudgement { safe, foreignOwner, foreignRights };

// The owner must be SYSTEM, Administrators, TrustedInstaller or this process's account, and no
// allow entry for anyone else (inherit-only entries aside) may grant what `part` forbids.
clientPathJudgement judgeClientPathPart(PSECURITY_DESCRIPTOR descriptor, clientPathPart part);

// Checks the client at `path` on handles as above and returns it opened so that nobody can
// write, rename or delete it while the handle is held (the caller keeps it while the client
// runs). A path that fails gives a Russian error naming the path and the reason.
Result<UniqueFile> holdTrustedClient(std::string_view path);

}  // namespace orvx
