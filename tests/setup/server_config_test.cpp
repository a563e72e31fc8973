#include "setup/server_config.h"

#include <gtest/gtest.h>

#include <map>

#include "setup/config.h"

namespace orvx {
namespace {

// A client that stores written options and answers reads from them.
class fakeClient : public optionClient {
 public:
  Result<std::string> runClient(const std::vector<std::string>& arguments,
                                Duration timeLimit) override {
    events.push_back(arguments.size() == 2 ? "read " + arguments[1] : "write " + arguments[1]);
    if (arguments.size() == 2) {
      EXPECT_EQ(timeLimit, 8 * kSecond);
      ++reads;
      if (readsNeverMatch) return std::string("stale");
      return options[arguments[1]];
    }
    EXPECT_EQ(arguments.size(), 3u);
    EXPECT_EQ(timeLimit, 10 * kSecond);
    ++writes;
    if (arguments[1] == failingWrite) return Error::make("context deadline exceeded");
    options[arguments[1]] = arguments[2];
    return std::string();
  }
  void sleep(Duration d) override {
    EXPECT_EQ(d, kSecond);
    ++pauses;
  }
  void log(const std::string& line) override { logs.push_back(line); }
  void report(int stage) override { stages.push_back(stage); }

  std::map<std::string, std::string> options;
  bool readsNeverMatch = false;
  std::string failingWrite;
  int reads = 0, writes = 0, pauses = 0;
  std::vector<std::string> events, logs;
  std::vector<int> stages;
};

void configureAll(fakeClient& client) {
  for (const serverOption& o : serverConfiguration()) client.options[std::string(o.name)] = o.value;
}

TEST(ServerConfiguration, TableInOrder) {
  const auto table = serverConfiguration();
  EXPECT_EQ(table[0].name, "custom-rendezvous-server");
  EXPECT_EQ(table[0].value, config::rendezvousServer());
  EXPECT_EQ(table[1].name, "key");
  EXPECT_EQ(table[1].value, config::serverKey());
  EXPECT_EQ(table[2].name, "relay-server");
  EXPECT_EQ(table[2].value, "");
  EXPECT_EQ(table[3].name, "api-server");
  EXPECT_EQ(table[3].value, "");
  for (const auto& option : table)
    EXPECT_EQ(std::string(option.name).find("password"), std::string::npos);
}

TEST(ServerConfiguration, AlreadyConfiguredIsOneVerification) {
  fakeClient client;
  configureAll(client);
  EXPECT_FALSE(applyServerConfiguration(client));
  EXPECT_EQ(client.reads, 4);
  EXPECT_EQ(client.writes, 0);
  EXPECT_EQ(client.stages, std::vector<int>{7});
  EXPECT_EQ(client.logs,
            std::vector<std::string>{"Server configuration verified; passwords unchanged"});
}

TEST(ServerConfiguration, FirstPassWritesTheWholeTable) {
  fakeClient client;
  client.options["custom-rendezvous-server"] = std::string(config::rendezvousServer());
  EXPECT_FALSE(applyServerConfiguration(client));
  // The first read matches, the second does not: verification stops at the first mismatch.
  EXPECT_EQ(client.events, (std::vector<std::string>{"read custom-rendezvous-server", "read key",
                                                     "write custom-rendezvous-server", "write key",
                                                     "write relay-server", "write api-server",
                                                     "read custom-rendezvous-server", "read key",
                                                     "read relay-server", "read api-server"}));
  EXPECT_EQ(client.pauses, 1);
}

TEST(ServerConfiguration, ReadsThatNeverMatch) {
  fakeClient client;
  client.readsNeverMatch = true;
  EXPECT_EQ(applyServerConfiguration(client).text(),
            "не удалось подтвердить серверные настройки через службу RustDesk");
  EXPECT_EQ(client.writes, 12);
  EXPECT_EQ(client.reads, 4);  // each verification ends at its first mismatching read
  EXPECT_EQ(client.pauses, 3);
  EXPECT_TRUE(client.logs.empty());
}

TEST(ServerConfiguration, FailedWriteEndsTheRun) {
  fakeClient client;
  client.failingWrite = "key";
  const Error e = applyServerConfiguration(client);
  EXPECT_EQ(e.text(), "параметр key: context deadline exceeded");
  EXPECT_EQ(client.writes, 2);
  EXPECT_EQ(client.options.count("relay-server"), 0u);
}

TEST(ServerConfiguration, ValuesCompareByteForByte) {
  fakeClient client;
  configureAll(client);
  client.options["custom-rendezvous-server"] = std::string(config::rendezvousServer()) + " ";
  EXPECT_FALSE(configurationMatches(client));
  configureAll(client);
  std::string key(config::serverKey());
  key[0] = static_cast<char>(key[0] ^ 0x20);  // other letter case
  client.options["key"] = key;
  EXPECT_FALSE(configurationMatches(client));
}

}  // namespace
}  // namespace orvx
