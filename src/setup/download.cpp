#include "setup/download.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/text.h"

namespace orvx {

const Error errHttpsRequired = Error::make("HTTPS is required");
const Error errTooManyRedirects = Error::make("too many redirects");
const Error errSizeLimit = Error::make("installer exceeds the size limit");
const Error errDigestMismatch = Error::make("SHA-256 mismatch; file was not executed");
const Error errTimeLimit = Error::make("time limit exceeded");
const Error errUnexpectedEndOfBody = Error::make("unexpected EOF");

namespace {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::uint16_t defaultPort(std::string_view scheme) {
  return scheme == "https" ? 443 : 80;
}

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// Splits "scheme:rest"; empty scheme when the text does not start with one.
std::string_view schemeOf(std::string_view text, std::string_view& rest) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      if (i == 0) break;
      rest = text.substr(i + 1);
      return text.substr(0, i);
    }
    if (!isSchemeChar(text[i], i == 0)) break;
  }
  rest = text;
  return {};
}

// Parses "user@host:port" into host and port; `scheme` gives the default port.
Error parseAuthority(std::string_view authority, std::string_view scheme, webAddress& out) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Error::make("invalid IPv6 host in address");
    host = authority.substr(1, close - 1);
    // Brackets hold an IPv6 literal and nothing else: hex digits, colons and dots.
    if (host.find(':') == std::string_view::npos ||
        host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return Error::make("invalid IPv6 host in address");
    }
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error::make("invalid port in address");
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    // Only a bracketed IPv6 literal may hold a colon; "::1:8443" has no one reading.
    if (host.find(':') != std::string_view::npos) return Error::make("invalid host in address");
  }
  if (host.empty()) return Error::make("address has no host");
  out.host = asciiLower(host);
  out.port = defaultPort(scheme);
  if (!port.empty()) {
    std::uint64_t value = 0;
    if (!parseDecimal(port, value) || value == 0 || value > 65535) {
      return errorf("invalid port %s in address", std::string(port));
    }
    out.port = static_cast<std::uint16_t>(value);
  }
  return Error();
}

std::string_view withoutFragment(std::string_view text) {
  return text.substr(0, std::min(text.find('#'), text.size()));
}

// Removes "." and ".." segments from an absolute path (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t pos = 1;  // after the leading '/'
  bool trailingSlash = false;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view segment = path.substr(pos, end - pos);
    const bool last = end == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else if (segment == ".") {
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    pos = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (trailingSlash || out.empty()) out += '/';
  return out;
}

}  // namespace

std::string webAddress::String() const {
  std::string text = scheme + "://";
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != defaultPort(scheme)) text += format(":%d", port);
  return text + path;
}

Result<webAddress> parseAddress(std::string_view text) {
  text = withoutFragment(text);
  std::string_view rest;
  const std::string scheme = asciiLower(schemeOf(text, rest));
  if (scheme != "http" && scheme != "https") {
    return errorf("unsupported address %s", std::string(text));
  }
  if (rest.substr(0, 2) != "//") return errorf("address %s has no host", std::string(text));
  rest.remove_prefix(2);
  const std::size_t pathStart = std::min(rest.find_first_of("/?"), rest.size());
  webAddress address;
  address.scheme = scheme;
  if (Error e = parseAuthority(rest.substr(0, pathStart), scheme, address)) {
    return errorf("address %s: %w", std::string(text), e);
  }
  std::string_view path = rest.substr(pathStart);
  if (path.empty() || path.front() == '?') address.path.push_back('/');
  address.path.append(path);
  return address;
}

Result<webAddress> resolveLocation(const webAddress& base, std::string_view location) {
  location = withoutFragment(trimSpace(location));
  std::string_view rest;
  if (!schemeOf(location, rest).empty()) return parseAddress(location);
  if (location.substr(0, 2) == "//") return parseAddress(base.scheme + ":" + std::string(location));
  webAddress next = base;
  const std::size_t queryAt = std::min(base.path.find('?'), base.path.size());
  const std::string basePath = base.path.substr(0, queryAt);
  if (location.empty()) return next;
  if (location.front() == '?') {
    next.path = basePath + std::string(location);
    return next;
  }
  const std::size_t locationQuery = std::min(location.find('?'), location.size());
  std::string path(location.substr(0, locationQuery));
  if (path.empty()) {
    path = basePath;
  } else if (path.front() != '/') {
    path = basePath.substr(0, basePath.rfind('/') + 1) + path;
  }
  next.path = removeDotSegments(path) + std::string(location.substr(locationQuery));
  return next;
}

Error redirectPolicy(const webAddress& next, std::size_t requestsMade) {
  if (next.scheme != "https") return errHttpsRequired;
  if (requestsMade >= kMaxRequests) return errTooManyRedirects;
  return Error();
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

progressCounter::progressCounter(std::int64_t total, const downloadCallback& slot,
                                 std::function<Duration()> clock)
    : total_(total), slot_(slot), clock_(std::move(clock)) {}

std::size_t progressCounter::Write(std::string_view bytes) {
  received_ += static_cast<std::int64_t>(bytes.size());
  if (slot_) {
    const Duration now = clock_();
    if (!reported_ || now - last_ >= 100 * kMillisecond) {
      slot_(received_, total_);
      last_ = clock_();
      reported_ = true;
    }
  }
  return bytes.size();
}

std::int64_t downloadPercent(std::int64_t received, std::int64_t total) {
  if (total < 1) return -1;
  return std::min<std::int64_t>(received * 100 / total, 100);
}

std::size_t nextReadSize(std::int64_t copied, std::size_t chunk) {
  if (copied >= kInstallerReadLimit) return 0;
  return static_cast<std::size_t>(
      std::min<std::int64_t>(kInstallerReadLimit - copied, static_cast<std::int64_t>(chunk)));
}

std::string hexDigest(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

bool sameDigest(std::string_view a, std::string_view b) {
  return asciiLower(a) == asciiLower(b);
}

std::string temporaryDownloadName(std::uint64_t number) {
  return format("rustdesk-download-%d.part", number);
}

namespace {

bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || host.substr(0, 4) == "127.";
}

// One NO_PROXY entry against a host and port.
bool noProxyEntryMatches(std::string_view entry, const webAddress& address) {
  entry = trimSpace(entry);
  if (entry.empty()) return false;
  if (entry == "*") return true;
  std::string name = asciiLower(entry);
  if (!name.empty() && name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string::npos) return false;
    const std::string port = name.substr(close + 1);
    name = name.substr(1, close - 1);
    if (!port.empty() && port != format(":%d", address.port)) return false;
    return name == address.host;
  }
  if (const std::size_t colon = name.rfind(':');
      colon != std::string::npos && name.find(':') == colon) {
    if (name.substr(colon + 1) != format("%d", address.port)) return false;
    name.resize(colon);
  }
  if (name.empty()) return false;  // ":443" names no host
  if (name.front() == '.') {
    const std::string& host = address.host;
    return host.size() > name.size() &&
           host.compare(host.size() - name.size(), name.size(), name) == 0;
  }
  if (address.host == name) return true;
  const std::string suffix = "." + name;
  const std::string& host = address.host;
  return host.size() > suffix.size() &&
         host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Result<proxyChoice> environmentProxy(const webAddress& address, std::string_view httpsProxy,
                                     std::string_view noProxy) {
  httpsProxy = trimSpace(httpsProxy);
  proxyChoice choice;
  if (httpsProxy.empty()) return choice;
  choice.fromEnvironment = true;
  if (isLoopbackHost(address.host)) return choice;
  std::size_t start = 0;
  while (start <= noProxy.size()) {
    const std::size_t end = std::min(noProxy.find(',', start), noProxy.size());
    if (noProxyEntryMatches(noProxy.substr(start, end - start), address)) return choice;
    start = end + 1;
  }
  // A bare "host:port" means an http proxy, as it does for other programs.
  const std::string text = httpsProxy.find("://") == std::string_view::npos
                               ? "http://" + std::string(httpsProxy)
                               : std::string(httpsProxy);
  Result<webAddress> proxy = parseAddress(text);
  if (proxy.error)
    return errorf("invalid proxy address %s: %w", std::string(httpsProxy), proxy.error);
  // The server is handed on as "host:port", where a space or ';' would start a proxy list.
  const bool ipv6 = proxy.value.host.find(':') != std::string::npos;
  if (!ipv6 && proxy.value.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._") !=
                   std::string::npos) {
    return errorf("invalid proxy address %s: invalid host in address", std::string(httpsProxy));
  }
  const std::size_t authorityStart = text.find("://") + 3;
  const std::string authority =
      text.substr(authorityStart, text.find_first_of("/?", authorityStart) - authorityStart);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    const std::string info = authority.substr(0, at);
    const std::size_t colon = info.find(':');
    choice.user = info.substr(0, colon);
    if (colon != std::string::npos) choice.password = info.substr(colon + 1);
  }
  const std::string host = ipv6 ? "[" + proxy.value.host + "]" : proxy.value.host;
  choice.server = format("%s:%d", host, proxy.value.port);
  return choice;
}

}  // namespace orvx
