#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_times.hpp"

namespace tidelark::platform {

// A file opened for reading only, closed when the object goes away. Opening
// never blocks (a FIFO or device named like a photo gives a file that simply
// has no data to offer).
class ReadOnlyFile {
 public:
  static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);

  enum class LastLink { Follow, Refuse };

  // Opens `path` only when it is a regular file, for paths we did not make
  // ourselves. Never waits: a FIFO, device, socket or folder is refused at
  // once with a text saying so; other failures give the system's text.
  // With LastLink::Refuse a link at the final name is refused too.
  static std::expected<ReadOnlyFile, std::string> open_regular(const std::filesystem::path& path,
                                                               LastLink links = LastLink::Follow);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // What the file system reported of the open file when it was opened
  // (type, size, modified and birth times).
  const FileStatus& status() const { return status_; }
  std::uint64_t size() const { return status_.size; }

  // Reads up to `length` bytes at `offset` without moving any file position;
  // returns the count read (short only at the end of the file), or nothing on
  // a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t length) const;

  // The whole content, read until the end of the file; more than `limit`
  // bytes (however the file grew meanwhile) gives "File too large".
  std::expected<std::string, std::string> read_all(std::uint64_t limit) const;

  // Hands the descriptor (close-on-exec) over as a stdio stream for libraries
  // that read through FILE*; this object is left without a file. Nothing
  // when the stream cannot be made (the descriptor is then closed).
  std::FILE* release_as_stream();

  // Hands the descriptor over; the caller closes it (close_descriptor).
  int release_descriptor();

  // A name that reaches exactly this open file, for libraries that only
  // open by name: what they read is the file checked here, even if its
  // name is swapped for another file (or a FIFO) meanwhile. Valid while
  // this object lives.
  std::string name_of_open_file() const;

 private:
  ReadOnlyFile(int descriptor, const FileStatus& status) : descriptor_(descriptor), status_(status) {}
  int descriptor_ = -1;
  FileStatus status_;
};

// Closes a descriptor handed over by release_descriptor that no one took.
void close_descriptor(int descriptor);

}  // namespace tidelark::platform
