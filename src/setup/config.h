// Build-time settings and fixed constants of the program. Only config.cpp sees the generated
// settings header, so a second flavour of the executable (the test build) differs in that one
// object file.
#pragma once

#include <string_view>
#include <vector>

namespace orvx::config {

inline constexpr std::string_view kVersion = "2.0.1";
inline constexpr std::string_view kUserAgent = "ORVX-Support/2.0.1";
inline constexpr std::string_view kClientVersion = "1.4.9";
inline constexpr std::string_view kInstallerFileName = "rustdesk-1.4.9-x86_64.exe";

std::string_view downloadUrl();
// Further addresses of the same installer, tried in order when the download address fails.
std::vector<std::string_view> downloadMirrors();
// 64 lower-case hexadecimal digits.
std::string_view installerSha256();
std::string_view rendezvousServer();
std::string_view serverKey();
std::string_view supportDomain();

}  // namespace orvx::config
