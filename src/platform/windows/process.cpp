#include "platform/process.hpp"

#include <algorithm>
#include <vector>

#include "platform/windows/command_line.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

using Clock = std::chrono::steady_clock;
using windows::Handle;

// The full path of `program`: as given when it names a folder, else looked
// up in PATH (".exe" added when it has no extension).
std::wstring find_program(const std::string& program) {
  std::wstring name = windows::widen(program);
  if (name.find_first_of(L"\\/") != std::wstring::npos) return name;
  wchar_t found[32768];
  const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", 32768, found, nullptr);
  if (length == 0 || length >= 32768) return {};
  return std::wstring(found, length);
}

// The null device for the child's standard input and error.
HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// Moves what the pipe holds now into `out`, keeping at most `max` bytes;
// false once more came than that.
bool drain(HANDLE pipe, std::string& out, std::size_t max) {
  char buffer[16384];
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return true;
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) return true;
    if (got > max - out.size()) {
      out.append(buffer, max - out.size());
      return false;
    }
    out.append(buffer, got);
  }
}

}  // namespace

// The child and everything it starts run in a job that is closed (and so
// killed) when the call returns. No console window opens for it.
RunResult run_and_capture(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, std::size_t max_output, const std::stop_token& stop) {
  RunResult result;
  if (program.empty() || stop.stop_requested()) return result;
  const std::wstring path = find_program(program);
  if (path.empty()) return result;

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) return result;
  Handle reader(read_end);
  Handle writer(write_end);
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  Handle null_in(open_null(GENERIC_READ));
  Handle null_err(open_null(GENERIC_WRITE));
  if (!null_in.valid() || !null_err.valid()) return result;

  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return result;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Only these three handles are inherited, whatever else is open.
  HANDLE handles[3] = {null_in.get(), writer.get(), null_err.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return result;
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, static_cast<void*>(handles), sizeof handles,
                            nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = writer.get();
  startup.StartupInfo.hStdError = null_err.get();
  startup.lpAttributeList = list;
  std::wstring line = windows::command_line(path, args);
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                 &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(list);
  if (!ok) return result;
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  // In the job before it runs a single instruction, so nothing escapes it.
  AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());
  writer.reset();

  const auto deadline = Clock::now() + limit;
  result.status = RunStatus::Finished;
  for (;;) {
    if (!drain(reader.get(), result.out, max_output)) {
      result.status = RunStatus::TooMuchOutput;
      break;
    }
    if (WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0) {
      // What it wrote just before it ended is still in the pipe.
      if (!drain(reader.get(), result.out, max_output)) result.status = RunStatus::TooMuchOutput;
      break;
    }
    if (Clock::now() >= deadline) {
      result.status = RunStatus::TimedOut;
      result.out.clear();
      break;
    }
    if (stop.stop_requested()) {
      result.status = RunStatus::Stopped;
      result.out.clear();
      break;
    }
  }
  TerminateJobObject(job.get(), 1);
  return result;
}

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace tidelark::platform
