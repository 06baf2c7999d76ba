#include "utils/folder_scan.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"
#include "utils/export_sidecar.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"
#include "utils/time_record.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;

// The text a file's name follows in the paths the scan answers: the folder
// as given, in the system's separators, then one separator.
std::string path_prefix(const std::string& folder) {
  return platform::narrow_name(platform::path_from_text(folder).make_preferred() / fs::path());
}

struct Listed {
  fs::path path;
  std::string raw_name;
  std::string sidecar;  // its export sidecar's name, read when the file has no capture time
};

// The media files of the listing, in listing order; nothing is opened yet.
// With `others`, the names of sidecars and unlisted RAW photos too: they can
// only be companions, so they are needed but not read.
std::vector<Listed> list_media_files(const std::string& folder, bool include_raw_files,
                                     std::vector<std::string>* others = nullptr) {
  std::vector<Listed> listed;
  const fs::path at = platform::path_from_text(folder);
  for (const auto& item : platform::list_folder(at)) {
    std::string raw_name = platform::narrow_name(item.name);
    const bool media = is_media_file_name(raw_name, include_raw_files);
    if (!media && (others == nullptr || !companions::may_follow(raw_name))) continue;
    // Links count by what they lead to.
    if (item.kind != platform::EntryKind::File) continue;
    if (media) {
      listed.push_back({at / item.name, std::move(raw_name), {}});
    } else {
      others->push_back(std::move(raw_name));
    }
  }
  return listed;
}

std::optional<FileInfo> read_one(const Listed& file, const std::string& prefix, bool old_3gp_utc) {
  auto reading = read_with_builtin_readers(file.path, old_3gp_utc);
  if (!reading.status || !reading.status->regular_file) return std::nullopt;
  FileInfo info;
  info.name = platform::path_text(file.raw_name);
  info.path = prefix + info.name;
  info.size = reading.status->size;
  info.ext = std::string(*file_extension(info.name));
  info.times = std::move(reading.times);
  info.camera = std::move(reading.camera);
  // Read here, with the file, so reads that wait overlap; a RAW twin's time
  // still comes first (attach_companions).
  if (!info.times.date_taken && !file.sidecar.empty()) {
    if (auto text =
            export_sidecar::capture_time_text(file.path.parent_path() / platform::path_from_text(file.sidecar))) {
      info.times.date_taken = std::move(*text);
      info.times.date_taken_source = "sidecar";
    }
  }
  return info;
}

// How often the calling thread looks whether its reads wait.
constexpr std::size_t kCheckEvery = 8;

// One thread parses files answered from the page cache faster than many on a
// busy machine; reads that wait are better overlapped. Each worker opens one
// file at a time and closes it before taking the next.
std::vector<std::optional<FileInfo>> read_all(const std::vector<Listed>& listed, const std::string& folder,
                                              bool old_3gp_utc, const ScanPacing& pacing) {
  const std::string prefix = path_prefix(folder);
  std::vector<std::optional<FileInfo>> read(listed.size());
  const auto start = std::chrono::steady_clock::now();
  std::size_t done = 0;
  std::size_t wanted = 0;
  while (done < listed.size()) {
    read[done] = read_one(listed[done], prefix, old_3gp_utc);
    ++done;
    if (pacing.workers == 0 || done % kCheckEvery != 0) continue;
    if (std::chrono::steady_clock::now() - start > pacing.slow_read * static_cast<long>(done)) {
      wanted = pacing.workers;
      break;
    }
    if (pacing.large_workers > 1 && listed.size() - done >= pacing.large_folder) {
      wanted = std::min<std::size_t>(pacing.large_workers, std::max(1U, std::thread::hardware_concurrency()));
      break;
    }
  }
  const std::size_t workers = std::min(wanted, listed.size() - done);
  if (workers == 0) return read;

  std::atomic<std::size_t> next{done};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&] {
    try {
      for (std::size_t i = next++; i < listed.size(); i = next++) {
        read[i] = read_one(listed[i], prefix, old_3gp_utc);
      }
    } catch (...) {
      // Out of memory and the like: the other workers finish, then it is raised.
      next = listed.size();
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
  return read;
}

// Gives each main file the paths of its companions. A JPEG or HEIC without
// a capture time takes its RAW twin's: the pair is one photo.
void attach_companions(const std::vector<Listed>& listed, std::vector<std::string> names, const std::string& folder,
                       bool old_3gp_utc, std::vector<std::optional<FileInfo>>& read) {
  std::unordered_map<std::string_view, std::size_t> listed_at;
  for (std::size_t i = 0; i < listed.size(); ++i) listed_at.emplace(listed[i].raw_name, i);
  names.reserve(names.size() + listed.size());
  for (const auto& file : listed) names.push_back(file.raw_name);
  std::sort(names.begin(), names.end(), natural_less);
  const auto groups = companions::find_groups(names, [&](std::string_view name) { return listed_at.contains(name); });
  const std::string prefix = path_prefix(folder);
  for (const auto& group : groups) {
    auto& main = read[listed_at.at(names[group.main])];
    if (!main) continue;
    const bool takes_raw_time = (!main->times.date_taken || main->times.date_taken_source == "sidecar") &&
                                media_kinds::contains(media_kinds::List::CompanionPhoto, main->ext);
    bool took_raw_time = false;
    for (std::size_t member : group.members) {
      const std::string& name = names[member];
      main->companions.push_back(prefix + platform::path_text(name));
      const auto ext = file_extension(name);
      if (!takes_raw_time || took_raw_time || !ext || !media_kinds::contains(media_kinds::List::ScanRaw, *ext)) {
        continue;
      }
      TimeRecord raw_times;
      if (auto at = listed_at.find(name); at != listed_at.end()) {
        if (read[at->second]) raw_times = read[at->second]->times;
      } else {
        raw_times = read_with_builtin_readers(platform::path_from_text(prefix + name), old_3gp_utc).times;
      }
      if (raw_times.date_taken) {
        main->times.date_taken = std::move(raw_times.date_taken);
        main->times.date_taken_source = std::move(raw_times.date_taken_source);
        took_raw_time = true;
      }
    }
  }
}

// Names each listed file's export sidecar, if it has one.
void find_sidecars(std::vector<Listed>& listed, const std::vector<std::string>& others) {
  std::vector<std::string> sidecars;
  for (const auto& name : others) {
    if (export_sidecar::may_be_sidecar(name)) sidecars.push_back(name);
  }
  if (sidecars.empty()) return;
  std::vector<std::string> media;
  media.reserve(listed.size());
  for (const auto& file : listed) media.push_back(file.raw_name);
  auto matched = export_sidecar::match(media, sidecars);
  for (auto& file : listed) {
    if (auto it = matched.find(file.raw_name); it != matched.end()) file.sidecar = std::move(it->second);
  }
}

}  // namespace

ScanOptions scan_options(const AppConfig& config) {
  return {.old_3gp_utc = config.old_3gp_utc,
          .include_raw_files = config.include_raw_files,
          .keep_companions = config.keep_companions,
          .read_sidecar_times = config.read_sidecar_times,
          .pacing = {}};
}

std::vector<FileInfo> scan_folder(const std::string& folder, const ScanOptions& options) {
  std::vector<std::string> others;
  const bool wants_others = options.keep_companions || options.read_sidecar_times;
  std::vector<Listed> listed = list_media_files(folder, options.include_raw_files, wants_others ? &others : nullptr);
  if (options.read_sidecar_times) find_sidecars(listed, others);
  auto read = read_all(listed, folder, options.old_3gp_utc, options.pacing);
  if (options.keep_companions) attach_companions(listed, std::move(others), folder, options.old_3gp_utc, read);
  std::vector<FileInfo> files;
  files.reserve(listed.size());
  for (auto& info : read) {
    if (info) files.push_back(std::move(*info));
  }
  // Stable: equal names keep the listing order (index as the tie-break).
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = natural_compare(files[a].name, files[b].name);
    return c != 0 ? c < 0 : a < b;
  });
  // Applied in place, cycle by cycle: no second copy of the records.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    FileInfo held = std::move(files[i]);
    std::size_t at = i;
    while (order[at] != i) {
      files[at] = std::move(files[order[at]]);
      std::size_t next = order[at];
      order[at] = at;
      at = next;
    }
    files[at] = std::move(held);
    order[at] = at;
  }
  return files;
}

}  // namespace tidelark
