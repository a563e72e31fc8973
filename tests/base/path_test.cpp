#include "base/path.h"

#include <gtest/gtest.h>

namespace orvx {
namespace {

TEST(CleanPath, WindowsRules) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", "."},
      {"c:/program files//rustdesk/./rustdesk.exe", "c:\\program files\\rustdesk\\rustdesk.exe"},
      {"C:\\A\\..\\B\\x.exe", "C:\\B\\x.exe"},
      {"C:\\..\\x", "C:\\x"},
      {"C:\\Program Files\\RustDesk\\", "C:\\Program Files\\RustDesk"},
      {"C:\\", "C:\\"},
      {"C:", "C:."},
      {"a\\..\\..\\b", "..\\b"},
      {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
      {"\\\\?\\C:\\Program Files\\..\\x.exe", "\\\\?\\C:\\x.exe"},
      {"//server/share/a", "\\\\server\\share\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPath(c.input), c.expected) << c.input;
}

TEST(JoinPath, LeavesOutEmptyPartsAndCleans) {
  EXPECT_EQ(joinPath({"C:\\ProgramData", "ORVX", "Support", "setup.log"}),
            "C:\\ProgramData\\ORVX\\Support\\setup.log");
  EXPECT_EQ(joinPath({"\"C:\\Program Files\\RustDesk\\", "", "RustDesk.exe"}),
            "\"C:\\Program Files\\RustDesk\\RustDesk.exe");
  EXPECT_EQ(joinPath({"C:\\Program Files\\RustDesk\\", "RustDesk.exe"}),
            "C:\\Program Files\\RustDesk\\RustDesk.exe");
}

TEST(DirectoryOf, DropsTheLastElement) {
  EXPECT_EQ(directoryOf("C:\\Program Files\\RustDesk\\rustdesk.exe"),
            "C:\\Program Files\\RustDesk");
  EXPECT_EQ(directoryOf("C:\\rustdesk.exe"), "C:\\");
  EXPECT_EQ(directoryOf("rustdesk.exe"), ".");
}

TEST(SamePath, CleansThenComparesWithoutCase) {
  EXPECT_TRUE(samePath("C:\\Program Files\\RustDesk\\RustDesk.exe",
                       "c:/program files//rustdesk/./rustdesk.exe"));
  EXPECT_TRUE(samePath("C:\\A\\..\\B\\x.exe", "C:\\B\\x.exe"));
  EXPECT_TRUE(samePath("C:\\Игры\\ORVX Support.exe", "c:\\игры\\orvx support.EXE"));
  EXPECT_FALSE(samePath("C:\\B\\x.exe", "D:\\B\\x.exe"));
  EXPECT_FALSE(samePath("", "C:\\x.exe"));
}

}  // namespace
}  // namespace orvx
