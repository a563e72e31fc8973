// The process and shell helpers against this process, missing processes and a recording child.
#include "base/process_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::freshFolder;
using testing::readFile;
using testing::scopedEnvironment;

TEST(ProcessHelpers, MissingProcesses) {
  EXPECT_EQ(sessionID(0xFFFFFFF0u), kNoSession);
  EXPECT_EQ(processPath(0), "");
  EXPECT_EQ(processPath(0xFFFFFFF0u), "");
  Result<std::string> own = ownExecutablePath();
  ASSERT_FALSE(own.error);
  EXPECT_TRUE(samePath(processPath(GetCurrentProcessId()), own.value));
}

TEST(ShellStart, EmptyParametersAndTheFileFolderAsWorkingFolder) {
  const std::string folder = freshFolder("shell");
  const std::string record = joinPath({folder, "record.txt"});
  const std::string child = testing::buildFile("tests/fixtures/record_args/record_args.exe");
  scopedEnvironment recordFile("ORVX_RECORD_FILE", record);
  scopedEnvironment exitCode("ORVX_RECORD_EXIT", "7");

  Result<UniqueHandleValue> started = shellStart(child, "open", "");
  ASSERT_FALSE(started.error) << started.error.text();
  ASSERT_TRUE(started.value);
  ASSERT_EQ(WaitForSingleObject(started.value.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(started.value.get(), &code);
  EXPECT_EQ(code, 7u);
  // The recording is UTF-16: the command line, a line feed, the working folder.
  const std::string bytes = readFile(record);
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()),
                          bytes.size() / sizeof(wchar_t));
  const std::wstring line = text.substr(0, text.find(L'\n'));
  const std::wstring cwd = text.substr(text.find(L'\n') + 1);
  EXPECT_TRUE(samePath(narrow(cwd), directoryOf(child))) << narrow(cwd);
  // Nothing after the program: no parameter text at all.
  const std::string commandLine = narrow(line);
  EXPECT_TRUE(commandLine.ends_with("record_args.exe\"") ||
              commandLine.ends_with("record_args.exe"))
      << commandLine;
}

TEST(ShellStart, FailureIsWrapped) {
  Result<UniqueHandleValue> started = shellStart("C:\\no\\such\\program.exe", "open", "");
  ASSERT_TRUE(started.error);
  EXPECT_TRUE(started.error.text().starts_with("ShellExecuteEx: ")) << started.error.text();
  EXPECT_TRUE(started.error.hasWindowsCode(ERROR_FILE_NOT_FOUND) ||
              started.error.hasWindowsCode(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace orvx
