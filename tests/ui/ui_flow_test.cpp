#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/ui_flow.h"

namespace orvx {
namespace {

constexpr char kNeverAppeared[] =
    "главное окно RustDesk не появилось за 25 секунд; приложение не было остановлено";

constexpr Duration ms(std::int64_t n) {
  return n * kMillisecond;
}

// A desktop driven by the test. The clock moves only when the loop sleeps (or inside a launch
// that a case makes slow); the scripts say which window exists and whether it is shown.
class fakeUI final : public uiBackend {
 public:
  Duration clock = 0;
  Duration launchCost = 0;
  std::function<std::uint64_t(Duration)> windowAt = [](Duration) { return 0; };
  // Whether `window` is shown at the current time; `restored` holds the windows that were
  // asked to show since the script last hid them.
  std::function<bool(const fakeUI&, std::uint64_t)> shownNow = [](const fakeUI&, std::uint64_t) {
    return true;
  };
  std::function<Error(int)> launchResult = [](int) { return Error(); };

  std::vector<std::pair<Duration, std::uint64_t>> shows;
  std::vector<Duration> launches;
  std::vector<Error> launchErrors;
  std::set<std::uint64_t> restored;

  std::uint64_t findMainWindow() override { return windowAt(clock); }
  bool isShown(std::uint64_t window) override { return shownNow(*this, window); }
  Error launchMain() override {
    launches.push_back(clock);
    Error e = launchResult(static_cast<int>(launches.size()));
    launchErrors.push_back(e);
    clock += launchCost;
    return e;
  }
  Duration now() override { return clock; }
  void showMainWindow(std::uint64_t window) override {
    shows.emplace_back(clock, window);
    restored.insert(window);
  }
  void sleep(Duration duration) override { clock += duration; }
};

struct waitCase {
  const char* name;
  std::function<void(fakeUI&)> script;
  std::string error;  // empty: success
  bool wrapsLastLaunchError;
  Duration end;
  std::vector<Duration> launches;
  std::vector<std::pair<Duration, std::uint64_t>> shows;
};

std::vector<std::pair<Duration, std::uint64_t>> everyPass(std::uint64_t window) {
  std::vector<std::pair<Duration, std::uint64_t>> out;
  for (Duration t = 0; t < kMainWindowLimit; t += kMainWindowPass) out.emplace_back(t, window);
  return out;
}

const std::vector<Duration> kFourLaunches = {0, 5 * kSecond, 10 * kSecond, 15 * kSecond};

TEST(EnsureMainWindow, Cases) {
  const waitCase cases[] = {
      {"visible from the start: one show, no launch, success on the fifth pass",
       [](fakeUI& ui) { ui.windowAt = [](Duration) { return 0x10; }; },
       "",
       false,
       ms(800),
       {},
       {{0, 0x10}}},
      {"window opens after the first launch",
       [](fakeUI& ui) { ui.windowAt = [](Duration t) { return t >= 2 * kSecond ? 0x10 : 0; }; },
       "",
       false,
       ms(2800),
       {0},
       {{2 * kSecond, 0x10}}},
      {"minimised window restored by the show request counts at once",
       [](fakeUI& ui) {
         ui.windowAt = [](Duration) { return 0x10; };
         ui.shownNow = [](const fakeUI& u, std::uint64_t w) { return u.restored.count(w) > 0; };
       },
       "",
       false,
       ms(800),
       {},
       {{0, 0x10}}},
      {"no window ever: four launches 5 s apart, loop ends at 25 s",
       [](fakeUI&) {},
       kNeverAppeared,
       false,
       25 * kSecond,
       kFourLaunches,
       {}},
      {"no window and the fourth launch fails: its error is reported",
       [](fakeUI& ui) {
         ui.launchResult = [](int n) {
           return n == 4 ? Error::make("ShellExecuteEx: fourth") : Error();
         };
       },
       "не удалось открыть окно RustDesk: ShellExecuteEx: fourth",
       true,
       25 * kSecond,
       kFourLaunches,
       {}},
      {"first launch fails, later ones succeed: the 25 s text",
       [](fakeUI& ui) {
         ui.launchResult = [](int n) {
           return n == 1 ? Error::make("ShellExecuteEx: first") : Error();
         };
       },
       kNeverAppeared,
       false,
       25 * kSecond,
       kFourLaunches,
       {}},
      {"spacing counts from the end of a slow launch",
       [](fakeUI& ui) { ui.launchCost = kSecond; },
       kNeverAppeared,
       false,
       25 * kSecond,
       {0, 6 * kSecond, 12 * kSecond, 18 * kSecond},
       {}},
      {"visible three passes, hidden one, visible again: the count restarts",
       [](fakeUI& ui) {
         ui.windowAt = [](Duration) { return 0x10; };
         ui.shownNow = [](const fakeUI& u, std::uint64_t) { return u.clock != ms(600); };
       },
       "",
       false,
       ms(1600),
       {ms(600)},
       {{0, 0x10}, {ms(600), 0x10}}},
      {"minimised all along: a show every pass and launches as for no window",
       [](fakeUI& ui) {
         ui.windowAt = [](Duration) { return 0x10; };
         ui.shownNow = [](const fakeUI&, std::uint64_t) { return false; };
       },
       kNeverAppeared, false, 25 * kSecond, kFourLaunches, everyPass(0x10)},
      {"window recreated: the new handle is shown and the count restarts",
       [](fakeUI& ui) { ui.windowAt = [](Duration t) { return t < ms(600) ? 0x10 : 0x20; }; },
       "",
       false,
       ms(1400),
       {},
       {{0, 0x10}, {ms(600), 0x20}}},
      {"window gone for one pass: shown again when it is back",
       [](fakeUI& ui) { ui.windowAt = [](Duration t) { return t == ms(400) ? 0 : 0x10; }; },
       "",
       false,
       ms(1400),
       {ms(400)},
       {{0, 0x10}, {ms(600), 0x10}}},
  };
  for (const waitCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakeUI ui;
    c.script(ui);
    const Error result = ensureMainWindow(ui);
    EXPECT_EQ(result.text(), c.error);
    if (c.wrapsLastLaunchError) {
      ASSERT_FALSE(ui.launchErrors.empty());
      EXPECT_TRUE(result.is(ui.launchErrors.back()));
    }
    EXPECT_EQ(ui.clock, c.end);
    EXPECT_EQ(ui.launches, c.launches);
    EXPECT_EQ(ui.shows, c.shows);
  }
}

}  // namespace
}  // namespace orvx
