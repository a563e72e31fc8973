#include "base/format.h"

#include <gtest/gtest.h>

namespace orvx {
namespace {

struct snapshotLike {
  std::string String() const { return "RUNNING(4)"; }
};

TEST(Format, Verbs) {
  const Error none;
  const Error failed = Error::make("boom");
  EXPECT_EQ(format("%s=%d %x %%", "a", -12, 255u), "a=-12 ff %");
  EXPECT_EQ(format("%d", std::uint32_t{4294967295u}), "4294967295");
  EXPECT_EQ(format("%v %v", none, failed), "<nil> boom");
  EXPECT_EQ(format("%v/%v", true, false), "true/false");
  EXPECT_EQ(format("service: %s", snapshotLike{}), "service: RUNNING(4)");
  EXPECT_EQ(format("%s and %s", "one"), "one and %!s(MISSING)");
  EXPECT_EQ(format("%d", "text"), "%!d(text)");
}

TEST(Errorf, KeepsTheWrappedCauseReachable) {
  const Error access = Error::windows(5);
  const Error sentinel = Error::make("marked");
  const Error outer = errorf("чтение HKLM\\%s: %w", "SOFTWARE\\X", errorf("inner: %w", access));
  EXPECT_TRUE(outer.hasWindowsCode(5));
  EXPECT_FALSE(outer.hasWindowsCode(2));
  EXPECT_EQ(outer.text(), "чтение HKLM\\SOFTWARE\\X: inner: winapi error #5");

  const Error wrapped = errorf("проверка службы перед установкой: %w", sentinel);
  EXPECT_TRUE(wrapped.is(sentinel));
  EXPECT_FALSE(wrapped.is(Error::make("marked")));    // identity, not text
  EXPECT_FALSE(errorf("%v", sentinel).is(sentinel));  // %v keeps only the text
}

}  // namespace
}  // namespace orvx
