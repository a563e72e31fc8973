#include "ui/ui_windows.h"

namespace orvx {

Error runBrandedUI(const std::string&, bool) {
  return Error::make("окно помощника ещё не собрано");
}

}  // namespace orvx
