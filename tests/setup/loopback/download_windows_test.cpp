#include "setup/download_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <utility>
#include <vector>

#include "base/fs_windows.h"
#include "base/path.h"
#include "base/text.h"
#include "base/wide_windows.h"
#include "setup/loopback/loopback_server.h"

namespace orvx {
namespace {

using testing::loopbackServer;
using testing::namesIn;
using testing::newFolder;
using testing::patternBody;
using testing::readAll;
using testing::writeAll;

struct progressCall {
  std::int64_t received, total;
  friend bool operator==(const progressCall&, const progressCall&) = default;
};

// Fills the process-wide progress slot for one test and records every call.
class recordedProgress {
 public:
  recordedProgress() {
    downloadProgress = [this](std::int64_t received, std::int64_t total) {
      calls.push_back({received, total});
    };
  }
  ~recordedProgress() { downloadProgress = nullptr; }
  std::vector<progressCall> calls;
};

// One download into a fresh folder whose target may hold `existing` bytes.
struct downloadRun {
  std::string folder;
  std::string target;
  Error error;
  std::vector<progressCall> calls;
  std::size_t newRequests = 0;
};

downloadRun download(const std::string& path, const std::string& digest,
                     const std::string& existing = "",
                     downloadClient client = newDownloadClient()) {
  const loopbackServer& server = loopbackServer::get();
  downloadRun run;
  run.folder = newFolder("download");
  run.target = joinPath({run.folder, "rustdesk-1.4.9-x86_64.exe"});
  if (!existing.empty()) writeAll(run.target, existing);
  const std::size_t before = server.requests().size();
  recordedProgress progress;
  run.error = downloadVerified(client, server.url(path), run.target, digest);
  run.calls = progress.calls;
  run.newRequests = server.requests().size() - before;
  return run;
}

TEST(DownloadVerified, CorrectFileAlreadyPresentMakesNoRequest) {
  const loopbackServer& server = loopbackServer::get();
  const std::string body = patternBody(1000);
  std::string upper;
  for (char c : server.digest("/body/1000")) upper += static_cast<char>(std::toupper(c));
  const downloadRun run = download("/body/1000", upper, body);
  EXPECT_FALSE(run.error) << run.error.describe();
  EXPECT_EQ(run.newRequests, 0u);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(readAll(run.target), body);
}

TEST(DownloadVerified, ReplacesAWrongFileAfterTheDigestMatched) {
  const loopbackServer& server = loopbackServer::get();
  const downloadRun run = download("/body/1000", server.digest("/body/1000"), "old contents");
  ASSERT_FALSE(run.error) << run.error.describe();
  EXPECT_EQ(readAll(run.target), patternBody(1000));
  EXPECT_TRUE(namesIn(run.folder, "*.part").empty());
  ASSERT_GE(run.calls.size(), 2u);  // the first write and the final call
  EXPECT_EQ(run.calls.front().total, 1000);
  EXPECT_EQ(run.calls.back(), (progressCall{1000, 1000}));
  // The one header we set.
  EXPECT_NE(server.requests().back().find("ua=ORVX-Support/2.0.1"), std::string::npos)
      << server.requests().back();
}

TEST(DownloadVerified, DigestMismatchLeavesTheTargetAlone) {
  const loopbackServer& server = loopbackServer::get();
  const downloadRun run = download("/body/1000", server.digest("/body/300000"), "old contents");
  EXPECT_TRUE(run.error.is(errDigestMismatch)) << run.error.describe();
  EXPECT_EQ(run.error.text(), "SHA-256 mismatch; file was not executed");
  EXPECT_EQ(readAll(run.target), "old contents");
  EXPECT_TRUE(namesIn(run.folder, "*.part").empty());
  // The final progress call comes after the copy even though the digest then fails.
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.back(), (progressCall{1000, 1000}));
}

TEST(DownloadVerified, OnlyStatus200IsAccepted) {
  const std::string digest = loopbackServer::get().digest("/body/1000");
  for (int status : {404, 206, 203}) {
    const downloadRun run = download("/status/" + std::to_string(status), digest, "old");
    EXPECT_EQ(run.error.text(), "HTTP " + std::to_string(status));
    EXPECT_EQ(readAll(run.target), "old");
    EXPECT_TRUE(namesIn(run.folder, "*.part").empty()) << status;
    EXPECT_TRUE(run.calls.empty()) << status;
  }
}

TEST(DownloadVerified, RedirectPolicyRunsBeforeAnyRequestGoesOut) {
  const loopbackServer& server = loopbackServer::get();
  const std::string digest = server.digest("/body/1000");

  const downloadRun toHttp = download("/to-http", digest);
  EXPECT_TRUE(toHttp.error.is(errHttpsRequired)) << toHttp.error.describe();
  EXPECT_NE(toHttp.error.text().find("HTTPS is required"), std::string::npos);
  for (const std::string& line : server.requests()) {
    EXPECT_NE(line.rfind("http ", 0), 0u) << "plain http was asked: " << line;
  }

  const downloadRun nine = download("/chain/9", digest);
  EXPECT_FALSE(nine.error) << nine.error.describe();
  EXPECT_EQ(nine.newRequests, 10u);
  EXPECT_EQ(readAll(nine.target), patternBody(1000));

  const downloadRun ten = download("/chain/10", digest);
  EXPECT_TRUE(ten.error.is(errTooManyRedirects)) << ten.error.describe();
  EXPECT_NE(ten.error.text().find("too many redirects"), std::string::npos);
  EXPECT_EQ(ten.newRequests, 10u);  // /chain/10 ... /chain/1; /chain/0 never asked
  EXPECT_NE(server.requests().back().find("GET /chain/1 "), std::string::npos)
      << server.requests().back();
}

TEST(DownloadVerified, SizeLimitIsEightyMebibytesExactly) {
  const loopbackServer& server = loopbackServer::get();
  const downloadRun exact = download("/body/83886080", server.digest("/body/83886080"));
  EXPECT_FALSE(exact.error) << exact.error.describe();
  Result<std::string> digest = fileSHA256(exact.target);
  EXPECT_EQ(digest.value, server.digest("/body/83886080"));

  const downloadRun over = download("/body/83886081", server.digest("/body/83886081"), "old");
  EXPECT_TRUE(over.error.is(errSizeLimit)) << over.error.describe();
  EXPECT_EQ(over.error.text(), "installer exceeds the size limit");
  EXPECT_EQ(readAll(over.target), "old");
  EXPECT_TRUE(namesIn(over.folder, "*.part").empty());
}

TEST(DownloadVerified, ConnectionCutMidBodyFails) {
  const downloadRun run =
      download("/cut/1000000", loopbackServer::get().digest("/body/1000"), "old");
  EXPECT_TRUE(run.error) << "a cut body was accepted";
  EXPECT_EQ(readAll(run.target), "old");
  EXPECT_TRUE(namesIn(run.folder, "*.part").empty());
}

TEST(DownloadVerified, NoDeclaredLengthReportsTotalMinusOne) {
  const std::string digest = loopbackServer::get().digest("/body/300000");
  for (const char* path : {"/nolength/300000", "/chunked/300000"}) {
    const downloadRun run = download(path, digest);
    ASSERT_FALSE(run.error) << path << ": " << run.error.describe();
    EXPECT_EQ(readAll(run.target), patternBody(300000)) << path;
    ASSERT_FALSE(run.calls.empty()) << path;
    for (const progressCall& call : run.calls) EXPECT_EQ(call.total, -1) << path;
    EXPECT_EQ(run.calls.back().received, 300000) << path;
  }
}

TEST(DownloadVerified, TimeLimitCoversTheBody) {
  downloadClient client = newDownloadClient();
  EXPECT_EQ(client.timeLimit, 300 * kSecond);
  client.timeLimit = 1500 * kMillisecond;
  const Duration started = monotonicNow();
  // 100 bytes at one byte per 100 ms: the headers come at once, the body takes 10 s.
  const downloadRun run =
      download("/slow/100", loopbackServer::get().digest("/body/1000"), "old", client);
  const Duration took = monotonicNow() - started;
  EXPECT_TRUE(run.error.is(errTimeLimit)) << run.error.describe();
  EXPECT_LT(took, 6 * kSecond);
  EXPECT_GE(took, 1400 * kMillisecond);
  EXPECT_EQ(readAll(run.target), "old");
  EXPECT_TRUE(namesIn(run.folder, "*.part").empty());
}

// The server's certificate is checked: the same server reached by an address its certificate
// does not name (it names localhost only) is refused before any request is sent.
TEST(DownloadVerified, CertificateMustNameTheServer) {
  const loopbackServer& server = loopbackServer::get();
  std::string url = server.url("/body/1000");
  const std::size_t host = url.find("localhost");
  ASSERT_NE(host, std::string::npos) << url;
  url.replace(host, 9, "127.0.0.1");
  const std::string folder = newFolder("mismatch");
  const std::string target = joinPath({folder, "rustdesk-1.4.9-x86_64.exe"});
  const std::size_t before = server.requests().size();
  recordedProgress progress;
  const Error error =
      downloadVerified(newDownloadClient(), url, target, server.digest("/body/1000"));
  EXPECT_TRUE(error) << "a certificate for another name was accepted";
  EXPECT_EQ(server.requests().size(), before) << "a request went out without a checked server";
  EXPECT_FALSE(statusOf(target).value.exists);
  EXPECT_TRUE(namesIn(folder, "*.part").empty());
  EXPECT_TRUE(progress.calls.empty());
}

TEST(DownloadVerified, LeftoverTemporaryFileIsNeitherReusedNorDeleted) {
  const loopbackServer& server = loopbackServer::get();
  const std::string folder = newFolder("leftover");
  const std::string leftover = joinPath({folder, "rustdesk-download-12345.part"});
  writeAll(leftover, "from a killed run");
  const std::string target = joinPath({folder, "rustdesk-1.4.9-x86_64.exe"});
  EXPECT_FALSE(downloadVerified(newDownloadClient(), server.url("/body/1000"), target,
                                server.digest("/body/1000")));
  EXPECT_EQ(readAll(leftover), "from a killed run");
  EXPECT_EQ(namesIn(folder, "*.part").size(), 1u);
}

// What the installer run relies on: the verified file cannot change while its handle is held.
TEST(DownloadVerified, VerifiedImageIsLockedAgainstReplacement) {
  const loopbackServer& server = loopbackServer::get();
  for (bool present : {true, false}) {
    const std::string folder = newFolder("locked");
    const std::string target = joinPath({folder, "rustdesk-1.4.9-x86_64.exe"});
    if (present) writeAll(target, patternBody(1000));
    UniqueFile image;
    ASSERT_FALSE(downloadVerified(newDownloadClient(), server.url("/body/1000"), target,
                                  server.digest("/body/1000"), &image));
    ASSERT_TRUE(image);
    const std::wstring wideTarget = wide(target).value;
    const std::wstring moved = wide(target + ".moved").value;
    HANDLE writer = CreateFileW(wideTarget.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing while held";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(MoveFileExW(wideTarget.c_str(), moved.c_str(), 0)) << "renamed while held";
    EXPECT_FALSE(DeleteFileW(wideTarget.c_str())) << "deleted while held";
    // Reading stays possible: that is how the installer process gets started from it.
    HANDLE reader =
        CreateFileW(wideTarget.c_str(), GENERIC_READ | FILE_EXECUTE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    image.reset();
    EXPECT_TRUE(MoveFileExW(wideTarget.c_str(), moved.c_str(), 0)) << "still locked after release";
  }
}

// A fallback address can mend what went wrong with an address, never what went wrong in the
// download folder: the download tells the two apart.
TEST(DownloadVerified, FolderFaultsAreToldFromAddressFaults) {
  const loopbackServer& server = loopbackServer::get();
  const std::string digest = server.digest("/body/1000");
  struct Case {
    const char* name;
    const char* path;
    const char* expectedDigest;  // nullptr: the body's own
    bool targetIsAFolder;
    bool folderMissing;
    bool folderFault;
  } cases[] = {
      {"served and verified", "/body/1000", nullptr, false, false, false},
      {"status 404", "/status/404", nullptr, false, false, false},
      {"redirect to http", "/to-http", nullptr, false, false, false},
      {"other bytes", "/body/1000", "00", false, false, false},
      {"the temporary file cannot be created", "/body/1000", nullptr, false, true, true},
      {"the target cannot be replaced", "/body/1000", nullptr, true, false, true},
  };
  for (const Case& c : cases) {
    const std::string folder = newFolder("fault");
    const std::string target = c.folderMissing
                                   ? joinPath({folder, "missing", "rustdesk-1.4.9-x86_64.exe"})
                                   : joinPath({folder, "rustdesk-1.4.9-x86_64.exe"});
    if (c.targetIsAFolder) {
      ASSERT_TRUE(CreateDirectoryW(wide(target).value.c_str(), nullptr));
    }
    const std::string expected =
        c.expectedDigest == nullptr ? digest : std::string(64, c.expectedDigest[0]);
    bool folderFault = !c.folderFault;
    const Error error = downloadVerified(newDownloadClient(), server.url(c.path), target, expected,
                                         nullptr, &folderFault);
    EXPECT_EQ(static_cast<bool>(error), std::string(c.name) != "served and verified")
        << c.name << ": " << error.describe();
    EXPECT_EQ(folderFault, c.folderFault) << c.name << ": " << error.describe();
  }
}

TEST(FileSHA256, StreamsTheWholeFile) {
  const std::string folder = newFolder("sha");
  const std::string path = joinPath({folder, "x.bin"});
  writeAll(path, "abc");
  Result<std::string> digest = fileSHA256(path);
  ASSERT_FALSE(digest.error);
  EXPECT_EQ(digest.value, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Result<std::string> missing = fileSHA256(joinPath({folder, "missing.bin"}));
  EXPECT_TRUE(missing.error.hasWindowsCode(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(missing.value.empty());
}

}  // namespace
}  // namespace orvx
