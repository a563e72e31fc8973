#include "setup/fallback_download.h"

#include "base/format.h"

namespace orvx {

Error downloadFromAny(const std::string& primary, const std::vector<std::string>& mirrors,
                      const std::function<downloadAttempt(const std::string& address)>& fetch,
                      const std::function<void()>& restart,
                      const std::function<void(const std::string& line)>& trace) {
  std::vector<std::string> addresses{primary};
  addresses.insert(addresses.end(), mirrors.begin(), mirrors.end());
  // Without mirrors nothing is logged here: the one address's error tells it all, as before.
  const bool several = !mirrors.empty();
  Error first;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) restart();
    const downloadAttempt attempt = fetch(addresses[i]);
    const std::string which =
        format("Installer address %d of %d, %s", i + 1, addresses.size(), addresses[i]);
    if (!attempt.error) {
      if (several) trace(which + ": ok");
      return Error();
    }
    if (attempt.folderFault) {
      if (several) {
        trace(format("%s: failed in the download folder, no further address tried: %v", which,
                     attempt.error));
      }
      return attempt.error;
    }
    if (several) trace(format("%s: failed: %v", which, attempt.error));
    if (i == 0) first = attempt.error;
  }
  return first;
}

}  // namespace orvx
