// The executable at the start of a registry command line or icon reference: whatever the
// registry holds, the result is a piece of the value and never runs past it.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/setup_flow.h"

using namespace orvx;

namespace {

bool endsWithExe(std::string_view text) {
  if (text.size() < 4) return false;
  std::string tail(text.substr(text.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".exe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view command = fuzz::textOf(data, size);
  const std::string exe = exeFromCommand(command);
  if (exe.empty()) return 0;
  const std::string_view trimmed = trimSpace(command);
  if (trimmed.front() == '"') {
    // The text between the opening quote and the next one.
    FUZZ_CHECK(exe.find('"') == std::string::npos);
    FUZZ_CHECK(trimmed.substr(1, exe.size()) == exe);
    FUZZ_CHECK(trimmed.size() > exe.size() + 1 && trimmed[exe.size() + 1] == '"');
  } else {
    // A prefix of the trimmed text that ends in ".exe" at the end or before a separator.
    FUZZ_CHECK(trimmed.starts_with(exe));
    FUZZ_CHECK(endsWithExe(exe));
    FUZZ_CHECK(exe.size() == trimmed.size() || trimmed[exe.size()] == ' ' ||
               trimmed[exe.size()] == '\t' || trimmed[exe.size()] == ',');
    // No earlier ".exe" qualified, so the path is stable when taken again.
    FUZZ_CHECK(exeFromCommand(exe) == exe);
  }
  return 0;
}
