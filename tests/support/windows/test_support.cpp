// The shared test helpers for the Windows build (run under Wine in CI).

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/path_text.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide.hpp"
#include "support/test_support.hpp"

namespace tidelark::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto candidate = base / ("tidelark-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(counter++));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

// As UTF-16, so that a value outside the code page arrives whole; an empty
// value removes the variable on Windows.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  const std::wstring wide = platform::windows::widen(name_);
  if (const wchar_t* old = _wgetenv(wide.c_str())) old_ = platform::windows::narrow(old);
  _wputenv_s(wide.c_str(), platform::windows::widen(value.value_or("")).c_str());
}

ScopedEnv::~ScopedEnv() {
  _wputenv_s(platform::windows::widen(name_).c_str(), platform::windows::widen(old_.value_or("")).c_str());
}

// Every file of ours lives under LocalAppData, moved here by the one
// variable that does so. The XDG ones are left as they are: Wine's recycle
// bin (the host's trash) reads them once per process, so a change here would
// reach the programs this test starts but not this one.
IsolatedHome::IsolatedHome() {
  env_.push_back(std::make_unique<ScopedEnv>("TIDELARK_LOCAL_APP_DATA", platform::narrow_name(dir_.path())));
}

std::filesystem::path IsolatedHome::settings_file() const {
  return dir_.path() / "com.wendmoor.tidelark" / "config.json";
}

std::filesystem::path IsolatedHome::journal_dir() const { return dir_.path() / "Tidelark" / "journal"; }

std::filesystem::path IsolatedHome::cache_dir() const { return dir_.path() / "Tidelark"; }

namespace {

// The current environment with `env` laid over it, as a block of UTF-16
// "NAME=value" strings ended by an empty one. Names are compared as Windows
// does, without regard to case.
std::wstring environment_block(const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::wstring, std::wstring,
           decltype([](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; })>
      merged;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* e = current; *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring entry(e);
    // Entries such as "=C:=C:\" name per-drive folders; keep them whole.
    const std::size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    merged[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : env) {
    if (value) {
      merged[platform::windows::widen(name)] = platform::windows::widen(*value);
    } else {
      merged.erase(platform::windows::widen(name));
    }
  }
  std::wstring block;
  for (const auto& [name, value] : merged) {
    block += name + L"=" + value;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

void drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env, double timeout_seconds) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  const std::wstring program = platform::windows::widen(argv.at(0));
  std::wstring line = platform::windows::command_line(program, std::vector<std::string>(argv.begin() + 1, argv.end()));
  std::wstring block = environment_block(env);
  PROCESS_INFORMATION started{};
  const BOOL ok =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started);
  const DWORD why = GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!ok) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.err = "spawn failed: " + platform::windows::error_text(why);
    return result;
  }
  CloseHandle(started.hThread);
  std::thread out_reader(drain, out_read, std::ref(result.out));
  std::thread err_reader(drain, err_read, std::ref(result.err));
  if (WaitForSingleObject(started.hProcess, static_cast<DWORD>(timeout_seconds * 1000)) == WAIT_TIMEOUT) {
    result.timed_out = true;
    TerminateProcess(started.hProcess, 255);
    WaitForSingleObject(started.hProcess, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  // The C runtime ends text lines with "\r\n" on Windows; the tests read
  // lines. A lone "\r" (a progress line redrawn) stays.
  for (std::string* text : {&result.out, &result.err}) {
    std::string lines;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
      lines.push_back((*text)[i]);
    }
    *text = std::move(lines);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD code = 0;
  if (!result.timed_out && GetExitCodeProcess(started.hProcess, &code)) result.exit_code = static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (K32GetProcessMemoryInfo(started.hProcess, &memory, sizeof memory)) {
    result.peak_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  CloseHandle(started.hProcess);
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::filesystem::path fixtures_dir() { return std::filesystem::u8path(TIDELARK_FIXTURES_DIR); }

}  // namespace tidelark::test
