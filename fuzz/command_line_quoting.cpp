// Quoting the client's arguments for CreateProcessW: whatever the arguments hold (paths with
// spaces, quotes, trailing backslashes), splitting the built command line by the Windows rules
// gives back exactly the program and the arguments. The input is a NUL-separated list: the
// program first, then the arguments (a Windows argument cannot hold a NUL). Splitting the raw
// input as a command line must not fail either.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "setup/command_line.h"

using namespace orvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::textOf(data, size);
  (void)splitCommandLine(input);

  std::vector<std::string> pieces;
  std::size_t begin = 0;
  while (true) {
    const std::size_t nul = input.find('\0', begin);
    pieces.emplace_back(input.substr(begin, nul == std::string_view::npos ? nul : nul - begin));
    if (nul == std::string_view::npos) break;
    begin = nul + 1;
  }
  // The program token is split without escapes: an executable path holds no quote and, when
  // it needs quotes, does not end in a backslash.
  std::string program = pieces.front();
  const bool needsQuotes = program.empty() || program.find_first_of(" \t") != std::string::npos;
  if (program.find('"') != std::string::npos || (needsQuotes && program.ends_with('\\'))) {
    program = "C:\\Program Files\\RustDesk\\rustdesk.exe";
  }
  const std::vector<std::string> arguments(pieces.begin() + 1, pieces.end());

  const std::vector<std::string> split = splitCommandLine(buildCommandLine(program, arguments));
  FUZZ_CHECK(!split.empty());
  FUZZ_CHECK(split.front() == program);
  FUZZ_CHECK(std::vector<std::string>(split.begin() + 1, split.end()) == arguments);

  for (const std::string& argument : arguments) {
    const std::vector<std::string> one = splitCommandLine("x " + quoteArgument(argument));
    FUZZ_CHECK(one.size() == 2 && one[1] == argument);
  }
  return 0;
}
