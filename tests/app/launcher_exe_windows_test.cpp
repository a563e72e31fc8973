// The built executable, started with command lines that the entry must refuse or judge.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::buildFile;
using testing::findTopLevelWindow;
using testing::freshFolder;
using testing::readFile;
using testing::startProcess;
using testing::waitExit;
using testing::waitUntil;
using testing::windowProcess;

std::string launcher() {
  return "\"" + buildFile("ORVX Support.exe") + "\"";
}

// Waits for the error message box of `run`, returns its caption and text, and presses OK.
std::pair<std::string, std::string> takeMessageBox(const testing::processRun& run) {
  const auto isDialog = [&](HWND window) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    return windowProcess(window) == run.processId && std::wstring(className) == L"#32770" &&
           IsWindowVisible(window);
  };
  HWND found = nullptr;
  waitUntil(
      [&] {
        found = findTopLevelWindow(isDialog);
        return found != nullptr;
      },
      30 * kSecond);
  if (found == nullptr) return {};
  wchar_t caption[256] = {};
  GetWindowTextW(found, caption, 256);
  wchar_t text[1024] = {};
  GetDlgItemTextW(found, 0xFFFF, text, 1024);
  PostMessageW(found, WM_COMMAND, IDOK, 0);
  return {narrow(caption), narrow(text)};
}

TEST(LauncherExe, RefusesUnknownCommandLinesWithAMessageBox) {
  for (const char* arguments : {"--PREVIEW", "--preview x", "preview", "--ui=5"}) {
    const std::string base = freshFolder("refusal");
    testing::processRun run = startProcess(launcher() + " " + arguments, {{"LOCALAPPDATA", base}});
    ASSERT_NE(run.process, nullptr);
    const auto [caption, text] = takeMessageBox(run);
    EXPECT_EQ(caption, "ORVX Support") << arguments;
    EXPECT_EQ(text, "Неизвестный параметр запуска.") << arguments;
    EXPECT_EQ(waitExit(run, 30 * kSecond), 0) << arguments;
    // Even a refused command line leaves the first line in launcher.log.
    const std::string log = readFile(joinPath({base, "ORVX", "Support", "launcher.log"}));
    EXPECT_NE(log.find("ORVX Support 2.0.1; setup=false; session="), std::string::npos);
    EXPECT_EQ(log.find("SETUP_RESULT"), std::string::npos);
  }
}

TEST(LauncherExe, WrongSetupArgumentsEndWithAResultLineAndCodeOne) {
  struct Case {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"--setup --ui=0", "неверное окно помощника"},
      {"--setup --ui=12a", "неверное окно помощника"},
      {"--setup --ui=42 x", "неизвестный параметр настройки"},
      {"--setup --UI=42", "неизвестный параметр настройки"},
      {"--setup --ui=4294967295", "окно не принадлежит этому помощнику"},
  };
  for (const Case& c : cases) {
    const std::string base = freshFolder("setupargs");
    testing::processRun run = startProcess(launcher() + " " + c.arguments, {{"ProgramData", base}});
    const DWORD pid = run.processId;
    EXPECT_EQ(waitExit(run, 60 * kSecond), 1) << c.arguments;
    const std::string log = readFile(joinPath({base, "ORVX", "Support", "setup.log"}));
    const std::string line = "SETUP_RESULT pid=" + std::to_string(pid) + " error=" + c.error + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << c.arguments << "\n" << log;
    EXPECT_NE(log.find("ORVX Support 2.0.1; setup=true; session="), std::string::npos);
  }
}

}  // namespace
}  // namespace orvx
