#include "base/path.h"

#include "base/text.h"

namespace orvx {
namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the next element starting at `from` (up to a separator or the end).
std::size_t elementEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

}  // namespace

std::size_t volumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return 0;
  // Device paths: \\.\X or \\?\X, where X is the first element (C:, UNC\server\share, pipe).
  if (path.size() >= 4 && (path[2] == '.' || path[2] == '?') && isSeparator(path[3])) {
    std::size_t end = elementEnd(path, 4);
    std::string_view first = path.substr(4, end - 4);
    if (first.size() == 3 && (first[0] == 'U' || first[0] == 'u') &&
        (first[1] == 'N' || first[1] == 'n') && (first[2] == 'C' || first[2] == 'c')) {
      // \\?\UNC\server\share
      for (int i = 0; i < 2 && end < path.size(); ++i) end = elementEnd(path, end + 1);
    }
    return end;
  }
  // UNC: \\server\share; a lone "\\" or "\\server" with no share is no volume.
  if (path.size() > 2 && isSeparator(path[2])) return 0;
  const std::size_t server = elementEnd(path, 2);
  if (server >= path.size() || server == 2) return 0;
  const std::size_t share = elementEnd(path, server + 1);
  if (share == server + 1) return 0;
  return share;
}

std::string cleanPath(std::string_view original) {
  const std::size_t volumeLength = volumeNameLength(original);
  std::string volume(original.substr(0, volumeLength));
  for (char& c : volume) {
    if (c == '/') c = '\\';
  }
  const std::string_view path = original.substr(volumeLength);
  if (path.empty()) {
    // A bare volume: "C:" stays "C:." as a relative reference; "\\server\share" stays as is.
    if (volumeLength > 1 && original[1] != ':') return volume;
    return volume + ".";
  }
  const bool rooted = isSeparator(path[0]);

  // Elements kept so far, as offsets into `out` after the volume and root.
  std::string out;
  out.reserve(path.size());
  std::size_t dotdotFloor = 0;  // `out` may not be reduced below this (leading ".." kept)
  std::size_t i = 0;
  while (i < path.size()) {
    if (isSeparator(path[i])) {
      ++i;
      continue;
    }
    const std::size_t end = elementEnd(path, i);
    const std::string_view element = path.substr(i, end - i);
    i = end;
    if (element == ".") continue;
    if (element == "..") {
      if (out.size() > dotdotFloor) {
        const std::size_t cut = out.rfind('\\');
        out.resize(cut == std::string::npos || cut < dotdotFloor ? dotdotFloor : cut);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('\\');
        out.append("..");
        dotdotFloor = out.size();
      }
      continue;
    }
    if (!out.empty()) out.push_back('\\');
    out.append(element);
  }
  if (rooted) return volume + "\\" + out;
  if (out.empty()) return volume + ".";
  // "a\..\C:x" must not turn into the drive-relative "C:x": the element stays a name.
  if (volumeLength == 0 && volumeNameLength(out) != 0) return ".\\" + out;
  return volume + out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('\\');
    joined.append(part);
  }
  if (joined.empty()) return "";
  return cleanPath(joined);
}

std::string directoryOf(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  std::size_t i = path.size();
  while (i > volume && !isSeparator(path[i - 1])) --i;
  std::string dir = cleanPath(path.substr(volume, i - volume));
  // A UNC or device volume with nothing above the last element is its own directory; a drive
  // keeps its relative "C:." form below.
  if (dir == "." && volume > 2) return cleanPath(path.substr(0, volume));
  return cleanPath(std::string(path.substr(0, volume)) + dir);
}

bool samePath(std::string_view a, std::string_view b) {
  return equalFold(cleanPath(a), cleanPath(b));
}

}  // namespace orvx
