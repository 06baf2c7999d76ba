// Settling batches a crash left unfinished, the list of recent batches, and
// undo.

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "core/batch.hpp"
#include "core/journal.hpp"
#include "core/naming.hpp"
#include "platform/file_ops.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/trash.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;
using Action = BatchStep::Action;

constexpr std::size_t kListed = 50;

bool is(const std::string& path, const platform::FileIdentity& identity) {
  if (path.empty()) return false;
  auto here = platform::file_identity(platform::path_from_text(path));
  return here && platform::same_file(identity, *here);
}

// Where settle finds a step's file, updated as it moves it. Gone is the starting value, and also
// marks a file parked under a spare name, so that it is not counted as being at its new one.
enum class Where { Old, Temporary, New, Gone };

// A folder the batch needs that is not there (a card taken out); empty when
// all are. Folders the batch makes itself may be missing.
std::string missing_folder(const BatchPlan& plan) {
  std::set<std::string> made(plan.folders.begin(), plan.folders.end());
  std::set<std::string> needed;
  for (const auto& step : plan.steps) {
    needed.insert(platform::narrow_name(platform::path_from_text(step.source).parent_path()));
    if (!step.target.empty()) needed.insert(platform::narrow_name(platform::path_from_text(step.target).parent_path()));
  }
  for (const auto& folder : needed) {
    if (!folder.empty() && !made.contains(folder) && !platform::entry_exists(platform::path_from_text(folder)))
      return folder;
  }
  return {};
}

struct Settled {
  std::size_t at_new = 0;   // files under their new names
  std::size_t missing = 0;  // files found under none of their names
};

// Puts every file of an unfinished batch where it belongs: forward through
// the batch's own order where targets are free, else back. `reserving`
// journals the names its own moves reserve.
Settled settle(const journal::Record& record, const journal::Marks& marks, RecoveryReport& report,
               std::vector<journal::CopyMade>& copies,
               const std::function<platform::ReservationNotice(std::size_t)>& reserving) {
  const auto& steps = record.plan.steps;
  // An empty file a step made to reserve a name, where that step's file is not.
  for (const auto& r : marks.reserved) {
    if (!is(r.path, steps[r.step].identity))
      journal::ignore_failure(platform::remove_empty_reservation(platform::path_from_text(r.path)));
  }
  std::size_t current = 0;
  auto moved = [&](const std::string& from, const std::string& to) {
    return platform::rename_no_replace(platform::path_from_text(from), platform::path_from_text(to), reserving(current))
        .has_value();
  };
  std::vector<Where> where(steps.size(), Where::Gone);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto& step = steps[s];
    current = s;
    if (step.action == Action::Copy) continue;
    if (is(step.source, step.identity)) {
      where[s] = Where::Old;
    } else if (step.action == Action::Move && is(step.temporary, step.identity)) {
      where[s] = Where::Temporary;
    } else if (step.action == Action::Trash || is(step.target, step.identity)) {
      // A trashed file is in the trash (or deleted by someone else): nothing to settle.
      where[s] = Where::New;
    }
  }
  for (const auto& folder : record.plan.folders)
    journal::ignore_failure(platform::make_directories(platform::path_from_text(folder)));

  // Direct steps and restores out of the trash, in order.
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto& step = steps[s];
    current = s;
    bool direct = (step.action == Action::Move && step.temporary.empty()) || step.action == Action::Restore;
    if (!direct) continue;
    if (where[s] == Where::Old && moved(step.source, step.target)) {
      where[s] = Where::New;
      ++report.recovered;
    }
    if (step.action == Action::Restore && where[s] == Where::New)
      journal::ignore_failure(platform::remove_file(platform::path_from_text(step.trash_info)));
  }
  // The two phases, picked up where they stopped.
  std::vector<bool> touched(steps.size(), false);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto& step = steps[s];
    current = s;
    if (step.action != Action::Move || step.temporary.empty() || where[s] != Where::Old) continue;
    if (moved(step.source, step.temporary)) {
      where[s] = Where::Temporary;
      touched[s] = true;
    }
  }
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto& step = steps[s];
    current = s;
    if (where[s] != Where::Temporary) continue;
    if (moved(step.temporary, step.target)) {
      where[s] = Where::New;
    } else if (moved(step.temporary, step.source)) {
      where[s] = Where::Old;
    } else {
      // Both names taken by other files: a free name beside the old one.
      std::string free_name = move_to_free_name(step.temporary, step.source, reserving(s));
      report.left.push_back({step.source, free_name.empty() ? "原名和新名都被别的文件占用，文件仍在 " + step.temporary
                                                            : "原名和新名都被别的文件占用，文件现名为 " + free_name});
      where[s] = Where::Gone;
      continue;
    }
    if (!touched[s] || where[s] == Where::New) ++report.recovered;
  }
  // Copies to another file system: a half copy goes, a whole one replaces
  // its source only when the bytes agree.
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto& step = steps[s];
    current = s;
    if (step.action != Action::Copy) continue;
    bool source_here = is(step.source, step.identity);
    if (platform::entry_exists(platform::path_from_text(step.temporary))) {
      if (source_here &&
          platform::is_prefix_of(platform::path_from_text(step.temporary), platform::path_from_text(step.source))
              .value_or(false) &&
          platform::remove_file(platform::path_from_text(step.temporary))) {
        ++report.recovered;
      } else {
        report.left.push_back({step.temporary, "无法确认这份复制是否完整，已保留"});
      }
    }
    auto copy = platform::file_identity(platform::path_from_text(step.target));
    if (source_here) {
      where[s] = Where::Old;
      if (copy &&
          platform::same_bytes(platform::path_from_text(step.target), platform::path_from_text(step.source))
              .value_or(false) &&
          platform::remove_file(platform::path_from_text(step.source))) {
        where[s] = Where::New;
        ++report.recovered;
      }
    } else if (copy) {
      where[s] = Where::New;
    }
    if (where[s] == Where::New && copy) copies.push_back({s, *copy});
  }
  Settled out;
  std::set<std::string> listed;
  for (const auto& l : report.left) listed.insert(l.path);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    if (where[s] == Where::New) ++out.at_new;
    if (where[s] == Where::Gone && !listed.contains(steps[s].source)) {
      ++out.missing;
      report.left.push_back({steps[s].source, "原名、临时名和新名下都找不到这个文件，这批操作等它回来再整理"});
    }
  }
  return out;
}

// A journal that cannot be read: its steps that still can be, and names
// carrying its process's temporary suffix in its folders, go back to their
// old names (or free numbered ones). Every file is reported.
void salvage_broken(const std::string& text, const fs::path& path, RecoveryReport& report) {
  auto found = journal::salvage(text);
  // The file's own name carries the id when the header is lost.
  if (const std::string named = platform::narrow_name(path.stem()); journal::valid_id(named)) found.id = named;
  auto dash = found.id.find('-');
  std::set<std::string> folders;
  if (!found.folder.empty()) folders.insert(found.folder);
  std::set<std::string> handled;
  for (const auto& step : found.steps) {
    folders.insert(platform::narrow_name(platform::path_from_text(step.source).parent_path()));
    if (!step.target.empty())
      folders.insert(platform::narrow_name(platform::path_from_text(step.target).parent_path()));
    if (step.temporary.empty() || !platform::entry_exists(platform::path_from_text(step.temporary))) continue;
    handled.insert(step.temporary);
    if (step.action == Action::Copy) {
      if (is(step.source, step.identity) &&
          platform::is_prefix_of(platform::path_from_text(step.temporary), platform::path_from_text(step.source))
              .value_or(false) &&
          platform::remove_file(platform::path_from_text(step.temporary))) {
        ++report.recovered;
      } else {
        report.left.push_back({step.temporary, "无法确认这份复制是否完整，已保留"});
      }
      continue;
    }
    if (platform::rename_no_replace(platform::path_from_text(step.temporary), platform::path_from_text(step.source))) {
      ++report.recovered;
      report.left.push_back({step.source, "操作日志已损坏，文件已恢复原名"});
    } else if (auto free_name = move_to_free_name(step.temporary, step.source); !free_name.empty()) {
      report.left.push_back({step.source, "操作日志已损坏，原名被占用，文件现名为 " + free_name});
    } else {
      report.left.push_back({step.source, "操作日志已损坏，文件仍在 " + step.temporary});
    }
  }
  if (dash != std::string::npos) {
    const std::string suffix = ".tmp_rename_" + found.id.substr(dash + 1);
    for (const auto& folder : folders) {
      std::vector<fs::path> stranded;
      const fs::path at = platform::path_from_text(folder);
      for (const auto& item : platform::list_folder(at)) {
        const std::string name = platform::narrow_name(item.name);
        fs::path path = at / item.name;
        if (name.size() > suffix.size() && name.ends_with(suffix) && !handled.contains(platform::narrow_name(path)))
          stranded.push_back(std::move(path));
      }
      for (const auto& temporary : stranded) {
        std::string old = platform::narrow_name(temporary);
        old.resize(old.size() - suffix.size());
        if (platform::rename_no_replace(temporary, platform::path_from_text(old))) {
          ++report.recovered;
          report.left.push_back({old, "操作日志已损坏，文件已恢复原名"});
        } else if (auto free_name = move_to_free_name(platform::narrow_name(temporary), old); !free_name.empty()) {
          report.left.push_back({old, "操作日志已损坏，原名被占用，文件现名为 " + free_name});
        } else {
          report.left.push_back({old, "操作日志已损坏，文件仍在 " + platform::narrow_name(temporary)});
        }
      }
    }
  }
  // Never act on it again; keep it out of the way.
  fs::path aside = path;
  aside.replace_extension(".broken");
  journal::ignore_failure(platform::rename_no_replace(path, aside));
  report.left.push_back({platform::narrow_name(path), "操作日志不完整，已按其中可读的部分找回临时名下的文件"});
}

// Settles one journal this process holds the lock of.
void recover_one(platform::LockedFile& file, const fs::path& path, RecoveryReport& report) {
  auto text = file.read_all();
  if (!text) {
    fs::path aside = path;
    aside.replace_extension(".broken");
    journal::ignore_failure(platform::rename_no_replace(path, aside));
    report.left.push_back({platform::narrow_name(path), "无法读取操作日志 (" + text.error() + ")，已移开"});
    return;
  }
  journal::Marks marks;
  auto record = journal::decode(*text, &marks);
  if (!record) {
    salvage_broken(*text, path, report);
    return;
  }
  if (marks.state != journal::State::Open) return;
  // A card that is out: nothing is made or moved until it is back.
  if (auto folder = missing_folder(record->plan); !folder.empty()) {
    const std::string why = "文件夹不在: " + folder;
    if (marks.waiting != why) journal::ignore_failure(file.append_synced(journal::encode_waiting(why)));
    report.left.push_back({folder, "文件夹不在（存储卡可能已取出），这批操作等它回来再整理"});
    return;
  }
  std::vector<journal::CopyMade> copies;
  auto reserving = [&file](std::size_t step) -> platform::ReservationNotice {
    return [&file, step](const fs::path& reserved) {
      return file.append(journal::encode_reservation(step, platform::narrow_name(reserved)));
    };
  };
  Settled settled = settle(*record, marks, report, copies, reserving);
  if (settled.missing > 0) {
    const std::string why = std::to_string(settled.missing) + " 个文件找不到";
    if (marks.waiting != why) journal::ignore_failure(file.append_synced(journal::encode_waiting(why)));
    return;
  }
  journal::ignore_failure(file.append_synced(journal::encode_mark(journal::State::Recovered, settled.at_new, copies)));
}

std::mutex g_report_mutex;
std::optional<RecoveryReport> g_startup_report;

}  // namespace

RecoveryReport recover_batches() {
  RecoveryReport report;
  const fs::path dir = platform::journal_dir();
  std::error_code ec;
  // Journals whose writer died before they were whole: nothing ran from them.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".part") continue;
    if (auto held = platform::LockedFile::try_open(it->path()))
      journal::ignore_failure(platform::remove_file(it->path()));
  }
  for (const auto& path : journal::journal_files(dir)) {
    auto seen = journal::glance(path);
    if (seen && seen->state != journal::State::Open) continue;
    auto held = platform::LockedFile::try_open(path);
    if (!held) continue;  // a batch running in another process
    recover_one(*held, path, report);
  }
  return report;
}

void remember_startup_report(RecoveryReport report) {
  std::lock_guard lock(g_report_mutex);
  if (report.empty()) {
    g_startup_report.reset();
  } else {
    g_startup_report = std::move(report);
  }
}

std::optional<RecoveryReport> startup_report() {
  std::lock_guard lock(g_report_mutex);
  return g_startup_report;
}

std::vector<BatchSummary> list_batches() {
  std::vector<BatchSummary> out;
  auto files = journal::journal_files(platform::journal_dir());
  for (auto it = files.rbegin(); it != files.rend() && out.size() < kListed; ++it) {
    auto seen = journal::glance(*it);
    if (!seen) continue;
    out.push_back({seen->id, seen->kind, seen->folder, seen->time, seen->count, journal::state_name(seen->state),
                   seen->done, seen->waiting, platform::owned_by_me(*it)});
  }
  return out;
}

std::expected<UndoOutcome, std::string> undo_batch(const std::string& id) {
  const std::string prefix = "撤销失败: ";
  const fs::path path = journal::file_for(platform::journal_dir(), id);
  if (!journal::valid_id(id) || !platform::entry_exists(path)) return std::unexpected(prefix + "找不到这批操作: " + id);
  auto held = platform::LockedFile::try_open(path);
  if (!held) return std::unexpected(prefix + "这批操作还在进行");
  auto text = held->read_all();
  if (!text) return std::unexpected(prefix + text.error());
  journal::Marks marks;
  auto record = journal::decode(*text, &marks);
  if (!record) return std::unexpected(prefix + "这批操作的日志已损坏");
  if (marks.state == journal::State::Open) {
    RecoveryReport ignored;
    recover_one(*held, path, ignored);
    text = held->read_all();
    if (!text || !journal::decode(*text, &marks)) return std::unexpected(prefix + "这批操作的日志已损坏");
    // Taking back half a batch would strand the files that are still away.
    if (marks.state == journal::State::Open)
      return std::unexpected(prefix + "这批操作还有文件没找到（" + marks.waiting + "），等它们回来再撤销");
  }
  if (marks.state == journal::State::Undone) return std::unexpected(prefix + "这批操作已经撤销过了");

  UndoOutcome outcome;
  std::map<std::size_t, platform::FileIdentity> copies;
  for (const auto& copy : marks.copies) copies[copy.step] = copy.identity;
  std::map<std::string, std::map<std::pair<std::uint64_t, std::uint64_t>, platform::TrashedFile>> trashes;
  std::vector<MoveRequest> requests;
  std::map<std::string, std::string> restore_info;  // trashed file -> its .trashinfo
  std::vector<BatchStep> trash_again;
  const std::string taken_elsewhere = "文件已被改名、移走或换成了别的文件";
  for (std::size_t s = 0; s < record->plan.steps.size(); ++s) {
    const auto& step = record->plan.steps[s];
    if (step.action == Action::Trash) {
      auto folder = platform::narrow_name(platform::path_from_text(step.source).parent_path());
      auto [it, fresh] = trashes.try_emplace(folder);
      if (fresh) it->second = platform::trash_items(platform::path_from_text(folder));
      auto found = it->second.find({step.identity.device, step.identity.inode});
      if (step.identity.content != 0 &&
          (found == it->second.end() || found->second.original != platform::path_from_text(step.source))) {
        // A card put back has new inode numbers: the trashed file is the one
        // from this path with the batch's size and bytes (the move into the
        // trash may have stamped a new time on FAT).
        found = std::find_if(it->second.begin(), it->second.end(), [&](const auto& item) {
          if (item.second.original != platform::path_from_text(step.source)) return false;
          auto there = platform::file_identity(item.second.file);
          return there && there->size == step.identity.size && there->content == step.identity.content;
        });
      }
      if (found != it->second.end() && found->second.original == platform::path_from_text(step.source)) {
        requests.push_back({platform::narrow_name(found->second.file), step.source, std::nullopt});
        restore_info[platform::narrow_name(found->second.file)] = platform::narrow_name(found->second.info);
      } else if (!is(step.source, step.identity)) {
        outcome.skipped.push_back({step.source, "回收站里找不到这个文件"});
      }
      continue;
    }
    platform::FileIdentity expected = step.identity;
    if (step.action == Action::Copy) {
      auto it = copies.find(s);
      if (it == copies.end()) {
        if (!is(step.source, step.identity)) outcome.skipped.push_back({step.target, taken_elsewhere});
        continue;
      }
      expected = it->second;
    }
    if (is(step.target, expected)) {
      if (step.action == Action::Restore) {
        BatchStep again;
        again.action = Action::Trash;
        again.source = step.target;
        again.identity = *platform::file_identity(platform::path_from_text(step.target));
        trash_again.push_back(again);
      } else {
        requests.push_back({step.target, step.source, std::nullopt});
      }
    } else if (!is(step.source, step.identity)) {
      outcome.skipped.push_back({step.target, taken_elsewhere});
    }
  }

  // What cannot go back is skipped; skipping one may keep a name taken that
  // another counted on, so check again until nothing more falls out.
  Preflight checked;
  for (;;) {
    checked = preflight(BatchKind::Undo, requests, true);
    if (checked.problems.empty()) break;
    std::vector<bool> drop(requests.size(), false);
    for (const auto& p : checked.problems) {
      drop[p.index] = true;
      auto colon = p.text.find(": ");
      outcome.skipped.push_back(
          {requests[p.index].source, colon == std::string::npos ? p.text : p.text.substr(colon + 2)});
    }
    std::vector<MoveRequest> kept;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (!drop[i]) kept.push_back(requests[i]);
    }
    requests = std::move(kept);
  }
  BatchPlan plan = std::move(checked.plan);
  for (auto& step : plan.steps) {
    auto it = restore_info.find(step.source);
    if (it == restore_info.end()) continue;
    // A trash on another volume than the file's (Wine's, reached through
    // another drive letter) gives it back by a checked copy.
    step.trash_info = it->second;
    if (step.action == Action::Move) {
      step.action = Action::Restore;
      step.temporary.clear();
    }
  }
  for (auto& step : trash_again) plan.steps.push_back(std::move(step));
  plan.kind = BatchKind::Undo;
  plan.undoes = id;
  plan.folder = record->plan.folder;
  if (plan.steps.empty()) return outcome;
  auto ran = run_batch(plan);
  if (!ran) return std::unexpected(ran.error());
  journal::ignore_failure(held->append_synced(journal::encode_mark(journal::State::Undone, 0)));
  outcome.id = ran->id;
  outcome.undone = plan.steps.size();
  return outcome;
}

}  // namespace tidelark::core
