#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/command_line.h"

namespace orvx {
namespace {

TEST(QuoteArgument, Cases) {
  const struct {
    std::string argument;
    std::string want;
  } cases[] = {
      {"", "\"\""},
      {"--option", "--option"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"a\\\"b c", "\"a\\\\\\\"b c\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"\\\\\"", "\"\\\\\\\\\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.argument), c.want) << c.argument;
}

TEST(SplitCommandLine, DocumentedExamples) {
  const struct {
    std::string line;
    std::vector<std::string> want;
  } cases[] = {
      {"p \"a b c\" d e", {"p", "a b c", "d", "e"}},
      {"p \"ab\\\"c\" \"\\\\\" d", {"p", "ab\"c", "\\", "d"}},
      {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
      {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      {"p \"\" \t x  ", {"p", "", "x"}},
      // The program ends at its closing quote; backslashes in it are plain.
      {"\"C:\\Program Files\\x.exe\" --option key",
       {"C:\\Program Files\\x.exe", "--option", "key"}},
      {"C:\\x.exe", {"C:\\x.exe"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.want) << c.line;
}

TEST(BuildCommandLine, SplitGivesTheArgumentsBack) {
  const std::vector<std::string> arguments = {"--option",
                                              "custom-rendezvous-server",
                                              "",
                                              "a b",
                                              "tab\there",
                                              "quote\"inside",
                                              "\"",
                                              "trailing\\",
                                              "trailing space\\",
                                              "two\\\\",
                                              "\\\"",
                                              "x\\\\\"y z",
                                              "\\\\server\\share",
                                              "юникод значение"};
  const std::string program = "C:\\Program Files\\RustDesk\\RustDesk.exe";
  std::vector<std::string> want = {program};
  want.insert(want.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(splitCommandLine(buildCommandLine(program, arguments)), want);
  for (const std::string& argument : arguments) {
    EXPECT_EQ(splitCommandLine("p " + quoteArgument(argument)),
              (std::vector<std::string>{"p", argument}))
        << argument;
  }
  EXPECT_EQ(buildCommandLine("C:\\x.exe", {"--install-service"}), "C:\\x.exe --install-service");
}

TEST(IsInstallerLogCommand, ModeChosenByteForByte) {
  const struct {
    std::vector<std::string> arguments;
    bool want;
  } cases[] = {
      {{"--silent-install"}, true},       {{"--install-service"}, true},
      {{"--install-service", "x"}, true}, {{"--SILENT-INSTALL"}, false},
      {{"--Install-Service"}, false},     {{"--silent-install2"}, false},
      {{"--install-service "}, false},    {{"x", "--silent-install"}, false},
      {{"--option", "key"}, false},       {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInstallerLogCommand(c.arguments), c.want)
        << (c.arguments.empty() ? "<none>" : c.arguments[0]);
  }
}

TEST(CleanCapturedOutput, Cases) {
  const struct {
    std::string output;
    std::string want;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "abc\r\n",
       "abc"},
      {"abc\r\n", "abc"},
      {" \t\r\n\v\f", ""},
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", "\xEF\xBB"},
      {"  \xEF\xBB\xBF"
       "abc",
       "\xEF\xBB\xBF"
       "abc"},
      // Every kind of Unicode white space goes, inner spaces stay.
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
       "a b"
       "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       "a b"},
      // A zero-width space is not white space.
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanCapturedOutput(c.output), c.want) << c.output;
}

TEST(ExitStatusText, DecimalBelow65536HexAbove) {
  EXPECT_EQ(exitStatusText(1), "exit status 1");
  EXPECT_EQ(exitStatusText(65535), "exit status 65535");
  EXPECT_EQ(exitStatusText(65536), "exit status 0x10000");
  EXPECT_EQ(exitStatusText(0xC0000005), "exit status 0xc0000005");
}

TEST(InstallerLogHeader, TimeWithOffset) {
  EXPECT_EQ(rfc3339(2024, 5, 1, 9, 3, 7, 180), "2024-05-01T09:03:07+03:00");
  EXPECT_EQ(rfc3339(2024, 12, 31, 23, 59, 59, -330), "2024-12-31T23:59:59-05:30");
  EXPECT_EQ(rfc3339(2025, 1, 2, 0, 0, 0, 0), "2025-01-02T00:00:00Z");
  EXPECT_EQ(rfc3339(2025, 1, 2, 0, 0, 0, 45), "2025-01-02T00:00:00+00:45");
  EXPECT_EQ(installerLogHeader("2024-05-01T09:03:07+03:00", "--silent-install",
                               "C:\\ProgramData\\ORVX\\rustdesk-1.4.9-x86_64.exe"),
            "\n2024-05-01T09:03:07+03:00 ORVX Support 2.0.1 command=--silent-install "
            "path=C:\\ProgramData\\ORVX\\rustdesk-1.4.9-x86_64.exe\n");
}

}  // namespace
}  // namespace orvx
