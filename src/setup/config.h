// Build-time settings and fixed constants of the program. Only config.cpp sees the generated
// settings header, so a second flavour of the executable (the test build) differs in that one
// object file.
#pragma once

#include <string_view>
#include <vector>

#include "orvx_version.h"

namespace orvx::config {

// The program version comes from the project version in CMakeLists.txt.
inline constexpr std::string_view kVersion = ORVX_VERSION;
inline constexpr std::string_view kUserAgent = "ORVX-Support/" ORVX_VERSION;
// The RustDesk release the download settings pin; named in setup.log only.
inline constexpr std::string_view kClientVersion = "1.4.9";

std::string_view downloadUrl();
// The installer's file name in the data folder: the download address's last path segment.
std::string_view installerFileName();
// Further addresses of the same installer, tried in order when the download address fails.
std::vector<std::string_view> downloadMirrors();
// 64 lower-case hexadecimal digits.
std::string_view installerSha256();
std::string_view rendezvousServer();
std::string_view serverKey();
std::string_view supportDomain();

}  // namespace orvx::config
