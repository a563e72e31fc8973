#include "setup/loopback/loopback_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"

namespace orvx::testing {
namespace {

// A Unix path of the host as Wine shows it (the Z: drive).
std::string hostPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

std::wstring wideOrEmpty(const std::string& text) {
  Result<std::wstring> w = wide(text);
  return w.error ? std::wstring() : w.value;
}

std::vector<std::string>& createdFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// Removes the test folders (files one level deep) when the program ends: some hold 80 MiB.
class removeFolders : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const std::string& folder : createdFolders()) {
      for (const std::string& name : namesIn(folder, "*")) {
        if (name != "." && name != "..") (void)deleteFile(joinPath({folder, name}));
      }
      RemoveDirectoryW(wideOrEmpty(folder).c_str());
    }
  }
};
[[maybe_unused]] ::testing::Environment* const removeFoldersAtExit =
    ::testing::AddGlobalTestEnvironment(new removeFolders);

}  // namespace

const loopbackServer& loopbackServer::get() {
  static const loopbackServer server = [] {
    loopbackServer s;
    const std::string info = environmentVariable("ORVX_HTTPS_INFO");
    EXPECT_FALSE(info.empty()) << "run through tests/fixtures/https/with_server.sh";
    const std::string text = readAll(hostPath(info));
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) s.values_[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    return s;
  }();
  return server;
}

std::string loopbackServer::url(const std::string& path) const {
  return "https://localhost:" + values_.at("port") + path;
}

std::string loopbackServer::plainUrl(const std::string& path) const {
  return "http://localhost:" + values_.at("http_port") + path;
}

std::string loopbackServer::digest(const std::string& path) const {
  return values_.at("sha256 " + path);
}

std::vector<std::string> loopbackServer::requests() const {
  const std::string text = readAll(hostPath(values_.at("log")));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string newFolder(const std::string& stem) {
  // Process ids repeat between runs in a Wine prefix: only a folder made now is fresh.
  static std::atomic<int> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string folder =
        joinPath({temporaryFolder(), format("orvx-%s-%d-%d-%d", stem, GetCurrentProcessId(),
                                            GetTickCount(), ++counter)});
    if (CreateDirectoryW(wideOrEmpty(folder).c_str(), nullptr)) {
      createdFolders().push_back(folder);
      return folder;
    }
  }
  ADD_FAILURE() << "no fresh folder for " << stem;
  return "";
}

std::string readAll(const std::string& path) {
  HANDLE file = CreateFileW(wideOrEmpty(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  return out;
}

void writeAll(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(wideOrEmpty(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::vector<std::string> namesIn(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wideOrEmpty(joinPath({folder, pattern})).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(narrow(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string patternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
  return body;
}

}  // namespace orvx::testing
