// Conversions between the program's UTF-8 texts and the UTF-16 of Windows calls.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvx {

// A NUL-terminated UTF-16 copy of a UTF-8 text; invalid bytes become U+FFFD. A text that holds
// a NUL is refused with an error, so it never reaches a Windows call cut short.
Result<std::wstring> wide(std::string_view text);

// UTF-16 to UTF-8 up to the first NUL unit (or `length` units); unpaired surrogates become
// U+FFFD.
std::string narrow(const wchar_t* text, std::size_t length);
std::string narrow(const wchar_t* text);
inline std::string narrow(const std::wstring& text) {
  return narrow(text.c_str(), text.size());
}

// The last-error value of the calling thread as an Error.
Error lastError();

}  // namespace orvx
