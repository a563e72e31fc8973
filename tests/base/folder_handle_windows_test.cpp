#include "base/folder_handle_windows.h"

#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::freshFolder;
using testing::writeFile;

bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).value.c_str()) != INVALID_FILE_ATTRIBUTES;
}

UniqueFile openFolder(const std::string& path) {
  return UniqueFile(CreateFileW(wide(path).value.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A tree is removed entry by entry through handles: files, a read-only file, a second name of
// a file outside (only the name goes), nested folders. A tree deeper than the bound is not
// followed: the removal fails instead of recursing without end, and nothing outside is touched.
TEST(RemoveTree, RemovesThroughHandlesWithinTheDepthBound) {
  const std::string base = freshFolder("removetree");
  const std::string outside = joinPath({base, "outside.txt"});
  writeFile(outside, "kept");
  const std::string tree = joinPath({base, "tree"});
  std::string deepest = tree;
  for (const char* name : {"", "a", "b"}) {
    if (*name) deepest = joinPath({deepest, name});
    ASSERT_TRUE(CreateDirectoryW(wide(deepest).value.c_str(), nullptr));
    writeFile(joinPath({deepest, "file.txt"}), "x");
  }
  const std::string readOnly = joinPath({tree, "a", "read-only.txt"});
  writeFile(readOnly, "r");
  ASSERT_TRUE(SetFileAttributesW(wide(readOnly).value.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateHardLinkW(wide(joinPath({tree, "b-link.txt"})).value.c_str(),
                              wide(outside).value.c_str(), nullptr));

  UniqueFile folder = openFolder(base);
  ASSERT_TRUE(folder);
  Result<std::vector<std::wstring>> names = folderNames(folder.get());
  ASSERT_FALSE(names.error) << names.error.text();
  EXPECT_EQ(names.value.size(), 2u);
  const Error removed = removeInFolder(folder.get(), L"tree");
  EXPECT_FALSE(removed) << removed.text();
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(outside));

  std::string deep = joinPath({base, "deep"});
  const std::string top = deep;
  for (int level = 0; level <= kMaxRemovalDepth + 1; ++level) {
    ASSERT_TRUE(CreateDirectoryW(wide(deep).value.c_str(), nullptr)) << level;
    deep = joinPath({deep, "d"});
  }
  const Error tooDeep = removeInFolder(folder.get(), L"deep");
  EXPECT_NE(tooDeep.text().find("nested folders"), std::string::npos) << tooDeep.text();
  EXPECT_TRUE(exists(top));
  EXPECT_TRUE(exists(outside));

  // A name with a separator is refused rather than walked as a path.
  EXPECT_TRUE(removeInFolder(folder.get(), L"deep\\d").hasWindowsCode(ERROR_INVALID_NAME));
  EXPECT_TRUE(exists(joinPath({top, "d"})));
}

// A folder that cannot be listed is an error, never an empty list: the data-folder check
// fails closed.
TEST(FolderNames, AListingThatFailsIsAnError) {
  const std::string base = freshFolder("nolist");
  UniqueFile notListable(CreateFileW(wide(base).value.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(notListable);
  writeFile(joinPath({base, "entry.txt"}), "x");
  Result<std::vector<std::wstring>> names = folderNames(notListable.get());
  EXPECT_TRUE(names.error);
  UniqueFile file(CreateFileW(wide(joinPath({base, "entry.txt"})).value.c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(folderNames(file.get()).error) << "a file listed as a folder";
}

}  // namespace
}  // namespace orvx
