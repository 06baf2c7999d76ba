#include "platform/detached_process.hpp"

// windows.h first: the trust headers need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <softpub.h>
#include <wintrust.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/read_only_file.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {

// No search path: `program` is used as given. The child gets no console of
// ours and no handle of ours; the system reaps it, so nothing waits.
std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  const std::wstring path = windows::system_path(program);
  std::wstring line = windows::command_line(program.native(), args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &started)) {
    return std::unexpected(windows::last_error_text());
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return StartedProcess{static_cast<int>(started.dwProcessId)};
}

// Starting an installer needs its Authenticode signature checked
// (WinVerifyTrust) on the very file that is then started; until that is
// built, nothing is started.
std::expected<StartedProcess, std::string> start_detached_image(std::string_view, const std::filesystem::path&,
                                                                const std::vector<std::string>&) {
  return std::unexpected(std::string("Starting a downloaded installer is not available on Windows yet"));
}

// The copy is a file beside the installer, written from the bytes read and
// then held open against writers and deleters until it is dropped, so the
// file the system checks and starts is the one whose bytes were read.
// `descriptor_` is the C runtime descriptor of that held handle.
std::expected<SealedImage, std::string> SealedImage::copy_of(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  auto bytes = file->read_all(limit);
  if (!bytes) return std::unexpected(bytes.error());
  const std::filesystem::path copy =
      path.parent_path() / (L"." + path.stem().native() + L"." + std::to_wstring(GetCurrentProcessId()) + L".exe");
  const std::wstring name = windows::system_path(copy);
  {
    windows::Handle out(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!out.valid()) return std::unexpected(windows::last_error_text());
    const DWORD written = windows::write_all(out.get(), *bytes);
    if (written != 0 || !FlushFileBuffers(out.get())) {
      out.reset();
      DeleteFileW(name.c_str());
      return std::unexpected(windows::error_text(written != 0 ? written : GetLastError()));
    }
  }
  windows::Handle held(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!held.valid()) {
    const std::string error = windows::last_error_text();
    DeleteFileW(name.c_str());
    return std::unexpected(error);
  }
  // Between the write and the open above another process could have
  // changed the file; from here on nobody can, so compare once.
  std::string back(bytes->size() + 1, '\0');
  DWORD got = 0;
  std::size_t total = 0;
  while (total < back.size() &&
         ReadFile(held.get(), back.data() + total,
                  static_cast<DWORD>(std::min<std::size_t>(back.size() - total, 1U << 30)), &got, nullptr) &&
         got > 0) {
    total += got;
  }
  if (total != bytes->size() || back.compare(0, total, *bytes) != 0) {
    held.reset();
    DeleteFileW(name.c_str());
    return std::unexpected(windows::error_text(ERROR_FILE_INVALID));
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(held.get()), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    held.reset();
    DeleteFileW(name.c_str());
    return std::unexpected(windows::error_text(ERROR_TOO_MANY_OPEN_FILES));
  }
  held.release();
  char* data = new char[bytes->size() + 1];
  std::memcpy(data, bytes->data(), bytes->size());
  return SealedImage(descriptor, data, bytes->size());
}

SealedImage::SealedImage(SealedImage&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

namespace {

// The held copy's own name.
std::wstring held_name(int descriptor) {
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(windows::handle_of(descriptor), buffer, 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return {};
  return std::wstring(buffer, length);
}

}  // namespace

// The copy is removed once dropped; a started installer keeps it in use, and
// then it stays until the next download's pruning.
SealedImage::~SealedImage() {
  if (descriptor_ >= 0) {
    const std::wstring name = held_name(descriptor_);
    _close(descriptor_);
    if (!name.empty()) DeleteFileW(name.c_str());
  }
  delete[] data_;
}

std::expected<void, SealedImage::SignatureFault> SealedImage::embedded_signature_trusted() const {
  const std::wstring name = held_name(descriptor_);
  if (name.empty()) return std::unexpected(SignatureFault{false, windows::last_error_text()});
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = name.c_str();
  file.hFile = windows::handle_of(descriptor_);
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revoked certificates count: the whole chain is checked.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (verdict == ERROR_SUCCESS) return {};
  const auto code = static_cast<DWORD>(verdict);
  const bool unsigned_program =
      verdict == TRUST_E_NOSIGNATURE || verdict == TRUST_E_SUBJECT_FORM_UNKNOWN || verdict == TRUST_E_PROVIDER_UNKNOWN;
  return std::unexpected(SignatureFault{unsigned_program, windows::error_text(code)});
}

// Started from the held copy: the checked file, which nobody could change.
std::expected<StartedProcess, std::string> SealedImage::start(const std::filesystem::path& /*program*/,
                                                              const std::vector<std::string>& args) const {
  const std::wstring name = held_name(descriptor_);
  if (name.empty()) return std::unexpected(windows::last_error_text());
  return start_detached(std::filesystem::path(name), args);
}

}  // namespace tidelark::platform
