#pragma once

// The records plan_rename answers, written in one place for its two
// outputs: the command's JSON value, and JSON text for callers that plan in
// process and print a big plan (a JSON value per entry costs more than
// planning it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/json_read.hpp"
#include "core/view_planner.hpp"

namespace tidelark {

// A JSON object written straight to text, key by key, the way dumping the
// same JSON value writes it. Keys are plain ASCII; values that are not go
// through the JSON library, so escapes and repairs of invalid UTF-8 are the
// library's.
class JsonObjectText {
 public:
  // Opens the object after what `out` holds; close() ends it.
  explicit JsonObjectText(std::string& out) : out_(out) { out_ += '{'; }
  void close() { out_ += '}'; }

  void text(const char* key, std::string_view value);
  void optional_text(const char* key, const std::optional<std::string>& value);
  void null(const char* key);
  void flag(const char* key, bool value);
  void number(const char* key, std::int64_t value);

  // An array of `count` objects, each filled by fill(i, object).
  template <class Fill>
  void objects(const char* key, std::size_t count, Fill fill) {
    write_key(key);
    out_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ',';
      JsonObjectText object(out_);
      fill(i, object);
      object.close();
    }
    out_ += ']';
  }

 private:
  void write_key(const char* key);

  std::string& out_;
  bool first_ = true;
};

// The rename view's entry as plan_rename answers it: time_source only when
// the name came from a time, companions only for a main file. The texts
// move out of `entry`.
json::Json rename_entry_json(core::ViewRenameEntry&& entry);

// The same keys and values into `object`, which may take more keys after.
void write_rename_entry(const core::ViewRenameEntry& entry, JsonObjectText& object);

}  // namespace tidelark
