#include "setup/run_cli_windows.h"

#include <windows.h>
// after windows.h
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/handle_windows.h"
#include "base/log.h"
#include "base/log_file_windows.h"
#include "base/path.h"
#include "base/random_windows.h"
#include "base/security_windows.h"
#include "base/wide_windows.h"
#include "setup/command_line.h"
#include "setup/log_paths_windows.h"

namespace orvx {

namespace {

// How long the output is still read after the child has ended: a process the child left
// behind may hold the output open for ever.
constexpr Duration kWaitDelay = 2 * kSecond;
// Captured output kept at most; the client prints a line or two.
constexpr std::size_t kOutputCap = 1024 * 1024;

Error deadlineExceeded() {
  return Error::make("context deadline exceeded");
}

// Milliseconds from now until `deadline`, rounded up, for a wait call.
DWORD millisecondsUntil(Duration deadline) {
  const Duration left = deadline - monotonicNow();
  if (left <= 0) return 0;
  return static_cast<DWORD>(
      std::min<Duration>((left + kMillisecond - 1) / kMillisecond, INFINITE - 1));
}

// The current local time in RFC 3339 form with its offset from UTC.
std::string localTimestamp() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local = utc;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  FILETIME utcFile{};
  FILETIME localFile{};
  SystemTimeToFileTime(&utc, &utcFile);
  SystemTimeToFileTime(&local, &localFile);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
  };
  constexpr std::int64_t kTicksPerMinute = 60LL * 10'000'000;
  const std::int64_t offset = ticks(localFile) - ticks(utcFile);
  const int offsetMinutes =
      static_cast<int>((offset + (offset >= 0 ? 1 : -1) * kTicksPerMinute / 2) / kTicksPerMinute);
  return rfc3339(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                 offsetMinutes);
}

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

Result<UniqueFile> openNullDevice() {
  SECURITY_ATTRIBUTES attributes = inheritable();
  UniqueFile file(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, 0, nullptr));
  if (!file) return errorf("NUL: %w", lastError());
  return file;
}

// Starts the child hidden, with `input` and `output` (standard error too) as its standard
// handles. Only these two handles are inherited, whatever else this process holds open.
Result<UniqueHandleValue> startChild(std::string_view path,
                                     const std::vector<std::string>& arguments, HANDLE input,
                                     HANDLE output) {
  Result<std::wstring> program = wide(path);
  if (program.error) return program.error;
  Result<std::wstring> commandLine = wide(buildCommandLine(path, arguments));
  if (commandLine.error) return commandLine.error;
  Result<std::wstring> folder = wide(directoryOf(path));
  if (folder.error) return folder.error;

  HANDLE inherited[] = {input, output};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return errorf("InitializeProcThreadAttributeList: %w", lastError());
  }
  struct attributeListOwner {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~attributeListOwner() { DeleteProcThreadAttributeList(list); }
  } owner{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return errorf("UpdateProcThreadAttribute: %w", lastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.value.c_str(), commandLine.value.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      folder.value.c_str(), &startup.StartupInfo, &process)) {
    return errorf("CreateProcessW %s: %w", path, lastError());
  }
  CloseHandle(process.hThread);
  return UniqueHandleValue(process.hProcess);
}

// How a child's run ended.
struct runOutcome {
  Error run;                // start failure, exit status or abandoned output
  bool terminated = false;  // killed at the time limit
  std::string output;
};

Error exitError(HANDLE process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return errorf("GetExitCodeProcess: %w", lastError());
  return code == 0 ? Error() : Error::make(exitStatusText(code));
}

// Ends a child that outlived the time limit (the child only, not what it started).
void terminate(HANDLE process) {
  TerminateProcess(process, 1);
  WaitForSingleObject(process, static_cast<DWORD>(kWaitDelay / kMillisecond));
}

// Waits for a child whose output needs no reading.
runOutcome waitForChild(HANDLE process, Duration deadline) {
  runOutcome outcome;
  const DWORD waited = WaitForSingleObject(process, millisecondsUntil(deadline));
  if (waited == WAIT_TIMEOUT) {
    terminate(process);
    outcome.terminated = true;
  } else if (waited != WAIT_OBJECT_0) {
    outcome.run = errorf("WaitForSingleObject: %w", lastError());
    terminate(process);
    return outcome;
  }
  outcome.run = exitError(process);
  return outcome;
}

// Reads the child's output from `reader` (an overlapped pipe) while waiting for it; once the
// child has ended, the output is read for at most kWaitDelay more.
runOutcome captureChild(HANDLE process, HANDLE reader, Duration deadline) {
  runOutcome outcome;
  UniqueHandleValue event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    outcome.run = errorf("CreateEventW: %w", lastError());
    terminate(process);
    return outcome;
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  char chunk[4096];
  bool pending = false;
  bool endOfOutput = false;
  bool exited = false;
  bool abandoned = false;
  Duration outputDeadline = 0;
  std::uint64_t discarded = 0;

  while (true) {
    if (!pending && !endOfOutput) {
      ResetEvent(event.get());
      // A read that completes at once still signals the event, so both ways wait below.
      if (ReadFile(reader, chunk, sizeof chunk, nullptr, &overlapped) ||
          GetLastError() == ERROR_IO_PENDING) {
        pending = true;
      } else {
        endOfOutput = true;  // ERROR_BROKEN_PIPE: every writer has closed its end
      }
    }
    if (exited && endOfOutput) break;

    HANDLE waitOn[2];
    DWORD count = 0;
    if (!exited) waitOn[count++] = process;
    if (pending) waitOn[count++] = event.get();
    const DWORD timeout = millisecondsUntil(exited ? outputDeadline : deadline);
    const DWORD waited = WaitForMultipleObjects(count, waitOn, FALSE, timeout);
    if (waited == WAIT_TIMEOUT) {
      if (!exited) {
        terminate(process);
        outcome.terminated = true;  // the output is of no use any more
        break;
      }
      abandoned = true;
      break;
    }
    if (waited >= WAIT_OBJECT_0 + count) {
      outcome.run = errorf("WaitForMultipleObjects: %w", lastError());
      terminate(process);
      break;
    }
    if (waitOn[waited - WAIT_OBJECT_0] == process) {
      exited = true;
      outputDeadline = monotonicNow() + kWaitDelay;
      continue;
    }
    DWORD read = 0;
    pending = false;
    if (GetOverlappedResult(reader, &overlapped, &read, FALSE)) {
      // Past the cap the output is still read, so the child never blocks, but not kept.
      const std::size_t keep = std::min<std::size_t>(read, kOutputCap - outcome.output.size());
      outcome.output.append(chunk, keep);
      discarded += read - keep;
    } else {
      endOfOutput = true;
    }
  }
  if (pending) {
    // The buffer must outlive the read: cancel it and wait until the cancellation completes.
    DWORD read = 0;
    CancelIoEx(reader, &overlapped);
    GetOverlappedResult(reader, &overlapped, &read, TRUE);
  }
  if (discarded > 0) {
    logf("Client output beyond %d bytes discarded: %d bytes", kOutputCap, discarded);
  }
  if (outcome.run || outcome.terminated) return outcome;
  outcome.run = exitError(process);
  if (!outcome.run && abandoned) {
    outcome.run = Error::make("wait delay expired before the output was complete");
  }
  return outcome;
}

// An inbound pipe for the child's output: this end overlapped, the child's end inheritable.
struct outputPipe {
  UniqueFile reader;
  UniqueFile writer;
};
// Only SYSTEM, Administrators and this process's account may open the pipe; its name is
// random, and FILE_FLAG_FIRST_PIPE_INSTANCE refuses a name someone else created first.
Result<UniqueLocal> pipeSecurity() {
  PSID user = processUser();
  if (user == nullptr) return Error::make("the process's account cannot be read");
  UniqueLocal userText;
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(user, &text)) return lastError();
  userText.reset(text);
  const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;") + text + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return lastError();
  }
  return UniqueLocal(descriptor);
}

Result<outputPipe> createOutputPipe() {
  Result<UniqueLocal> security = pipeSecurity();
  if (security.error) return errorf("pipe security: %w", security.error);
  SECURITY_ATTRIBUTES pipeAttributes{sizeof pipeAttributes, security.value.get(), FALSE};
  outputPipe pipe;
  std::wstring wideName;
  for (int attempt = 0; attempt < 10 && !pipe.reader; ++attempt) {
    Result<std::uint64_t> number = randomNumber();
    if (number.error) return number.error;
    Result<std::wstring> name = wide(format("\\\\.\\pipe\\orvx-support-cli-%d", number.value));
    if (name.error) return name.error;
    wideName = name.value;
    pipe.reader = UniqueFile(CreateNamedPipeW(
        wideName.c_str(),
        PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
        0, &pipeAttributes));
    if (!pipe.reader && GetLastError() != ERROR_ACCESS_DENIED &&
        GetLastError() != ERROR_PIPE_BUSY) {
      return errorf("CreateNamedPipeW: %w", lastError());
    }
  }
  if (!pipe.reader) return errorf("CreateNamedPipeW: %w", lastError());
  SECURITY_ATTRIBUTES attributes = inheritable();
  pipe.writer = UniqueFile(
      CreateFileW(wideName.c_str(), GENERIC_WRITE, 0, &attributes, OPEN_EXISTING, 0, nullptr));
  if (!pipe.writer) return errorf("CreateFileW(pipe): %w", lastError());
  // Our end must be connected to the handle just opened, not to someone who got in first.
  ULONG clientProcess = 0;
  if (GetNamedPipeClientProcessId(pipe.reader.get(), &clientProcess) &&
      clientProcess != GetCurrentProcessId()) {
    return Error::make("the output pipe was connected by another process");
  }
  return pipe;
}

Result<std::string> runWithInstallerLog(std::string_view path, Duration deadline,
                                        const std::vector<std::string>& arguments) {
  // Written with administrator rights in the machine-wide folder: only a file of ours.
  Result<UniqueFile> opened = openLogFile(installerLogFile(), 0, true);
  if (opened.error) return opened.error;
  // The child gets an inheritable handle that can only append.
  UniqueFile log;
  if (!DuplicateHandle(GetCurrentProcess(), opened.value.get(), GetCurrentProcess(), log.put(),
                       FILE_APPEND_DATA | SYNCHRONIZE, TRUE, 0)) {
    return lastError();
  }
  opened.value.reset();
  const std::string header = installerLogHeader(localTimestamp(), arguments[0], path);
  DWORD written = 0;
  WriteFile(log.get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr);

  runOutcome outcome;
  Result<UniqueFile> input = openNullDevice();
  Result<UniqueHandleValue> child;
  if (input.error) {
    outcome.run = input.error;
  } else {
    child = startChild(path, arguments, input.value.get(), log.get());
    if (child.error) {
      outcome.run = child.error;
    } else {
      outcome = waitForChild(child.value.get(), deadline);
    }
  }
  logf("%s returned: %v", arguments[0], outcome.run);
  if (outcome.terminated || monotonicNow() >= deadline) return deadlineExceeded();
  return outcome.run;
}

Result<std::string> runCapturing(std::string_view path, Duration deadline,
                                 const std::vector<std::string>& arguments) {
  Result<UniqueFile> input = openNullDevice();
  if (input.error) return input.error;
  Result<outputPipe> pipe = createOutputPipe();
  if (pipe.error) return pipe.error;
  Result<UniqueHandleValue> child =
      startChild(path, arguments, input.value.get(), pipe.value.writer.get());
  if (child.error) return child.error;
  // Only the child may hold the writing end now, so its end (and its heirs') ends the output.
  pipe.value.writer.reset();
  input.value.reset();
  runOutcome outcome = captureChild(child.value.get(), pipe.value.reader.get(), deadline);
  if (outcome.terminated || monotonicNow() >= deadline) return deadlineExceeded();
  return Result<std::string>(cleanCapturedOutput(outcome.output), outcome.run);
}

}  // namespace

Result<std::string> runCLI(std::string_view path, Duration timeLimit,
                           const std::vector<std::string>& arguments) {
  const Duration deadline = monotonicNow() + timeLimit;
  if (isInstallerLogCommand(arguments)) return runWithInstallerLog(path, deadline, arguments);
  return runCapturing(path, deadline, arguments);
}

}  // namespace orvx
