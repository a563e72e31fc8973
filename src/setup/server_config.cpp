#include "setup/server_config.h"

#include "base/format.h"
#include "setup/config.h"

namespace orvx {

std::array<serverOption, 4> serverConfiguration() {
  return {{
      {"custom-rendezvous-server", config::rendezvousServer()},
      {"key", config::serverKey()},
      {"relay-server", ""},
      {"api-server", ""},
  }};
}

bool configurationMatches(optionClient& client) {
  constexpr Duration kReadLimit = 8 * kSecond;
  for (const serverOption& option : serverConfiguration()) {
    Result<std::string> read = client.runClient({"--option", std::string(option.name)}, kReadLimit);
    if (read.error || read.value != option.value) return false;
  }
  return true;
}

Error applyServerConfiguration(optionClient& client) {
  constexpr Duration kWriteLimit = 10 * kSecond;
  constexpr int kPasses = 3;
  client.report(7);
  for (int pass = 0; pass <= kPasses; ++pass) {
    if (configurationMatches(client)) {
      client.log("Server configuration verified; passwords unchanged");
      return Error();
    }
    if (pass == kPasses) break;
    for (const serverOption& option : serverConfiguration()) {
      // An empty value is passed as an explicit empty argument.
      Result<std::string> written = client.runClient(
          {"--option", std::string(option.name), std::string(option.value)}, kWriteLimit);
      if (written.error) return errorf("параметр %s: %w", option.name, written.error);
    }
    client.sleep(kSecond);
  }
  return Error::make("не удалось подтвердить серверные настройки через службу RustDesk");
}

}  // namespace orvx
