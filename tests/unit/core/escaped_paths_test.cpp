// Paths kept %XX-escaped in files: the trash's info files and the batch
// journal. A doubtful escape there is a damaged file, never a guessed path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/journal.hpp"
#include "platform/trash.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::write_file;

struct Case {
  const char* escaped;              // stands for the name "a b"
  std::optional<std::string> name;  // what it is read as; nullopt: refused
};

// As GLib's own unescaping of a trash info: only well-formed escapes, no NUL;
// '+' is itself.
const Case kCases[] = {
    {"a%20b", "a b"},       {"a+b", "a+b"},          {"a%", std::nullopt}, {"a%2", std::nullopt},
    {"a%zz", std::nullopt}, {"a%00b", std::nullopt}, {"%61%20b", "a b"},
};

TEST(TrashInfo, PathEscapesAreReadStrictly) {
  test::IsolatedHome home;
  const fs::path trash = home.home() / ".local/share/Trash";
  const fs::path photos = home.home() / "Photos";
  fs::create_directories(photos);
  int n = 0;
  std::vector<std::pair<fs::path, const Case*>> trashed;
  for (const auto& c : kCases) {
    const std::string item = "item" + std::to_string(n++);
    write_file(trash / "files" / item, item);
    write_file(trash / "info" / (item + ".trashinfo"),
               "[Trash Info]\nPath=" + photos.string() + "/" + c.escaped + "\nDeletionDate=2024-01-02T03:04:05\n");
    trashed.emplace_back(trash / "files" / item, &c);
  }
  auto items = platform::trash_items(photos);
  for (const auto& [file, c] : trashed) {
    SCOPED_TRACE(c->escaped);
    auto it = std::ranges::find_if(items, [&](const auto& item) { return item.second.file == file; });
    if (!c->name) {
      EXPECT_EQ(it, items.end());
      continue;
    }
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->second.original, photos / *c->name);
  }
}

std::string hex16(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
  return buffer;
}

// The journal's body with its end line made to fit again, as a writer that
// escaped badly would have left it.
std::string rehashed(const std::string& text) {
  const std::string body = text.substr(0, text.rfind("end "));
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return body + "end " + hex16(hash) + "\n";
}

TEST(JournalPaths, EscapesAreReadStrictly) {
  core::BatchPlan plan;
  plan.folder = "/photos/a b";
  core::BatchStep step;
  step.source = "/photos/a b/x.jpg";
  step.target = "/photos/a b/y.jpg";
  plan.steps.push_back(step);
  const std::string text = core::journal::encode({"1-2", "2024-01-02 03:04:05", plan});
  ASSERT_TRUE(core::journal::decode(text));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.escaped);
    std::string changed = text;
    for (auto at = changed.find("a%20b"); at != std::string::npos; at = changed.find("a%20b", at + 1)) {
      changed.replace(at, 5, c.escaped);
    }
    auto record = core::journal::decode(rehashed(changed));
    EXPECT_EQ(record.has_value(), c.name.has_value());
    if (!record || !c.name) continue;
    EXPECT_EQ(record->plan.folder, "/photos/" + *c.name);
    ASSERT_EQ(record->plan.steps.size(), 1u);
    EXPECT_EQ(record->plan.steps[0].source, "/photos/" + *c.name + "/x.jpg");
  }
}

}  // namespace
}  // namespace tidelark
