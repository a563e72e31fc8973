#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/client_window_windows.h"
#include "base/format.h"
#include "base/fs_windows.h"
#include "base/log.h"
#include "base/path.h"
#include "base/process_windows.h"
#include "base/text.h"
#include "base/wide_windows.h"
#include "support/test_support_windows.h"
#include "ui/ui_flow.h"

namespace orvx {
namespace {

using testing::freshFolder;
using testing::readFile;
using testing::scopedEnvironment;

std::uint32_t ownSession() {
  return sessionID(GetCurrentProcessId());
}

// The window fixture copied to `path` (folders created), as an installed client would be.
void placeFixture(const std::string& path) {
  ASSERT_FALSE(createDirectories(directoryOf(path)));
  const std::wstring from =
      wide(testing::buildFile("tests/fixtures/titled_window/titled_window.exe")).value;
  ASSERT_TRUE(CopyFileW(from.c_str(), wide(path).value.c_str(), FALSE)) << GetLastError();
}

struct ownedWindow {
  HWND window;
  DWORD processId;
  std::string title;
};

// Every top-level window whose process runs the executable `path`.
std::vector<ownedWindow> windowsOf(const std::string& path) {
  struct query {
    std::string path;
    std::vector<ownedWindow> found;
  } q{path, {}};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* q = reinterpret_cast<query*>(parameter);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        std::string owner = processPath(processId);
        if (owner.starts_with("\\\\?\\")) owner.erase(0, 4);
        if (owner.empty() || !samePath(owner, q->path)) return TRUE;
        wchar_t title[512] = {};
        GetWindowTextW(window, title, 512);
        q->found.push_back({window, processId, narrow(title)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&q));
  return q.found;
}

bool hasWindowTitled(const std::string& path, const std::string& title) {
  for (const ownedWindow& w : windowsOf(path)) {
    if (w.title == title) return true;
  }
  return false;
}

std::size_t countLines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Each case works in a folder of its own and ends every fixture program it caused to start,
// by process id, whether the test started it or the code under test did.
class ClientWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = freshFolder("clientwindow");
    installed = joinPath({folder, "RustDesk", "rustdesk.exe"});
    startLog = joinPath({folder, "starts.log"});
    logFile = joinPath({folder, "process.log"});
    // Process ids repeat between runs in one Wine prefix, and with them the folder names.
    DeleteFileW(wide(startLog).value.c_str());
    DeleteFileW(wide(logFile).value.c_str());
    placeFixture(installed);
  }
  void TearDown() override {
    setLogTarget(nullptr);
    for (const std::string& path : fixtures) {
      for (const ownedWindow& w : windowsOf(path)) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, w.processId);
        if (process == nullptr) continue;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
      }
    }
  }
  void start(const std::string& exe, const std::string& arguments) {
    fixtures.push_back(exe);
    testing::processRun run = testing::startProcess("\"" + exe + "\" " + arguments);
    ASSERT_NE(run.process, nullptr);
    CloseHandle(run.process);
  }
  // Sends the process log to a file of this case; the text is read back with `logText`.
  void captureLog() {
    std::FILE* file = _wfopen(wide(logFile).value.c_str(), L"ab");
    ASSERT_NE(file, nullptr);
    setLogTarget(file);
  }
  std::string logText() { return readFile(logFile); }

  std::string folder, installed, startLog, logFile;
  std::vector<std::string> fixtures;
};

// The product's clock runs ten times faster, so the 25-second wait takes 2.5 seconds.
class hurriedUI final : public windowsUI {
 public:
  using windowsUI::windowsUI;
  Duration now() override { return windowsUI::now() * 10; }
  void sleep(Duration duration) override { windowsUI::sleep(duration / 10); }
};

TEST_F(ClientWindow, LaunchesTheInstalledClientAndConfirmsItsWindow) {
  fixtures.push_back(installed);
  scopedEnvironment log("TITLED_WINDOW_LOG", startLog);
  captureLog();
  // The installed path as the locator reports it, in another case than the file on disk.
  windowsUI ui(joinPath({folder, "RustDesk", "RustDesk.exe"}), ownSession());
  const Error result = ensureMainWindow(ui);
  ASSERT_FALSE(result) << result.text();

  const std::uint64_t window = ui.findMainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(ui.isShown(window));
  const std::string starts = readFile(startLog);
  EXPECT_TRUE(starts.starts_with("start " + joinPath({folder, "RustDesk"}) + "\n")) << starts;
  const std::string text = logText();
  EXPECT_NE(text.find(" Opening main UI normally, with installation folder as working directory\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(format(" Requested main-window visibility: hwnd=%x\n", window)),
            std::string::npos)
      << text;
}

TEST_F(ClientWindow, TakesOnlyTheInstalledClientsWindow) {
  const std::string buildCopy =
      testing::buildFile("tests/fixtures/titled_window/titled_window.exe");
  const std::string elsewhere = joinPath({folder, "Other", "rustdesk.exe"});
  placeFixture(elsewhere);
  start(buildCopy, "RustDesk");               // another program with the client's title
  start(elsewhere, "RustDesk");               // a copy of the client installed elsewhere
  start(installed, "\"RustDesk Settings\"");  // the installed client, another title
  ASSERT_TRUE(testing::waitUntil(
      [&] {
        return hasWindowTitled(buildCopy, "RustDesk") && hasWindowTitled(elsewhere, "RustDesk") &&
               hasWindowTitled(installed, "RustDesk Settings");
      },
      30 * kSecond));

  windowsUI ui(installed, ownSession());
  EXPECT_EQ(ui.findMainWindow(), 0u);
  windowsUI otherSession(installed, ownSession() + 1);

  start(installed, "rustdesk");
  ASSERT_TRUE(
      testing::waitUntil([&] { return hasWindowTitled(installed, "rustdesk"); }, 30 * kSecond));
  const std::uint64_t found = ui.findMainWindow();
  ASSERT_NE(found, 0u);
  bool isTheClientsWindow = false;
  for (const ownedWindow& w : windowsOf(installed)) {
    if (reinterpret_cast<std::uintptr_t>(w.window) == found) {
      isTheClientsWindow = w.title == "rustdesk";
    }
  }
  EXPECT_TRUE(isTheClientsWindow);
  EXPECT_EQ(otherSession.findMainWindow(), 0u) << "a window in another session is not ours";
}

TEST_F(ClientWindow, RestoresAMinimisedWindow) {
  start(installed, "--minimized");
  windowsUI ui(installed, ownSession());
  std::uint64_t window = 0;
  ASSERT_TRUE(
      testing::waitUntil([&] { return (window = ui.findMainWindow()) != 0; }, 30 * kSecond));
  ASSERT_TRUE(IsIconic(reinterpret_cast<HWND>(window)));
  EXPECT_FALSE(ui.isShown(window));

  // Copies started by the wait open no window: only restoring the first one can succeed.
  scopedEnvironment none("TITLED_WINDOW_NONE", "1");
  captureLog();
  const Error result = ensureMainWindow(ui);
  ASSERT_FALSE(result) << result.text();
  EXPECT_FALSE(IsIconic(reinterpret_cast<HWND>(window)));
  EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(window)));
  EXPECT_NE(logText().find(format(" Requested main-window visibility: hwnd=%x\n", window)),
            std::string::npos);
}

TEST_F(ClientWindow, NoWindowEndsWithTheTimeLimitText) {
  scopedEnvironment none("TITLED_WINDOW_NONE", "1");
  scopedEnvironment log("TITLED_WINDOW_LOG", startLog);
  hurriedUI ui(installed, ownSession());
  EXPECT_EQ(ensureMainWindow(ui).text(),
            "главное окно RustDesk не появилось за 25 секунд; приложение не было остановлено");
  // Four starts, each from the installation folder; they may still be writing.
  ASSERT_TRUE(
      testing::waitUntil([&] { return countLines(readFile(startLog)) >= 4; }, 30 * kSecond));
  const std::string line = "start " + joinPath({folder, "RustDesk"}) + "\n";
  EXPECT_EQ(readFile(startLog), line + line + line + line);
}

TEST_F(ClientWindow, MissingClientReportsTheLaunchError) {
  hurriedUI ui(joinPath({folder, "Missing", "rustdesk.exe"}), ownSession());
  const Error result = ensureMainWindow(ui);
  EXPECT_TRUE(result.text().starts_with("не удалось открыть окно RustDesk: ShellExecuteEx: "))
      << result.text();
}

}  // namespace
}  // namespace orvx
