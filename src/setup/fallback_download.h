// Fetching the installer from its download address and, when that fails, from the fallback
// addresses in order. The installer is pinned by its digest, so any copy of the same bytes is
// as good as the original; each address gets the whole verified download of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvx {

// What the verified download of one address came to.
struct downloadAttempt {
  Error error;  // none: the target holds the verified installer
  // The failure lies in the download folder (creating, writing or renaming the file), not
  // with the address: no other address can mend it.
  bool folderFault = false;
};

// Tries the download address `primary`, then each of `mirrors` in order, with `fetch` until one
// succeeds. Before each mirror `restart` is called (the progress starts again). With mirrors,
// `trace` gets one line per address tried with its outcome. Returns no error on success, a
// folder fault at once, and the primary's error when every address failed.
Error downloadFromAny(const std::string& primary, const std::vector<std::string>& mirrors,
                      const std::function<downloadAttempt(const std::string& address)>& fetch,
                      const std::function<void()>& restart,
                      const std::function<void(const std::string& line)>& trace);

}  // namespace orvx
