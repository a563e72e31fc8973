// The proxy variables HTTPS_PROXY and NO_PROXY, which come from the player's environment. The
// input is the download address, a line feed, HTTPS_PROXY, a line feed and NO_PROXY.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/download.h"

using namespace orvx;

namespace {

std::string_view nextLine(std::string_view& rest) {
  const std::size_t feed = rest.find('\n');
  const std::string_view line = rest.substr(0, feed);
  rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::textOf(data, size);
  const std::string_view addressText = nextLine(rest);
  const std::string_view httpsProxy = nextLine(rest);
  const std::string_view noProxy = rest;
  const Result<webAddress> address = parseAddress(addressText);
  if (!address.ok()) return 0;

  const Result<proxyChoice> choice = environmentProxy(address.value, httpsProxy, noProxy);
  if (trimSpace(httpsProxy).empty()) {
    // Without the variable the system's settings decide.
    FUZZ_CHECK(choice.ok() && !choice.value.fromEnvironment && choice.value.server.empty());
    return 0;
  }
  if (!choice.ok()) return 0;
  FUZZ_CHECK(choice.value.fromEnvironment);
  if (choice.value.server.empty()) {
    FUZZ_CHECK(choice.value.user.empty() && choice.value.password.empty());
    return 0;
  }
  // Loopback and "*" always go direct.
  FUZZ_CHECK(address.value.host != "localhost" && address.value.host != "::1");
  FUZZ_CHECK(trimSpace(noProxy) != "*");
  // The server is a host and port the transport can be given as is, and reads back as such.
  const Result<webAddress> server = parseAddress("http://" + choice.value.server);
  FUZZ_CHECK(server.ok() && server.value.port != 0 && server.value.path == "/");
  FUZZ_CHECK(choice.value.server.find_first_of("@/?#;, \t") == std::string::npos);
  return 0;
}
