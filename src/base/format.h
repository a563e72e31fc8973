// printf-style formatting with the program's verbs, type-checked at the argument level:
//   %s text   %d decimal   %x lower-case hexadecimal   %v plain value ("<nil>" for no error)
//   %w the text of a wrapped error (errorf keeps it as the cause)   %% a percent sign
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace orvx {

class FormatArg {
 public:
  enum class Kind { text, signedInt, unsignedInt, boolean, error };

  FormatArg(std::string_view s) : kind_(Kind::text), text_(s) {}      // NOLINT
  FormatArg(const std::string& s) : kind_(Kind::text), text_(s) {}    // NOLINT
  FormatArg(const char* s) : kind_(Kind::text), text_(s ? s : "") {}  // NOLINT
  FormatArg(bool b) : kind_(Kind::boolean), u_(b ? 1 : 0) {}          // NOLINT
  FormatArg(const Error& e) : kind_(Kind::error), error_(&e) {}       // NOLINT
  template <std::signed_integral T>
  FormatArg(T v) : kind_(Kind::signedInt), i_(v) {}  // NOLINT
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) FormatArg(T v) : kind_(Kind::unsignedInt), u_(v) {}  // NOLINT
  // Anything with a String() member (a status record, say) formats as that text.
  template <typename T>
  requires requires(const T& t) {
    { t.String() } -> std::convertible_to<std::string>;
  }
  FormatArg(const T& v) : kind_(Kind::text), owned_(v.String()) {  // NOLINT
    text_ = owned_;
  }
  // A copy that owns its text points at its own copy of it.
  FormatArg(const FormatArg& other)
      : kind_(other.kind_),
        owned_(other.owned_),
        text_(other.owned_.empty() ? other.text_ : std::string_view(owned_)),
        i_(other.i_),
        u_(other.u_),
        error_(other.error_) {}
  FormatArg& operator=(const FormatArg&) = delete;

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  std::int64_t signedValue() const { return i_; }
  std::uint64_t unsignedValue() const { return u_; }
  const Error* error() const { return error_; }

 private:
  Kind kind_ = Kind::text;
  std::string owned_;
  std::string_view text_;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  const Error* error_ = nullptr;
};

namespace detail {
// Formats into `out`; returns the first error argument consumed by %w (or null).
const Error* formatInto(std::string& out, std::string_view format, const FormatArg* args,
                        std::size_t count);
}  // namespace detail

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  std::string out;
  if constexpr (sizeof...(Args) == 0) {
    detail::formatInto(out, fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    detail::formatInto(out, fmt, list, sizeof...(Args));
  }
  return out;
}

// An error with a formatted text; the error given for %w stays reachable as its cause.
template <typename... Args>
Error errorf(std::string_view fmt, const Args&... args) {
  std::string out;
  const Error* cause = nullptr;
  if constexpr (sizeof...(Args) == 0) {
    cause = detail::formatInto(out, fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    cause = detail::formatInto(out, fmt, list, sizeof...(Args));
  }
  return Error::wrap(std::move(out), cause ? *cause : Error());
}

}  // namespace orvx
