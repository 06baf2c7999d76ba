// bench_bounds [--installer-mib N]
//
// 1. Parsing command arguments: rename operations as the interface sends
//    them, at several counts, with the parser of the program (and the
//    reading of the parsed value into records, as the batch commands do),
//    the library's own parser without bounds, and the library's callback
//    parser used before (the one that grew with the square of the count).
// 2. Hostile 60 MB texts: each parsed in a child of its own, which reports
//    its time and peak memory (the text itself included).
// 3. The installer check: a file of N MiB (default 1536) checked by reading
//    it whole, and by copying it into the sealed memory file and verifying
//    it there; each in a child, with its peak memory.
//
// Timings go to standard output; nothing here asserts.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/update_build.hpp"
#include "commands/update_signature.hpp"
#include "platform/detached_process.hpp"
#include "platform/whole_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tidelark::Json;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string rename_operation(int i, const std::string& folder = "/home/user/Pictures/2024 trip") {
  const std::string n = std::to_string(i);
  return R"({"old_path":")" + folder + "/IMG_" + n + R"(.JPG","new_path":")" + folder + "/2024-01-02 030405_" + n +
         R"(.jpg","old_name":"IMG_)" + n + R"(.JPG","new_name":"2024-01-02 030405_)" + n +
         R"(.jpg","date_taken":"2024-01-02 03:04:05","date_taken_source":"original",)"
         R"("date_created":"2024-01-03 10:00:00","date_modified":"2024-01-03 10:00:00","time_source":"exif"})";
}

std::string operations(int count, const std::string& folder = "/home/user/Pictures/2024 trip") {
  std::string text = R"({"operations":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += rename_operation(i, folder);
  }
  // Appended in place: `text + "]}"` would hold a second copy of the text.
  text += "]}";
  return text;
}

// The library's own parser, without any bound: the reference.
bool library_parse(const std::string& text) { return !Json::parse(text, nullptr, false).is_discarded(); }

// What a batch command then does with the parsed value: the two paths and
// the new name of each operation read into records of their own.
std::size_t read_moves(const Json& args) {
  std::vector<std::string> texts;
  for (const auto& op : args.at("operations")) {
    tidelark::json::ObjectReader record(op, "RenameOperation");
    texts.push_back(record.required("old_path", tidelark::json::read_path));
    texts.push_back(record.required("new_path", tidelark::json::read_path));
    texts.push_back(record.required("new_name", tidelark::json::read_string));
  }
  return texts.size();
}

// The parser this program used before: the library's, with a callback.
bool callback_parse(const std::string& text) {
  auto watch = [](int, Json::parse_event_t, Json&) { return true; };
  return !Json::parse(text.begin(), text.end(), watch, false).is_discarded();
}

struct Status {
  long hwm_kib = -1, anon_kib = -1, shmem_kib = -1;
};

Status own_status() {
  Status s;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    auto value = [&] { return std::stol(line.substr(line.find(':') + 1)); };
    if (line.starts_with("VmHWM:")) s.hwm_kib = value();
    if (line.starts_with("RssAnon:")) s.anon_kib = value();
    if (line.starts_with("RssShmem:")) s.shmem_kib = value();
  }
  return s;
}

// Runs `work` in a child; prints its line, then the child's peak memory.
void in_child(const std::string& what, const std::function<std::string()>& work) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::string line = work();
    Status s = own_status();
    std::printf("%-44s %s  peak %ld MiB (anon now %ld MiB, shmem mapped now %ld MiB)\n", what.c_str(), line.c_str(),
                s.hwm_kib / 1024, s.anon_kib / 1024, s.shmem_kib / 1024);
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
}

std::string parse_line(const std::string& text) {
  auto start = Clock::now();
  auto args = tidelark::read_call_args(text);
  char line[256];
  std::snprintf(line, sizeof line, "%5.2f s  %s", seconds_since(start),
                args ? "parsed" : ("refused: " + args.error().text).c_str());
  return line;
}

std::string repeated(const std::string& open, const std::string& item, const std::string& close, size_t bytes) {
  std::string text = open;
  while (text.size() + item.size() + close.size() < bytes) text += item;
  if (text.back() == ',') text.pop_back();
  text += close;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t installer_mib = 1536;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--installer-mib" && i + 1 < argc) {
      installer_mib = std::stoul(argv[++i]);
    } else {
      std::printf(
          "usage: bench_bounds [--installer-mib N]\n"
          "  Times argument parsing against its bounds (each 60 MB text in a child that reports\n"
          "  its peak memory, the text included), then the installer check on a file of N MiB\n"
          "  (default 1536).\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  // The children first: a child shares what the parent has touched, and
  // the timing runs below leave a large heap behind.
  in_child("100000 operations, text + parsed", [] { return parse_line(operations(100'000)); });
  // Deeper folders, as in a photo library under a home folder: where the
  // memory bound starts to refuse a batch of 100,000 files.
  for (const char* folder : {"/home/someone/Pictures/Camera Uploads/2019/Summer in the mountains",
                             "/home/someone/Pictures/Camera Uploads/2019/Summer holidays in the mountains/Day 3"}) {
    char what[64];
    std::snprintf(what, sizeof what, "100000 operations, folder of %zu chars", std::string(folder).size());
    in_child(what, [&] { return parse_line(operations(100'000, folder)); });
  }
  std::printf("== 60 MB texts, each in a child (peak includes the text)\n");
  constexpr size_t k60 = 60'000'000;
  in_child("[{},{},...]", [] { return parse_line(repeated("[", "{},", "]", k60)); });
  in_child("[[[[...", [] { return parse_line(std::string(k60, '[')); });
  in_child("[1,1,1,...]", [] { return parse_line(repeated("[", "1,", "]", k60)); });
  in_child("[\"\",\"\",...]", [] { return parse_line(repeated("[", "\"\",", "]", k60)); });
  in_child("[\"xxxx...\"] one long string", [] { return parse_line(repeated("[\"", "x", "\"]", k60)); });
  in_child("[\"xxxx... never closed", [] { return parse_line(repeated("[\"", "x", "", k60)); });
  // A fault after a long valid string: the library reads the text again to word it.
  in_child("[\"xxxx...\" x] fault at the end", [] { return parse_line(repeated("[\"", "x", "\" x]", k60)); });
  in_child("[\"\\u00e9\\u00e9...\"] escapes", [] { return parse_line(repeated("[\"", "\\u00e9", "\"]", k60)); });
  in_child("{\"k0\":0,\"k1\":0,...} many keys", [] {
    std::string text = "{";
    for (int i = 0; text.size() < k60; ++i) text += "\"k" + std::to_string(i) + "\":0,";
    text.back() = '}';
    return parse_line(text);
  });
  in_child("{\"config\":{\"a\":0,\"a\":0,...}} one key again",
           [] { return parse_line(repeated("{\"config\":{", "\"a\":0,", "}}", k60)); });
  in_child("{\"operations\": [rename ops...]} 60 MB", [] {
    std::string text = R"({"operations":[)";
    for (int i = 0; text.size() < k60; ++i) text += rename_operation(i) + ",";
    text.back() = ']';
    text += '}';
    return parse_line(text);
  });

  std::printf("== rename operations: parse time (best of 3)\n");
  for (int count : {40'000, 80'000, 100'000, 160'000}) {
    const std::string text = operations(count);
    double best = 1e9, best_old = 1e9, best_library = 1e9, best_typed = 1e9;
    bool refused = false;
    for (int run = 0; run < 3; ++run) {
      auto start = Clock::now();
      auto args = tidelark::read_call_args(text);
      best = std::min(best, seconds_since(start));
      if (!args) refused = true;
      if (args) {
        start = Clock::now();
        read_moves(args->object);
        best_typed = std::min(best_typed, seconds_since(start));
      }
      start = Clock::now();
      library_parse(text);
      best_library = std::min(best_library, seconds_since(start));
    }
    if (count <= 80'000) {
      auto start = Clock::now();
      callback_parse(text);
      best_old = seconds_since(start);
    }
    std::printf("%7d operations (%5.1f MB): %.3f s%s", count, text.size() / 1e6, best, refused ? " (refused)" : "");
    if (!refused) std::printf(" + read into records %.3f s", best_typed);
    std::printf("   library, unbounded: %.3f s", best_library);
    if (best_old < 1e9) std::printf("   callback parser: %.3f s", best_old);
    std::printf("\n");
  }
  std::printf("== installer check, %zu MiB\n", installer_mib);
  auto dir = std::filesystem::temp_directory_path() / ("tidelark-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto installer = dir / "Setup.exe";
  {
    std::ofstream out(installer, std::ios::binary);
    std::string block(1 << 20, '\x5a');
    for (std::size_t i = 0; i < installer_mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  auto verifier = tidelark::SignatureVerifier::from_pem(tidelark::update_build::update_public_key_pem());
  if (!verifier) {
    std::printf("no verifier: %s\n", verifier.error().c_str());
    return 1;
  }
  // A signature of zeros costs the same hashing as a valid one.
  const std::string signature(64, '\0');
  const std::uint64_t limit = std::uint64_t{4} << 30;
  in_child("read whole + verify (before)", [&] {
    auto start = Clock::now();
    auto bytes = tidelark::platform::read_whole_file(installer, limit);
    bool ok = bytes && verifier->verify(*bytes, signature);
    char line[128];
    std::snprintf(line, sizeof line, "%5.2f s  valid=%d", seconds_since(start), ok);
    return std::string(line);
  });
  in_child("sealed copy + verify there (now)", [&] {
    auto start = Clock::now();
    auto image = tidelark::platform::SealedImage::copy_of(installer, limit);
    bool ok = image && verifier->verify(image->bytes(), signature);
    char line[128];
    std::snprintf(line, sizeof line, "%5.2f s  valid=%d", seconds_since(start), ok);
    return std::string(line);
  });
  std::filesystem::remove_all(dir);
  return 0;
}
