#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark::platform {

// Bytes as UTF-8 text: every maximal ill-formed subsequence becomes one
// U+FFFD, the way the Unicode standard recommends, so the same name always
// shows the same way.
std::string utf8_lossy(std::string_view bytes);

// A file-system name or path (native form) as UTF-8 text for the interface.
std::string path_text(std::string_view native);

// A name or path as the narrow text the scan works with: the native bytes
// on Linux (path_text() makes them showable), UTF-8 on Windows.
std::string narrow_name(const std::filesystem::path& name);

// The path that the program's text of one names: the inverse of
// narrow_name. A std::string turned into a path by the library's own
// conversion is read as the system's code page on Windows, not as UTF-8, so
// every path made from text goes through here.
std::filesystem::path path_from_text(std::string_view text);

// Whether the text `path` names one file only. A name that is not valid
// UTF-8 is shown with U+FFFD in it, and so may read the same as another
// name of its folder, the very text included; a part of `path` holding
// U+FFFD that another entry of its folder also shows as cannot tell them
// apart. Parts without U+FFFD are never in doubt.
bool names_one_file(std::string_view path);

// The last part of a path text: what follows its last "/" (or "\" on
// Windows; "/p/a.jpg" gives "a.jpg"). A path that ends in "/", or has no part after it, is given
// whole, so that a message never names an empty file.
std::string_view base_name(std::string_view path);

// What stands before the last part of a path text, its last separator
// included ("/p/a.jpg" gives "/p/"); empty when there is no separator.
std::string_view folder_prefix(std::string_view path);

// The system's own separator, the one paths the program makes are joined with.
inline constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// `path` made absolute against the working folder and lexically normal
// (no ".", ".." or doubled separators). A path that is so already comes
// back as it is, without taking it apart: batches check thousands of them.
std::string absolute_normal(const std::string& path);

}  // namespace tidelark::platform
