#pragma once

// Starting a program that outlives us.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark::platform {

struct StartedProcess {
  int pid = 0;
};

// Starts `program` (no search path, no shell) with exactly `args` after the
// program name, in a session of its own with stdin from /dev/null, and does
// not wait for it. The child is reaped in the background when it ends, so no
// zombie is left while we run. On failure: the system's error text, e.g.
// "Exec format error (os error 8)".
std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args);

// The same for a program given as its bytes, e.g. an installer whose
// signature was just checked: it starts from a sealed in-memory copy of
// exactly `image`, never from a file that could be swapped between the
// check and the start. `program` is only its name (argv[0]).
std::expected<StartedProcess, std::string> start_detached_image(std::string_view image,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args);

// A program's bytes in a sealed in-memory file, copied there from a file
// piece by piece: the one copy in memory, read-only for everyone from then
// on, so the bytes checked are the bytes started.
class SealedImage {
 public:
  // The regular file at `path`, at most `limit` bytes; refused as
  // read_whole_file refuses (a FIFO, a device, a folder, a larger file).
  static std::expected<SealedImage, std::string> copy_of(const std::filesystem::path& path, std::uint64_t limit);

  SealedImage(SealedImage&& other) noexcept;
  SealedImage& operator=(SealedImage&&) = delete;
  SealedImage(const SealedImage&) = delete;
  SealedImage& operator=(const SealedImage&) = delete;
  ~SealedImage();

  // The sealed copy mapped read-only: its pages, not a second copy.
  std::string_view bytes() const { return {data_, size_}; }

  struct SignatureFault {
    bool unsigned_program = false;  // it carries no signature at all
    std::string text;               // the system's reason
  };
  // The system's verdict on the code signature the copy carries in itself
  // (Authenticode on Windows, through WinVerifyTrust). Linux programs carry
  // none: always refused there.
  std::expected<void, SignatureFault> embedded_signature_trusted() const;

  // Starts the copy as start_detached_image does.
  std::expected<StartedProcess, std::string> start(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args) const;

 private:
  SealedImage(int descriptor, const char* data, std::size_t size) : descriptor_(descriptor), data_(data), size_(size) {}
  int descriptor_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tidelark::platform
