#include <gtest/gtest.h>

#include <string>

#include "setup/setup_flow.h"

namespace orvx {
namespace {

TEST(ExeFromCommand, Cases) {
  const struct {
    std::string command;
    std::string want;
  } cases[] = {
      {"\"C:\\Program Files\\RustDesk\\rustdesk.exe\" --service",
       "C:\\Program Files\\RustDesk\\rustdesk.exe"},
      {"C:\\Program Files\\RustDesk\\RustDesk.exe,0", "C:\\Program Files\\RustDesk\\RustDesk.exe"},
      {"C:\\Tools\\a.exe.old\\rustdesk.exe --tray", "C:\\Tools\\a.exe.old\\rustdesk.exe"},
      {"C:\\PROGRAM FILES\\RUSTDESK\\RUSTDESK.EXE --x",
       "C:\\PROGRAM FILES\\RUSTDESK\\RUSTDESK.EXE"},
      {"C:\\Program Files\\RustDesk\\rustdesk.exe", "C:\\Program Files\\RustDesk\\rustdesk.exe"},
      {"C:\\Program Files\\RustDesk\\rustdesk.exe\t--service",
       "C:\\Program Files\\RustDesk\\rustdesk.exe"},
      // Unicode white space around the command is trimmed first.
      {"\xC2\xA0 \"C:\\x\\rustdesk.exe\"\r\n", "C:\\x\\rustdesk.exe"},
      // The quoted text is taken as it is, ".exe" or not, empty or not.
      {"\"C:\\x\\rustdesk\" --service", "C:\\x\\rustdesk"},
      {"\"\" --service", ""},
      {"\"C:\\Program Files\\RustDesk\\rustdesk.exe --service", ""},
      {"C:\\Program Files\\RustDesk\\rustdesk --service", ""},
      {"C:\\x\\rustdesk.exe2", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exeFromCommand(c.command), c.want) << c.command;
}

TEST(NormalizeRustDeskPath, Cases) {
  const std::string plain = "C:\\Program Files\\RustDesk\\rustdesk.exe";
  const struct {
    std::string candidate;
    std::string want;  // empty: rejected
  } cases[] = {
      {plain, plain},
      {"\\??\\" + plain, plain},
      {"\\\\?\\" + plain, plain},
      {"C:/Program Files/RustDesk/rustdesk.exe", plain},
      {"  " + plain + "\t", plain},
      {"c:\\RUSTDESK\\RustDesk.EXE", "c:\\RUSTDESK\\RustDesk.EXE"},
      {"C:\\rustdesk.exe", "C:\\rustdesk.exe"},
      {"C:\\Program Files\\RustDesk\\\\rustdesk.exe", ""},
      {"C:\\Program Files\\RustDesk\\", ""},
      {"C:\\RustDesk\\..\\RustDesk\\rustdesk.exe", ""},
      {"C:\\RustDesk\\.\\rustdesk.exe", ""},
      {"\\\\server\\share\\rustdesk.exe", ""},
      {"C:rustdesk.exe", ""},
      {"rustdesk.exe", ""},
      {"C:\\RustDesk\\rustdesk.exe:x", ""},
      {"C:\\RustDesk\\rustdesk.exe.bak", ""},
      {"C:\\Rust\nDesk\\rustdesk.exe", ""},
      {"C:\\Rust\"Desk\\rustdesk.exe", ""},
      {std::string("C:\\Rust\0Desk\\rustdesk.exe", 25), ""},
      {"1:\\rustdesk.exe", ""},
      {"C:\\", ""},
      // Only one of each prefix is removed.
      {"\\??\\\\??\\" + plain, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeRustDeskPath(c.candidate), c.want) << c.candidate;
}

}  // namespace
}  // namespace orvx
