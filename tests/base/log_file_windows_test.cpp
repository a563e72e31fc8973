#include "base/log_file_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::freshFolder;
using testing::readFile;
using testing::writeFile;

void append(HANDLE file, const std::string& text) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// A log name planted as a second name of another file: the administrator's lines must not
// reach that file. The name is moved aside and a new file of ours takes its place.
TEST(OpenLogFile, SecondNameOfAnotherFileIsNotWrittenThrough) {
  const std::string folder = freshFolder("logfile");
  const std::string elsewhere = joinPath({folder, "elsewhere.txt"});
  writeFile(elsewhere, "not ours\n");
  const std::string log = joinPath({folder, "setup.log"});
  ASSERT_TRUE(CreateHardLinkW(wide(log).value.c_str(), wide(elsewhere).value.c_str(), nullptr));

  Result<UniqueFile> opened = openLogFile(log, 0, true);
  ASSERT_FALSE(opened.error) << opened.error.text();
  append(opened.value.get(), "administrator's line\n");
  opened.value.reset();
  EXPECT_EQ(readFile(elsewhere), "not ours\n");
  EXPECT_EQ(readFile(log), "administrator's line\n");
  EXPECT_EQ(readFile(log + ".refused"), "not ours\n") << "the planted name was not moved aside";

  // Unguarded (a log in the account's own profile) the file is used as it is.
  const std::string own = joinPath({folder, "launcher.log"});
  ASSERT_TRUE(CreateHardLinkW(wide(own).value.c_str(), wide(elsewhere).value.c_str(), nullptr));
  Result<UniqueFile> unguarded = openLogFile(own, 0, false);
  ASSERT_FALSE(unguarded.error) << unguarded.error.text();
  append(unguarded.value.get(), "x");
  unguarded.value.reset();
  EXPECT_EQ(readFile(elsewhere), "not ours\nx");
}

// Rotation is one rename that replaces the older generation, and it works while another
// handle of ours holds the log; that holder goes on writing into the rotated file.
TEST(OpenLogFile, RotatesUnderAnotherHolder) {
  const std::string folder = freshFolder("logrotate");
  const std::string log = joinPath({folder, "setup.log"});
  writeFile(log + ".old", "older generation");
  Result<UniqueFile> first = openLogFile(log, 100, true);
  ASSERT_FALSE(first.error) << first.error.text();
  append(first.value.get(), std::string(101, 'a'));

  Result<UniqueFile> second = openLogFile(log, 100, true);
  ASSERT_FALSE(second.error) << second.error.text();
  append(second.value.get(), "new");
  append(first.value.get(), "b");
  first.value.reset();
  second.value.reset();
  EXPECT_EQ(readFile(log), "new");
  EXPECT_EQ(readFile(log + ".old"), std::string(101, 'a') + "b");
}

}  // namespace
}  // namespace orvx
