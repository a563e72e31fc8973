// Loading of system DLLs that are not on Windows' KnownDLLs list. The executable imports
// statically only from KnownDLLs; anything else (winhttp, bcrypt, dwmapi, windowscodecs...) is
// loaded at first use from System32 only, so a DLL planted beside the executable (which runs
// from the user's Downloads folder, elevated copy included) is never picked up.
#pragma once

#include <windows.h>

namespace orvx {

// The module loaded from System32 (cached for the life of the process), or null.
HMODULE system32Module(const wchar_t* dll);

// The export `name` of the System32 DLL `dll`, typed as `F`, or null when the DLL or the export
// is missing. Callers cache the result in a function-local static.
template <typename F>
F* system32Function(const wchar_t* dll, const char* name) {
  HMODULE module = system32Module(dll);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// An export of a KnownDLL that is already mapped (kernel32, user32, shell32...), or null.
template <typename F>
F* loadedFunction(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace orvx
