/*
 * Checks a new file name against the Windows naming rules and builds a key for comparing names
 * without regard to case. system_name_fault returns the first fault it meets as text, or an empty
 * string when the name passes, as an empty name does here.
 */
#include "platform/name_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

// Device names that Windows opens instead of a file, whatever the extension.
bool reserved_device(std::string_view name) {
  // "con .txt" is cut to "con ", trimmed to "con" and raised to "CON", so it is reserved.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

std::string system_name_fault(std::string_view name) {
  for (char c : name) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and pass
    // for control characters.
    if (static_cast<unsigned char>(c) < 0x20) return "新文件名不能含有控制字符";
  }
  // ":" would name an alternate data stream of another file.
  if (const auto bad = name.find_first_of("<>:\"/\\|?*"); bad != std::string_view::npos) {
    // The characters searched for are all ASCII, so a single byte is the whole character.
    return std::string("新文件名不能含有 \"") + name[bad] + "\"";
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return "新文件名不能以 \".\" 或空格结尾";
  if (reserved_device(name)) return "新文件名是 Windows 保留的设备名: " + std::string(name.substr(0, name.find('.')));
  return {};
}

// The system's own upper-casing, the same in every locale, as NTFS compares.
std::string name_key(std::string_view name) {
  std::wstring wide = windows::widen(name);
  if (wide.empty()) return {};
  std::wstring upper(wide.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                   upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  // If the mapping fails, the name serves as its own key, with its case kept.
  if (length <= 0) return std::string(name);
  upper.resize(static_cast<std::size_t>(length));
  return windows::narrow(upper);
}

}  // namespace tidelark::platform
