#include "base/random_windows.h"

#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include "base/folder_handle_windows.h"
#include "base/system32_windows.h"

namespace orvx {

Result<std::uint64_t> randomNumber() {
  static auto* const generate =
      system32Function<decltype(BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
  if (generate == nullptr) return Error::make("bcrypt.dll: BCryptGenRandom missing");
  std::uint64_t value = 0;
  const NTSTATUS status = generate(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return ntStatusError(status);
  // A decimal number that fits a signed 63-bit range, like other programs' temporary names.
  return value >> 1;
}

}  // namespace orvx
