// The portable rules of running the client's command line: argument quoting by the standard
// Windows rules, the choice between installer-log and capture mode, the clean-up of captured
// output and the texts of exit codes and of the installer-log header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx {

// One argument quoted so that the standard Windows split gives it back unchanged: an argument
// with a space, tab or double quote (or an empty one) is enclosed in double quotes, with
// backslashes doubled before a quote and before the closing quote.
std::string quoteArgument(std::string_view argument);
// The program (quoted by the same rule) followed by its quoted arguments, separated by single
// spaces.
std::string buildCommandLine(std::string_view program, const std::vector<std::string>& arguments);
// The standard Windows split of a command line (the rules of CommandLineToArgvW for the
// arguments after the program); the program comes first, an empty line gives no parts.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// True when the first argument is exactly "--silent-install" or "--install-service".
bool isInstallerLogCommand(const std::vector<std::string>& arguments);

// Captured output as the callers see it: a leading UTF-8 byte order mark removed, then Unicode
// white space trimmed from both ends.
std::string cleanCapturedOutput(std::string_view output);

// "exit status N", or "exit status 0x..." (lower-case hexadecimal) for codes of 65536 and above.
std::string exitStatusText(std::uint32_t code);

// A local time in RFC 3339 form to the second with its UTC offset ("Z" at offset zero).
std::string rfc3339(int year, int month, int day, int hour, int minute, int second,
                    int offsetMinutes);
// "\n<time> ORVX Support 2.0.1 command=<first argument> path=<executable>\n"
std::string installerLogHeader(std::string_view time, std::string_view command,
                               std::string_view executable);

}  // namespace orvx
