// Candidate client paths from the registry and the service: an accepted path is an absolute
// drive path to rustdesk.exe that names exactly the file it reads as, and accepting it again
// changes nothing.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/setup_flow.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = normalizeRustDeskPath(fuzz::textOf(data, size));
  if (path.empty()) return 0;
  FUZZ_CHECK(normalizeRustDeskPath(path) == path);
  FUZZ_CHECK(path.size() >= 4 && path[1] == ':' && path[2] == '\\');
  FUZZ_CHECK(path.find_first_of(std::string_view("/\"\r\n\0", 5)) == std::string::npos);
  FUZZ_CHECK(path.find(':', 2) == std::string::npos);
  FUZZ_CHECK(path.find("\\\\") == std::string::npos);
  const std::size_t lastSeparator = path.rfind('\\');
  FUZZ_CHECK(equalFold(std::string_view(path).substr(lastSeparator + 1), "rustdesk.exe"));
  return 0;
}
