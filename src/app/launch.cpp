#include "app/launch.h"

#include "base/format.h"
#include "base/log.h"
#include "base/text.h"

namespace orvx {

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments) {
  if (arguments.size() <= 1) return LaunchMode::window;
  if (arguments[1] == "--setup") return LaunchMode::setup;
  if (arguments.size() == 2 && arguments[1] == "--preview") return LaunchMode::preview;
  return LaunchMode::refusal;
}

Result<std::uint64_t> parseSetupArguments(const std::vector<std::string>& setupArguments) {
  if (setupArguments.size() == 1) return std::uint64_t{0};
  constexpr std::string_view kPrefix = "--ui=";
  if (setupArguments.size() == 2 && setupArguments[1].starts_with(kPrefix)) {
    std::uint64_t window = 0;
    if (!parseDecimal(std::string_view(setupArguments[1]).substr(kPrefix.size()), window) ||
        window == 0) {
      return Error::make("неверное окно помощника");
    }
    return window;
  }
  return Error::make("неизвестный параметр настройки");
}

std::string setupResultLine(std::uint32_t processId, const Error& error) {
  if (!error) return format("SETUP_RESULT pid=%d ok", processId);
  return format("SETUP_RESULT pid=%d error=%s", processId, singleLine(error.text()));
}

int runEntry(const std::vector<std::string>& arguments, entryPlatform& platform) {
  const LaunchMode mode = chooseLaunchMode(arguments);
  const std::string logPath = platform.initLog(mode == LaunchMode::setup);
  switch (mode) {
    case LaunchMode::setup: {
      const std::vector<std::string> setupArguments(arguments.begin() + 1, arguments.end());
      Result<std::uint64_t> window = platform.helperWindow(setupArguments);
      Error error = window.error;
      if (!error) {
        platform.setProgressWindow(window.value);
        error = platform.setup();
      }
      logLine(setupResultLine(platform.processId(), error));
      return error ? 1 : 0;
    }
    case LaunchMode::window:
    case LaunchMode::preview: {
      const Error error = platform.runBrandedUI(logPath, mode == LaunchMode::preview);
      if (error) {
        logLine(error.text());
        platform.msg("Не удалось открыть ORVX Support.\n\n" + error.text());
      }
      return 0;
    }
    case LaunchMode::refusal:
      platform.msg("Неизвестный параметр запуска.");
      return 0;
  }
  return 0;
}

}  // namespace orvx
