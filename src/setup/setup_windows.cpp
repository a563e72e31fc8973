#include "setup/setup_windows.h"

namespace orvx {

Error setup() {
  return Error::make("режим настройки ещё не собран");
}

}  // namespace orvx
