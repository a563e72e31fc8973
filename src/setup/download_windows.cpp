#include "setup/download_windows.h"

#include <bcrypt.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/format.h"
#include "base/fs_windows.h"
#include "base/path.h"
#include "base/random_windows.h"
#include "base/system32_windows.h"
#include "base/text.h"
#include "base/wide_windows.h"
#include "setup/config.h"

namespace orvx {

downloadCallback downloadProgress;

namespace {

// ---- WinHTTP and CNG, resolved from System32 at first use ----

template <typename F>
F* winhttp(const char* name) {
  return system32Function<F>(L"winhttp.dll", name);
}
template <typename F>
F* bcrypt(const char* name) {
  return system32Function<F>(L"bcrypt.dll", name);
}

#define ORVX_WINHTTP(name)                                       \
  static auto* const p##name = winhttp<decltype(::name)>(#name); \
  if (p##name == nullptr) return Error::make("winhttp.dll: " #name " missing")

#define ORVX_BCRYPT(name)                                       \
  static auto* const p##name = bcrypt<decltype(::name)>(#name); \
  if (p##name == nullptr) return Error::make("bcrypt.dll: " #name " missing")

void closeInternet(HINTERNET handle) {
  static auto* const close = winhttp<decltype(WinHttpCloseHandle)>("WinHttpCloseHandle");
  if (close != nullptr) close(handle);
}
void closeAlgorithm(BCRYPT_ALG_HANDLE handle) {
  static auto* const close =
      bcrypt<decltype(BCryptCloseAlgorithmProvider)>("BCryptCloseAlgorithmProvider");
  if (close != nullptr) close(handle, 0);
}
void destroyHash(BCRYPT_HASH_HANDLE handle) {
  static auto* const destroy = bcrypt<decltype(BCryptDestroyHash)>("BCryptDestroyHash");
  if (destroy != nullptr) destroy(handle);
}
void freeGlobal(LPWSTR text) {
  GlobalFree(text);
}

using UniqueInternet = UniqueHandle<HINTERNET, closeInternet>;
using UniqueAlgorithm = UniqueHandle<BCRYPT_ALG_HANDLE, closeAlgorithm>;
using UniqueHash = UniqueHandle<BCRYPT_HASH_HANDLE, destroyHash>;
using UniqueGlobalText = UniqueHandle<LPWSTR, freeGlobal>;

Error statusError(NTSTATUS status) {
  using toDos = ULONG WINAPI(NTSTATUS);
  static auto* const convert = loadedFunction<toDos>(L"ntdll.dll", "RtlNtStatusToDosError");
  if (convert != nullptr) return Error::windows(convert(status));
  return Error::make(format("NTSTATUS 0x%x", static_cast<std::uint32_t>(status)));
}

// ---- SHA-256 ----

class sha256 {
 public:
  Error start() {
    ORVX_BCRYPT(BCryptOpenAlgorithmProvider);
    ORVX_BCRYPT(BCryptCreateHash);
    NTSTATUS status =
        pBCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status < 0) return statusError(status);
    status = pBCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0);
    return status < 0 ? statusError(status) : Error();
  }
  Error add(const void* bytes, std::size_t length) {
    ORVX_BCRYPT(BCryptHashData);
    const NTSTATUS status = pBCryptHashData(
        hash_.get(), static_cast<PUCHAR>(const_cast<void*>(bytes)), static_cast<ULONG>(length), 0);
    return status < 0 ? statusError(status) : Error();
  }
  Result<std::string> finish() {
    ORVX_BCRYPT(BCryptFinishHash);
    unsigned char digest[32];
    const NTSTATUS status = pBCryptFinishHash(hash_.get(), digest, sizeof digest, 0);
    if (status < 0) return statusError(status);
    return hexDigest(digest, sizeof digest);
  }

 private:
  // The hash object goes before its provider.
  UniqueAlgorithm algorithm_;
  UniqueHash hash_;
};

constexpr std::size_t kChunk = 256 * 1024;

// ---- HTTP exchange ----

Error timeLimitError(const webAddress& address) {
  return errorf("GET %s: %w", address.String(), errTimeLimit);
}

// The proxy for one request: HTTPS_PROXY/NO_PROXY when HTTPS_PROXY is set, else the user's
// Windows settings (automatic configuration first, then a fixed proxy with its bypass list).
Error applyProxy(HINTERNET session, HINTERNET request, const webAddress& address,
                 Duration deadline) {
  ORVX_WINHTTP(WinHttpSetOption);
  std::string httpsProxy = environmentVariable("HTTPS_PROXY");
  if (httpsProxy.empty()) httpsProxy = environmentVariable("https_proxy");
  std::string noProxy = environmentVariable("NO_PROXY");
  if (noProxy.empty()) noProxy = environmentVariable("no_proxy");
  Result<proxyChoice> choice = environmentProxy(address, httpsProxy, noProxy);
  if (choice.error) return choice.error;
  if (choice.value.fromEnvironment) {
    if (choice.value.server.empty()) return Error();
    Result<std::wstring> server = wide(choice.value.server);
    if (server.error) return server.error;
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = server.value.data();
    if (!pWinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info)) return lastError();
    if (!choice.value.user.empty()) {
      Result<std::wstring> user = wide(choice.value.user);
      Result<std::wstring> password = wide(choice.value.password);
      if (user.error || password.error) return user.error ? user.error : password.error;
      if (!pWinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, user.value.data(),
                             static_cast<DWORD>(user.value.size())) ||
          !pWinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, password.value.data(),
                             static_cast<DWORD>(password.value.size()))) {
        return lastError();
      }
    }
    return Error();
  }
  // A proxy never serves the machine itself.
  if (address.host == "localhost" || address.host == "::1" || address.host.rfind("127.", 0) == 0) {
    return Error();
  }

  ORVX_WINHTTP(WinHttpGetIEProxyConfigForCurrentUser);
  ORVX_WINHTTP(WinHttpGetProxyForUrl);
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!pWinHttpGetIEProxyConfigForCurrentUser(&config)) return Error();  // no settings: direct
  UniqueGlobalText autoConfigUrl(config.lpszAutoConfigUrl);
  UniqueGlobalText fixedProxy(config.lpszProxy);
  UniqueGlobalText bypass(config.lpszProxyBypass);
  if (config.fAutoDetect || autoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (config.fAutoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (autoConfigUrl) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = autoConfigUrl.get();
    }
    // A machine that answers the discovery gets no logon exchange of this account, which is
    // an administrator's in the elevated copy; a script behind a logon is not used.
    options.fAutoLogonIfChallenged = FALSE;
    Result<std::wstring> url = wide(address.String());
    if (url.error) return url.error;
    // Discovery counts against the whole exchange's time: the script's download waits at
    // most what is left, and a discovery that ended past the limit ends the exchange.
    ORVX_WINHTTP(WinHttpSetTimeouts);
    const Duration left = deadline - monotonicNow();
    if (left <= 0) return timeLimitError(address);
    const int milliseconds = static_cast<int>(
        std::clamp<Duration>((left + kMillisecond - 1) / kMillisecond, 1, 0x7FFFFFFF));
    pWinHttpSetTimeouts(session, milliseconds, milliseconds, milliseconds, milliseconds);
    WINHTTP_PROXY_INFO found{};
    const BOOL discovered = pWinHttpGetProxyForUrl(session, url.value.c_str(), &options, &found);
    if (monotonicNow() >= deadline) {
      UniqueGlobalText foundProxy(found.lpszProxy);
      UniqueGlobalText foundBypass(found.lpszProxyBypass);
      return timeLimitError(address);
    }
    if (discovered) {
      UniqueGlobalText foundProxy(found.lpszProxy);
      UniqueGlobalText foundBypass(found.lpszProxyBypass);
      if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && foundProxy) {
        if (!pWinHttpSetOption(request, WINHTTP_OPTION_PROXY, &found, sizeof found)) {
          return lastError();
        }
      }
      return Error();
    }
    // No script could be found or run: the fixed settings below still apply.
  }
  if (fixedProxy) {
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = fixedProxy.get();
    info.lpszProxyBypass = bypass.get();
    if (!pWinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info)) return lastError();
  }
  return Error();
}

// One GET exchange with its redirects; the deadline keeps running while the body is read.
class httpExchange {
 public:
  explicit httpExchange(Duration timeLimit) : deadline_(monotonicNow() + timeLimit) {}

  // Sends the request and follows redirects until a final response.
  Error get(const webAddress& first) {
    ORVX_WINHTTP(WinHttpOpen);
    Result<std::wstring> agent = wide(config::kUserAgent);
    if (agent.error) return agent.error;
    session_.reset(pWinHttpOpen(agent.value.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) return errorf("GET %s: %w", first.String(), lastError());
    webAddress address = first;
    std::size_t requestsMade = 0;
    while (true) {
      if (Error e = send(address)) return e;
      ++requestsMade;
      if (!isRedirectStatus(status_)) return Error();
      Result<std::string> location = header(WINHTTP_QUERY_LOCATION);
      if (location.error || location.value.empty()) return Error();  // a final answer
      Result<webAddress> next = resolveLocation(address, location.value);
      if (next.error) return errorf("GET %s: %w", address.String(), next.error);
      if (Error refused = redirectPolicy(next.value, requestsMade)) {
        return errorf("GET %s: %w", next.value.String(), refused);
      }
      address = next.value;
    }
  }

  int status() const { return status_; }
  std::int64_t contentLength() const { return contentLength_; }

  // Reads the next part of the body; 0 at its end.
  Result<std::size_t> read(char* buffer, std::size_t size) {
    ORVX_WINHTTP(WinHttpQueryDataAvailable);
    ORVX_WINHTTP(WinHttpReadData);
    if (Error e = boundWaits()) return e;
    // Asking first for what has arrived keeps each read short: a read of a larger size may
    // wait for all of it, past the deadline.
    DWORD available = 0;
    if (!pWinHttpQueryDataAvailable(request_.get(), &available)) {
      const DWORD code = GetLastError();
      if (monotonicNow() >= deadline_) return timeLimitError(address_);
      return errorf("GET %s: reading the body: %w", address_.String(), Error::windows(code));
    }
    if (monotonicNow() >= deadline_) return timeLimitError(address_);
    if (available == 0) return static_cast<std::size_t>(0);
    DWORD got = 0;
    if (!pWinHttpReadData(request_.get(), buffer,
                          std::min<DWORD>(available, static_cast<DWORD>(size)), &got)) {
      const DWORD code = GetLastError();
      if (monotonicNow() >= deadline_) return timeLimitError(address_);
      return errorf("GET %s: reading the body: %w", address_.String(), Error::windows(code));
    }
    if (monotonicNow() >= deadline_) return timeLimitError(address_);
    return static_cast<std::size_t>(got);
  }

  const webAddress& address() const { return address_; }

 private:
  // Every wait of WinHTTP is bounded by what is left of the whole exchange's time.
  Error boundWaits() {
    ORVX_WINHTTP(WinHttpSetTimeouts);
    const Duration left = deadline_ - monotonicNow();
    if (left <= 0) return timeLimitError(address_);
    const int milliseconds = static_cast<int>(
        std::clamp<Duration>((left + kMillisecond - 1) / kMillisecond, 1, 0x7FFFFFFF));
    if (!pWinHttpSetTimeouts(request_.get(), milliseconds, milliseconds, milliseconds,
                             milliseconds)) {
      return lastError();
    }
    return Error();
  }

  Error send(const webAddress& address) {
    ORVX_WINHTTP(WinHttpConnect);
    ORVX_WINHTTP(WinHttpOpenRequest);
    ORVX_WINHTTP(WinHttpSetOption);
    ORVX_WINHTTP(WinHttpSendRequest);
    ORVX_WINHTTP(WinHttpReceiveResponse);
    ORVX_WINHTTP(WinHttpQueryHeaders);
    address_ = address;
    const std::string where = address.String();
    request_.reset();
    connection_.reset();
    Result<std::wstring> host = wide(address.host);
    Result<std::wstring> path = wide(address.path);
    if (host.error || path.error)
      return errorf("GET %s: %w", where, host.error ? host.error : path.error);
    connection_.reset(pWinHttpConnect(session_.get(), host.value.c_str(), address.port, 0));
    if (!connection_) return errorf("GET %s: %w", where, lastError());
    const DWORD flags = address.scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
    request_.reset(pWinHttpOpenRequest(connection_.get(), L"GET", path.value.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request_) return errorf("GET %s: %w", where, lastError());
    // Redirects come back to us, so the policy runs before any request goes out.
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!pWinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable,
                           sizeof disable)) {
      return errorf("GET %s: %w", where, lastError());
    }
    if (Error e = applyProxy(session_.get(), request_.get(), address, deadline_)) {
      if (e.is(errTimeLimit)) return e;
      return errorf("GET %s: proxy: %w", where, e);
    }
    if (Error e = boundWaits()) return e;
    if (!pWinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                             WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !pWinHttpReceiveResponse(request_.get(), nullptr)) {
      const DWORD code = GetLastError();
      if (monotonicNow() >= deadline_) return timeLimitError(address);
      return errorf("GET %s: %w", where, Error::windows(code));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!pWinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                              WINHTTP_NO_HEADER_INDEX)) {
      return errorf("GET %s: %w", where, lastError());
    }
    status_ = static_cast<int>(status);
    contentLength_ = -1;
    Result<std::string> length = header(WINHTTP_QUERY_CONTENT_LENGTH);
    std::uint64_t value = 0;
    if (!length.error && parseDecimal(trimSpace(length.value), value) &&
        value <= static_cast<std::uint64_t>(INT64_MAX)) {
      contentLength_ = static_cast<std::int64_t>(value);
    }
    return Error();
  }

  Result<std::string> header(DWORD query) {
    ORVX_WINHTTP(WinHttpQueryHeaders);
    DWORD size = 0;
    pWinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                         WINHTTP_NO_HEADER_INDEX);
    const DWORD code = GetLastError();
    if (code != ERROR_INSUFFICIENT_BUFFER) return Error::windows(code);
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (!pWinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(),
                              &size, WINHTTP_NO_HEADER_INDEX)) {
      return lastError();
    }
    return narrow(buffer.data(), size / sizeof(wchar_t));
  }

  Duration deadline_;
  webAddress address_;
  int status_ = 0;
  std::int64_t contentLength_ = -1;
  // Closed in reverse order: request, connection, session.
  UniqueInternet session_;
  UniqueInternet connection_;
  UniqueInternet request_;
};

// Deletes a file's name when it goes out of scope, ignoring the result.
class removeOnExit {
 public:
  explicit removeOnExit(std::string path) : path_(std::move(path)) {}
  removeOnExit(const removeOnExit&) = delete;
  removeOnExit& operator=(const removeOnExit&) = delete;
  ~removeOnExit() { (void)deleteFile(path_); }

 private:
  std::string path_;
};

// Creates "rustdesk-download-<n>.part" in `folder`, never opening an existing file.
Result<UniqueFile> createTemporary(const std::string& folder, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    Result<std::uint64_t> number = randomNumber();
    if (number.error) return number.error;
    path = joinPath({folder, temporaryDownloadName(number.value)});
    Result<std::wstring> widePath = wide(path);
    if (widePath.error) return widePath.error;
    UniqueFile file(CreateFileW(widePath.value.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      path.clear();
      return errorf("creating a temporary file in %s: %w", folder, Error::windows(code));
    }
  }
  path.clear();
  return errorf("creating a temporary file in %s: %w", folder, Error::windows(ERROR_FILE_EXISTS));
}

Error writeAll(HANDLE file, const char* bytes, std::size_t length) {
  DWORD written = 0;
  if (!WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr)) return lastError();
  if (written != length) return Error::make("short write");
  return Error();
}

// A target file that is already correct, opened as `verifiedImage` asks.
bool presentAndCorrect(std::string_view target, std::string_view expected,
                       UniqueFile* verifiedImage) {
  if (verifiedImage == nullptr) {
    Result<std::string> digest = fileSHA256(target);
    return !digest.error && sameDigest(digest.value, expected);
  }
  Result<UniqueFile> file = openLocked(target);
  if (file.error) return false;
  Result<std::string> digest = handleSHA256(file.value.get());
  if (digest.error || !sameDigest(digest.value, expected)) return false;
  *verifiedImage = std::move(file.value);
  return true;
}

}  // namespace

downloadClient newDownloadClient() {
  return downloadClient{};
}

Result<UniqueFile> openLocked(std::string_view path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  UniqueFile file(CreateFileW(widePath.value.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError();
  return file;
}

Result<std::string> handleSHA256(HANDLE file) {
  sha256 hash;
  if (Error e = hash.start()) return e;
  std::vector<char> buffer(kChunk);
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return lastError();
    }
    if (got == 0) break;
    if (Error e = hash.add(buffer.data(), got)) return e;
  }
  return hash.finish();
}

Result<std::string> fileSHA256(std::string_view path) {
  Result<std::wstring> widePath = wide(path);
  if (widePath.error) return widePath.error;
  UniqueFile file(CreateFileW(widePath.value.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
  if (!file) return lastError();
  Result<std::string> digest = handleSHA256(file.get());
  if (digest.error) return digest.error;
  return digest;
}

Error downloadVerified(const downloadClient& client, std::string_view url, std::string_view target,
                       std::string_view expectedDigest, UniqueFile* verifiedImage,
                       bool* folderFault) {
  bool ignored = false;
  bool& inFolder = folderFault != nullptr ? *folderFault : ignored;
  inFolder = false;
  if (presentAndCorrect(target, expectedDigest, verifiedImage)) return Error();

  Result<webAddress> address = parseAddress(url);
  if (address.error) return address.error;
  httpExchange exchange(client.timeLimit);  // the body is closed with it, on every way out
  if (Error e = exchange.get(address.value)) return e;
  if (exchange.status() != 200) return errorf("HTTP %d", exchange.status());

  // From here on the failures of the target's folder are told apart from those of the address.
  const auto folderError = [&inFolder](Error e) {
    inFolder = true;
    return e;
  };
  std::string temporaryPath;
  Result<UniqueFile> temporary = createTemporary(directoryOf(target), temporaryPath);
  if (temporary.error) return folderError(temporary.error);
  // Declared after the exchange, so the name goes before the body is closed.
  removeOnExit removeTemporary(temporaryPath);

  sha256 hash;
  Error copyError = hash.start();
  bool writeFailed = false;
  const std::int64_t total = exchange.contentLength();
  progressCounter counter(total, downloadProgress);
  std::int64_t copied = 0;
  std::vector<char> buffer(kChunk);
  while (!copyError) {
    const std::size_t want = nextReadSize(copied, buffer.size());
    if (want == 0) break;
    Result<std::size_t> got = exchange.read(buffer.data(), want);
    if (got.error) {
      copyError = got.error;
      break;
    }
    if (got.value == 0) {
      // A declared length that was not delivered is a cut connection, not a short file.
      if (total >= 0 && copied < total) {
        copyError = errorf("GET %s: %w", exchange.address().String(), errUnexpectedEndOfBody);
      }
      break;
    }
    if (Error e = writeAll(temporary.value.get(), buffer.data(), got.value)) {
      copyError = e;
      writeFailed = true;
      break;
    }
    if (Error e = hash.add(buffer.data(), got.value)) {
      copyError = e;
      break;
    }
    counter.Write(std::string_view(buffer.data(), got.value));
    copied += static_cast<std::int64_t>(got.value);
  }
  const Error closeError = CloseHandle(temporary.value.release()) ? Error() : lastError();
  if (copyError) return writeFailed ? folderError(copyError) : copyError;
  if (closeError) return folderError(closeError);
  if (copied > kInstallerSizeLimit) return errSizeLimit;
  if (downloadProgress) downloadProgress(copied, total);

  Result<std::string> digest = hash.finish();
  if (digest.error) return digest.error;
  if (!sameDigest(digest.value, expectedDigest)) return errDigestMismatch;

  Result<fileStatus> existing = statusOf(target);
  if (existing.error) return folderError(existing.error);
  if (existing.value.exists) {
    if (Error e = deleteFile(target)) return folderError(e);
  }
  if (Error e = renameFile(temporaryPath, target)) return folderError(e);
  if (verifiedImage == nullptr) return Error();

  // What runs is read back through a handle that keeps it from changing from here on. The
  // bytes were checked already: a failure here is the folder's, whatever its text.
  Result<UniqueFile> image = openLocked(target);
  if (image.error) return folderError(image.error);
  Result<std::string> check = handleSHA256(image.value.get());
  if (check.error) return folderError(check.error);
  if (!sameDigest(check.value, expectedDigest)) return folderError(errDigestMismatch);
  *verifiedImage = std::move(image.value);
  return Error();
}

}  // namespace orvx
