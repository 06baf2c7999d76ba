#include "config/json_read.hpp"

#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/path_text.hpp"

namespace tidelark::json {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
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
    if (n > max) throw ReadError("invalid value: " + describe(value) + ", expected " + std::string(name));
    return n;
  }
  if (value.is_number_integer()) {
    throw ReadError("invalid value: " + describe(value) + ", expected " + std::string(name));
  }
  throw_invalid_type(value, name);
}
}  // namespace

std::uint32_t read_u32(const Json& value) {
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

ObjectReader::ObjectReader(const Json& value, std::string_view struct_name) : object_(value) {
  if (!value.is_object()) throw_invalid_type(value, "struct " + std::string(struct_name));
}

const Json* ObjectReader::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string read_variant(const Json& value, const std::vector<std::string_view>& names) {
  if (!value.is_string()) throw_invalid_type(value, "a string");
  auto text = value.get<std::string>();
  for (auto name : names) {
    if (text == name) return text;
  }
  std::string expected;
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

namespace {

// Builds the value from the parser's events, as the library's own builder
// does, with two differences. Its builder with a callback scans the whole
// enclosing array or object after every object closes, so a list of
// n records cost n^2 steps; this one never looks back. And it stops at the
// nesting and memory bounds instead of building whatever it is given.
class BoundedBuilder final : public nlohmann::json_sax<Json> {
 public:
  BoundedBuilder(Json& root, const DuplicateKeyHook& on_duplicate) : root_(root), on_duplicate_(on_duplicate) {}

  bool null() override { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) override { return place(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) override { return place(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return place(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override { return place(Json(value)) != nullptr; }
  bool string(string_t& value) override {
    return charge(kStringCost + heap_bytes(value)) && place(Json(std::move(value))) != nullptr;
  }
  bool binary(binary_t&) override { return false; }  // never in JSON text

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    auto& items = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
    if (frames_.size() == 1) top_key_ = key;
    std::optional<std::size_t> at;
    if (frame.index) {
      auto it = frame.index->find(key);
      if (it != frame.index->end()) at = it->second;
    } else {
      for (std::size_t i = 0; i < items.size() && !at; ++i) {
        if (items[i].first == key) at = i;
      }
    }
    if (at) {
      if (on_duplicate_) {
        std::optional<std::string_view> top;
        if (frames_.size() > 1 && root_.is_object()) top = top_key_;
        on_duplicate_(frames_.size(), top, key);
      }
      frame.slot = &items[*at].second;
      return true;
    }
    if (!charge(kMemberCost + heap_bytes(key))) return false;
    items.emplace_back(std::move(key), nullptr);
    if (frame.index) {
      if (!charge(kIndexCost + heap_bytes(items.back().first))) return false;
      frame.index->emplace(items.back().first, items.size() - 1);
    } else if (items.size() > kLinearKeys) {
      // Past a few keys a linear search per key would make a wide object
      // quadratic again.
      frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (!charge(kIndexCost + heap_bytes(items[i].first))) return false;
        frame.index->emplace(items[i].first, i);
      }
    }
    frame.slot = &items.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    std::string_view text = error.what();
    // "[json.exception.parse_error.101] parse error at ...": the tag is for programmers.
    if (auto end = text.find("] "); text.starts_with("[json.exception.") && end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
    fault_ = {ParseFault::Kind::Syntax, std::string(text)};
    return false;
  }

  std::optional<ParseFault> take_fault() { return std::move(fault_); }

 private:
  // Estimated costs in bytes, allocator overhead included: close to what
  // the allocator hands out, since containers are trimmed when they close.
  // An array element counts thrice: a growing array holds its old and its
  // new buffer while it moves.
  static constexpr std::size_t kElementCost = 3 * sizeof(Json);
  static constexpr std::size_t kMemberCost = sizeof(Json::object_t::value_type) + 8;
  static constexpr std::size_t kContainerCost = 32;
  static constexpr std::size_t kStringCost = 48;
  static constexpr std::size_t kIndexCost = 64;
  static constexpr std::size_t kLinearKeys = 16;

  struct Frame {
    Json* value = nullptr;
    Json* slot = nullptr;  // an object's member awaiting its value
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  static std::size_t heap_bytes(const std::string& text) {
    // Short texts live inside the string object itself.
    return text.size() < 16 ? 0 : text.size() + 16;
  }

  bool charge(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ <= kMaxParsedBytes) return true;
    fault_ = {ParseFault::Kind::TooLarge, "the value would take more than " +
                                              std::to_string(kMaxParsedBytes / (std::size_t{1024} * 1024)) +
                                              " MiB in memory"};
    return false;
  }

  Json* place(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.value->is_array()) {
      if (!charge(kElementCost)) return nullptr;
      auto& items = frame.value->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *frame.slot = std::move(value);
    return frame.slot;
  }

  bool open(Json&& container) {
    if (frames_.size() >= kMaxDepth) {
      fault_ = {ParseFault::Kind::TooDeep, "the value nests deeper than " + std::to_string(kMaxDepth) + " levels"};
      return false;
    }
    if (!charge(kContainerCost)) return false;
    Json* placed = place(std::move(container));
    if (placed == nullptr) return false;
    frames_.push_back({placed, nullptr, nullptr});
    return true;
  }

  bool close() {
    // The growth slack of a closed container is given back: with many small
    // records it would otherwise double their cost.
    Json& done = *frames_.back().value;
    if (done.is_object()) {
      static_cast<Json::object_t::Container&>(done.get_ref<Json::object_t&>()).shrink_to_fit();
    } else {
      done.get_ref<Json::array_t&>().shrink_to_fit();
    }
    frames_.pop_back();
    return true;
  }

  Json& root_;
  const DuplicateKeyHook& on_duplicate_;
  std::vector<Frame> frames_;
  std::string top_key_;
  std::size_t spent_ = 0;
  std::optional<ParseFault> fault_;
};

}  // namespace

std::expected<Json, ParseFault> parse_bounded(std::string_view text, const DuplicateKeyHook& on_duplicate) {
  Json root;
  BoundedBuilder builder(root, on_duplicate);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    return std::unexpected(builder.take_fault().value_or(ParseFault{ParseFault::Kind::Syntax, "not JSON"}));
  }
  return root;
}

std::string dump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tidelark::json
