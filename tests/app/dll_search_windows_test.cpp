// The launcher runs from the user's Downloads folder, elevated copy included: a DLL planted
// there under a system DLL's name must never be loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"

namespace orvx {
namespace {

using testing::buildFile;
using testing::findTopLevelWindow;
using testing::freshFolder;
using testing::startProcess;
using testing::waitExit;
using testing::waitUntil;
using testing::windowProcess;

bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).value.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void copyInto(const std::string& file, const std::string& folder, const std::string& name) {
  ASSERT_TRUE(
      CopyFileW(wide(file).value.c_str(), wide(joinPath({folder, name})).value.c_str(), TRUE))
      << file;
}

TEST(DllSearch, DllPlantedBesideTheLauncherIsNotLoaded) {
  const std::string plantedDll = buildFile("tests/fixtures/planted_dll/dwmapi.dll");

  // Without protection the planted DLL is loaded: a plain program beside it picks it up.
  const std::string control = freshFolder("planted-control");
  copyInto(plantedDll, control, "dwmapi.dll");
  copyInto(buildFile("tests/fixtures/planted_dll/plain_loader.exe"), control, "plain_loader.exe");
  EXPECT_EQ(
      waitExit(startProcess("\"" + joinPath({control, "plain_loader.exe"}) + "\""), 60 * kSecond),
      0);
  ASSERT_TRUE(exists(joinPath({control, "planted-loaded.txt"})))
      << "planting does not work here; the launcher case would prove nothing";

  // The launcher's window asks for dwmapi.dll before it is shown.
  const std::string downloads = freshFolder("planted-launcher");
  copyInto(plantedDll, downloads, "dwmapi.dll");
  copyInto(buildFile("ORVX Support.exe"), downloads, "ORVX Support.exe");
  testing::processRun run =
      startProcess("\"" + joinPath({downloads, "ORVX Support.exe"}) + "\" --preview",
                   {{"LOCALAPPDATA", downloads}});
  ASSERT_NE(run.process, nullptr);
  HWND found = nullptr;
  EXPECT_TRUE(waitUntil(
      [&] {
        found = findTopLevelWindow([&](HWND window) {
          return windowProcess(window) == run.processId && IsWindowVisible(window);
        });
        return found != nullptr;
      },
      60 * kSecond));
  if (found != nullptr) {
    PostMessageW(found, WM_CLOSE, 0, 0);
  } else {
    TerminateProcess(run.process, 1);  // never left running after a failure
  }
  EXPECT_EQ(waitExit(run, 60 * kSecond), 0);
  EXPECT_FALSE(exists(joinPath({downloads, "planted-loaded.txt"})))
      << "the launcher loaded the DLL planted beside it";
}

}  // namespace
}  // namespace orvx
