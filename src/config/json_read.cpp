/*
 * Turns parsed JSON values into C++ values, or throws ReadError with a text that tells what was
 * found and what was wanted. The basic readers test the kind first and hand a mismatch to
 * throw_invalid_type, which words the value through describe. The array readers run such a reader
 * on each item, so the first bad item ends the whole read. ObjectReader looks up the fields of a
 * record for use with these readers.
 */
#include "config/json_read.hpp"

#include <limits>
#include <vector>

#include "platform/path_text.hpp"

namespace tidelark::json {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      // The replace handler matters here: dump's default handler throws on invalid UTF-8, and that
      // exception would take the place of the fault being described.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::null:
      return "null";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Binary and discarded values end up here.
    default:
      return "value";
  }
}

void throw_invalid_type(const Json& value, std::string_view expected) {
  throw ReadError("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

std::string read_string(const Json& value) {
  if (!value.is_string()) throw_invalid_type(value, "a string");
  return value.get<std::string>();
}

std::optional<std::string> read_optional_string(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return read_string(value);
}

std::string read_path(const Json& value) {
  auto text = read_string(value);
  if (text.find('\0') != std::string::npos) {
    throw ReadError("invalid value: " + describe(value) + ", expected a path without NUL characters");
  }
  // Text shown for a name that is not valid UTF-8 could stand for another
  // file; acting on it could touch the wrong one.
  if (!platform::names_one_file(text)) {
    throw ReadError("invalid value: " + describe(value) +
                    ", expected a path that names one file (a name on it is not valid UTF-8)");
  }
  return text;
}

std::vector<std::string> read_path_array(const Json& value) {
  if (!value.is_array()) throw_invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(read_path(item));
  return out;
}

bool read_bool(const Json& value) {
  if (!value.is_boolean()) throw_invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {
std::uint64_t read_unsigned(const Json& value, std::uint64_t max, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    // The bound is inclusive: for u32, 4294967295 is returned and 4294967296 is refused as an
    // invalid value, not an invalid type.
    if (n > max) throw ReadError("invalid value: " + describe(value) + ", expected " + std::string(name));
    return n;
  }
  // is_number_integer is also true for unsigned numbers, so this test has to follow the one above.
  // What is left is stored as signed: a parsed -5 gives "invalid value: integer `-5`, expected
  // u32", while 2.5 falls through to "invalid type".
  if (value.is_number_integer()) {
    throw ReadError("invalid value: " + describe(value) + ", expected " + std::string(name));
  }
  throw_invalid_type(value, name);
}
}  // namespace

std::uint32_t read_u32(const Json& value) {
  // The cast loses nothing, since read_unsigned has already thrown for a number above the u32
  // maximum.
  return static_cast<std::uint32_t>(read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t read_u64(const Json& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::vector<std::string> read_string_array(const Json& value) {
  if (!value.is_array()) throw_invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(read_string(item));
  return out;
}

std::optional<std::vector<std::string>> read_optional_string_array(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return read_string_array(value);
}

// Only a reference to `value` is kept, so the value must outlive the reader.
ObjectReader::ObjectReader(const Json& value, std::string_view struct_name) : object_(value) {
  if (!value.is_object()) throw_invalid_type(value, "struct " + std::string(struct_name));
}

// The pointer leads into the object itself, without a copy. A key that is present with null gives
// a non-null pointer, so optional() passes that null to its reader and does not use the fallback.
const Json* ObjectReader::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string read_variant(const Json& value, const std::vector<std::string_view>& names) {
  if (!value.is_string()) throw_invalid_type(value, "a string");
  auto text = value.get<std::string>();
  // The match is exact, including case.
  for (auto name : names) {
    if (text == name) return text;
  }
  std::string expected;
  // Two names read as "`A` or `B`"; another count gives a list, such as "one of `A`, `B`, `C`".
  if (names.size() == 2) {
    expected = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    expected = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += "`" + std::string(names[i]) + "`";
    }
  }
  throw ReadError("unknown variant `" + text + "`, expected " + expected);
}

std::string dump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tidelark::json
