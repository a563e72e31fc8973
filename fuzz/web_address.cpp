// The installer's address and the Location headers of its redirects, which the server (or
// whoever answers in its place) chooses. The input is a base address, a line feed and a
// Location value; without a line feed the whole input is read as one address.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "setup/download.h"

using namespace orvx;

namespace {

void checkAddress(const webAddress& address) {
  FUZZ_CHECK(address.scheme == "http" || address.scheme == "https");
  FUZZ_CHECK(!address.host.empty());
  FUZZ_CHECK(address.port != 0);
  FUZZ_CHECK(address.path.starts_with('/'));
  FUZZ_CHECK(address.path.find('#') == std::string::npos);
  // The text form is what a redirect check logs and what the transport is given again.
  const Result<webAddress> again = parseAddress(address.String());
  FUZZ_CHECK(again.ok() && again.value == address);
}

// No "." or ".." segment survives in the path of a resolved address.
void checkNoDotSegments(const std::string& fullPath) {
  const std::string path = fullPath.substr(0, fullPath.find('?'));
  std::size_t begin = 1;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string segment = path.substr(begin, end - begin);
    FUZZ_CHECK(segment != "." && segment != "..");
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::textOf(data, size);
  const std::size_t feed = input.find('\n');
  const std::string_view baseText = input.substr(0, feed);
  const Result<webAddress> base = parseAddress(baseText);
  if (base.ok()) checkAddress(base.value);
  if (!base.ok() || feed == std::string_view::npos) return 0;

  const std::string_view location = input.substr(feed + 1);
  const Result<webAddress> next = resolveLocation(base.value, location);
  if (!next.ok()) return 0;
  checkAddress(next.value);
  // A path reference ("x", "../x", "/x") is merged with the base path and its dot segments
  // removed; a query-only or empty reference keeps the base path as it was written.
  const std::string_view reference = trimSpace(location);
  if (!reference.empty() && reference.front() != '?' && reference.front() != '#' &&
      reference.find(':') == std::string_view::npos && !reference.starts_with("//")) {
    FUZZ_CHECK(next.value.host == base.value.host);
    checkNoDotSegments(next.value.path);
  }
  (void)redirectPolicy(next.value, 1);
  return 0;
}
