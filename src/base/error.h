// Error values with a cause chain. Nothing in the program throws: every operation that can
// fail returns an Error (empty on success) or a Result<T> that carries both a value and an Error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace orvx {

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error

  // A plain error with the given text.
  static Error make(std::string text);
  // The error of a Windows error code; its text follows the system message table.
  static Error windows(std::uint32_t code);
  // An error whose text is already formatted and whose cause is `cause` (may be empty).
  static Error wrap(std::string text, Error cause);

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full text; empty when there is no error.
  const std::string& text() const;
  // The text, or "<nil>" when there is no error (the %v form).
  std::string describe() const { return node_ ? node_->text : std::string("<nil>"); }

  // True when a Windows error with this code lies anywhere in the chain.
  bool hasWindowsCode(std::uint32_t code) const;
  // True when `target` (compared by identity, not by text) lies anywhere in the chain.
  bool is(const Error& target) const;
  // The Windows code of this link, 0 when it is not a Windows error.
  std::uint32_t windowsCode() const { return node_ ? node_->windowsCode : 0; }
  Error cause() const;

  bool sameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string text;
    std::uint32_t windowsCode = 0;
    bool isWindows = false;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A value together with an error. The value is meaningful as the operation documents it; some
// operations return both (captured output with an exit error).
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Error error;

  Result() = default;
  Result(T v) : value(std::move(v)) {}      // NOLINT: implicit by design
  Result(Error e) : error(std::move(e)) {}  // NOLINT
  Result(T v, Error e) : value(std::move(v)), error(std::move(e)) {}

  bool ok() const { return !error; }
};

// The text of a Windows error code: the system message (US English first, then the user's
// language), trailing CR/LF removed; "winapi error #N" when the system has none.
std::string windowsErrorText(std::uint32_t code);

}  // namespace orvx
