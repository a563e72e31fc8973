// The Windows implementation of the setup engine's backend: finding, installing and
// registering the client, its service, progress for the branded window, the log and the clock.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "setup/setup_flow.h"

namespace orvx {

// Where the installer comes from: the build-time settings, or a test server.
struct installerSource {
  std::string url;
  std::string sha256;                      // 64 hexadecimal digits
  Duration downloadLimit = 300 * kSecond;  // for each address tried
  // Further addresses of the same bytes, tried in order when `url` fails.
  std::vector<std::string> mirrors = {};
};
// The official installer of the build-time settings.
installerSource officialInstaller();

class windowsSetup : public setupBackend {
 public:
  windowsSetup() : windowsSetup(officialInstaller()) {}
  explicit windowsSetup(installerSource source);

  Result<std::string> findInstalled() override;
  // Makes the data folder safe, downloads and verifies the installer from the first address
  // that serves it (stage 3 with percents, again from 0 % for each further address, then 4) and
  // runs it silently (stage 5) from a handle that keeps it from changing.
  Error install() override;
  Error installService(const std::string& clientPath) override;
  Duration now() override;
  void report(int stage) override;
  Result<serviceSnapshot> serviceStatus() override;
  void sleep(Duration duration) override;
  Error startService() override;
  void trace(const std::string& line) override;

  const Duration start;  // monotonic reading when the backend was made

 private:
  installerSource source_;
};

}  // namespace orvx
