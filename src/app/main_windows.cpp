// The process entry of ORVX Support.exe.
#include <objbase.h>
#include <windows.h>

#include "app/entry_windows.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a DLL: only System32 is searched, never the executable's folder
  // (the launcher runs from the Downloads folder, elevated copy included).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  const bool com =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  orvx::windowsEntry entry;
  const int code = orvx::runEntry(orvx::commandLineArguments(), entry);
  if (code != 0) ExitProcess(static_cast<UINT>(code));  // a failed setup ends at once
  if (com) CoUninitialize();
  return 0;
}
