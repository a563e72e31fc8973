// The portable rules of the verified download: addresses and redirects, the size limit, the
// byte counter in the write path and the percent it turns into, digests as text, and which
// proxy an address goes through. The Windows transport lives in download_windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace orvx {

// The largest installer accepted; the body is read through one byte more so that a longer
// one can be told apart from one that ends exactly at the limit.
inline constexpr std::int64_t kInstallerSizeLimit = 83'886'080;
inline constexpr std::int64_t kInstallerReadLimit = kInstallerSizeLimit + 1;
// An exchange may follow at most this many requests; the next redirect is refused.
inline constexpr std::size_t kMaxRequests = 10;

// The refusals of the redirect policy and the download's own failures; recognised by
// identity (Error::is) through any wrapping.
extern const Error errHttpsRequired;        // "HTTPS is required"
extern const Error errTooManyRedirects;     // "too many redirects"
extern const Error errSizeLimit;            // "installer exceeds the size limit"
extern const Error errDigestMismatch;       // "SHA-256 mismatch; file was not executed"
extern const Error errTimeLimit;            // "time limit exceeded"
extern const Error errUnexpectedEndOfBody;  // "unexpected EOF"

// An absolute http(s) address: scheme lower-cased, host, port (the scheme's default when
// none is written) and the path with its query ("/" at least).
struct webAddress {
  std::string scheme;
  std::string host;  // without brackets for an IPv6 literal
  std::uint16_t port = 0;
  std::string path;

  std::string String() const;
  friend bool operator==(const webAddress&, const webAddress&) = default;
};

// Parses an absolute http or https address; user information and fragments are dropped.
Result<webAddress> parseAddress(std::string_view text);
// A Location header resolved against the address that answered: absolute, scheme-relative
// ("//host/x"), absolute-path ("/x") or relative ("x", "../x", "?q").
Result<webAddress> resolveLocation(const webAddress& base, std::string_view location);

// The redirect policy: asked before a redirect to `next` is followed, with the number of
// requests already made in this exchange. No error means follow it.
Error redirectPolicy(const webAddress& next, std::size_t requestsMade);

// True for the statuses whose Location is followed.
bool isRedirectStatus(int status);

// The process-wide progress slot's callback: bytes received and the declared total (-1 when
// none was declared).
using downloadCallback = std::function<void(std::int64_t received, std::int64_t total)>;

// The byte counter in the write path. Each write adds to `received`; the callback in `slot`
// (read at every write, it may be empty) is called on the first write and then at most once
// in any 100 ms of `clock`.
class progressCounter {
 public:
  progressCounter(std::int64_t total, const downloadCallback& slot,
                  std::function<Duration()> clock = monotonicNow);
  std::size_t Write(std::string_view bytes);

  std::int64_t received() const { return received_; }
  std::int64_t total() const { return total_; }

 private:
  std::int64_t received_ = 0;
  std::int64_t total_;
  const downloadCallback& slot_;
  std::function<Duration()> clock_;
  bool reported_ = false;
  Duration last_ = 0;
};

// The installer percent: received*100/total, truncated and at most 100; -1 without a total.
std::int64_t downloadPercent(std::int64_t received, std::int64_t total);

// How many bytes the copy may still ask for after `copied`, at most `chunk`; 0 once the read
// limit is reached.
std::size_t nextReadSize(std::int64_t copied, std::size_t chunk);

// A digest as 64 lower-case hexadecimal digits.
std::string hexDigest(const unsigned char* bytes, std::size_t length);
// Two digests in text form are equal without regard to letter case.
bool sameDigest(std::string_view a, std::string_view b);

// "rustdesk-download-<number>.part"
std::string temporaryDownloadName(std::uint64_t number);

// The proxy an address goes through, from the proxy environment variables.
struct proxyChoice {
  bool fromEnvironment = false;  // false: no variable applies, ask the system's settings
  std::string server;            // "host:port"; empty with fromEnvironment means go direct
  std::string user;
  std::string password;
};
// `httpsProxy` is HTTPS_PROXY (or https_proxy), `noProxy` is NO_PROXY (or no_proxy). An
// address whose host is listed in `noProxy` ("*", a name that also covers its subdomains,
// ".name" for subdomains only, optional ":port"), or that is localhost or a loopback literal,
// goes direct. An unparsable HTTPS_PROXY is an error.
Result<proxyChoice> environmentProxy(const webAddress& address, std::string_view httpsProxy,
                                     std::string_view noProxy);

}  // namespace orvx
