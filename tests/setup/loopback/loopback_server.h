// The loopback HTTPS test server as the Windows tests see it (started by
// tests/fixtures/https/with_server.sh, which exports ORVX_HTTPS_INFO).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvx::testing {

class loopbackServer {
 public:
  // Reads the server's info file; fails the calling test when it is missing.
  static const loopbackServer& get();

  // "https://localhost:PORT" followed by `path`.
  std::string url(const std::string& path) const;
  std::string plainUrl(const std::string& path) const;
  // The SHA-256 the server computed for a fixed body or served file.
  std::string digest(const std::string& path) const;
  // The request log, one "scheme METHOD path ua=..." line per request so far.
  std::vector<std::string> requests() const;

 private:
  std::map<std::string, std::string> values_;
};

// A new empty folder under the temporary folder.
std::string newFolder(const std::string& stem);
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);
// The names in a folder that match `pattern` ("*.part").
std::vector<std::string> namesIn(const std::string& folder, const std::string& pattern);
// The fixed body pattern of the server: byte i is i mod 251.
std::string patternBody(std::size_t size);

}  // namespace orvx::testing
