#include "app/launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvx {
namespace {

using Args = std::vector<std::string>;

TEST(LaunchMode, ChosenFromTheArguments) {
  struct Case {
    Args arguments;
    LaunchMode mode;
  } cases[] = {
      {{"x.exe"}, LaunchMode::window},
      {{"x.exe", "--preview"}, LaunchMode::preview},
      {{"x.exe", "--preview", "x"}, LaunchMode::refusal},
      {{"x.exe", "--PREVIEW"}, LaunchMode::refusal},
      {{"x.exe", "preview"}, LaunchMode::refusal},
      {{"x.exe", "--ui=5"}, LaunchMode::refusal},
      {{"x.exe", "--setup"}, LaunchMode::setup},
      {{"x.exe", "--setup", "--ui=5", "x"}, LaunchMode::setup},
      {{"x.exe", "--Setup"}, LaunchMode::refusal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseLaunchMode(c.arguments), c.mode) << testing::PrintToString(c.arguments);
  }
}

TEST(SetupArguments, WindowNumberAndErrors) {
  struct Case {
    Args arguments;
    std::uint64_t window;
    const char* error;
  } cases[] = {
      {{"--setup"}, 0, ""},
      {{"--setup", "--ui=0042"}, 42, ""},
      {{"--setup", "--ui=18446744073709551615"}, UINT64_MAX, ""},
      {{"--setup", "--ui=0"}, 0, "неверное окно помощника"},
      {{"--setup", "--ui="}, 0, "неверное окно помощника"},
      {{"--setup", "--ui=-5"}, 0, "неверное окно помощника"},
      {{"--setup", "--ui=+5"}, 0, "неверное окно помощника"},
      {{"--setup", "--ui=12a"}, 0, "неверное окно помощника"},
      {{"--setup", "--ui=18446744073709551616"}, 0, "неверное окно помощника"},
      {{"--setup", "--ui=42", "x"}, 0, "неизвестный параметр настройки"},
      {{"--setup", "x"}, 0, "неизвестный параметр настройки"},
      {{"--setup", "--UI=42"}, 0, "неизвестный параметр настройки"},
  };
  for (const Case& c : cases) {
    Result<std::uint64_t> r = parseSetupArguments(c.arguments);
    EXPECT_EQ(r.error.text(), c.error) << testing::PrintToString(c.arguments);
    if (!r.error) {
      EXPECT_EQ(r.value, c.window);
    }
  }
}

TEST(SetupResultLine, StaysOnOneLine) {
  EXPECT_EQ(setupResultLine(77, Error()), "SETUP_RESULT pid=77 ok");
  EXPECT_EQ(setupResultLine(77, Error::make("a\r\nb\nc")), "SETUP_RESULT pid=77 error=a  b c");
}

class fakeEntry : public entryPlatform {
 public:
  std::string initLog(bool setup) override {
    calls.push_back(setup ? "initLog(setup)" : "initLog(launcher)");
    return "C:\\log.txt";
  }
  Result<std::uint64_t> helperWindow(const Args& arguments) override {
    calls.push_back("helperWindow");
    if (refuseWindow) return Error::make("окно не принадлежит этому помощнику");
    return parseSetupArguments(arguments);
  }
  void setProgressWindow(std::uint64_t window) override {
    calls.push_back("progressWindow=" + std::to_string(window));
  }
  Error setup() override {
    calls.push_back("setup");
    return setupError;
  }
  Error runBrandedUI(const std::string& logPath, bool preview) override {
    calls.push_back("runBrandedUI(" + logPath + (preview ? ", preview)" : ")"));
    return uiError;
  }
  void msg(const std::string& text) override { calls.push_back("msg: " + text); }
  std::uint32_t processId() override { return 9; }

  bool refuseWindow = false;
  Error setupError;
  Error uiError;
  std::vector<std::string> calls;
};

using testing::ElementsAre;

TEST(Entry, SetupModeRunsSetupWithTheWindow) {
  fakeEntry entry;
  EXPECT_EQ(runEntry({"x.exe", "--setup", "--ui=0042"}, entry), 0);
  EXPECT_THAT(entry.calls,
              ElementsAre("initLog(setup)", "helperWindow", "progressWindow=42", "setup"));
}

TEST(Entry, RefusedWindowNeverStartsSetup) {
  fakeEntry entry;
  entry.refuseWindow = true;
  EXPECT_EQ(runEntry({"x.exe", "--setup", "--ui=5"}, entry), 1);
  EXPECT_THAT(entry.calls, ElementsAre("initLog(setup)", "helperWindow"));
}

TEST(Entry, FailedSetupGivesExitCodeOne) {
  fakeEntry entry;
  entry.setupError = Error::make("нет");
  EXPECT_EQ(runEntry({"x.exe", "--setup"}, entry), 1);
  EXPECT_THAT(entry.calls,
              ElementsAre("initLog(setup)", "helperWindow", "progressWindow=0", "setup"));
}

TEST(Entry, WindowModesAndRefusal) {
  fakeEntry window;
  EXPECT_EQ(runEntry({"x.exe"}, window), 0);
  EXPECT_THAT(window.calls, ElementsAre("initLog(launcher)", "runBrandedUI(C:\\log.txt)"));

  fakeEntry preview;
  preview.uiError = Error::make("CreateWindowExW: boom");
  EXPECT_EQ(runEntry({"x.exe", "--preview"}, preview), 0);
  EXPECT_THAT(preview.calls,
              ElementsAre("initLog(launcher)", "runBrandedUI(C:\\log.txt, preview)",
                          "msg: Не удалось открыть ORVX Support.\n\nCreateWindowExW: boom"));

  fakeEntry refused;
  EXPECT_EQ(runEntry({"x.exe", "--PREVIEW"}, refused), 0);
  EXPECT_THAT(refused.calls,
              ElementsAre("initLog(launcher)", "msg: Неизвестный параметр запуска."));
}

}  // namespace
}  // namespace orvx
