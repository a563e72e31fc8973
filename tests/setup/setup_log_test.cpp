#include <gtest/gtest.h>

#include "setup/setup_flow.h"

namespace orvx {
namespace {

TEST(ErrorFromSetupLog, NewestLineOfTheRightProcess) {
  const std::string log =
      "2024/05/01 09:03:07 SETUP_RESULT pid=12 error=первая\n"
      "2024/05/01 09:03:08 SETUP_RESULT pid=123 error=вторая\n"
      "2024/05/01 09:03:09 SETUP_RESULT pid=7 error=old\n"
      "2024/05/01 09:03:10 SETUP_RESULT pid=7 error=  newer \r\n"
      "2024/05/01 09:03:11 SETUP_RESULT pid=7 ok\n"
      "2024/05/01 09:03:12 other line\n";
  EXPECT_EQ(errorFromSetupLog(log, 12), "первая");
  EXPECT_EQ(errorFromSetupLog(log, 123), "вторая");
  EXPECT_EQ(errorFromSetupLog(log, 7), "newer");
  EXPECT_EQ(errorFromSetupLog(log, 8), "");
  EXPECT_EQ(errorFromSetupLog("", 8), "");
  EXPECT_EQ(errorFromSetupLog("SETUP_RESULT pid=8 error=", 8), "");
}

}  // namespace
}  // namespace orvx
