#include "base/system32_windows.h"

#include <map>
#include <mutex>
#include <string>

namespace orvx {

HMODULE system32Module(const wchar_t* dll) {
  static std::mutex lock;
  static auto* modules = new std::map<std::wstring, HMODULE>;  // kept until the process ends
  std::lock_guard<std::mutex> guard(lock);
  auto it = modules->find(dll);
  if (it != modules->end()) return it->second;
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr) modules->emplace(dll, module);
  return module;
}

}  // namespace orvx
