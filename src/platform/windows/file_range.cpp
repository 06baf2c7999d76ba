/*
 * Reads up to `length` bytes from the start or the end of a file. The size taken from the open
 * handle fixes both the start offset and the buffer, and a loop of positioned reads then fills
 * that buffer. A failed open, size query or read gives nullopt instead of partial data.
 */
#include "platform/file_range.hpp"

#include <algorithm>

#include "platform/windows/wide.hpp"

namespace tidelark::platform {

// A reparse point at the final name is opened itself, not followed.
std::optional<std::string> read_file_end(const std::filesystem::path& path, FileEnd end, std::size_t length) {
  const windows::Handle file(CreateFileW(windows::system_path(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::nullopt;
  const auto total = static_cast<std::uint64_t>(std::max<LONGLONG>(size.QuadPart, 0));
  // With length 300, the tail of a 1000-byte file starts at 700; a file no longer than that starts
  // at 0, so the subtraction cannot wrap.
  const std::uint64_t start = end == FileEnd::Tail && total > length ? total - length : 0;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(length, total)), '\0');
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(start);
  at.OffsetHigh = static_cast<DWORD>(start >> 32);
  std::size_t got = 0;
  while (got < out.size()) {
    DWORD n = 0;
    // ReadFile counts in a DWORD, so larger requests go in pieces of at most 1 GiB.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1U << 30));
    if (!ReadFile(file.get(), out.data() + got, chunk, &n, &at)) return std::nullopt;
    if (n == 0) break;
    got += n;
    const std::uint64_t next = start + got;
    at.Offset = static_cast<DWORD>(next);
    at.OffsetHigh = static_cast<DWORD>(next >> 32);
  }
  out.resize(got);
  return out;
}

}  // namespace tidelark::platform
