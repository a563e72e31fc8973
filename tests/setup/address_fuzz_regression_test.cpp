// Addresses the fuzz targets found, kept as plain cases so that the native suite replays them.
#include <gtest/gtest.h>

#include "setup/download.h"

namespace orvx {
namespace {

TEST(ParseAddress, ColonInAnUnbracketedHostIsRefused) {
  // Such a host has no single reading ("::1:8443") and its text form did not parse back.
  for (const char* bad :
       {"https://user@:1]:8443/a", "https://a:b:443/x", "https://::1:8443/", "https://::1/"}) {
    EXPECT_TRUE(parseAddress(bad).error) << bad;
  }
  const webAddress base = parseAddress("https://example.com/a/b").value;
  EXPECT_TRUE(resolveLocation(base, "//a:b:1/x").error);

  const Result<webAddress> literal = parseAddress("https://[::1]:8443/x");
  ASSERT_FALSE(literal.error);
  EXPECT_EQ(literal.value.host, "::1");
  EXPECT_EQ(literal.value.port, 8443);
  const Result<webAddress> again = parseAddress(literal.value.String());
  ASSERT_FALSE(again.error);
  EXPECT_EQ(again.value, literal.value);
}

}  // namespace
}  // namespace orvx
