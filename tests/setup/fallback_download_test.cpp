#include "setup/fallback_download.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvx {
namespace {

enum class outcome { ok, fails, folderFault };

// One run of downloadFromAny over scripted addresses: what happened, in order ("fetch X",
// "restart", "log ..."), and the error returned.
struct scriptedRun {
  std::map<std::string, outcome> script;
  std::map<std::string, Error> errors;  // the error each failing address gave
  std::vector<std::string> events;
  Error result;

  void run(const std::string& primary, const std::vector<std::string>& mirrors) {
    result = downloadFromAny(
        primary, mirrors,
        [this](const std::string& address) {
          events.push_back("fetch " + address);
          downloadAttempt attempt;
          const outcome how = script.at(address);
          if (how != outcome::ok) {
            attempt.error = Error::make("failure of " + address);
            attempt.folderFault = how == outcome::folderFault;
            errors[address] = attempt.error;
          }
          return attempt;
        },
        [this] { events.push_back("restart"); },
        [this](const std::string& line) { events.push_back("log " + line); });
  }
};

TEST(DownloadFromAny, TriesTheMirrorsInOrderAndReportsThePrimarysError) {
  const std::string p = "https://primary/x";
  const std::string a = "https://a/x";
  const std::string b = "https://b/x";
  struct Case {
    const char* name;
    std::vector<std::string> mirrors;
    std::map<std::string, outcome> script;
    std::vector<std::string> events;
    const char* errorOf;  // whose error is returned; nullptr for success
  } cases[] = {
      {"no mirrors, the primary fails: as before, nothing logged",
       {},
       {{p, outcome::fails}},
       {"fetch " + p},
       "https://primary/x"},
      {"no mirrors, the primary serves", {}, {{p, outcome::ok}}, {"fetch " + p}, nullptr},
      {"the primary serves: no mirror is asked",
       {a, b},
       {{p, outcome::ok}},
       {"fetch " + p, "log Installer address 1 of 3, https://primary/x: ok"},
       nullptr},
      {"the primary fails, the first mirror serves, the second is not asked",
       {a, b},
       {{p, outcome::fails}, {a, outcome::ok}},
       {"fetch " + p,
        "log Installer address 1 of 3, https://primary/x: failed: failure of https://primary/x",
        "restart", "fetch " + a, "log Installer address 2 of 3, https://a/x: ok"},
       nullptr},
      {"every address fails: the primary's error",
       {a, b},
       {{p, outcome::fails}, {a, outcome::fails}, {b, outcome::fails}},
       {"fetch " + p,
        "log Installer address 1 of 3, https://primary/x: failed: failure of https://primary/x",
        "restart", "fetch " + a,
        "log Installer address 2 of 3, https://a/x: failed: failure of https://a/x", "restart",
        "fetch " + b, "log Installer address 3 of 3, https://b/x: failed: failure of https://b/x"},
       "https://primary/x"},
      {"the download folder fails at a mirror: the run ends there with that error",
       {a, b},
       {{p, outcome::fails}, {a, outcome::folderFault}},
       {"fetch " + p,
        "log Installer address 1 of 3, https://primary/x: failed: failure of https://primary/x",
        "restart", "fetch " + a,
        "log Installer address 2 of 3, https://a/x: failed in the download folder, no further "
        "address tried: failure of https://a/x"},
       "https://a/x"},
      {"the download folder fails at the primary: no mirror is asked",
       {a},
       {{p, outcome::folderFault}},
       {"fetch " + p,
        "log Installer address 1 of 2, https://primary/x: failed in the download folder, no "
        "further address tried: failure of https://primary/x"},
       "https://primary/x"},
  };
  for (const Case& c : cases) {
    scriptedRun run;
    run.script = c.script;
    run.run(p, c.mirrors);
    EXPECT_EQ(run.events, c.events) << c.name;
    if (c.errorOf == nullptr) {
      EXPECT_FALSE(run.result) << c.name << ": " << run.result.describe();
    } else {
      // The very error that address gave, not a copy of its text.
      EXPECT_TRUE(run.result.sameAs(run.errors[c.errorOf]))
          << c.name << ": " << run.result.describe();
    }
  }
}

}  // namespace
}  // namespace orvx
