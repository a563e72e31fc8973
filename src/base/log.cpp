#include "base/log.h"

#include <ctime>
#include <mutex>

namespace orvx {
namespace {

struct Logger {
  std::mutex lock;
  std::FILE* target = nullptr;  // null: standard error
};

Logger& logger() {
  static Logger* instance = new Logger;  // never destroyed: lines may come during exit
  return *instance;
}

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return tm;
}

void appendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out.append(digits);
}

}  // namespace

std::string logTimestamp(int year, int month, int day, int hour, int minute, int second) {
  std::string out;
  out.reserve(19);
  appendPadded(out, year, 4);
  out.push_back('/');
  appendPadded(out, month, 2);
  out.push_back('/');
  appendPadded(out, day, 2);
  out.push_back(' ');
  appendPadded(out, hour, 2);
  out.push_back(':');
  appendPadded(out, minute, 2);
  out.push_back(':');
  appendPadded(out, second, 2);
  return out;
}

void setLogTarget(std::FILE* file) {
  Logger& l = logger();
  std::lock_guard<std::mutex> guard(l.lock);
  l.target = file;
}

void logLine(std::string_view message) {
  const std::tm tm = localNow();
  std::string line =
      logTimestamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  line.push_back(' ');
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  Logger& l = logger();
  std::lock_guard<std::mutex> guard(l.lock);
  std::FILE* out = l.target ? l.target : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace orvx
