#include "base/process_windows.h"

#include <shellapi.h>
#include <shlobj.h>
#include <winternl.h>

#include <vector>

#include "base/format.h"
#include "base/path.h"
#include "base/security_windows.h"
#include "base/system32_windows.h"
#include "base/wide_windows.h"

namespace orvx {

std::uint32_t sessionID(std::uint32_t processId) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(processId, &session)) return kNoSession;
  return session;
}

namespace {

// The executable path of an open process, or empty text.
std::string imagePath(HANDLE process) {
  std::vector<wchar_t> buffer(32768);
  DWORD size = 32768;
  if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return "";
  return narrow(buffer.data(), size);
}

}  // namespace

std::string processPath(std::uint32_t processId) {
  UniqueHandleValue process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return "";
  return imagePath(process.get());
}

processIdentity identifyProcess(std::uint32_t processId, const processOpener& open) {
  const auto openLimited = [&] {
    return open ? open(PROCESS_QUERY_LIMITED_INFORMATION, processId)
                : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  };
  processIdentity identity;
  UniqueHandleValue process(openLimited());
  if (!process && GetLastError() == ERROR_ACCESS_DENIED) {
    privilegeScope debug({SE_DEBUG_NAME});
    process.reset(openLimited());
  }
  if (!process) return identity;
  identity.path = imagePath(process.get());
  using queryProcess = decltype(NtQueryInformationProcess);
  static auto* const query =
      loadedFunction<queryProcess>(L"ntdll.dll", "NtQueryInformationProcess");
  ULONG session = 0;
  if (query != nullptr &&
      query(process.get(), static_cast<PROCESSINFOCLASS>(24 /* ProcessSessionInformation */),
            &session, sizeof session, nullptr) >= 0) {
    identity.session = session;
  } else {
    identity.session = sessionID(processId);
  }
  return identity;
}

Result<UniqueHandleValue> shellStart(std::string_view file, std::string_view verb,
                                     std::string_view parameters) {
  Result<std::wstring> wideVerb = wide(verb);
  Result<std::wstring> wideFile = wide(file);
  Result<std::wstring> wideDirectory = wide(directoryOf(file));
  Result<std::wstring> wideParameters = wide(parameters);
  for (const Error* e :
       {&wideVerb.error, &wideFile.error, &wideDirectory.error, &wideParameters.error}) {
    if (*e) return errorf("ShellExecuteEx: %w", *e);
  }
  static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell record of 64-bit Windows");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.nShow = SW_SHOWNORMAL;
  info.lpVerb = wideVerb.value.c_str();
  info.lpFile = wideFile.value.c_str();
  info.lpDirectory = wideDirectory.value.c_str();
  info.lpParameters = parameters.empty() ? nullptr : wideParameters.value.c_str();
  if (!ShellExecuteExW(&info)) return errorf("ShellExecuteEx: %w", lastError());
  return UniqueHandleValue(info.hProcess);
}

bool isAdmin() {
  return IsUserAnAdmin() != FALSE;
}

}  // namespace orvx
