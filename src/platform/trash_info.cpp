/*
 * Recovers where a trashed item came from, out of two record formats: the text of a freedesktop
 * info file and the binary record of the Windows recycle bin. Both parsers give nothing, not a
 * partial result, when the data does not fit.
 */
#include "platform/trash_info.hpp"

#include <cstring>
#include <string_view>

#include "platform/percent_decode.hpp"

namespace tidelark::platform {

std::optional<std::string> trash_info_path(const std::string& info) {
  if (!info.starts_with("[Trash Info]")) return std::nullopt;
  // The newline in the pattern ties the key to the start of a line; the first such line wins.
  auto at = info.find("\nPath=");
  if (at == std::string::npos) return std::nullopt;
  auto start = at + 6;
  auto end = info.find('\n', start);
  auto out =
      percent_decode(std::string_view(info).substr(start, end == std::string::npos ? std::string::npos : end - start));
  if (!out || out->empty()) return std::nullopt;
  return out;
}

namespace {

// Little-endian, as every Windows writes them.
template <class T>
T read_le(std::string_view bytes, std::size_t at) {
  T out = 0;
  // Runs from the highest byte down, so the bytes 34 12 give 0x12, then 0x1234.
  for (std::size_t i = sizeof(T); i-- > 0;)
    out = static_cast<T>((out << 8) | static_cast<unsigned char>(bytes[at + i]));
  return out;
}

bool absolute_windows_path(std::u16string_view path) {
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == u':' && path[2] == u'\\') return true;
  return path.size() > 2 && path.starts_with(u"\\\\");
}

}  // namespace

std::optional<RecycledItem> recycled_item(std::string_view bytes) {
  constexpr std::size_t kHeader = 24;
  constexpr std::size_t kVersion1Chars = 260;
  if (bytes.size() < kHeader) return std::nullopt;
  const auto version = read_le<std::uint64_t>(bytes, 0);
  std::size_t start = kHeader;
  std::size_t chars = 0;
  if (version == 1) {
    chars = kVersion1Chars;
  } else if (version == 2) {
    if (bytes.size() < kHeader + 4) return std::nullopt;
    chars = read_le<std::uint32_t>(bytes, kHeader);
    start += 4;
  } else {
    return std::nullopt;
  }
  // The characters must fill the rest exactly: version 2 with a count of 10 needs 28 + 20 = 48
  // bytes. This also keeps the reads below in range.
  if (chars == 0 || (bytes.size() - start) / 2 != chars || (bytes.size() - start) % 2 != 0) return std::nullopt;
  std::u16string path;
  for (std::size_t i = 0; i < chars; ++i) {
    const auto c = read_le<char16_t>(bytes, start + 2 * i);
    if (c == u'\0') break;
    path += c;
  }
  // A path as long as the count means no NUL ended it, so the record is refused.
  if (path.size() == chars || !absolute_windows_path(path)) return std::nullopt;
  return RecycledItem{std::move(path), read_le<std::uint64_t>(bytes, 8),
                      from_windows_ticks(read_le<std::uint64_t>(bytes, 16))};
}

}  // namespace tidelark::platform
