#include "setup/setup_backend_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <utility>
#include <vector>

#include "app/entry_windows.h"
#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/download_windows.h"
#include "setup/loopback/loopback_server.h"

namespace orvx {
namespace {

using testing::loopbackServer;
using testing::namesIn;
using testing::newFolder;
using testing::readAll;
using testing::writeAll;

struct progressMessage {
  WPARAM stage;
  LPARAM percentPlusOne;
  friend bool operator==(const progressMessage&, const progressMessage&) = default;
};

// A message-only window on the test thread standing in for the branded window, a fresh
// ProgramData, and the messages posted while one `install` ran.
class installRun {
 public:
  installRun()
      : programData_(newFolder("programdata")),
        record_(joinPath({newFolder("record"), "installer-runs.txt"})) {
    SetEnvironmentVariableW(L"ProgramData", wide(programData_).value.c_str());
    SetEnvironmentVariableW(L"ORVX_FAKE_INSTALLER_RECORD", wide(record_).value.c_str());
    window_ = CreateWindowExW(0, L"STATIC", L"progress", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
    EXPECT_NE(window_, nullptr);
  }
  ~installRun() {
    progressWindow.store(0);
    DestroyWindow(window_);
    SetEnvironmentVariableW(L"ProgramData", nullptr);
    SetEnvironmentVariableW(L"ORVX_FAKE_INSTALLER_RECORD", nullptr);
  }

  Error install(const std::string& digest, bool listening = true) {
    progressWindow.store(listening ? reinterpret_cast<std::uintptr_t>(window_) : 0);
    windowsSetup backend(
        installerSource{loopbackServer::get().url("/installer.exe"), digest, 300 * kSecond});
    Error error = backend.install();
    EXPECT_FALSE(static_cast<bool>(downloadProgress)) << "the progress slot was left filled";
    messages.clear();
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_SETUP_PROGRESS, WM_SETUP_PROGRESS, PM_REMOVE)) {
      messages.push_back({msg.wParam, msg.lParam});
    }
    return error;
  }

  std::string folder() const { return joinPath({programData_, "ORVX", "Support"}); }
  // The command lines the installer stand-in was run with, one per line.
  std::string installerRuns() const { return readAll(record_); }
  // Run folders in Support: none may be left after a run.
  std::vector<std::string> runFolders() const { return namesIn(folder(), "run-*"); }
  std::vector<progressMessage> messages;

 private:
  std::string programData_;
  std::string record_;
  HWND window_ = nullptr;
};

TEST(WindowsSetupInstall, DownloadsVerifiesAndRunsTheInstallerWithProgress) {
  const std::string digest = loopbackServer::get().digest("/installer.exe");
  installRun run;
  ASSERT_FALSE(run.install(digest));
  // Stage 3 without a percent, percents rising to 101, then 4 and 5.
  ASSERT_GE(run.messages.size(), 4u);
  EXPECT_EQ(run.messages.front(), (progressMessage{3, 0}));
  const std::vector<progressMessage> tail(run.messages.end() - 3, run.messages.end());
  EXPECT_EQ(tail, (std::vector<progressMessage>{{3, 101}, {4, 0}, {5, 0}}));
  LPARAM previous = 1;
  for (std::size_t i = 1; i + 2 < run.messages.size(); ++i) {
    EXPECT_EQ(run.messages[i].stage, 3u);
    EXPECT_GE(run.messages[i].percentPlusOne, previous);
    EXPECT_LE(run.messages[i].percentPlusOne, 101);
    previous = run.messages[i].percentPlusOne;
  }
  const std::string runs = run.installerRuns();
  EXPECT_NE(runs.find("--silent-install"), std::string::npos);

  EXPECT_TRUE(run.runFolders().empty());

  // Nothing of an earlier run is used again: the installer is fetched and checked anew.
  const Error again = run.install(digest);
  ASSERT_FALSE(again) << again.text();
  ASSERT_GE(run.messages.size(), 4u);
  EXPECT_EQ(run.messages.front(), (progressMessage{3, 0}));
  EXPECT_EQ(std::vector<progressMessage>(run.messages.end() - 3, run.messages.end()),
            (std::vector<progressMessage>{{3, 101}, {4, 0}, {5, 0}}));
  EXPECT_GT(run.installerRuns().size(), runs.size());

  // Nobody listening: nothing is posted, the rest is the same.
  const std::size_t before = run.installerRuns().size();
  ASSERT_FALSE(run.install(digest, false));
  EXPECT_TRUE(run.messages.empty());
  EXPECT_GT(run.installerRuns().size(), before);
}

// Another account may create Support before the first administrator run and keep a handle
// on it that the repair of its list does not take back. What runs elevated therefore never
// lies in Support itself: a correct installer planted there is not run, a run folder that a
// killed run left behind is removed and not used, and the installer runs from a folder this
// run created, which is gone afterwards.
TEST(WindowsSetupInstall, RunsOnlyFromAFolderOfItsOwn) {
  const std::string digest = loopbackServer::get().digest("/installer.exe");
  installRun run;
  ASSERT_TRUE(CreateDirectoryW(wide(directoryOf(run.folder())).value.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(wide(run.folder()).value.c_str(), nullptr));
  const std::string planted = joinPath({run.folder(), "rustdesk-1.4.9-x86_64.exe"});
  ASSERT_FALSE(downloadVerified(newDownloadClient(), loopbackServer::get().url("/installer.exe"),
                                planted, digest));
  const std::string leftover = joinPath({run.folder(), "run-42"});
  ASSERT_TRUE(CreateDirectoryW(wide(leftover).value.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(wide(joinPath({leftover, "deep"})).value.c_str(), nullptr));
  writeAll(joinPath({leftover, "rustdesk-1.4.9-x86_64.exe"}), readAll(planted));
  writeAll(joinPath({leftover, "deep", "version.dll"}), "planted");
  // Held through the run, as the other account would hold it.
  HANDLE held = CreateFileW(wide(run.folder()).value.c_str(),
                            FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | WRITE_DAC | READ_CONTROL,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const Error installed = run.install(digest);
  CloseHandle(held);
  ASSERT_FALSE(installed) << installed.text();
  const std::string runs = run.installerRuns();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      runs, found, std::regex(R"(\\ORVX\\Support\\(run-\d+)\\rustdesk-1\.4\.9-x86_64\.exe)")))
      << runs;
  EXPECT_NE(found[1].str(), "run-42");
  // Fetched, not taken from Support: the percents of a download were posted.
  EXPECT_NE(std::find(run.messages.begin(), run.messages.end(), progressMessage{3, 101}),
            run.messages.end());
  EXPECT_TRUE(run.runFolders().empty()) << "a run folder was left";
  EXPECT_TRUE(namesIn(run.folder(), "*.part").empty());
}

TEST(WindowsSetupInstall, DigestMismatchRunsNothing) {
  installRun run;
  const Error error = run.install(loopbackServer::get().digest("/body/1000"));
  EXPECT_EQ(error.text(), "скачивание/проверка RustDesk: SHA-256 mismatch; file was not executed");
  EXPECT_TRUE(error.is(errDigestMismatch));
  for (const progressMessage& message : run.messages) EXPECT_EQ(message.stage, 3u);
  EXPECT_TRUE(run.installerRuns().empty());
  EXPECT_FALSE(statusOf(joinPath({run.folder(), "rustdesk-1.4.9-x86_64.exe"})).value.exists);
  EXPECT_TRUE(run.runFolders().empty());
}

TEST(WindowsSetupInstall, FailingInstallerIsWrapped) {
  installRun run;
  SetEnvironmentVariableW(L"ORVX_FAKE_INSTALLER_EXIT", L"3");
  const Error error = run.install(loopbackServer::get().digest("/installer.exe"));
  SetEnvironmentVariableW(L"ORVX_FAKE_INSTALLER_EXIT", nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text().rfind("установка RustDesk: ", 0), 0u) << error.text();
  EXPECT_NE(error.text().find("exit status 3"), std::string::npos) << error.text();
  EXPECT_EQ(run.messages.back(), (progressMessage{5, 0}));
}

// Registering the service appends its output to rustdesk-install.log in the data folder. When
// the folder is a link elsewhere (the folder check at log opening failed, and the client was
// found installed, so `install` never ran), nothing may be written through the link.
TEST(WindowsSetupInstallService, RefusesADataFolderThatIsALink) {
  // with_server.sh makes ORVX a host link to another folder (Wine cannot make links itself).
  std::string base = environmentVariable("ORVX_LINKED_BASE");
  ASSERT_FALSE(base.empty()) << "run through tests/fixtures/https/with_server.sh";
  for (char& c : base) {
    if (c == '/') c = '\\';
  }
  base = "Z:" + base;
  // Support made in the link's target, so that a write through the link would land there.
  const std::string throughLink = joinPath({base, "ORVX", "Support"});
  const std::wstring log = wide(joinPath({throughLink, "rustdesk-install.log"})).value;
  ASSERT_TRUE(CreateDirectoryW(wide(throughLink).value.c_str(), nullptr));
  struct cleanUp {
    std::wstring log, folder;
    ~cleanUp() {
      DeleteFileW(log.c_str());
      RemoveDirectoryW(folder.c_str());
    }
  } undo{log, wide(throughLink).value};

  SetEnvironmentVariableW(L"ProgramData", wide(base).value.c_str());
  windowsSetup backend;
  // The log is opened before the client starts, so any client path shows it.
  const Error error = backend.installService(joinPath({newFolder("noclient"), "RustDesk.exe"}));
  SetEnvironmentVariableW(L"ProgramData", nullptr);
  EXPECT_NE(error.text().find("является ссылкой"), std::string::npos) << error.text();
  EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES)
      << "the installer log was written through the link";
}

}  // namespace
}  // namespace orvx
