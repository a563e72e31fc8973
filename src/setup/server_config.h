// Pointing the client at the organisation's rendezvous server: the four options written through
// the client's own command line and confirmed by reading them back. No password option is
// ever written.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

struct serverOption {
  std::string_view name;
  std::string_view value;
};

// The options in the order of writing and of verification.
std::array<serverOption, 4> serverConfiguration();

// What the configuration step needs: running the installed client, pausing, logging, progress.
class optionClient {
 public:
  virtual ~optionClient() = default;
  // Runs the client with `arguments` in capture mode; the output is cleaned.
  virtual Result<std::string> runClient(const std::vector<std::string>& arguments,
                                        Duration timeLimit) = 0;
  virtual void sleep(Duration duration) = 0;
  virtual void log(const std::string& line) = 0;
  virtual void report(int stage) = 0;
};

// True when every option reads back byte for byte as configured. A failed read is a mismatch.
bool configurationMatches(optionClient& client);

// Reports stage 7, then verifies, and writes the whole table up to three times with a 1 s pause
// after each pass; success once a verification matches.
Error applyServerConfiguration(optionClient& client);

}  // namespace orvx
