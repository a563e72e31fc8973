#include "base/text.h"

#include <gtest/gtest.h>

namespace orvx {
namespace {

TEST(Utf, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string input;
    std::u16string expected;
  } cases[] = {
      {"abc", u"abc"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", u"При"},
      {"a\xFFz", u"a\uFFFDz"},
      {"\xC3", u"\uFFFD"},                      // cut sequence
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << c.input;
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TrimSpace, RemovesEveryUnicodeWhiteSpaceButNotTheByteOrderMark) {
  EXPECT_EQ(trimSpace(" \t\r\nabc\r\n"), "abc");
  EXPECT_EQ(trimSpace("\xC2\x85\xC2\xA0"
                      "abc\xE3\x80\x80\xE2\x80\xA8"),
            "abc");
  EXPECT_EQ(trimSpace("\xE2\x80\x8A"
                      "a b\xE2\x80\xAF"),
            "a b");
  EXPECT_EQ(trimSpace(" \xEF\xBB\xBF"
                      "abc"),
            "\xEF\xBB\xBF"
            "abc");
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_EQ(trimSpace("\xE2\x80\x8B"
                      "x"),
            "\xE2\x80\x8B"
            "x");  // zero width space is not space
}

TEST(CaseFolding, ComparesBeyondAscii) {
  EXPECT_TRUE(equalFold("RustDesk", "rUSTdESK"));
  EXPECT_TRUE(equalFold("C:\\ПРОГРАММЫ\\RustDesk.exe", "c:\\программы\\rustdesk.EXE"));
  EXPECT_TRUE(equalFold("ΣΊΣΥΦΟΣ", "σίσυφος"));
  EXPECT_TRUE(equalFold("Ǆ", "ǆ"));
  EXPECT_FALSE(equalFold("RustDesk", "RustDes"));
  EXPECT_FALSE(equalFold("ı", "I"));  // dotless i only folds under Turkic rules
  EXPECT_EQ(toLower("ПУТЬ\\RustDesk.EXE"), "путь\\rustdesk.exe");
}

TEST(ParseDecimal, AcceptsOnlyPlainDigitsWithin64Bits) {
  std::uint64_t v = 0;
  EXPECT_TRUE(parseDecimal("0042", v));
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(parseDecimal("18446744073709551615", v));
  EXPECT_EQ(v, UINT64_MAX);
  for (const char* bad : {"", "18446744073709551616", "-5", "+5", "12a", " 1", "1 "}) {
    EXPECT_FALSE(parseDecimal(bad, v)) << bad;
  }
}

TEST(SingleLine, TurnsLineBreaksIntoSpaces) {
  EXPECT_EQ(singleLine("a\r\nb\nc\rd"), "a  b c d");
}

}  // namespace
}  // namespace orvx
