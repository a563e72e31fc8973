#include "setup/setup_flow.h"

#include "base/format.h"
#include "base/text.h"

namespace orvx {

std::string errorFromSetupLog(std::string_view text, std::uint32_t processId) {
  const std::string key = format("SETUP_RESULT pid=%d error=", processId);
  // Pieces from the last line feed backwards; the newest line with the key wins.
  std::size_t end = text.size();
  while (true) {
    const std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
    const std::string_view piece = text.substr(begin, end - begin);
    const std::size_t at = piece.find(key);
    if (at != std::string_view::npos) return std::string(trimSpace(piece.substr(at + key.size())));
    if (feed == std::string_view::npos) return "";
    end = feed;
  }
}

}  // namespace orvx
