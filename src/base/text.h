// Text helpers shared by every part of the program. Texts are UTF-8 inside the program; the
// Windows layer converts them to UTF-16 at each call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvx {

// UTF-8 to UTF-16. Every invalid byte sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8, stopping at the end of the view (callers cut at a NUL themselves).
// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Trims characters of the Unicode White_Space property from both ends of a UTF-8 text.
std::string_view trimSpace(std::string_view text);
bool isUnicodeSpace(char32_t c);

// Unicode simple case folding of one code point, and of a whole UTF-8 text.
char32_t foldCase(char32_t c);
std::string foldCase(std::string_view text);
// Unicode lower-casing (simple mapping), character by character.
std::string toLower(std::string_view text);
// True when two UTF-8 texts are equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Decodes one code point at `pos` (advancing it); invalid bytes give U+FFFD and advance by one.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);

// Replaces every CR and then every LF with a space: a text that must stay on one line.
std::string singleLine(std::string_view text);

// Parses an unsigned decimal number of at most 64 bits: ASCII digits only (leading zeros
// allowed), no sign, no spaces. False on an empty text, another character or overflow.
bool parseDecimal(std::string_view text, std::uint64_t& value);

}  // namespace orvx
