#include "setup/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "base/format.h"
#include "base/text.h"
#include "setup/config.h"

namespace orvx {

std::string quoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(argument);
  }
  // Backslashes are literal unless a quote follows them; only then are they doubled (and the
  // quote escaped), including the run before the closing quote we add.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

std::string buildCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
  // The program token is split by simpler rules (up to the next quote, no escapes); an
  // executable path holds no quote and does not end in a backslash, so the same quoting fits.
  std::string line = quoteArgument(program);
  for (const std::string& argument : arguments) {
    line.push_back(' ');
    line += quoteArgument(argument);
  }
  return line;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> parts;
  if (commandLine.empty()) return parts;

  // The program: up to the next quote when it starts with one, else up to white space.
  std::size_t i = 0;
  if (commandLine[0] == '"') {
    const std::size_t close = commandLine.find('"', 1);
    const std::size_t end = close == std::string_view::npos ? commandLine.size() : close;
    parts.emplace_back(commandLine.substr(1, end - 1));
    i = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t') ++i;
    parts.emplace_back(commandLine.substr(0, i));
  }

  std::string current;
  bool started = false;
  bool quoted = false;
  while (i < commandLine.size()) {
    const char c = commandLine[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (started) parts.push_back(std::move(current));
      current.clear();
      started = false;
      ++i;
      continue;
    }
    started = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < commandLine.size() && commandLine[i] == '\\') {
        ++run;
        ++i;
      }
      if (i < commandLine.size() && commandLine[i] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
        current.push_back('"');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (started) parts.push_back(std::move(current));
  return parts;
}

bool isInstallerLogCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() &&
         (arguments[0] == "--silent-install" || arguments[0] == "--install-service");
}

std::string cleanCapturedOutput(std::string_view output) {
  if (output.starts_with("\xEF\xBB\xBF")) output.remove_prefix(3);
  return std::string(trimSpace(output));
}

std::string exitStatusText(std::uint32_t code) {
  if (code >= 65536) return format("exit status 0x%x", code);
  return format("exit status %d", code);
}

std::string rfc3339(int year, int month, int day, int hour, int minute, int second,
                    int offsetMinutes) {
  // Large enough for any int fields, so the offset always fits after the date and time.
  char text[128];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month,
                                   day, hour, minute, second);
  if (offsetMinutes == 0) {
    std::snprintf(text + length, sizeof text - length, "Z");
  } else {
    const int magnitude = std::abs(offsetMinutes);
    std::snprintf(text + length, sizeof text - length, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
  }
  return text;
}

std::string installerLogHeader(std::string_view time, std::string_view command,
                               std::string_view executable) {
  return format("\n%s ORVX Support %s command=%s path=%s\n", time, config::kVersion, command,
                executable);
}

}  // namespace orvx
