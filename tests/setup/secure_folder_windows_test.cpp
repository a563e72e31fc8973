#include "setup/secure_folder_windows.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/handle_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"

namespace orvx {
namespace {

std::wstring w(const std::string& text) {
  return wide(text).value;
}

// A base folder (standing in for ProgramData) that did not exist before.
std::string freshBase() {
  static std::atomic<int> counter{0};
  while (true) {
    const std::string base =
        joinPath({temporaryFolder(), format("orvx-secure-%d-%d-%d", GetCurrentProcessId(),
                                            GetTickCount(), ++counter)});
    if (CreateDirectoryW(w(base).c_str(), nullptr)) return base;
  }
}

void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(w(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool judged(const wchar_t* sddl, bool requireProtected) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  UniqueLocal owned(descriptor);
  return descriptor != nullptr && dataFolderSecurityIsSafe(descriptor, requireProtected);
}

TEST(SecureDataFolder, JudgesOwnerAndAccessList) {
  struct Case {
    const wchar_t* sddl;
    bool safeProtected;  // as a folder found on disk must be
    bool safeNow;        // as a repaired folder must be where no protection flag is kept
  } cases[] = {
      {kDataFolderSddl.data(), true, true},
      {L"O:SYD:P(A;;FA;;;SY)(A;;0x1200a9;;;WD)", true, true},
      {L"O:BAD:(A;OICI;FA;;;BA)", false, true},    // inherits whatever comes
      {L"O:BUD:P(A;OICI;FA;;;BA)", false, false},  // owned by Users
      {L"O:WDD:P(A;OICI;FA;;;BA)", false, false},  // owned by Everyone
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", false, false},
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;CI;0x4;;;BU)", false, false},  // may add folders
      {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;GW;;;AU)", false, false},
      {L"O:BAD:P(A;OICIIO;FA;;;CO)(A;OICI;FA;;;BA)", false, false},
      {L"O:BAD:P(D;;FA;;;BU)(A;OICI;FA;;;BA)", false, false},  // not a list we write
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judged(c.sddl, true), c.safeProtected) << narrow(c.sddl);
    EXPECT_EQ(judged(c.sddl, false), c.safeNow) << narrow(c.sddl);
  }
}

// Wine keeps no access lists on files: it reports the process's account as owner with full
// control for it and SYSTEM, and drops what is set. What it can show is that the folders are
// made, judged safe afterwards, and that a second run accepts them.
TEST(SecureDataFolder, CreatesBothFoldersAndAcceptsThemAgain) {
  const std::string base = freshBase();
  ASSERT_FALSE(secureDataFolder(base));
  for (const char* folder : {"ORVX", "ORVX\\Support"}) {
    const std::string path = joinPath({base, folder});
    const DWORD attributes = GetFileAttributesW(w(path).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << folder;
    std::wstring widePath = w(path);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(widePath.data(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    UniqueLocal owned(descriptor);
    EXPECT_TRUE(dataFolderSecurityIsSafe(descriptor, false)) << folder;
  }
  EXPECT_FALSE(secureDataFolder(base));
}

TEST(SecureDataFolder, RefusesAFileInPlaceOfAFolder) {
  const std::string base = freshBase();
  writeFile(joinPath({base, "ORVX"}), "not a folder");
  const Error refused = secureDataFolder(base);
  EXPECT_NE(refused.text().find("не является папкой"), std::string::npos) << refused.text();
}

// A second name of a file elsewhere, put into the folder before it was made safe, shares that
// file's owner; writing setup.log through it would write to that file. Only the name goes.
TEST(SecureDataFolder, RemovesHardLinksButKeepsOwnFiles) {
  const std::string base = freshBase();
  ASSERT_FALSE(secureDataFolder(base));
  const std::string support = joinPath({base, "ORVX", "Support"});
  const std::string elsewhere = joinPath({base, "elsewhere.txt"});
  writeFile(elsewhere, "not ours");
  const std::string linked = joinPath({support, "setup.log"});
  ASSERT_TRUE(CreateHardLinkW(w(linked).c_str(), w(elsewhere).c_str(), nullptr));
  const std::string own = joinPath({support, "rustdesk-install.log"});
  writeFile(own, "ours");
  ASSERT_TRUE(CreateDirectoryW(w(joinPath({support, "kept"})).c_str(), nullptr));

  ASSERT_FALSE(secureDataFolder(base));
  EXPECT_EQ(GetFileAttributesW(w(linked).c_str()), INVALID_FILE_ATTRIBUTES) << "link kept";
  EXPECT_NE(GetFileAttributesW(w(elsewhere).c_str()), INVALID_FILE_ATTRIBUTES)
      << "the linked file itself was removed";
  EXPECT_NE(GetFileAttributesW(w(own).c_str()), INVALID_FILE_ATTRIBUTES) << "own file removed";
  EXPECT_NE(GetFileAttributesW(w(joinPath({support, "kept"})).c_str()), INVALID_FILE_ATTRIBUTES)
      << "own folder removed";
}

}  // namespace
}  // namespace orvx
