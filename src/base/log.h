// The process-wide logger. Each line is "YYYY/MM/DD HH:MM:SS message\n" in local time,
// assembled first and written with one write under the logger's lock, so lines from different
// threads never interleave. The target is standard error until a log file is opened.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/format.h"

namespace orvx {

// Switches the target to `file` (the logger takes ownership; the file stays open until the
// process ends). Null switches back to standard error.
void setLogTarget(std::FILE* file);

// Writes one line (a line feed is added unless the message ends with one).
void logLine(std::string_view message);

template <typename... Args>
void logf(std::string_view fmt, const Args&... args) {
  logLine(format(fmt, args...));
}

// The line prefix for a given local time: "2024/05/01 09:03:07".
std::string logTimestamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace orvx
