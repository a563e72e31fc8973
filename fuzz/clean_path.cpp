// Lexical cleaning of Windows paths read from the registry, the service and the environment:
// cleaning twice changes nothing, the result uses one kind of separator, and a path is always
// the same path as itself and as its cleaned form; walking up through the parent folders ends.
#include "base/path.h"
#include "fuzz/fuzz_check.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = fuzz::textOf(data, size);
  const std::string cleaned = cleanPath(path);
  FUZZ_CHECK(!cleaned.empty());
  FUZZ_CHECK(cleanPath(cleaned) == cleaned);
  FUZZ_CHECK(cleaned.find('/') == std::string::npos);
  FUZZ_CHECK(volumeNameLength(cleaned) == volumeNameLength(path));
  FUZZ_CHECK(samePath(path, path));
  FUZZ_CHECK(samePath(path, cleaned) && samePath(cleaned, path));
  const std::string directory = directoryOf(path);
  FUZZ_CHECK(cleanPath(directory) == directory);
  // Creating a folder walks up through directoryOf until nothing changes: the walk must end.
  std::string current = cleaned;
  std::size_t steps = 0;
  while (true) {
    const std::string parent = directoryOf(current);
    if (parent == current || parent == ".") break;
    FUZZ_CHECK(++steps <= cleaned.size() + 2);
    current = parent;
  }
  return 0;
}
