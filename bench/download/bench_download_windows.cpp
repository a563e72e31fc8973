// Times the verified download of one address into a fresh target, several rounds:
//   bench_download <url> <sha256> <folder> <rounds>
// Prints one line per round with the seconds taken, download and digest check together.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/fs_windows.h"
#include "base/path.h"
#include "base/wide_windows.h"
#include "setup/download_windows.h"

int wmain(int argc, wchar_t** argv) {
  using namespace orvx;
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_download <url> <sha256> <folder> <rounds>\n");
    return 2;
  }
  const std::string url = narrow(argv[1]);
  const std::string digest = narrow(argv[2]);
  const std::string folder = narrow(argv[3]);
  const int rounds = _wtoi(argv[4]);
  if (Error e = createDirectories(folder)) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  const std::string target = joinPath({folder, "rustdesk-1.4.9-x86_64.exe"});
  for (int round = 0; round < rounds; ++round) {
    (void)deleteFile(target);
    const Duration started = monotonicNow();
    const Error e = downloadVerified(newDownloadClient(), url, target, digest);
    const Duration took = monotonicNow() - started;
    if (e) {
      std::fprintf(stderr, "round %d: %s\n", round + 1, e.text().c_str());
      return 1;
    }
    std::printf("%.3f\n", static_cast<double>(took) / kSecond);
  }
  (void)deleteFile(target);
  return 0;
}
