// The client runner against real child processes: a small command-running child and the
// stand-in client. ProgramData points at a fresh folder, so the installer log is private.
#include "setup/run_cli_windows.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/log.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/log_paths_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::buildFile;
using testing::readFile;
using testing::scopedEnvironment;

std::string child() {
  return buildFile("tests/fixtures/cli_child/cli_child.exe");
}
std::string standIn() {
  return buildFile("tests/fixtures/standin/standin.exe");
}

// The stand-in's record of its runs (see its README.md).
std::string standInLog() {
  wchar_t common[MAX_PATH] = L"C:\\ProgramData";
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  return joinPath({narrow(common), "StandIn", "invocations.log"});
}

class RunCLI : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(createDirectories(productDataFolder())); }
  const testing::freshProgramData data_{"runcli"};
  const std::string& dataFolder_ = data_.folder;
};

TEST_F(RunCLI, CapturesOutputAndExitStatus) {
  // An inheritable handle of this process that the child must not receive.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string eventName = format("orvx-runcli-unrelated-%d", GetCurrentProcessId());
  HANDLE unrelated = CreateEventW(&inherit, TRUE, TRUE, wide(eventName).value.c_str());
  ASSERT_NE(unrelated, nullptr);
  const std::string unrelatedValue = format("%d", reinterpret_cast<std::uintptr_t>(unrelated));

  struct row {
    std::vector<std::string> arguments;
    std::string output;
    std::string error;
  };
  const row rows[] = {
      {{"hex", "efbbbf6162630d0a"}, "abc", ""},
      {{"out", "a", "err", "b", "out", "c\n"}, "abc", ""},
      {{"out", "value\r\n", "exit", "1"}, "value", "exit status 1"},
      {{"exit", "70000"}, "", "exit status 0x11170"},
      {{"exit", "3221225477"}, "", "exit status 0xc0000005"},
      {{"stdin"}, "nul", ""},
      {{"cwd"}, directoryOf(child()), ""},
      {{"handle", unrelatedValue, eventName}, "clean", ""},
      // Installing commands in other letter case are not installing commands.
      {{"--INSTALL-SERVICE", "out", "captured"}, "captured", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.arguments[0] + " " + (r.arguments.size() > 1 ? r.arguments[1] : ""));
    Result<std::string> run = runCLI(child(), 20 * kSecond, r.arguments);
    EXPECT_EQ(run.value, r.output);
    EXPECT_EQ(run.error.text(), r.error);
  }
  CloseHandle(unrelated);
  EXPECT_TRUE(readFile(installerLogFile()).empty());
}

// The output pipe's name once was guessable from the process id and a counter: any account
// could take it first and make every option read fail. Those names taken do not stop a run.
TEST_F(RunCLI, PipeNamesTakenBeforehandDoNotStopTheRun) {
  std::vector<UniqueFile> taken;
  for (int serial = 0; serial < 16; ++serial) {
    const std::string name =
        format("\\\\.\\pipe\\orvx-support-cli-%d-%d", GetCurrentProcessId(), serial);
    taken.emplace_back(CreateNamedPipeW(wide(name).value.c_str(), PIPE_ACCESS_INBOUND,
                                        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr));
    ASSERT_TRUE(taken.back()) << name;
  }
  Result<std::string> run = runCLI(child(), 20 * kSecond, {"out", "still works"});
  EXPECT_FALSE(run.error) << run.error.text();
  EXPECT_EQ(run.value, "still works");
}

// A client that prints without end cannot fill this process's memory: 1 MiB is kept, the rest
// is read (so the child is not blocked) and discarded, and the log says so.
TEST_F(RunCLI, CapturedOutputIsCappedAtOneMebibyte) {
  const std::string logCopy = joinPath({dataFolder_, "process.log"});
  std::FILE* processLog = _wfopen(wide(logCopy).value.c_str(), L"ab");
  ASSERT_NE(processLog, nullptr);
  setLogTarget(processLog);
  Result<std::string> run = runCLI(child(), 60 * kSecond, {"flood", "1500"});
  setLogTarget(nullptr);
  std::fclose(processLog);
  EXPECT_FALSE(run.error) << run.error.text();
  EXPECT_EQ(run.value.size(), 1024u * 1024u);
  EXPECT_EQ(run.value.find_first_not_of('x'), std::string::npos);
  EXPECT_NE(readFile(logCopy).find("Client output beyond 1048576 bytes discarded: 487424 bytes"),
            std::string::npos)
      << readFile(logCopy).substr(0, 2000);
}

TEST_F(RunCLI, PassesArgumentsUnchanged) {
  // The stand-in stores what it was given and prints it back. Its files outlive the test, so
  // the option's name is new to this run.
  const std::string name = format("name %d", GetTickCount64());
  const std::string values[] = {"",
                                "two words",
                                "quote \" inside",
                                "tab\there",
                                "trailing backslash\\",
                                "back\\\"slash",
                                "C:\\Program Files\\"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    Result<std::string> write = runCLI(standIn(), 20 * kSecond, {"--option", name, value});
    EXPECT_FALSE(write.error) << write.error.text();
    Result<std::string> read = runCLI(standIn(), 20 * kSecond, {"--option", name});
    EXPECT_FALSE(read.error) << read.error.text();
    EXPECT_EQ(read.value, value);
  }
  const std::string log = readFile(standInLog());
  EXPECT_NE(log.find("[--option][" + name + "][]\n"), std::string::npos) << log;
}

TEST_F(RunCLI, StartFailureAndMissingLogFolder) {
  const std::string absent = joinPath({directoryOf(child()), "absent.exe"});
  Result<std::string> missing = runCLI(absent, 10 * kSecond, {"--option", "x"});
  EXPECT_TRUE(missing.error.hasWindowsCode(ERROR_FILE_NOT_FOUND)) << missing.error.text();
  EXPECT_EQ(missing.value, "");

  // Without its folder the installer log cannot be opened; the child is not started.
  scopedEnvironment elsewhere("ProgramData", joinPath({dataFolder_, "missing"}));
  const std::string runsBefore = readFile(standInLog());
  Result<std::string> run = runCLI(standIn(), 10 * kSecond, {"--install-service"});
  EXPECT_TRUE(run.error.hasWindowsCode(ERROR_PATH_NOT_FOUND)) << run.error.text();
  EXPECT_EQ(run.value, "");
  EXPECT_EQ(readFile(standInLog()), runsBefore);
}

TEST_F(RunCLI, InstallerLogGetsAHeaderPerRun) {
  const std::string logCopy = joinPath({dataFolder_, "process.log"});
  std::FILE* processLog = _wfopen(wide(logCopy).value.c_str(), L"ab");
  ASSERT_NE(processLog, nullptr);
  setLogTarget(processLog);
  Result<std::string> first = runCLI(child(), 20 * kSecond, {"--install-service", "out", "one"});
  Result<std::string> second =
      runCLI(child(), 20 * kSecond, {"--silent-install", "err", "two", "exit", "4"});
  setLogTarget(nullptr);
  std::fclose(processLog);

  EXPECT_FALSE(first.error) << first.error.text();
  EXPECT_EQ(first.value, "");
  EXPECT_EQ(second.error.text(), "exit status 4");
  EXPECT_EQ(second.value, "");

  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";
  const std::string path = std::regex_replace(child(), std::regex(R"([\\.])"), R"(\$&)");
  const std::regex expected(
      "\n" + time + " ORVX Support 2\\.0\\.1 command=--install-service path=" + path + "\none\n" +
      time + " ORVX Support 2\\.0\\.1 command=--silent-install path=" + path + "\ntwo");
  const std::string log = readFile(installerLogFile());
  EXPECT_TRUE(std::regex_match(log, expected)) << log;

  const std::string lines = readFile(logCopy);
  EXPECT_NE(lines.find(" --install-service returned: <nil>\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" --silent-install returned: exit status 4\n"), std::string::npos) << lines;
}

TEST_F(RunCLI, TimeLimitEndsTheChild) {
  struct row {
    std::vector<std::string> arguments;
  };
  const row rows[] = {{{"out", "partial", "hang"}}, {{"--install-service", "hang"}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.arguments[0]);
    const Duration started = monotonicNow();
    Result<std::string> run = runCLI(child(), 1500 * kMillisecond, r.arguments);
    const Duration took = monotonicNow() - started;
    EXPECT_EQ(run.error.text(), "context deadline exceeded");
    EXPECT_EQ(run.value, "");
    EXPECT_GE(took, 1500 * kMillisecond);
    EXPECT_LT(took, 3500 * kMillisecond);
  }
}

TEST_F(RunCLI, OutputHeldByAGrandchildIsAbandoned) {
  struct row {
    std::vector<std::string> arguments;
    std::string error;
  };
  const row rows[] = {
      {{"out", "early", "holder"}, "wait delay expired before the output was complete"},
      {{"out", "early", "holder", "exit", "3"}, "exit status 3"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.error);
    const Duration started = monotonicNow();
    Result<std::string> run = runCLI(child(), 30 * kSecond, r.arguments);
    const Duration took = monotonicNow() - started;
    EXPECT_EQ(run.error.text(), r.error);
    EXPECT_EQ(run.value, "early");
    EXPECT_GE(took, 2 * kSecond);
    EXPECT_LT(took, 5 * kSecond);  // the grandchild holds the output for 6 s
  }
}

}  // namespace
}  // namespace orvx
