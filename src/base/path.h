// Lexical Windows path rules. The file system is never consulted: links, short names and
// drive mappings are not resolved.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvx {

// Length of the volume part: a drive ("C:"), a UNC prefix ("\\server\share") or a device
// prefix ("\\?\C:", "\\.\pipe"). Both separators are accepted.
std::size_t volumeNameLength(std::string_view path);

// Cleans a path with Windows rules: the volume stays in front, '/' becomes '\', runs of
// separators become one, "." elements go, ".." removes the element before it (dropped at the
// root), a trailing separator goes; an empty path cleans to ".".
std::string cleanPath(std::string_view path);

// Joins the non-empty parts with single backslashes and cleans the result.
std::string joinPath(std::initializer_list<std::string_view> parts);

// The path without its last element, cleaned ("." for a bare name).
std::string directoryOf(std::string_view path);

// True when two executable paths name the same file: equal after cleaning, without regard
// to case (Unicode simple case folding).
bool samePath(std::string_view a, std::string_view b);

}  // namespace orvx
