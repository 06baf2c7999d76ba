#pragma once

// The on-disk form of a batch: a header, every step, and a checksummed end
// line, written in one piece before the batch starts; then marks appended as
// the batch ends, is recovered or is undone. A journal whose end line is
// missing or wrong was never complete, and nothing may act on it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_plan.hpp"
#include "platform/file_ops.hpp"

namespace tidelark::core::journal {

struct Record {
  std::string id;
  std::string time;  // local wall clock when the batch started
  BatchPlan plan;
};

enum class State { Open, Finished, Failed, Recovered, Undone };

const char* state_name(State state);

// Copies made by Copy steps: the step index and the copy's identity, which
// undo needs (a copy is another file than its source).
struct CopyMade {
  std::size_t step = 0;
  platform::FileIdentity identity;
};

struct Marks {
  State state = State::Open;
  std::size_t done = 0;
  std::vector<CopyMade> copies;
};

std::string encode(const Record& record);
std::string encode_mark(State state, std::size_t done, const std::vector<CopyMade>& copies = {});

// Nothing when the body is incomplete or damaged; marks after it that are
// cut short are ignored.
std::optional<Record> decode(std::string_view text, Marks* marks = nullptr);

// Only the header and the last mark, read from the ends of the file: enough
// for the list and for telling open journals from closed ones.
struct Glance {
  std::string id, kind, folder, time;
  std::size_t count = 0;
  State state = State::Open;
  std::size_t done = 0;  // steps carried out, as the last mark says
};
std::optional<Glance> glance(const std::filesystem::path& file);

// Journals of the folder, oldest first (ids sort by time).
std::vector<std::filesystem::path> journal_files(const std::filesystem::path& dir);

// For clean-up whose failure leaves nothing better to do than go on (the
// batch's own error is already on its way, or the next recovery retries).
inline void ignore_failure(const platform::FileResult& result) { static_cast<void>(result.has_value()); }

std::filesystem::path file_for(const std::filesystem::path& dir, const std::string& id);

// A new id: microseconds since 1970 and the process id, so ids sort by time.
std::string new_id();

// Ids are digits and one "-": anything else names no journal.
bool valid_id(std::string_view id);

}  // namespace tidelark::core::journal
