#include "setup/download.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvx {
namespace {

webAddress mustParse(std::string_view text) {
  Result<webAddress> address = parseAddress(text);
  EXPECT_FALSE(address.error) << text << ": " << address.error.describe();
  return address.value;
}

TEST(ParseAddress, SchemeHostPortAndPath) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"https://github.com/rustdesk/rustdesk/releases/download/1.4.9/x.exe", "https", "github.com",
       443, "/rustdesk/rustdesk/releases/download/1.4.9/x.exe"},
      {"HTTPS://LocalHost:8443", "https", "localhost", 8443, "/"},
      {"Http://example.com?a=1#frag", "http", "example.com", 80, "/?a=1"},
      {"https://user:pw@[::1]:9/p?q", "https", "::1", 9, "/p?q"},
  };
  for (const Case& c : cases) {
    const webAddress address = mustParse(c.text);
    EXPECT_EQ(address.scheme, c.scheme) << c.text;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(address.path, c.path) << c.text;
  }
  for (const char* bad :
       {"ftp://x/y", "https:x", "https://", "https://h:0/", "https://h:70000/", "https://h:8x/",
        "/relative", "https://[::1/", "https://[[q]/", "https://u@[host]/", "https://[]/"}) {
    EXPECT_TRUE(parseAddress(bad).error) << bad;
  }
  EXPECT_EQ(mustParse("https://h:443/a").String(), "https://h/a");
  EXPECT_EQ(mustParse("https://[::1]:8443/a").String(), "https://[::1]:8443/a");
}

TEST(ResolveLocation, AgainstTheAddressThatAnswered) {
  const webAddress base = mustParse("https://h:8443/a/b/c?x=1");
  struct Case {
    const char* location;
    const char* expected;
  } cases[] = {
      {"https://other/z", "https://other/z"},
      {"HTTP://other/z", "http://other/z"},
      {"//cdn.example/file", "https://cdn.example/file"},
      {"/root?y=2", "https://h:8443/root?y=2"},
      {"d", "https://h:8443/a/b/d"},
      {"./d/", "https://h:8443/a/b/d/"},
      {"../d", "https://h:8443/a/d"},
      {"../../../../d", "https://h:8443/d"},
      {"?y=2", "https://h:8443/a/b/c?y=2"},
      {"..", "https://h:8443/a/"},
      {" /spaced#frag ", "https://h:8443/spaced"},
  };
  for (const Case& c : cases) {
    Result<webAddress> next = resolveLocation(base, c.location);
    ASSERT_FALSE(next.error) << c.location;
    EXPECT_EQ(next.value.String(), c.expected) << c.location;
  }
}

TEST(RedirectPolicy, HttpsOnlyAndNineRedirects) {
  const webAddress secure = mustParse("https://h/x");
  const webAddress plain = mustParse("HTTP://h/x");
  // The first redirect sees one request made: nine are followed, the tenth refused.
  for (std::size_t made = 1; made <= 9; ++made) {
    EXPECT_FALSE(redirectPolicy(secure, made)) << made;
  }
  EXPECT_TRUE(redirectPolicy(secure, 10).is(errTooManyRedirects));
  EXPECT_EQ(redirectPolicy(secure, 10).text(), "too many redirects");
  // The scheme is judged first, even past the redirect limit.
  EXPECT_TRUE(redirectPolicy(plain, 1).is(errHttpsRequired));
  EXPECT_TRUE(redirectPolicy(plain, 12).is(errHttpsRequired));
  EXPECT_EQ(redirectPolicy(plain, 1).text(), "HTTPS is required");
}

TEST(ProgressCounter, FirstWriteAlwaysThenEvery100Milliseconds) {
  Duration now = 5 * kSecond;
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  downloadCallback slot = [&](std::int64_t received, std::int64_t total) {
    calls.emplace_back(received, total);
  };
  progressCounter counter(1000, slot, [&] { return now; });
  EXPECT_EQ(counter.Write("abc"), 3u);  // first write: reported although no time passed
  now += 99 * kMillisecond;
  EXPECT_EQ(counter.Write("de"), 2u);  // thinned
  now += 1 * kMillisecond;
  EXPECT_EQ(counter.Write("f"), 1u);  // 100 ms since the last call
  now += 50 * kMillisecond;
  EXPECT_EQ(counter.Write(""), 0u);
  EXPECT_EQ(counter.received(), 6);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{3, 1000}, {6, 1000}};
  EXPECT_EQ(calls, expected);

  // The slot is read at every write: filled late, it reports on the next write.
  downloadCallback late;
  progressCounter noTotal(-1, late, [&] { return now; });
  noTotal.Write("xy");
  late = [&](std::int64_t received, std::int64_t total) { calls.emplace_back(received, total); };
  noTotal.Write("z");
  const std::pair<std::int64_t, std::int64_t> lateCall(3, -1);
  EXPECT_EQ(calls.back(), lateCall);
}

TEST(DownloadPercent, TruncatedCappedOrUnknown) {
  struct Case {
    std::int64_t received, total, percent;
  } cases[] = {
      {0, 1000, 0},      {9, 1000, 0},
      {999, 1000, 99},   {1000, 1000, 100},
      {5000, 1000, 100}, {1, 0, -1},
      {1, -1, -1},       {kInstallerSizeLimit, kInstallerSizeLimit, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(downloadPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(NextReadSize, StopsOneByteAfterTheLimit) {
  EXPECT_EQ(nextReadSize(0, 65536), 65536u);
  EXPECT_EQ(nextReadSize(kInstallerSizeLimit - 10, 65536), 11u);
  EXPECT_EQ(nextReadSize(kInstallerSizeLimit, 65536), 1u);
  EXPECT_EQ(nextReadSize(kInstallerReadLimit, 65536), 0u);
}

TEST(Digest, HexAndCaseInsensitiveComparison) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hexDigest(bytes, sizeof bytes), "000fa0ff");
  EXPECT_TRUE(sameDigest("00AbCF", "00abcf"));
  EXPECT_FALSE(sameDigest("00abcf", "00abce"));
  EXPECT_FALSE(sameDigest("00abcf", "00abcf0"));
  EXPECT_EQ(temporaryDownloadName(4294967296u), "rustdesk-download-4294967296.part");
}

TEST(EnvironmentProxy, VariablesAndExceptions) {
  const webAddress target = mustParse("https://github.com/rustdesk/x.exe");
  struct Case {
    const char* address;
    const char* httpsProxy;
    const char* noProxy;
    bool fromEnvironment;
    const char* server;
  } cases[] = {
      {"https://github.com/x", "", "github.com", false, ""},
      {"https://github.com/x", "http://proxy.corp:3128", "", true, "proxy.corp:3128"},
      {"https://github.com/x", "proxy.corp:3128", "", true, "proxy.corp:3128"},
      {"https://github.com/x", "http://proxy.corp", "", true, "proxy.corp:80"},
      {"https://github.com/x", "http://proxy.corp:1", "*", true, ""},
      {"https://github.com/x", "http://proxy.corp:1", "a.org, GitHub.com", true, ""},
      {"https://api.github.com/x", "http://proxy.corp:1", "github.com", true, ""},
      {"https://github.com/x", "http://proxy.corp:1", ".github.com", true, "proxy.corp:1"},
      {"https://api.github.com/x", "http://proxy.corp:1", ".github.com", true, ""},
      {"https://notgithub.com/x", "http://proxy.corp:1", "github.com", true, "proxy.corp:1"},
      {"https://github.com/x", "http://proxy.corp:1", "github.com:8443", true, "proxy.corp:1"},
      {"https://github.com:8443/x", "http://proxy.corp:1", "github.com:8443", true, ""},
      {"https://localhost:8443/x", "http://proxy.corp:1", "", true, ""},
      {"https://127.0.0.1/x", "http://proxy.corp:1", "", true, ""},
      {"https://[::1]/x", "http://proxy.corp:1", "[::1]", true, ""},
      // A port without a host names nothing.
      {"https://github.com/x", "http://proxy.corp:1", ":443", true, "proxy.corp:1"},
      {"https://github.com/x", "http://proxy.corp:1", " :443 , github.com", true, ""},
  };
  for (const Case& c : cases) {
    Result<proxyChoice> choice = environmentProxy(mustParse(c.address), c.httpsProxy, c.noProxy);
    ASSERT_FALSE(choice.error) << c.address << " " << c.httpsProxy;
    EXPECT_EQ(choice.value.fromEnvironment, c.fromEnvironment) << c.address << " " << c.noProxy;
    EXPECT_EQ(choice.value.server, c.server) << c.address << " " << c.noProxy;
  }
  Result<proxyChoice> withUser = environmentProxy(target, "http://me:s3cret@proxy:8080", "");
  ASSERT_FALSE(withUser.error);
  EXPECT_EQ(withUser.value.server, "proxy:8080");
  EXPECT_EQ(withUser.value.user, "me");
  EXPECT_EQ(withUser.value.password, "s3cret");
  EXPECT_TRUE(environmentProxy(target, "http://proxy:99999", "").error);
  // What the transport would read as a list of proxies is no proxy address.
  for (const char* list : {"a,b:3128", "proxy corp:3128", "http://a;b:3128"}) {
    EXPECT_TRUE(environmentProxy(target, list, "").error) << list;
  }
}

}  // namespace
}  // namespace orvx
