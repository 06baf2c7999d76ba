/*
 * Turns a batch plan into journal text and reads it back. encode() writes a header, one line per
 * step and an "end" line with a hash of all text before it; later events are appended as lines
 * that each carry their own hash. decode() insists on a whole body but accepts a cut in the
 * appended lines, while glance() reads just the two ends of a file and salvage() picks what it can
 * from damaged text. A journal without a readable state mark counts as open.
 */
#include "core/journal.hpp"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "platform/file_range.hpp"
#include "platform/path_text.hpp"
#include "platform/percent_decode.hpp"
#include "platform/process.hpp"

namespace tidelark::core::journal {
namespace {

namespace fs = std::filesystem;

// decode() and glance() refuse a file whose first line differs from this, so changing it makes
// existing journals unreadable to them.
constexpr std::string_view kMagic = "tidelark batch journal 1";
// A journal still being written is named ".part", so journal_files() does not list it.
constexpr std::string_view kSuffix = ".journal";

// FNV-1a over 64 bits; the multiplication is meant to wrap. The result is stored in journals, so
// any change here makes existing ones look damaged.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Zero-padded to a fixed width, so 255 gives "00000000000000ff"; checked() relies on the 16
// digits. The 17th byte is for the terminating NUL.
std::string hex16(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
  return buffer;
}

// Paths may hold any byte but NUL: spaces, control bytes and "%" become %XX
// so that a line splits on spaces.
std::string escape(std::string_view text) {
  // A lone "-" stands for an empty field, so a real path "-" is written "%2D". With the other
  // rules, "a b%" becomes "a%20b%25", and bytes from 0x80 up stay as they are.
  if (text.empty()) return "-";
  std::string out;
  out.reserve(text.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '%' || (c == '-' && text.size() == 1)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A path holds no NUL, so "%00", like a malformed escape, marks a damaged line.
std::optional<std::string> unescape(std::string_view text) {
  if (text == "-") return std::string();
  return platform::percent_decode(text);
}

std::optional<std::uint64_t> number(std::string_view text) {
  // An empty field is refused here; otherwise the loop would not run and the field would read as
  // 0.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (next < value) return std::nullopt;
    value = next;
  }
  return value;
}

std::optional<std::int64_t> signed_number(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  auto value = number(text);
  // Limiting the magnitude to INT64_MAX keeps the negation below from overflowing. A "-" without
  // digits is already refused by number() as empty.
  if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
}

// Keeps empty fields: "a  b" with two spaces gives three parts, so the callers' checks on the
// number of parts notice a stray space. The parts are views into the line and must not outlive its
// text.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // With "<=", a line ending in a space still yields its last, empty field; after the final field
  // start is size + 1 and the loop ends.
  while (start <= line.size()) {
    auto end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    parts.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// These letters are stored in journals. A new action needs its own letter here and in action_of(),
// or it is written as "m" and read back as a move.
const char* action_code(BatchStep::Action action) {
  switch (action) {
    case BatchStep::Action::Move:
      return "m";
    case BatchStep::Action::Copy:
      return "c";
    case BatchStep::Action::Trash:
      return "t";
    case BatchStep::Action::Restore:
      return "r";
  }
  return "m";
}

// An unknown letter gives nothing rather than a default, so decode() refuses the journal instead
// of taking the step for another action.
std::optional<BatchStep::Action> action_of(std::string_view code) {
  if (code == "m") return BatchStep::Action::Move;
  if (code == "c") return BatchStep::Action::Copy;
  if (code == "t") return BatchStep::Action::Trash;
  if (code == "r") return BatchStep::Action::Restore;
  return std::nullopt;
}

std::optional<BatchKind> kind_of(std::string_view name) {
  // A kind missing from this list makes read_header() refuse the journals that carry it.
  for (auto kind : {BatchKind::Rename, BatchKind::Archive, BatchKind::Move, BatchKind::Trash, BatchKind::Undo}) {
    if (name == batch_kind_name(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<State> state_of(std::string_view name) {
  // Open is left out because it is the lack of a mark; a line "mark open" is treated as
  // unreadable.
  for (auto state : {State::Finished, State::Failed, State::Recovered, State::Undone}) {
    if (name == state_name(state)) return state;
  }
  return std::nullopt;
}

// A line of the form "<content> <hash of content>"; the content, when the hash fits.
std::optional<std::string_view> checked(std::string_view line) {
  // The content may hold spaces itself, so the hash is what follows the last one.
  auto space = line.rfind(' ');
  if (space == std::string_view::npos || line.size() - space - 1 != 16) return std::nullopt;
  std::string_view content = line.substr(0, space);
  if (hex16(fnv1a(content)) != line.substr(space + 1)) return std::nullopt;
  return content;
}

std::string with_hash(const std::string& content) { return content + " " + hex16(fnv1a(content)) + "\n"; }

// Reads "<key> <value>" header lines in order.
class Lines {
 public:
  // Keeps a view only, and the lines handed out point into the same text, which must outlive them
  // all.
  explicit Lines(std::string_view text) : text_(text) {}
  // The next whole line (one that ends in "\n"); nothing at the end or in a cut line.
  std::optional<std::string_view> next() {
    auto end = text_.find('\n', at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
  }
  // Uses up a line even when the key does not match, so keys must be asked for in the order they
  // were written. The space after the key is checked too: "folder" does not match "folders 2".
  std::optional<std::string_view> value(std::string_view key) {
    auto line = next();
    if (!line || !line->starts_with(key) || line->size() <= key.size() || (*line)[key.size()] != ' ') {
      return std::nullopt;
    }
    return line->substr(key.size() + 1);
  }
  // Counts the bytes of the lines read so far; decode() uses it to find where the hashed body
  // ends.
  std::size_t offset() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The header up to the step count, shared by decode() and glance().
struct Header {
  std::string id, time, folder, undoes;
  BatchKind kind = BatchKind::Rename;
  std::string kind_name;
  std::vector<std::string> folders;
  std::size_t steps = 0;
};

std::optional<Header> read_header(Lines& lines) {
  Header h;
  auto magic = lines.next();
  if (!magic || *magic != kMagic) return std::nullopt;
  // The same order as in encode(); a header line added, dropped or moved there must be changed
  // here as well.
  auto id = lines.value("id");
  auto kind = lines.value("kind");
  auto folder = lines.value("folder");
  auto time = lines.value("time");
  auto undoes = lines.value("undoes");
  auto folders = lines.value("folders");
  if (!id || !kind || !folder || !time || !undoes || !folders) return std::nullopt;
  auto k = kind_of(*kind);
  auto f = unescape(*folder);
  auto t = unescape(*time);
  auto u = unescape(*undoes);
  auto n = number(*folders);
  if (!k || !f || !t || !u || !n || !valid_id(*id)) return std::nullopt;
  h.id = *id;
  h.kind = *k;
  h.kind_name = *kind;
  h.folder = *f;
  h.time = *t;
  h.undoes = *u;
  // Stops at the first line that is not a "d" line, so a count larger than the real list ends in a
  // refusal.
  for (std::uint64_t i = 0; i < *n; ++i) {
    auto line = lines.value("d");
    if (!line) return std::nullopt;
    auto path = unescape(*line);
    if (!path) return std::nullopt;
    h.folders.push_back(*path);
  }
  auto steps = lines.value("steps");
  if (!steps) return std::nullopt;
  auto count = number(*steps);
  if (!count) return std::nullopt;
  // Only the number the header states; decode() compares it with the lines that follow, glance()
  // passes it on as it stands.
  h.steps = *count;
  return h;
}

// Older journals end a step at its trash info; newer ones add the time and
// content hash of the identity after it.
std::optional<BatchStep> read_step(std::string_view line) {
  auto parts = split(line);
  // Eight fields are the action, three paths, device, inode, size and trash info; ten add the time
  // and the content hash.
  if (parts.size() != 8 && parts.size() != 10) return std::nullopt;
  auto action = action_of(parts[0]);
  auto source = unescape(parts[1]);
  auto temporary = unescape(parts[2]);
  auto target = unescape(parts[3]);
  auto device = number(parts[4]);
  auto inode = number(parts[5]);
  auto size = number(parts[6]);
  auto info = unescape(parts[7]);
  if (!action || !source || !temporary || !target || !device || !inode || !size || !info) return std::nullopt;
  BatchStep step;
  step.action = *action;
  step.source = *source;
  step.temporary = *temporary;
  step.target = *target;
  step.identity = {*device, *inode, *size};
  step.trash_info = *info;
  if (parts.size() == 8) {
    step.identity.loose = true;
  } else {
    auto mtime = signed_number(parts[8]);
    auto content = number(parts[9]);
    if (!mtime || !content) return std::nullopt;
    step.identity.mtime_ns = *mtime;
    step.identity.content = *content;
  }
  return step;
}

// Reads marks after the body; a cut or damaged line ends them.
void read_marks(Lines& lines, std::size_t steps, Marks& marks) {
  while (auto line = lines.next()) {
    auto content = checked(*line);
    // What earlier lines set stays in force, so a cut at the end loses only the events from there
    // on.
    if (!content) return;
    auto parts = split(*content);
    if (parts.size() == 3 && parts[0] == "mark") {
      auto state = state_of(parts[1]);
      auto done = number(parts[2]);
      if (!state || !done) return;
      marks.state = *state;
      // A new state settles whatever the batch was waiting for; a later "wait" line can set a
      // reason again.
      marks.waiting.clear();
      // An undone mark leaves the count of the run itself: after "mark finished 5", undoing still
      // leaves done at 5.
      if (*state != State::Undone) marks.done = *done;
    } else if ((parts.size() == 4 || parts.size() == 7) && parts[0] == "copy") {
      auto step = number(parts[1]);
      auto device = number(parts[2]);
      auto inode = number(parts[3]);
      // The step must be an index into the plan: with 3 steps, 0 to 2 pass and 3 ends the reading.
      if (!step || !device || !inode || *step >= steps) return;
      platform::FileIdentity identity{*device, *inode, 0};
      // The short form holds only device and inode, so the size stays 0 and the identity is marked
      // loose.
      if (parts.size() == 4) {
        identity.loose = true;
      } else {
        auto size = number(parts[4]);
        auto mtime = signed_number(parts[5]);
        auto content = number(parts[6]);
        if (!size || !mtime || !content) return;
        identity.size = *size;
        identity.mtime_ns = *mtime;
        identity.content = *content;
      }
      marks.copies.push_back({*step, identity});
    } else if (parts.size() == 3 && parts[0] == "reserve") {
      auto step = number(parts[1]);
      auto path = unescape(parts[2]);
      if (!step || !path || *step >= steps) return;
      // The line is written before the name is taken, so it may name a file that was never
      // created.
      marks.reserved.push_back({*step, *path});
    } else if (parts.size() == 2 && parts[0] == "wait") {
      auto why = unescape(parts[1]);
      if (!why) return;
      marks.waiting = *why;
    } else {
      // A line of an unknown form ends the reading even though its hash fits.
      return;
    }
  }
}

}  // namespace

// The names are stored in marks, and state_of() compares against them, so renaming one makes older
// marks unreadable.
const char* state_name(State state) {
  switch (state) {
    case State::Open:
      return "open";
    case State::Finished:
      return "finished";
    case State::Failed:
      return "failed";
    case State::Recovered:
      return "recovered";
    case State::Undone:
      return "undone";
  }
  return "open";
}

std::string encode(const Record& record) {
  const BatchPlan& plan = record.plan;
  std::string out;
  // An estimate to save reallocations; longer paths simply make the string grow.
  out.reserve(256 + plan.steps.size() * 160);
  out.append(kMagic).append("\n");
  out.append("id ").append(record.id).append("\n");
  out.append("kind ").append(batch_kind_name(plan.kind)).append("\n");
  out.append("folder ").append(escape(plan.folder)).append("\n");
  out.append("time ").append(escape(record.time)).append("\n");
  out.append("undoes ").append(escape(plan.undoes)).append("\n");
  // Each list is preceded by its length, which tells the reader how many lines to expect before
  // the next key.
  out.append("folders ").append(std::to_string(plan.folders.size())).append("\n");
  for (const auto& folder : plan.folders) out.append("d ").append(escape(folder)).append("\n");
  out.append("steps ").append(std::to_string(plan.steps.size())).append("\n");
  // The ten fields read_step() expects, in its order. A trash step may read "t /a/b.jpg - - 1 2 3
  // - 4 5", the dashes being the empty temporary, target and trash info.
  for (const auto& step : plan.steps) {
    out.append(action_code(step.action)).append(" ");
    out.append(escape(step.source)).append(" ");
    out.append(escape(step.temporary)).append(" ");
    out.append(escape(step.target)).append(" ");
    out.append(std::to_string(step.identity.device)).append(" ");
    out.append(std::to_string(step.identity.inode)).append(" ");
    out.append(std::to_string(step.identity.size)).append(" ");
    out.append(escape(step.trash_info)).append(" ");
    out.append(std::to_string(step.identity.mtime_ns)).append(" ");
    out.append(std::to_string(step.identity.content)).append("\n");
  }
  // Taken before "end" is added and including the last step's newline; decode() hashes exactly the
  // same bytes.
  const std::string hash = hex16(fnv1a(out));
  out.append("end ").append(hash).append("\n");
  return out;
}

// The copies come before the mark because glance() looks at the last line alone for the state. If
// the text is cut between them, the copies are still known and the journal stays open.
std::string encode_mark(State state, std::size_t done, const std::vector<CopyMade>& copies) {
  std::string out;
  for (const auto& copy : copies) {
    out += with_hash("copy " + std::to_string(copy.step) + " " + std::to_string(copy.identity.device) + " " +
                     std::to_string(copy.identity.inode) + " " + std::to_string(copy.identity.size) + " " +
                     std::to_string(copy.identity.mtime_ns) + " " + std::to_string(copy.identity.content));
  }
  out += with_hash(std::string("mark ") + state_name(state) + " " + std::to_string(done));
  return out;
}

std::string encode_reservation(std::size_t step, const std::string& path) {
  return with_hash("reserve " + std::to_string(step) + " " + escape(path));
}

// Records a reason without changing the state, so a journal that ends in this line still counts as
// open.
std::string encode_waiting(const std::string& why) { return with_hash("wait " + escape(why)); }

// Tries every line by itself and checks neither the magic line nor the body's hash. A damaged step
// is left out and the later ones move up, so positions here need not match the step numbers in
// "copy" or "reserve" lines.
Salvage salvage(std::string_view text) {
  Salvage out;
  Lines lines(text);
  while (auto line = lines.next()) {
    // The first valid id wins; a damaged one leaves the field empty, so a later line can still
    // fill it.
    if (line->starts_with("id ") && out.id.empty() && valid_id(line->substr(3))) out.id = line->substr(3);
    if (line->starts_with("folder ") && out.folder.empty()) out.folder = unescape(line->substr(7)).value_or("");
    // A full "copy" line with its hash also splits into eight fields, but "copy" is no action
    // letter, so it is not taken for a step.
    if (auto step = read_step(*line)) out.steps.push_back(std::move(*step));
  }
  return out;
}

// Gives a record only when the header, each step and the hash of the body fit. Damage after the
// "end" line does not refuse it, it only shortens what is read into marks, which may be null.
std::optional<Record> decode(std::string_view text, Marks* marks) {
  Lines lines(text);
  auto header = read_header(lines);
  if (!header) return std::nullopt;
  Record record;
  record.id = header->id;
  record.time = header->time;
  record.plan.kind = header->kind;
  record.plan.folder = header->folder;
  record.plan.undoes = header->undoes;
  record.plan.folders = std::move(header->folders);
  // A step takes more than one byte, so a count above the text's length cannot be true. Checked
  // before reserve(), which would otherwise ask for memory on the word of a damaged number.
  if (header->steps > text.size()) return std::nullopt;
  record.plan.steps.reserve(header->steps);
  for (std::size_t i = 0; i < header->steps; ++i) {
    auto line = lines.next();
    if (!line) return std::nullopt;
    auto step = read_step(*line);
    if (!step) return std::nullopt;
    record.plan.steps.push_back(std::move(*step));
  }
  // Must be taken before the "end" line is read, as that line is not part of what it hashes.
  std::size_t body = lines.offset();
  auto end = lines.next();
  if (!end || *end != "end " + hex16(fnv1a(text.substr(0, body)))) return std::nullopt;
  if (marks != nullptr) {
    *marks = Marks{};
    read_marks(lines, record.plan.steps.size(), *marks);
  }
  return record;
}

// Reads two short pieces, so listing journals stays cheap for long batches. The body's hash is not
// checked, and a header that does not fit in the first piece gives nothing.
std::optional<Glance> glance(const fs::path& file) {
  constexpr std::size_t kHead = std::size_t{64} * 1024;
  constexpr std::size_t kTail = 4096;
  auto head = platform::read_file_end(file, platform::FileEnd::Head, kHead);
  if (!head) return std::nullopt;
  Lines lines(*head);
  auto header = read_header(lines);
  if (!header) return std::nullopt;
  // Starts as open with nothing done; each early return below leaves it so, and prune() then keeps
  // the journal.
  Glance out{header->id, header->kind_name, header->folder, header->time, header->steps, State::Open, 0, {}};
  auto tail = platform::read_file_end(file, platform::FileEnd::Tail, kTail);
  // A last line without its newline was cut while being written, so it is not trusted for the
  // state.
  if (!tail || tail->empty() || tail->back() != '\n') return out;
  std::string_view text(*tail);
  text.remove_suffix(1);
  // Only the last line is looked at. Without marks it is the "end" line, whose hash covers the
  // body and not the word "end", so checked() refuses it and the state stays open. The same
  // happens to a line longer than the tail, as its start is missing.
  auto content = checked(text.substr(text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1));
  if (!content) return out;
  auto parts = split(*content);
  if (parts.size() == 3 && parts[0] == "mark") {
    if (auto state = state_of(parts[1])) out.state = *state;
    if (auto done = number(parts[2])) out.done = *done;
  } else if (parts.size() == 2 && parts[0] == "wait") {
    out.waiting = unescape(parts[1]).value_or("");
  }
  return out;
}

// Gives the oldest first, because names begin with the zero-padded time. prune() counts on this
// order: of 53 files it considers the first 3 for removal.
std::vector<fs::path> journal_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error on the way ends the list with
  // what was found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = platform::narrow_name(it->path().filename());
    std::error_code type_ec;
    // is_regular_file() follows links, so a link to a regular file needs the second test to be
    // left out.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    // The size test leaves at least one character in front of the suffix for valid_id() to look
    // at.
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix) &&
        valid_id(std::string_view(name).substr(0, name.size() - kSuffix.size()))) {
      out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

fs::path file_for(const fs::path& dir, const std::string& id) { return dir / (id + std::string(kSuffix)); }

std::string new_id() {
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  char buffer[48];
  // Sixteen digits hold today's microseconds since 1970, and the padding makes text order equal
  // time order. The process id keeps apart two processes that start a batch in the same
  // microsecond.
  std::snprintf(buffer, sizeof buffer, "%016lld-%ld", static_cast<long long>(micros), platform::current_process_id());
  return buffer;
}

// Accepts digits with exactly one dash between them, as new_id() makes: "12-34" passes, while
// "-34", "12-" and "1-2-3" fail. An id can therefore go unescaped into a journal line and into the
// file name built by file_for().
bool valid_id(std::string_view id) {
  auto dash = id.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == id.size() || id.size() > 40) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Only the first dash is exempt, so a second one fails here as a character that is not a
    // digit.
    if (i != dash && (id[i] < '0' || id[i] > '9')) return false;
  }
  return true;
}

}  // namespace tidelark::core::journal
