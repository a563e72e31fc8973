#include <windows.h>

#include <gtest/gtest.h>

#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/secure_folder_windows.h"

namespace orvx {
namespace {

// Wine 8 cannot make links through the Windows API (CreateSymbolicLinkW reports success and
// makes nothing), so with_server.sh makes a host link ORVX -> elsewhere under
// ORVX_LINKED_BASE, which Wine shows as a reparse point.
TEST(SecureDataFolder, RefusesALinkInPlaceOfAFolder) {
  std::string base = environmentVariable("ORVX_LINKED_BASE");
  ASSERT_FALSE(base.empty()) << "run through tests/fixtures/https/with_server.sh";
  for (char& c : base) {
    if (c == '/') c = '\\';
  }
  base = "Z:" + base;
  const DWORD attributes = GetFileAttributesW(wide(joinPath({base, "ORVX"})).value.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  const Error refused = secureDataFolder(base);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused.text().find("является ссылкой"), std::string::npos) << refused.text();
  const std::string support = joinPath({base, "ORVX", "Support"});
  EXPECT_EQ(GetFileAttributesW(wide(support).value.c_str()), INVALID_FILE_ATTRIBUTES)
      << "something was made through the link";
}

}  // namespace
}  // namespace orvx
