#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/format.h"
#include "setup/setup_flow.h"

namespace orvx {
namespace {

constexpr char kPath[] = "C:\\Program Files\\RustDesk\\RustDesk.exe";

serviceSnapshot snapshot(std::uint32_t state, std::uint32_t checkpoint = 0,
                         std::uint32_t waitHint = 0) {
  serviceSnapshot s;
  s.Exists = true;
  s.State = state;
  s.Checkpoint = checkpoint;
  s.WaitHint = waitHint;
  return s;
}
const serviceSnapshot kMissing;
const serviceSnapshot kStopped = snapshot(1);
const serviceSnapshot kStartPending = snapshot(2);
const serviceSnapshot kRunning = [] {
  serviceSnapshot s = snapshot(4);
  s.PID = 4242;
  return s;
}();

// A machine driven by the test: every operation is recorded in order, and the clock moves only
// when the state machine sleeps (or when a script moves it to model a slow call).
class fakeSetup final : public setupBackend {
 public:
  Duration clock = 0;
  std::vector<std::string> events;
  std::vector<std::string> statusLines;  // the "RustDesk service: " traces, in order
  std::vector<Duration> pollTimes, startTimes, registrationTimes, installTimes;
  Duration serviceWaitBegan = -1;

  std::function<Result<std::string>(fakeSetup&)> onFind = [](fakeSetup&) {
    return Result<std::string>(kPath);
  };
  std::function<Error(fakeSetup&)> onInstall = [](fakeSetup&) { return Error(); };
  std::function<Error(fakeSetup&)> onInstallService = [](fakeSetup&) { return Error(); };
  std::function<Error(fakeSetup&)> onStart = [](fakeSetup&) { return Error(); };
  std::function<Result<serviceSnapshot>(fakeSetup&)> onStatus = [](fakeSetup&) {
    return Result<serviceSnapshot>(kRunning);
  };

  std::size_t installs() const { return installTimes.size(); }
  std::size_t starts() const { return startTimes.size(); }
  std::size_t registrations() const { return registrationTimes.size(); }

  Result<std::string> findInstalled() override {
    events.push_back("find");
    return onFind(*this);
  }
  Error install() override {
    events.push_back("install");
    installTimes.push_back(clock);
    return onInstall(*this);
  }
  Error installService(const std::string& clientPath) override {
    events.push_back("installService " + clientPath);
    registrationTimes.push_back(clock);
    return onInstallService(*this);
  }
  Duration now() override { return clock; }
  void report(int stage) override {
    events.push_back(format("report %d", stage));
    if (stage == 6) serviceWaitBegan = clock;
  }
  Result<serviceSnapshot> serviceStatus() override {
    events.push_back("status");
    pollTimes.push_back(clock);
    return onStatus(*this);
  }
  void sleep(Duration duration) override {
    EXPECT_GT(duration, 0);
    clock += duration;
  }
  Error startService() override {
    events.push_back("start");
    startTimes.push_back(clock);
    return onStart(*this);
  }
  void trace(const std::string& line) override {
    events.push_back("trace " + line);
    if (line.starts_with("RustDesk service: ")) statusLines.push_back(line.substr(18));
  }
};

// No client until the installer has run; after that the client is there.
Result<std::string> clientAfterInstall(fakeSetup& b) {
  return Result<std::string>(b.installs() ? kPath : "");
}

TEST(EnsureInstallation, InstalledAndRunningTracesInOrder) {
  fakeSetup b;
  const Result<std::string> result = ensureInstallation(b);
  ASSERT_TRUE(result.ok()) << result.error.text();
  EXPECT_EQ(result.value, kPath);
  const std::vector<std::string> want = {
      "report 2",
      "find",
      std::string("trace Existing installation found: ") + kPath + "; full reinstall skipped",
      std::string("trace Installed executable: ") + kPath,
      "report 6",
      "status",
      "trace RustDesk service: RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; "
      "waitHint=0",
      "trace Installed executable and running service confirmed",
  };
  EXPECT_EQ(b.events, want);
}

struct flowCase {
  const char* name;
  std::function<void(fakeSetup&)> script;
  std::string wantError;  // empty: success with kPath
  std::size_t installs, registrations, starts;
  Duration endsAt;  // the virtual time when the run ends; -1 when it does not matter
};

TEST(EnsureInstallation, Outcomes) {
  const Error downloadFailed = Error::make("загрузка: нет сети");
  const flowCase cases[] = {
      {"installed, service missing: registered at the first poll, started, running",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           if (!b.registrations()) return kMissing;
           return b.starts() ? kRunning : kStopped;
         };
       },
       "", 0, 1, 1, kSecond},
      {"registration restarts the 90 s window",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           return b.registrations() ? kStartPending : kMissing;
         };
         b.onInstallService = [](fakeSetup& b) {
           b.clock += 10 * kSecond;  // a slow --install-service
           return Error();
         };
       },
       "служба RustDesk не готова: START_PENDING(2); pid=0; win32=0; service=0; checkpoint=0; "
       "waitHint=0. Подробности в setup.log",
       0, 1, 0, 100 * kSecond},
      {"fresh install over a stopped service",
       [](fakeSetup& b) {
         b.onFind = clientAfterInstall;
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           return b.starts() ? kRunning : kStopped;
         };
       },
       "", 1, 0, 1, 500 * kMillisecond},
      {"no client, running service: nothing installed",
       [](fakeSetup& b) {
         b.onFind = clientAfterInstall;
         b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> { return kRunning; };
       },
       "служба RustDesk существует (RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; "
       "waitHint=0), но её EXE не найден. Повторная установка не запущена",
       0, 0, 0, 0},
      {"no client, pending service: nothing installed",
       [](fakeSetup& b) {
         b.onFind = clientAfterInstall;
         b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> { return snapshot(2, 3, 2000); };
       },
       "служба RustDesk существует (START_PENDING(2); pid=0; win32=0; service=0; checkpoint=3; "
       "waitHint=2000), но её EXE не найден. Повторная установка не запущена",
       0, 0, 0, 0},
      {"service stops on its own: fails on the first poll 3 s after the request",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> {
           serviceSnapshot s = kStopped;
           s.Win32Exit = 1067;
           s.ServiceExit = 5;
           return s;
         };
       },
       "служба RustDesk остановилась после запуска (Windows=1067, служба=5). Подробности в "
       "setup.log",
       0, 0, 1, 3 * kSecond},
      {"2.9 s after the request the stopped service is still waited for",
       [](fakeSetup& b) {
         // A slow status query: the first poll after the request comes at +2.9 s.
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           if (b.starts() && b.clock - b.startTimes[0] < 2900 * kMillisecond) {
             b.clock = b.startTimes[0] + 2900 * kMillisecond;
           }
           return kStopped;
         };
       },
       "служба RustDesk остановилась после запуска (Windows=0, служба=0). Подробности в "
       "setup.log",
       0, 0, 1, 3400 * kMillisecond},
      {"START_PENDING forever: the last status text in the error",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           return snapshot(2, static_cast<std::uint32_t>(b.pollTimes.size()), 3000);
         };
       },
       "служба RustDesk не готова: START_PENDING(2); pid=0; win32=0; service=0; checkpoint=180; "
       "waitHint=3000. Подробности в setup.log",
       0, 0, 0, 90 * kSecond},
      {"marked for deletion before the installation: nothing installed",
       [](fakeSetup& b) {
         b.onFind = clientAfterInstall;
         b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> {
           return errServiceMarkedForDelete;
         };
       },
       "проверка службы перед установкой: служба RustDesk помечена на удаление (Windows 1072)", 0,
       0, 0, 0},
      {"marked for deletion, then removed: registered anew",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           if (b.clock < 5 * kSecond) return errServiceMarkedForDelete;
           if (!b.registrations()) return kMissing;
           return b.starts() ? kRunning : kStopped;
         };
       },
       "", 0, 1, 1, 6 * kSecond},
      {"registered, then found stopped: a second start request",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
           if (!b.registrations()) return b.starts() ? kMissing : kStopped;
           return b.starts() == 1 ? kStopped : kRunning;
         };
       },
       "", 0, 1, 2, 1500 * kMillisecond},
      {"state 0", [](fakeSetup& b) { b.onStatus = [](fakeSetup&) { return Result(snapshot(0)); }; },
       "неизвестное состояние службы RustDesk: (0); pid=0; win32=0; service=0; checkpoint=0; "
       "waitHint=0",
       0, 0, 0, 0},
      {"paused", [](fakeSetup& b) { b.onStatus = [](fakeSetup&) { return Result(snapshot(7)); }; },
       "служба RustDesk приостановлена в Windows. Возобновите её в services.msc и повторите "
       "запуск",
       0, 0, 0, 0},
      {"executable never appears after the installer",
       [](fakeSetup& b) {
         b.onFind = [](fakeSetup&) { return Result<std::string>(""); };
         b.onStatus = [](fakeSetup&) { return Result(kMissing); };
       },
       "установщик завершил запуск, но RustDesk.exe не появился. Подробности: "
       "rustdesk-install.log и setup.log",
       1, 0, 0, 90 * kSecond},
      {"installer error returned unchanged",
       [&](fakeSetup& b) {
         b.onFind = clientAfterInstall;
         b.onStatus = [](fakeSetup&) { return Result(kMissing); };
         b.onInstall = [&](fakeSetup&) { return downloadFailed; };
       },
       "загрузка: нет сети", 1, 0, 0, 0},
      {"start request refused",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup&) { return Result(kStopped); };
         b.onStart = [](fakeSetup&) { return Error::make("disabled"); };
       },
       "не удалось запустить службу RustDesk: disabled", 0, 0, 1, 0},
      {"registration fails",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup&) { return Result(kMissing); };
         b.onInstallService = [](fakeSetup&) { return Error::make("exit status 1"); };
       },
       "регистрация службы RustDesk: exit status 1", 0, 1, 0, 0},
      {"status read fails in the service wait",
       [](fakeSetup& b) {
         b.onStatus = [](fakeSetup&) { return Result<serviceSnapshot>(Error::make("denied")); };
       },
       "не удалось проверить службу RustDesk: denied", 0, 0, 0, 0},
  };
  for (const flowCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakeSetup b;
    c.script(b);
    const Result<std::string> result = ensureInstallation(b);
    if (c.wantError.empty()) {
      EXPECT_TRUE(result.ok()) << result.error.text();
      EXPECT_EQ(result.value, kPath);
    } else {
      EXPECT_EQ(result.error.text(), c.wantError);
      EXPECT_EQ(result.value, "");
    }
    EXPECT_EQ(b.installs(), c.installs);
    EXPECT_EQ(b.registrations(), c.registrations);
    EXPECT_EQ(b.starts(), c.starts);
    if (c.endsAt >= 0) {
      EXPECT_EQ(b.clock, c.endsAt);
    }
  }
}

TEST(EnsureInstallation, FreshInstallWaitsForTheRegistrationGrace) {
  fakeSetup b;
  b.onFind = [](fakeSetup& b) {
    // The installer returns before its files are in place.
    return Result<std::string>(b.installs() && b.clock >= 2 * kSecond ? kPath : "");
  };
  b.onStatus = [](fakeSetup& b) -> Result<serviceSnapshot> {
    if (!b.registrations()) return kMissing;
    return b.starts() ? kRunning : kStopped;
  };
  const Result<std::string> result = ensureInstallation(b);
  ASSERT_TRUE(result.ok()) << result.error.text();
  EXPECT_EQ(b.serviceWaitBegan, 2 * kSecond);
  ASSERT_EQ(b.registrations(), 1u);
  EXPECT_EQ(b.registrationTimes[0], b.serviceWaitBegan + 15 * kSecond);
  // The wait for the executable looked at once after the installer and then every 500 ms.
  EXPECT_EQ(std::count(b.events.begin(), b.events.end(), "find"), 1 + 5);
  // Every poll of the missing service before the registration gives one status line.
  const std::vector<std::string> wantLines = {
      "NOT_INSTALLED", "STOPPED(1); pid=0; win32=0; service=0; checkpoint=0; waitHint=0",
      "RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; waitHint=0"};
  EXPECT_EQ(b.statusLines, wantLines);
}

TEST(EnsureInstallation, StatusTracedOnlyWhenItsTextChanges) {
  const serviceSnapshot polls[] = {snapshot(2, 1, 3000), snapshot(2, 1, 3000), snapshot(2, 2, 3000),
                                   snapshot(2, 2, 3000), snapshot(2, 2, 5000), kRunning};
  fakeSetup b;
  b.onStatus = [&](fakeSetup& b) { return Result(polls[b.pollTimes.size() - 1]); };
  ASSERT_TRUE(ensureInstallation(b).ok());
  const std::vector<std::string> want = {
      "START_PENDING(2); pid=0; win32=0; service=0; checkpoint=1; waitHint=3000",
      "START_PENDING(2); pid=0; win32=0; service=0; checkpoint=2; waitHint=3000",
      "START_PENDING(2); pid=0; win32=0; service=0; checkpoint=2; waitHint=5000",
      "RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; waitHint=0"};
  EXPECT_EQ(b.statusLines, want);
}

TEST(EnsureInstallation, MarkedForDeletionThroughoutPollsEverySecond) {
  fakeSetup b;
  // The backend may hand the sentinel on wrapped; it is still recognised.
  b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> {
    return errorf("OpenServiceW: %w", errServiceMarkedForDelete);
  };
  const Result<std::string> result = ensureInstallation(b);
  EXPECT_EQ(result.error.text(),
            "служба RustDesk не готова: OpenServiceW: служба RustDesk помечена на удаление "
            "(Windows 1072). Подробности в setup.log");
  ASSERT_EQ(b.pollTimes.size(), 90u);
  for (std::size_t i = 0; i < b.pollTimes.size(); ++i) {
    EXPECT_EQ(b.pollTimes[i], static_cast<Duration>(i) * kSecond);
  }
  EXPECT_EQ(b.statusLines.size(), 1u);
  EXPECT_EQ(b.registrations(), 0u);
}

TEST(EnsureInstallation, MarkedBeforeInstallKeepsTheSentinelAsCause) {
  fakeSetup b;
  b.onFind = clientAfterInstall;
  b.onStatus = [](fakeSetup&) -> Result<serviceSnapshot> { return errServiceMarkedForDelete; };
  const Result<std::string> result = ensureInstallation(b);
  EXPECT_TRUE(result.error.is(errServiceMarkedForDelete));
  EXPECT_FALSE(result.error.sameAs(errServiceMarkedForDelete));
  EXPECT_FALSE(Error::make(errServiceMarkedForDelete.text()).is(errServiceMarkedForDelete));
}

TEST(EnsureInstallation, LocatorErrorsReturnedUnchangedAtOnce) {
  const Error broke = Error::make("проверка C:\\x: access denied");
  // Before anything else, and in the middle of the wait for the executable.
  for (const bool afterInstall : {false, true}) {
    SCOPED_TRACE(afterInstall);
    fakeSetup b;
    b.onStatus = [](fakeSetup&) { return Result(kMissing); };
    b.onFind = [&](fakeSetup& b) -> Result<std::string> {
      if (afterInstall && (!b.installs() || b.clock < kSecond)) return std::string();
      return broke;
    };
    const Result<std::string> result = ensureInstallation(b);
    EXPECT_TRUE(result.error.sameAs(broke));
    EXPECT_EQ(result.value, "");
    EXPECT_EQ(b.installs(), afterInstall ? 1u : 0u);
    EXPECT_EQ(b.clock, afterInstall ? kSecond : 0);
  }
}

TEST(ServiceSnapshot, String) {
  serviceSnapshot ghost;
  ghost.State = 4;
  ghost.PID = 7;
  serviceSnapshot big = snapshot(9);
  big.Win32Exit = 0xFFFFFFFF;
  big.ServiceExit = 2147483648u;
  big.PID = 123;
  const struct {
    serviceSnapshot snapshot;
    const char* want;
  } cases[] = {
      {ghost, "NOT_INSTALLED"},
      {kRunning, "RUNNING(4); pid=4242; win32=0; service=0; checkpoint=0; waitHint=0"},
      {snapshot(6, 2, 100),
       "PAUSE_PENDING(6); pid=0; win32=0; service=0; checkpoint=2; waitHint=100"},
      {big, "(9); pid=123; win32=4294967295; service=2147483648; checkpoint=0; waitHint=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.snapshot.String(), c.want);
  EXPECT_EQ(lastOrState("", kRunning), kRunning.String());
  EXPECT_EQ(lastOrState("x", kRunning), "x");
}

}  // namespace
}  // namespace orvx
