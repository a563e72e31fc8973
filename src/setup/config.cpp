#include "setup/config.h"

#include "orvx_settings.h"

namespace orvx::config {

std::string_view downloadUrl() {
  return ORVX_SETTING_DOWNLOAD_URL;
}
std::string_view installerFileName() {
  return ORVX_SETTING_INSTALLER_FILE_NAME;
}
std::vector<std::string_view> downloadMirrors() {
  return {ORVX_SETTING_DOWNLOAD_MIRRORS};
}
std::string_view installerSha256() {
  return ORVX_SETTING_INSTALLER_SHA256;
}
std::string_view rendezvousServer() {
  return ORVX_SETTING_RENDEZVOUS_SERVER;
}
std::string_view serverKey() {
  return ORVX_SETTING_SERVER_KEY;
}
std::string_view supportDomain() {
  return ORVX_SETTING_SUPPORT_DOMAIN;
}

}  // namespace orvx::config
