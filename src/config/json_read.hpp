#pragma once

// Typed reading of JSON values with the fault descriptions users and callers
// see in argument errors ("invalid type: string \"x\", expected u32",
// "missing field `mode`").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidelark::json {

using Json = nlohmann::ordered_json;

// A value that cannot be read as the wanted type; what() is the description.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How a value is named in a fault: string "abc", integer `5`, floating point
// `2.5`, boolean `true`, null, sequence, map.
std::string describe(const Json& value);

[[noreturn]] void throw_invalid_type(const Json& value, std::string_view expected);

std::string read_string(const Json& value);
std::optional<std::string> read_optional_string(const Json& value);  // null allowed
// A string that names a file or an address: a NUL inside is refused, since
// the system would see only the text before it.
std::string read_path(const Json& value);
std::vector<std::string> read_path_array(const Json& value);
bool read_bool(const Json& value);
std::uint32_t read_u32(const Json& value);
std::uint64_t read_u64(const Json& value);
std::vector<std::string> read_string_array(const Json& value);
std::optional<std::vector<std::string>> read_optional_string_array(const Json& value);

// Reads a record: the value must be an object ("expected struct <Name>").
class ObjectReader {
 public:
  ObjectReader(const Json& value, std::string_view struct_name);

  // A required field; missing gives "missing field `key`".
  template <class Read>
  auto required(std::string_view key, Read read) const {
    const Json* field = find(key);
    if (field == nullptr) throw ReadError("missing field `" + std::string(key) + "`");
    return read(*field);
  }

  // A field that takes `fallback` when missing.
  template <class Read, class T>
  auto optional(std::string_view key, Read read, T fallback) const -> decltype(read(std::declval<const Json&>())) {
    const Json* field = find(key);
    if (field == nullptr) return fallback;
    return read(*field);
  }

  const Json* find(std::string_view key) const;

 private:
  const Json& object_;
};

// One of the listed names: "unknown variant `X`, expected `A` or `B`".
std::string read_variant(const Json& value, const std::vector<std::string_view>& names);

// Every JSON text that comes from outside (command arguments, config.json)
// is read with these bounds. Deeper nesting is refused, not parsed: no
// legitimate value comes near it, and a few bytes per level would otherwise
// cost memory by the gigabyte.
inline constexpr std::size_t kMaxDepth = 64;
// What the parsed value may cost in memory, charged as it is built (what
// the allocator holds, within a few percent): a small text such as
// "[{},{},...]" would otherwise grow twenty-fold. A longer text may take
// up to kMaxParsedPerTextByte times its own size: a batch's operations cost
// three to four times their text, and 100,000 of them in a folder of 100
// characters are 53 MB of text.
inline constexpr std::size_t kMaxParsedBytes = std::size_t{128} * 1024 * 1024;
inline constexpr std::size_t kMaxParsedPerTextByte = 6;

// The memory bound of a text of `text_size` bytes.
constexpr std::size_t parsed_bytes_bound(std::size_t text_size) {
  return text_size > kMaxParsedBytes / kMaxParsedPerTextByte ? text_size * kMaxParsedPerTextByte : kMaxParsedBytes;
}

struct ParseFault {
  enum class Kind { Syntax, TooDeep, TooLarge };
  Kind kind = Kind::Syntax;
  std::string text;  // "parse error at line 1, column 2: ...", or which bound was passed
};

// Told of a key given again inside one object, once however often it comes
// again: `depth` is that object's nesting (1 for the top-level object);
// `top_key` the key of the top-level object under which it lies, when the
// top level is an object and depth > 1. The parsed value keeps the first
// place of the key and the last value.
using DuplicateKeyHook =
    std::function<void(std::size_t depth, std::optional<std::string_view> top_key, const std::string& key)>;

// One JSON value (surrounding white space allowed, nothing else), in time
// linear in the text, within kMaxDepth and parsed_bytes_bound(text.size()). The values, and
// the syntax faults with their texts, are the library parser's; but where the
// library ends the text at a NUL byte and ignores the rest, this refuses it.
std::expected<Json, ParseFault> parse_bounded(std::string_view text, const DuplicateKeyHook& on_duplicate = {});

// Text for output: invalid UTF-8 can never reach JSON text unescaped.
std::string dump(const Json& value, int indent = -1);

}  // namespace tidelark::json
