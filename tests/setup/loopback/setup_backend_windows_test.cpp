#include "setup/setup_backend_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <utility>
#include <vector>

#include "base/fs_windows.h"
#include "base/log.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/download_windows.h"
#include "setup/loopback/loopback_server.h"
#include "setup/progress_windows.h"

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
    return install(
        installerSource{loopbackServer::get().url("/installer.exe"), digest, 300 * kSecond},
        listening);
  }
  Error install(const installerSource& source, bool listening = true) {
    progressWindow.store(listening ? reinterpret_cast<std::uintptr_t>(window_) : 0);
    windowsSetup backend(source);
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

// The setup log's lines written while `body` runs.
template <typename F>
std::vector<std::string> loggedLines(F body) {
  const std::string path = joinPath({newFolder("log"), "setup.log"});
  std::FILE* file = _wfopen(wide(path).value.c_str(), L"wb");
  EXPECT_NE(file, nullptr);
  setLogTarget(file);
  body();
  setLogTarget(nullptr);
  std::fclose(file);
  std::vector<std::string> lines;
  const std::string text = readAll(path);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // Without the time stamp "YYYY/MM/DD HH:MM:SS ".
    lines.push_back(text.substr(start + 20, end - start - 20));
    start = end + 1;
  }
  return lines;
}

// The requests made while `body` runs, by path.
template <typename F>
std::vector<std::string> requestedPaths(F body) {
  const loopbackServer& server = loopbackServer::get();
  const std::size_t before = server.requests().size();
  body();
  std::vector<std::string> paths;
  const std::vector<std::string> all = server.requests();
  for (std::size_t i = before; i < all.size(); ++i) {
    // "scheme GET /path ua=..."
    const std::size_t start = all[i].find(' ', all[i].find(' ') + 1) + 1;
    paths.push_back(all[i].substr(0, all[i].find(' ')) + " " +
                    all[i].substr(start, all[i].find(' ', start) - start));
  }
  return paths;
}

// Fallback addresses: each failure of one address sends the download on to the next, the
// installer that runs is the one that matched the digest, and when every address fails the
// error is the download address's, word for word what it is without fallbacks.
TEST(WindowsSetupInstall, FallsBackToFurtherAddresses) {
  const loopbackServer& server = loopbackServer::get();
  const std::string digest = server.digest("/installer.exe");
  const std::string good = server.url("/installer.exe");
  struct Case {
    const char* name;
    const char* primary;
    std::vector<std::string> mirrors;
    std::vector<std::string> requests;
    const char* error;  // nullptr: the installer ran
  } cases[] = {
      {"the primary answers 404",
       "/status/404",
       {good},
       {"https /status/404", "https /installer.exe"},
       nullptr},
      {"the primary serves other bytes",
       "/body/1000",
       {good},
       {"https /body/1000", "https /installer.exe"},
       nullptr},
      {"the primary redirects to http",
       "/to-http",
       {good},
       {"https /to-http", "https /installer.exe"},
       nullptr},
      {"every address fails",
       "/status/404",
       {server.url("/body/1000"), server.url("/to-http")},
       {"https /status/404", "https /body/1000", "https /to-http"},
       "скачивание/проверка RustDesk: HTTP 404"},
      {"no fallback address",
       "/status/404",
       {},
       {"https /status/404"},
       "скачивание/проверка RustDesk: HTTP 404"},
  };
  for (const Case& c : cases) {
    installRun run;
    installerSource source{server.url(c.primary), digest, 300 * kSecond, c.mirrors};
    Error error;
    std::vector<std::string> log;
    const std::vector<std::string> requests =
        requestedPaths([&] { log = loggedLines([&] { error = run.install(source); }); });
    EXPECT_EQ(requests, c.requests) << c.name;
    const std::string target = joinPath({run.folder(), "rustdesk-1.4.9-x86_64.exe"});
    if (c.error == nullptr) {
      EXPECT_FALSE(error) << c.name << ": " << error.describe();
      // One run, of the mirror's bytes: the target holds what matched the digest.
      EXPECT_EQ(run.installerRuns().find("--silent-install"),
                run.installerRuns().rfind("--silent-install"))
          << c.name;
      EXPECT_NE(run.installerRuns().find("--silent-install"), std::string::npos) << c.name;
      // The installer runs only after its digest matched, from a folder of the run's own
      // that is gone afterwards.
      EXPECT_NE(run.installerRuns().find("\\run-"), std::string::npos) << c.name;
      // The progress starts again from 0 % for the mirror and ends at 100 %.
      const std::vector<progressMessage> tail(run.messages.end() - 3, run.messages.end());
      EXPECT_EQ(tail, (std::vector<progressMessage>{{3, 101}, {4, 0}, {5, 0}})) << c.name;
      EXPECT_EQ(run.messages.front(), (progressMessage{3, 0})) << c.name;
      EXPECT_NE(std::find(run.messages.begin(), run.messages.end(), progressMessage{3, 1}),
                run.messages.end())
          << c.name;
    } else {
      EXPECT_EQ(error.text(), c.error) << c.name;
      EXPECT_TRUE(run.installerRuns().empty()) << c.name;
      EXPECT_FALSE(statusOf(target).value.exists) << c.name;
      for (const progressMessage& message : run.messages) EXPECT_EQ(message.stage, 3u);
    }
    EXPECT_TRUE(namesIn(run.folder(), "*.part").empty()) << c.name;
    EXPECT_TRUE(run.runFolders().empty()) << c.name;
    // One line per address tried, with its outcome; none without fallbacks.
    std::vector<std::string> perAddress;
    for (const std::string& line : log) {
      if (line.rfind("Installer address ", 0) == 0) perAddress.push_back(line);
    }
    EXPECT_EQ(perAddress.size(), c.mirrors.empty() ? 0u : c.requests.size()) << c.name;
    if (!c.mirrors.empty() && !perAddress.empty()) {
      const std::string first = "Installer address 1 of " + std::to_string(c.mirrors.size() + 1) +
                                ", " + server.url(c.primary) + ": failed: ";
      EXPECT_EQ(perAddress.front().rfind(first, 0), 0u) << c.name << ": " << perAddress.front();
      const std::string last = c.error == nullptr ? ": ok" : ": failed: ";
      EXPECT_NE(perAddress.back().find(last), std::string::npos)
          << c.name << ": " << perAddress.back();
    }
  }
}

// Each address has the whole time limit of its own: a primary that runs out of time does not
// take the mirror's time with it.
TEST(WindowsSetupInstall, EachAddressHasItsOwnTimeLimit) {
  const loopbackServer& server = loopbackServer::get();
  installRun run;
  // The slow route sends one byte in 100 ms: 1,000 bytes would take 100 s.
  const installerSource source{server.url("/slow/1000"),
                               server.digest("/installer.exe"),
                               5 * kSecond,
                               {server.url("/installer.exe")}};
  const Duration started = monotonicNow();
  const Error error = run.install(source);
  EXPECT_FALSE(error) << error.describe();
  EXPECT_GE(monotonicNow() - started, 5 * kSecond) << "the primary did not use its time";
  EXPECT_NE(run.installerRuns().find("--silent-install"), std::string::npos);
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
