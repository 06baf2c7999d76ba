#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/unique_fd.hpp"
#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"

extern char** environ;

namespace tidelark::platform {

namespace {

// Starts `exec_path` with argv[0] `program`; `keep` (when >= 0) is a
// close-on-exec descriptor the child keeps open across its exec.
std::expected<StartedProcess, std::string> spawn_detached(const char* exec_path, const std::filesystem::path& program,
                                                          const std::vector<std::string>& args, int keep) {
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 onto itself clears close-on-exec in the child only.
  if (keep >= 0) posix_spawn_file_actions_adddup2(&actions, keep, keep);
  // The child must not inherit our blocked or ignored signals, and must not
  // end with our terminal's process group.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // glibc reports a failed exec (missing file, no permission, unknown format)
  // here, not as an exit code of the child.
  int rc = posix_spawn(&pid, exec_path, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return std::unexpected(os_error_text(rc));

  // Not waited for by the caller; this thread only collects the exit status
  // so the process table keeps no zombie.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    // NOLINTNEXTLINE(bugprone-empty-catch): the child runs either way; it started, so that is the answer.
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by init once we exit.
  }
  return StartedProcess{static_cast<int>(pid)};
}

}  // namespace

std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  return spawn_detached(program.c_str(), program, args, -1);
}

namespace {

// A new in-memory file that can be sealed; its name shows in /proc only.
std::expected<int, std::string> new_memory_file(const std::filesystem::path& program) {
  int fd = ::memfd_create(program.filename().c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::unexpected(last_os_error_text());
  return fd;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Seals the written file and answers a read-only descriptor of it: exec
// refuses a file that is open for writing, so the writer is closed; a
// script's interpreter reads it through the same /proc path.
std::expected<int, std::string> seal(Fd writer) {
  if (::fcntl(writer.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::unexpected(last_os_error_text());
  }
  const std::string writer_path = "/proc/self/fd/" + std::to_string(writer.get());
  int reader = ::open(writer_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return std::unexpected(last_os_error_text());
  return reader;
}

std::expected<StartedProcess, std::string> spawn_sealed(int reader, const std::filesystem::path& program,
                                                        const std::vector<std::string>& args) {
  const std::string exec_path = "/proc/self/fd/" + std::to_string(reader);
  return spawn_detached(exec_path.c_str(), program, args, reader);
}

}  // namespace

std::expected<StartedProcess, std::string> start_detached_image(std::string_view image,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args) {
  auto made = new_memory_file(program);
  if (!made) return std::unexpected(made.error());
  Fd writer(*made);
  if (!write_all(writer.get(), image)) return std::unexpected(last_os_error_text());
  auto sealed = seal(std::move(writer));
  if (!sealed) return std::unexpected(sealed.error());
  Fd reader(*sealed);
  return spawn_sealed(reader.get(), program, args);
}

std::expected<SealedImage, std::string> SealedImage::copy_of(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > limit) return std::unexpected(os_error_text(EFBIG));
  auto made = new_memory_file(path);
  if (!made) return std::unexpected(made.error());
  Fd writer(*made);
  // Piece by piece: the heap never holds more than one piece of the file.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> piece(kPiece);
  std::uint64_t size = 0;
  for (;;) {
    auto got = file->read_at(size, piece.data(), piece.size());
    if (!got) return std::unexpected(last_os_error_text());
    if (*got == 0) break;
    // The file may have grown since it was opened.
    if (size + *got > limit) return std::unexpected(os_error_text(EFBIG));
    if (!write_all(writer.get(), std::string_view(piece.data(), *got))) return std::unexpected(last_os_error_text());
    size += *got;
  }
  auto sealed = seal(std::move(writer));
  if (!sealed) return std::unexpected(sealed.error());
  Fd reader(*sealed);
  const char* data = nullptr;
  if (size > 0) {
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, reader.get(), 0);
    if (mapped == MAP_FAILED) return std::unexpected(last_os_error_text());
    data = static_cast<const char*>(mapped);
  }
  return SealedImage(reader.release(), data, static_cast<std::size_t>(size));
}

SealedImage::SealedImage(SealedImage&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SealedImage::~SealedImage() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<StartedProcess, std::string> SealedImage::start(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args) const {
  return spawn_sealed(descriptor_, program, args);
}

std::expected<void, SealedImage::SignatureFault> SealedImage::embedded_signature_trusted() const {
  return std::unexpected(SignatureFault{true, "programs carry no embedded signature on Linux"});
}

}  // namespace tidelark::platform
