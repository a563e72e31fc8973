#include "base/wide_windows.h"

#include <windows.h>

#include <cwchar>

#include "base/format.h"
#include "base/text.h"

namespace orvx {

Result<std::wstring> wide(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return Error::make(
        format("text holds a NUL character: %s", singleLine(text.substr(0, text.find('\0')))));
  }
  const std::u16string units = utf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  std::size_t n = 0;
  while (n < length && text[n] != L'\0') ++n;
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n));
}

std::string narrow(const wchar_t* text) {
  return text ? narrow(text, std::wcslen(text)) : std::string();
}

Error lastError() {
  return Error::windows(GetLastError());
}

std::string windowsErrorText(std::uint32_t code) {
  wchar_t buffer[300];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           buffer, 300, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, code, LANG_USER_DEFAULT, buffer, 300, nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n')) --n;
  if (n == 0) return format("winapi error #%d", code);
  return narrow(buffer, n);
}

}  // namespace orvx
