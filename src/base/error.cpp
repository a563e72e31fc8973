#include "base/error.h"

namespace orvx {

Error Error::make(std::string text) {
  auto node = std::make_shared<Node>();
  node->text = std::move(text);
  return Error(std::move(node));
}

Error Error::windows(std::uint32_t code) {
  auto node = std::make_shared<Node>();
  node->text = windowsErrorText(code);
  node->windowsCode = code;
  node->isWindows = true;
  return Error(std::move(node));
}

Error Error::wrap(std::string text, Error cause) {
  auto node = std::make_shared<Node>();
  node->text = std::move(text);
  node->cause = std::move(cause.node_);
  return Error(std::move(node));
}

const std::string& Error::text() const {
  static const std::string empty;
  return node_ ? node_->text : empty;
}

bool Error::hasWindowsCode(std::uint32_t code) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->isWindows && n->windowsCode == code) return true;
  }
  return false;
}

bool Error::is(const Error& target) const {
  if (!target.node_) return !node_;
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

Error Error::cause() const {
  return node_ ? Error(node_->cause) : Error();
}

}  // namespace orvx
