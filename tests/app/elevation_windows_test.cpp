/*
 * Tests elevatedSetupWith against a fake setup copy that behaves as ORVX_FAKE_SETUP says and
 * writes the arguments it received, one per line, to the file named by ORVX_FAKE_SETUP_ARGS. The
 * cases cover a clean run, the copy's own error line, the generic text with the exit code, a
 * time-out and a failed start.
 */
#include "app/elevation_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/path.h"
#include "setup/log_paths_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::buildFile;
using testing::readFile;
using testing::scopedEnvironment;
using testing::writeFile;

std::string fakeCopy() {
  return buildFile("tests/fixtures/fake_setup_copy/fake_setup_copy.exe");
}

// Members are built in declaration order, so `programData` must come before `arguments` and
// `record`, which are built from it.
class ElevatedSetup : public ::testing::Test {
 protected:
  const testing::freshProgramData programData{"elevated"};
  const std::string arguments = joinPath({programData.folder, "arguments.txt"});
  scopedEnvironment record{"ORVX_FAKE_SETUP_ARGS", arguments};
};

TEST_F(ElevatedSetup, SuccessPassesExactlyTheTwoArguments) {
  scopedEnvironment mode("ORVX_FAKE_SETUP", "ok");
  EXPECT_FALSE(elevatedSetupWith(fakeCopy(), 132456, 60 * kSecond));
  EXPECT_EQ(readFile(arguments), "--setup\n--ui=132456\n");
}

TEST_F(ElevatedSetup, FailureReturnsTheCopysOwnErrorLine) {
  scopedEnvironment mode("ORVX_FAKE_SETUP", "error:установка RustDesk: exit status 2");
  const Error e = elevatedSetupWith(fakeCopy(), 5, 60 * kSecond);
  EXPECT_EQ(e.text(), "установка RustDesk: exit status 2");
}

TEST_F(ElevatedSetup, NoLineGivesTheGenericTextWithAnUnsignedCode) {
  struct Case {
    const char* mode;
    const char* text;
  } cases[] = {
      {"code:1", "настройка завершилась с ошибкой (код 1); подробности в setup.log"},
      {"code:3221225477",
       "настройка завершилась с ошибкой (код 3221225477); подробности в setup.log"},
  };
  for (const Case& c : cases) {
    scopedEnvironment mode("ORVX_FAKE_SETUP", c.mode);
    EXPECT_EQ(elevatedSetupWith(fakeCopy(), 5, 60 * kSecond).text(), c.text);
  }
}

TEST_F(ElevatedSetup, TimeOutLeavesTheCopyRunning) {
  // The 100 ms limit runs out long before the copy's 3000 ms sleep ends.
  scopedEnvironment mode("ORVX_FAKE_SETUP", "sleep:3000");
  EXPECT_EQ(elevatedSetupWith(fakeCopy(), 5, 100 * kMillisecond).text(),
            "настройка ещё не завершилась; проверь окно установщика");
  // The copy was not stopped: it still finishes and records its arguments.
  EXPECT_TRUE(testing::waitUntil([&] { return !readFile(arguments).empty(); }, 30 * kSecond));
}

TEST_F(ElevatedSetup, StartFailureIsTheShellError) {
  const Error e = elevatedSetupWith("C:\\no\\such\\copy.exe", 5, 60 * kSecond);
  EXPECT_TRUE(e.text().starts_with("ShellExecuteEx: ")) << e.text();
}

}  // namespace
}  // namespace orvx
