#include "setup/client_location_windows.h"

#include <windows.h>
// after windows.h
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using part = clientPathPart;
using judgement = clientPathJudgement;

constexpr const wchar_t* kTrustedInstaller =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

judgement judged(const std::wstring& sddl, part p) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr))
      << narrow(sddl);
  UniqueLocal owned(descriptor);
  return descriptor == nullptr ? judgement::foreignRights : judgeClientPathPart(descriptor, p);
}

// Windows' own lists first: the default Program Files location must pass. Then the places
// another account can write, or replace a path component of.
TEST(ClientLocation, JudgesOwnerAndAccessList) {
  const std::wstring ti = kTrustedInstaller;
  struct Case {
    std::wstring sddl;
    part p;
    judgement expected;
  } cases[] = {
      // Program Files\RustDesk\RustDesk.exe and its folder, as inherited.
      {L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1200a9;;;AC)", part::file,
       judgement::safe},
      {L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"
       L"(A;OICIIOID;GA;;;CO)",
       part::folder, judgement::safe},
      // C:\Program Files.
      {L"O:" + ti + L"D:P(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
           L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
           L"(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)",
       part::ancestor, judgement::safe},
      // C:\ : users may create folders there; a folder made there is the user's.
      {L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)"
       L"(A;OICI;0x1200a9;;;BU)",
       part::root, judgement::safe},
      {L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;LC;;;AU)", part::folder,
       judgement::foreignRights},
      // C:\RustDesk, made by an ordinary account: modify for Authenticated Users.
      {L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)", part::folder,
       judgement::foreignRights},
      {L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)", part::file,
       judgement::foreignRights},
      {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", part::file, judgement::foreignOwner},
      {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", part::ancestor, judgement::foreignOwner},
      {L"O:BA", part::file, judgement::foreignRights},  // no list: everyone may do anything
      {L"O:BAD:(A;;FA;;;BA)(A;;GW;;;WD)", part::file, judgement::foreignRights},
      {L"O:BAD:(A;;FA;;;BA)(A;;FA;;;WD)", part::file, judgement::foreignRights},
      {L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", part::ancestor, judgement::foreignRights},
      {L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", part::root, judgement::safe},
      {L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", part::ancestor,
       judgement::foreignRights},  // delete child
      {L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", part::root, judgement::foreignRights},
      {L"O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", part::ancestor, judgement::foreignRights},
      {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", part::folder, judgement::foreignRights},  // add file
      {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", part::ancestor, judgement::safe},
      {L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", part::file, judgement::safe},
      {L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;BU)", part::folder, judgement::safe},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judged(c.sddl, c.p), c.expected)
        << narrow(c.sddl) << " as part " << static_cast<int>(c.p);
  }
}

// Under Wine every file belongs to this process's account, which is trusted: the check passes
// on a real file, and the file is then held against writing, renaming and deleting.
TEST(ClientLocation, HoldsTheCheckedClient) {
  const std::string folder = testing::freshFolder("clientloc");
  const std::string client = joinPath({folder, "RustDesk.exe"});
  testing::writeFile(client, "MZ");
  Result<UniqueFile> held = holdTrustedClient(client);
  ASSERT_FALSE(held.error) << held.error.text();
  EXPECT_EQ(CreateFileW(wide(client).value.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileExW(wide(client).value.c_str(), wide(client + ".moved").value.c_str(), 0));
  EXPECT_FALSE(DeleteFileW(wide(client).value.c_str()));

  const Error missing = holdTrustedClient(joinPath({folder, "absent", "RustDesk.exe"})).error;
  EXPECT_NE(missing.text().find("absent"), std::string::npos) << missing.text();
  EXPECT_NE(missing.text().find("не будет запущен с правами администратора"), std::string::npos);
}

}  // namespace
}  // namespace orvx
