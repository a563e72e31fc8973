// The verified download over WinHTTP with SHA-256 from CNG, both loaded from System32 at first
// use: the official installer is fetched over HTTPS only, hashed while it is written beside the
// target, and moved into place only when its digest matches.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/handle_windows.h"
#include "setup/download.h"

namespace orvx {

// The process-wide progress slot. Filled and emptied by the thread that runs the download,
// around it; the download reads it at each write and once at the end.
extern downloadCallback downloadProgress;

// The HTTP client: one time limit for the whole exchange (connecting, every redirect, the
// headers and the whole body), certificates checked against the system's trusted roots,
// redirects followed by our own code after the redirect policy agreed, the proxy from
// HTTPS_PROXY/NO_PROXY or else from the user's Windows settings.
struct downloadClient {
  Duration timeLimit = 300 * kSecond;
};
downloadClient newDownloadClient();

// Puts a file with the expected digest at `target`; a correct file already there is used as
// it is, without any request. When `verifiedImage` is given, on success it holds the target
// opened for reading with sharing that forbids writing, renaming and deleting, on which the
// digest was checked: the file cannot change while it stays open. When `folderFault` is given,
// it tells a failure in the target's folder (creating, writing, replacing or renaming the file)
// from one of the address (connection, TLS, redirect, status, size, digest).
Error downloadVerified(const downloadClient& client, std::string_view url, std::string_view target,
                       std::string_view expectedDigest, UniqueFile* verifiedImage = nullptr,
                       bool* folderFault = nullptr);

// The SHA-256 of a file's contents as 64 lower-case hexadecimal digits.
Result<std::string> fileSHA256(std::string_view path);
// The SHA-256 of what is left to read from an open file.
Result<std::string> handleSHA256(HANDLE file);

// Opens a file for reading so that nobody can write, rename or delete it while it is open.
Result<UniqueFile> openLocked(std::string_view path);

}  // namespace orvx
