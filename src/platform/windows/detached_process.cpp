#include "platform/detached_process.hpp"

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

// The copy lives in this process's memory; `descriptor_` is unused.
std::expected<SealedImage, std::string> SealedImage::copy_of(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  auto bytes = file->read_all(limit);
  if (!bytes) return std::unexpected(bytes.error());
  char* data = new char[bytes->size() + 1];
  std::memcpy(data, bytes->data(), bytes->size());
  return SealedImage(-1, data, bytes->size());
}

SealedImage::SealedImage(SealedImage&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SealedImage::~SealedImage() { delete[] data_; }

std::expected<StartedProcess, std::string> SealedImage::start(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args) const {
  return start_detached_image(bytes(), program, args);
}

}  // namespace tidelark::platform
