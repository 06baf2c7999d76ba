#include "commands/plan_records.hpp"

#include <type_traits>
#include <utility>

namespace tidelark {
namespace {

using json::Json;

// A JSON value's object, key by key: what plan_rename answers.
class JsonObjectValue {
 public:
  void text(const char* key, const std::string& value) { value_[key] = value; }
  void text(const char* key, std::string&& value) { value_[key] = std::move(value); }
  void optional_text(const char* key, const std::optional<std::string>& value) {
    value_[key] = value ? Json(*value) : Json(nullptr);
  }
  void optional_text(const char* key, std::optional<std::string>&& value) {
    value_[key] = value ? Json(std::move(*value)) : Json(nullptr);
  }
  void flag(const char* key, bool value) { value_[key] = value; }
  void number(const char* key, std::int64_t value) { value_[key] = value; }

  template <class Fill>
  void objects(const char* key, std::size_t count, Fill fill) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      JsonObjectValue object;
      fill(i, object);
      list.push_back(std::move(object.value_));
    }
    value_[key] = std::move(list);
  }

  Json take() { return std::move(value_); }

 private:
  Json value_ = Json::object();
};

// The one description of a rename entry's record, for both outputs. An
// entry given as an rvalue has its texts moved out.
template <class Entry, class Object>
void write_entry(Entry&& entry, Object& out) {
  auto give = [](auto& field) -> decltype(auto) {
    if constexpr (std::is_lvalue_reference_v<Entry>) {
      return std::as_const(field);
    } else {
      return std::move(field);
    }
  };
  auto paths = [&](auto& record, auto& object) {
    object.text("old_path", give(record.old_path));
    object.text("new_path", give(record.new_path));
    object.text("old_name", give(record.old_name));
    object.text("new_name", give(record.new_name));
  };
  paths(entry, out);
  out.optional_text("date_taken", give(entry.date_taken));
  out.optional_text("date_created", give(entry.date_created));
  out.optional_text("date_modified", give(entry.date_modified));
  if (entry.time_source) out.text("time_source", give(*entry.time_source));
  out.flag("is_padded", entry.is_padded);
  // Only a main file has the key, so every other entry keeps its shape.
  if (!entry.companions.empty()) {
    out.objects("companions", entry.companions.size(),
                [&](std::size_t i, auto& object) { paths(entry.companions[i], object); });
  }
  // Only when a correction moved the time the name came from.
  if (entry.time_shift != 0) out.number("time_shift", entry.time_shift);
}

}  // namespace

void JsonObjectText::write_key(const char* key) {
  if (!first_) out_ += ',';
  first_ = false;
  out_ += '"';
  out_ += key;
  out_ += "\":";
}

void JsonObjectText::text(const char* key, std::string_view value) {
  write_key(key);
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      out_ += json::dump(Json(std::string(value)));
      return;
    }
  }
  out_ += '"';
  out_ += value;
  out_ += '"';
}

void JsonObjectText::optional_text(const char* key, const std::optional<std::string>& value) {
  if (value) {
    text(key, *value);
  } else {
    null(key);
  }
}

void JsonObjectText::null(const char* key) {
  write_key(key);
  out_ += "null";
}

void JsonObjectText::number(const char* key, std::int64_t value) {
  write_key(key);
  out_ += std::to_string(value);
}

void JsonObjectText::flag(const char* key, bool value) {
  write_key(key);
  out_ += value ? "true" : "false";
}

Json rename_entry_json(core::ViewRenameEntry&& entry) {
  JsonObjectValue object;
  write_entry(std::move(entry), object);
  return object.take();
}

void write_rename_entry(const core::ViewRenameEntry& entry, JsonObjectText& object) { write_entry(entry, object); }

}  // namespace tidelark
