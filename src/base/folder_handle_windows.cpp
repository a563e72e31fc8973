#include "base/folder_handle_windows.h"

#include <winternl.h>

#include <vector>

#include "base/format.h"
#include "base/system32_windows.h"
#include "base/wide_windows.h"

namespace orvx {
namespace {

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);

using queryDirectory = NTSTATUS NTAPI(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                      PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                      PUNICODE_STRING, BOOLEAN);

Error removeOpenedAt(HANDLE entry, int depth, const afterListingHook& afterListing);

Error removeChildren(HANDLE folder, int depth, const afterListingHook& afterListing) {
  Result<std::vector<std::wstring>> names = folderNames(folder);
  if (names.error) return names.error;
  if (afterListing) afterListing(folder);
  for (const std::wstring& name : names.value) {
    Result<UniqueFile> child = openInFolder(folder, name, kRemovalAccess,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
    if (child.error) {
      // Gone since the listing: nothing left to remove.
      if (child.error.hasWindowsCode(ERROR_FILE_NOT_FOUND)) continue;
      return errorf("%s: %w", narrow(name), child.error);
    }
    if (Error e = removeOpenedAt(child.value.get(), depth + 1, afterListing)) {
      return errorf("%s: %w", narrow(name), e);
    }
  }
  return Error();
}

Error removeOpenedAt(HANDLE entry, int depth, const afterListingHook& afterListing) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry, &info)) return lastError();
  const bool isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink) {
    if (depth >= kMaxRemovalDepth) {
      return Error::make(format("more than %d nested folders", kMaxRemovalDepth));
    }
    if (Error e = removeChildren(entry, depth, afterListing)) return e;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) {
    return lastError();
  }
  return Error();
}

}  // namespace

Error ntStatusError(long status) {
  using toDos = ULONG NTAPI(NTSTATUS);
  static auto* const convert = loadedFunction<toDos>(L"ntdll.dll", "RtlNtStatusToDosError");
  if (convert != nullptr) return Error::windows(convert(status));
  return Error::make(format("NTSTATUS 0x%x", static_cast<std::uint32_t>(status)));
}

Result<UniqueFile> openInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                ULONG share, ULONG disposition, ULONG options,
                                PSECURITY_DESCRIPTOR security) {
  using createFile = decltype(NtCreateFile);
  static auto* const create = loadedFunction<createFile>(L"ntdll.dll", "NtCreateFile");
  if (create == nullptr) return Error::make("ntdll.dll: NtCreateFile missing");
  if (name.empty() || name.size() > 32767 ||
      name.find_first_of(L"\\/") != std::wstring_view::npos) {
    return Error::windows(ERROR_INVALID_NAME);
  }
  UNICODE_STRING unicodeName{};
  unicodeName.Buffer = const_cast<wchar_t*>(name.data());
  unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicodeName.MaximumLength = unicodeName.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, folder, security);
  IO_STATUS_BLOCK io{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status = create(
      &opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return ntStatusError(status);
  return UniqueFile(opened);
}

Result<std::vector<std::wstring>> folderNames(HANDLE folder) {
  static auto* const query = loadedFunction<queryDirectory>(L"ntdll.dll", "NtQueryDirectoryFile");
  if (query == nullptr) return Error::make("ntdll.dll: NtQueryDirectoryFile missing");
  std::vector<std::wstring> names;
  alignas(8) static thread_local unsigned char buffer[64 * 1024];
  bool restart = true;
  while (true) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = query(folder, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
                                  FileDirectoryInformation, FALSE, nullptr, restart);
    restart = false;
    if (status == kNoMoreFiles) break;
    if (status < 0) return ntStatusError(status);
    if (io.Information == 0) break;
    std::size_t offset = 0;
    while (true) {
      const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer + offset);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  return names;
}

Error removeOpened(HANDLE entry, const afterListingHook& afterListing) {
  return removeOpenedAt(entry, 0, afterListing);
}

Error removeInFolder(HANDLE folder, std::wstring_view name, const afterListingHook& afterListing) {
  Result<UniqueFile> entry = openInFolder(folder, name, kRemovalAccess,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
  if (entry.error) return entry.error;
  return removeOpened(entry.value.get(), afterListing);
}

Error renameOpened(HANDLE entry, std::string_view newPath, bool replace) {
  Result<std::wstring> target = wide(newPath);
  if (target.error) return target.error;
  const std::size_t bytes = target.value.size() * sizeof(wchar_t);
  std::vector<unsigned char> storage(sizeof(FILE_RENAME_INFO) + bytes + sizeof(wchar_t), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::copy(target.value.begin(), target.value.end(), rename->FileName);
  if (!SetFileInformationByHandle(entry, FileRenameInfo, rename,
                                  static_cast<DWORD>(storage.size()))) {
    return lastError();
  }
  return Error();
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!GetFileInformationByHandle(a, &first) || !GetFileInformationByHandle(b, &second)) {
    return false;
  }
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace orvx
