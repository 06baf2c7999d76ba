#include <algorithm>
#include <system_error>
#include <vector>

#include "commands/update_actions.hpp"
#include "commands/update_http.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/percent_decode.hpp"
#include "platform/whole_file.hpp"

namespace tidelark::updates {
namespace {

bool names_only_a_file(std::string_view name) {
  return name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

constexpr std::string_view kSignatureSuffix = ".sig";

}  // namespace

std::expected<std::string, std::string> installer_file_name(std::string_view url) {
  auto slash = url.rfind('/');
  std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
  if (name.empty()) return "update.exe";
  // The name is used verbatim; the decoded form is checked too, so that
  // "..%2F" cannot reach outside the update folder through a later decode.
  // A stray '%' is harmless in a name and stays; an escaped NUL is refused.
  auto decoded = platform::percent_decode(name, {.keep_malformed = true});
  if (!names_only_a_file(name) || !decoded || !names_only_a_file(*decoded)) {
    return std::unexpected("安装程序文件名无效: " + name);
  }
  return name;
}

void prune_update_folder(const std::filesystem::path& folder, std::size_t keep, std::string_view just_written) {
  namespace fs = std::filesystem;
  struct Entry {
    std::string name;
    fs::file_time_type modified;
  };
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<Entry> files;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    std::error_code entry_error;
    if (!fs::is_regular_file(it->path(), entry_error)) continue;  // follows links
    auto modified = fs::last_write_time(it->path(), entry_error);
    if (entry_error) continue;
    files.push_back({platform::narrow_name(it->path().filename()), modified});
  }
  // A signature travels with its installer and does not count on its own.
  auto is_companion = [&](const Entry& entry) {
    if (!entry.name.ends_with(kSignatureSuffix)) return false;
    auto installer = entry.name.substr(0, entry.name.size() - kSignatureSuffix.size());
    return std::ranges::any_of(files, [&](const Entry& other) { return other.name == installer; });
  };
  std::vector<Entry> installers;
  for (const auto& entry : files) {
    if (!is_companion(entry)) installers.push_back(entry);
  }
  // File times are coarse (a few ms) and clocks get set back; the file just
  // downloaded must never be the one deleted.
  std::ranges::sort(installers, [&](const Entry& a, const Entry& b) {
    bool a_new = a.name == just_written;
    bool b_new = b.name == just_written;
    if (a_new != b_new) return a_new;
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name < b.name;
  });
  for (size_t i = keep; i < installers.size(); ++i) {
    std::error_code ignored;
    fs::remove(folder / platform::path_from_text(installers[i].name), ignored);
    fs::remove(folder / platform::path_from_text(installers[i].name + std::string(kSignatureSuffix)), ignored);
  }
}

namespace {

// One body streamed into a staged file in the update folder. The folder is
// made when the first piece of a successful answer arrives, so a request
// that fails earlier reports that failure, as before.
class StagedDownload {
 public:
  StagedDownload(std::filesystem::path folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}

  update_http::BodySink sink() {
    return [this](long status, std::string_view piece) -> std::optional<std::string> {
      // The body of a refusal is not wanted; the status says it all.
      if (status < 200 || status > 299) return std::string("not a successful answer");
      if (!file_) {
        if (auto made = open(); !made) {
          local_error_ = made.error();
          return made.error();
        }
      }
      auto written = file_->write(piece);
      if (!written) local_error_ = written.error();
      return written ? std::nullopt : std::optional<std::string>(written.error());
    };
  }

  // An empty body never reached the sink.
  std::expected<void, std::string> commit() {
    if (!file_) {
      if (auto made = open(); !made) return made;
    }
    return file_->commit();
  }

  // A fault of the folder or the disk rather than of the network.
  const std::optional<std::string>& local_error() const { return local_error_; }
  std::filesystem::path target() const { return folder_ / platform::path_from_text(name_); }

 private:
  std::expected<void, std::string> open() {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return std::unexpected(platform::os_error_text(error.value()));
    auto staged = platform::StagedFile::create(target());
    if (!staged) return std::unexpected(staged.error());
    file_.emplace(std::move(*staged));
    return {};
  }

  std::filesystem::path folder_;
  std::string name_;
  std::optional<platform::StagedFile> file_;
  std::optional<std::string> local_error_;
};

}  // namespace

CommandResult download_update(const std::string& url, std::uint64_t limit, const std::stop_token& stop) {
  using Stage = update_http::Outcome::Stage;
  using namespace std::chrono_literals;
  // Known before anything is sent: an address that names no plain file is refused.
  auto name = installer_file_name(url);
  if (!name) return std::unexpected(name.error());

  const auto folder = platform::update_dir();
  StagedDownload installer(folder, *name);
  auto outcome = update_http::get(url, {.total = 300s, .max_body = limit}, installer.sink(), stop);
  switch (outcome.stage) {
    case Stage::ClientNotCreated:
    // The staged file goes with `installer`: nothing of it stays.
    case Stage::Abandoned:
      return std::unexpected(outcome.error);
    case Stage::NotSent:
      return std::unexpected("下载失败: " + outcome.error);
    case Stage::BodyFailed:
    case Stage::Complete:
      break;
  }
  if (outcome.status < 200 || outcome.status > 299) {
    return std::unexpected("HTTP " + std::to_string(outcome.status) + ": " + url);
  }
  if (installer.local_error()) return std::unexpected(*installer.local_error());
  if (outcome.stage == Stage::BodyFailed) return std::unexpected(outcome.error);
  if (auto written = installer.commit(); !written) return std::unexpected(written.error());

  // The signature install_update checks. An installer served without one is
  // still saved; installing it is what gets refused.
  const std::string signature_name = *name + std::string(kSignatureSuffix);
  StagedDownload signature(folder, signature_name);
  auto signed_outcome = update_http::get(url + std::string(kSignatureSuffix),
                                         {.total = 300s, .max_body = kSignatureLimit}, signature.sink(), stop);
  if (signed_outcome.stage == Stage::Abandoned) return std::unexpected(signed_outcome.error);
  if (signed_outcome.stage == Stage::Complete && signed_outcome.status >= 200 && signed_outcome.status <= 299) {
    if (auto written = signature.commit(); !written) return std::unexpected(written.error());
  } else if (signature.local_error()) {
    return std::unexpected(*signature.local_error());
  } else {
    // A signature left from an earlier file of this name would only mislead.
    std::error_code error;
    std::filesystem::remove(signature.target(), error);
  }

  prune_update_folder(folder, 2, *name);
  return Json(platform::narrow_name(installer.target()));
}

}  // namespace tidelark::updates
