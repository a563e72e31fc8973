#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/entry_windows.h"
#include "base/fs_windows.h"
#include "base/log.h"
#include "base/path.h"
#include "base/security_windows.h"
#include "base/wide_windows.h"
#include "setup/log_paths_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::freshFolder;
using testing::readFile;
using testing::scopedEnvironment;
using testing::writeFile;

// Wine may give its processes SeDebugPrivilege enabled; Windows gives it disabled.
void disableDebugPrivilege() {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid));
  privileges.Privileges[0].Attributes = 0;
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

// initLog leaves the process logger pointing at the file it opened; put it back.
class InitLog : public ::testing::Test {
 protected:
  void TearDown() override { setLogTarget(nullptr); }
};

// The logger keeps every file it opened until the process ends (an open log cannot be
// renamed), so each case below uses a folder of its own.
std::string prepareLauncherLog(const std::string& base, std::size_t size) {
  const std::string log = joinPath({base, "ORVX", "Support", "launcher.log"});
  EXPECT_FALSE(createDirectories(directoryOf(log)));
  writeFile(log, std::string(size, 'a'));
  return log;
}

TEST_F(InitLog, RotatesOnlyAboveTheThreshold) {
  {
    const std::string base = freshFolder("exact");
    scopedEnvironment localAppData("LOCALAPPDATA", base);
    const std::string log = prepareLauncherLog(base, 524288);
    EXPECT_EQ(initLog(false), log);
    EXPECT_FALSE(statusOf(log + ".old").value.exists) << "a log of exactly 512 KiB stays";
    EXPECT_GT(statusOf(log).value.size, 524288u);
  }
  {
    const std::string base = freshFolder("above");
    scopedEnvironment localAppData("LOCALAPPDATA", base);
    const std::string log = prepareLauncherLog(base, 524289);
    writeFile(log + ".old", "older generation");
    EXPECT_EQ(initLog(false), log);
    EXPECT_EQ(statusOf(log + ".old").value.size, 524289u) << "the old generation is replaced";
    const std::string fresh = readFile(log);
    EXPECT_LT(fresh.size(), 200u);
    EXPECT_NE(fresh.find(" ORVX Support 2.0.1; setup=false; session="), std::string::npos) << fresh;
    EXPECT_EQ(fresh.back(), '\n');
  }
}

// A second launcher (or an administrator's retry) rotates a log that another handle still
// holds: one rename replaces the older generation, and nothing is lost on the way.
TEST_F(InitLog, RotatesWhileAnotherHandleHoldsTheLog) {
  const std::string base = freshFolder("held");
  scopedEnvironment localAppData("LOCALAPPDATA", base);
  const std::string log = prepareLauncherLog(base, 10);
  writeFile(log + ".old", "older generation");
  ASSERT_EQ(initLog(false), log);  // the logger now holds the file open
  {
    HANDLE file = CreateFileW(wide(log).value.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string filler(524289, 'b');
    DWORD written = 0;
    WriteFile(file, filler.data(), static_cast<DWORD>(filler.size()), &written, nullptr);
    CloseHandle(file);
  }
  EXPECT_EQ(initLog(false), log);
  EXPECT_GT(statusOf(log + ".old").value.size, 524289u) << "the held generation was not kept";
  EXPECT_LT(statusOf(log).value.size, 200u);
}

// An administrator's launcher whose run failed runs setup again in the same process: it goes
// on writing the setup.log it opened, instead of opening (and abandoning) another one.
TEST_F(InitLog, RetryReusesTheOpenSetupLog) {
  const std::string base = freshFolder("retry");
  scopedEnvironment programData("ProgramData", base);
  const std::string path = initLog(true);
  ASSERT_FALSE(path.empty());
  // The open file keeps receiving lines under whatever name it has now.
  ASSERT_TRUE(MoveFileExW(wide(path).value.c_str(), wide(path + ".moved").value.c_str(), 0));
  EXPECT_EQ(initLog(true), path);
  logLine("after the retry");
  EXPECT_NE(readFile(path + ".moved").find(" after the retry\n"), std::string::npos);
  EXPECT_FALSE(statusOf(path).value.exists);
}

TEST_F(InitLog, LauncherLogFallsBackToTheTemporaryFolder) {
  scopedEnvironment localAppData("LOCALAPPDATA", "");
  EXPECT_EQ(initLog(false), joinPath({temporaryFolder(), "ORVX", "Support", "launcher.log"}));
}

TEST_F(InitLog, FolderInTheWayGivesEmptyPathAndNoFile) {
  const std::string base = freshFolder("blocked");
  writeFile(joinPath({base, "ORVX"}), "a file, not a folder");
  scopedEnvironment programData("ProgramData", base);
  EXPECT_EQ(initLog(true), "");
}

TEST_F(InitLog, SetupLogFirstLine) {
  const std::string base = freshFolder("setuplog");
  scopedEnvironment programData("ProgramData", base);
  const std::string path = initLog(true);
  EXPECT_EQ(path, joinPath({base, "ORVX", "Support", "setup.log"}));
  logLine("second line");
  const std::string text = readFile(path);
  const std::string first = text.substr(0, text.find('\n'));
  // "2024/05/01 09:03:07 ORVX Support 2.0.1; setup=true; session=N"
  ASSERT_GT(first.size(), 20u);
  EXPECT_EQ(first[4], '/');
  EXPECT_EQ(first[7], '/');
  EXPECT_EQ(first[13], ':');
  EXPECT_EQ(first.substr(19, 35), " ORVX Support 2.0.1; setup=true; se");
  EXPECT_NE(text.find(" second line\n"), std::string::npos);
}

TEST(LogPaths, ProgramDataDefault) {
  scopedEnvironment programData("ProgramData", "");
  EXPECT_EQ(setupLogFile(), "C:\\ProgramData\\ORVX\\Support\\setup.log");
  EXPECT_EQ(installerLogFile(), "C:\\ProgramData\\ORVX\\Support\\rustdesk-install.log");
}

TEST(LoggedSetupError, ReadsOnlyTheTailOfSetupLog) {
  const std::string base = freshFolder("tail");
  scopedEnvironment programData("ProgramData", base);
  ASSERT_FALSE(createDirectories(directoryOf(setupLogFile())));
  EXPECT_EQ(loggedSetupError(41), "") << "missing file";

  const std::string early = "2024/05/01 09:03:07 SETUP_RESULT pid=41 error=too far back\n";
  const std::string filler(40000, 'x');
  // A line cut by the start of the 32 KiB window is still found when its key lies inside.
  const std::string late = "2024/05/01 09:03:08 SETUP_RESULT pid=42 error= в окне \r\n";
  writeFile(setupLogFile(), early + filler + "\n" + late + "SETUP_RESULT pid=42 ok\n");
  EXPECT_EQ(loggedSetupError(41), "");
  EXPECT_EQ(loggedSetupError(42), "в окне");
  EXPECT_EQ(loggedSetupError(4), "");
}

TEST(HelperWindow, AcceptsOnlyWindowsOfThisExecutable) {
  // A window of this very program in this session is accepted.
  HWND own = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(own, nullptr);
  const std::string ownNumber = std::to_string(reinterpret_cast<std::uintptr_t>(own));
  Result<std::uint64_t> accepted = helperWindow({"--setup", "--ui=" + ownNumber});
  EXPECT_FALSE(accepted.error) << accepted.error.text();
  EXPECT_EQ(accepted.value, reinterpret_cast<std::uintptr_t>(own));
  DestroyWindow(own);

  // The desktop and the shell's windows belong to other programs; a destroyed window is none.
  for (HWND other : {GetDesktopWindow(), GetShellWindow(), own}) {
    if (other == nullptr) continue;
    const std::string number = std::to_string(reinterpret_cast<std::uintptr_t>(other));
    EXPECT_EQ(helperWindow({"--setup", "--ui=" + number}).error.text(),
              "окно не принадлежит этому помощнику");
  }
  EXPECT_EQ(helperWindow({"--setup", "--ui=0"}).error.text(), "неверное окно помощника");
}

// Another administrator's password typed at the prompt: the elevated copy runs as another
// account than the launcher and may open the launcher's process only with SeDebugPrivilege
// enabled. The opener below refuses as Windows does then; the window is still accepted, and
// the privilege is off again afterwards.
TEST(HelperWindow, AcceptsTheLauncherOfAnotherAccount) {
  HWND own = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(own, nullptr);
  disableDebugPrivilege();
  ASSERT_FALSE(privilegeEnabled(SE_DEBUG_NAME));
  int refused = 0;
  const processOpener asForAnotherAccount = [&](DWORD access, DWORD processId) -> HANDLE {
    if (!privilegeEnabled(SE_DEBUG_NAME)) {
      ++refused;
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    return OpenProcess(access, FALSE, processId);
  };
  const std::string number = std::to_string(reinterpret_cast<std::uintptr_t>(own));
  Result<std::uint64_t> accepted = helperWindow({"--setup", "--ui=" + number}, asForAnotherAccount);
  EXPECT_FALSE(accepted.error) << accepted.error.text();
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(privilegeEnabled(SE_DEBUG_NAME)) << "left enabled for what runs next";

  // A process that cannot be opened at all is still refused.
  const processOpener never = [](DWORD, DWORD) -> HANDLE {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  };
  EXPECT_EQ(helperWindow({"--setup", "--ui=" + number}, never).error.text(),
            "окно не принадлежит этому помощнику");
  DestroyWindow(own);
}

TEST(Wide, RefusesEmbeddedNul) {
  EXPECT_TRUE(wide(std::string("a\0b", 3)).error);
  Result<std::wstring> ok = wide("Привет");
  ASSERT_FALSE(ok.error);
  EXPECT_EQ(ok.value, L"Привет");
}

}  // namespace
}  // namespace orvx
