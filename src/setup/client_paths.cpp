// The two text rules of the client locator: the executable at the start of a registry command
// line or icon reference, and the shape a candidate path must have before its file is looked at.
#include "base/text.h"
#include "setup/setup_flow.h"

namespace orvx {

std::string exeFromCommand(std::string_view command) {
  const std::string_view text = trimSpace(command);
  if (!text.empty() && text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return "";
    return std::string(text.substr(1, close - 1));
  }
  // Only ASCII letters are lowered, so positions in the copy are positions in the text.
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // An unquoted path may itself contain spaces or ".exe" inside a folder name: the first
  // ".exe" that ends the text or is followed by an argument or icon index separator wins.
  std::size_t from = 0;
  while (true) {
    const std::size_t hit = lowered.find(".exe", from);
    if (hit == std::string::npos) return "";
    const std::size_t end = hit + 4;
    if (end == text.size() || text[end] == ' ' || text[end] == '\t' || text[end] == ',') {
      return std::string(text.substr(0, end));
    }
    from = end;
  }
}

std::string normalizeRustDeskPath(std::string_view candidate) {
  std::string path(trimSpace(candidate));
  if (path.starts_with("\\??\\")) path.erase(0, 4);
  if (path.starts_with("\\\\?\\")) path.erase(0, 4);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }

  if (path.size() < 4) return "";
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!letter || path[1] != ':' || path[2] != '\\') return "";
  if (path.find_first_of(std::string_view("\0\r\n\"", 4)) != std::string::npos) return "";
  // A second colon would name an alternate data stream.
  if (path.find(':', 2) != std::string::npos) return "";

  // Every element after the drive must be a plain name: no empty, "." or ".." elements, so the
  // path names exactly the file it reads as.
  std::string_view last;
  std::size_t begin = 3;
  while (true) {
    const std::size_t slash = path.find('\\', begin);
    const std::string_view element =
        std::string_view(path).substr(begin, slash == std::string::npos ? slash : slash - begin);
    if (element.empty() || element == "." || element == "..") return "";
    last = element;
    if (slash == std::string::npos) break;
    begin = slash + 1;
  }
  if (!equalFold(last, "rustdesk.exe")) return "";
  return path;
}

}  // namespace orvx
