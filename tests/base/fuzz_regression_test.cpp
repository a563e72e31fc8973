// Inputs the fuzz targets found, kept as plain cases so that the native suite replays them.
#include <gtest/gtest.h>

#include <memory>

#include "base/format.h"
#include "base/path.h"

namespace orvx {
namespace {

TEST(CleanPath, ElementThatLooksLikeADriveStaysAName) {
  // Cleaning once must already give the final form, and ".." must never make a drive appear.
  struct {
    const char* path;
    const char* cleaned;
  } const cases[] = {
      {"a/../T:/./", ".\\T:"}, {"a\\..\\C:x\\y", ".\\C:x\\y"},
      {".\\C:", ".\\C:"},      {"x:y:z", "x:y:z"},
      {"ab:c", "ab:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string cleaned = cleanPath(c.path);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(cleanPath(cleaned), cleaned);
  }
  EXPECT_FALSE(samePath("a\\..\\C:x", "C:x"));
}

TEST(DirectoryOf, BareVolumeIsItsOwnCleanDirectory) {
  // Creating a folder walks up through directoryOf until it stops changing; for a bare UNC
  // or device volume the walk used to grow the path by a "." at every step.
  struct {
    const char* path;
    const char* directory;
  } const cases[] = {
      {"//?\\\xd5", "\\\\?\\\xd5"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share", "\\\\server\\share"},
      {"\\\\?\\C:", "\\\\?\\C:"},
      {"\\\\server\\share\\x.exe", "\\\\server\\share\\"},
      {"C:", "C:."},
      {"C:x.exe", "C:."},
      {"C:.\\x.exe", "C:."},
      {"C:\\x.exe", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string directory = directoryOf(c.path);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(directoryOf(directory), directory);
  }
}

struct record {
  std::string String() const { return "owned text of a record"; }
};

TEST(FormatArg, CopyKeepsItsOwnText) {
  // A copy used to delegate to itself (endless recursion with clang) and must not point into
  // the original's storage.
  auto original = std::make_unique<FormatArg>(record{});
  const FormatArg copy(*original);
  original.reset();
  EXPECT_EQ(copy.text(), "owned text of a record");
  EXPECT_EQ(format("%s", record{}), "owned text of a record");
}

}  // namespace
}  // namespace orvx
