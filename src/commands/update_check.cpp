#include "commands/update_actions.hpp"
#include "commands/update_http.hpp"

namespace tidelark::updates {

CommandResult check_remote_version(const std::string& url, const std::stop_token& stop) {
  using Stage = update_http::Outcome::Stage;
  using namespace std::chrono_literals;
  auto outcome = update_http::get(url, {.connect = 2s, .total = 5s, .max_body = kManifestLimit}, {}, stop);
  switch (outcome.stage) {
    case Stage::ClientNotCreated:
    case Stage::Abandoned:
      return std::unexpected(outcome.error);
    case Stage::NotSent:
      return std::unexpected("网络请求失败: " + outcome.error);
    case Stage::BodyFailed:
    case Stage::Complete:
      break;
  }
  if (outcome.status < 200 || outcome.status > 299) {
    return std::unexpected("HTTP " + std::to_string(outcome.status) + ": " + url);
  }
  if (outcome.stage == Stage::BodyFailed) return std::unexpected("JSON 解析失败: " + outcome.error);
  return manifest_answer(outcome.body);
}

CommandResult manifest_answer(std::string_view body) {
  // Exactly kManifestLimit bytes still pass. Checked here too, for callers that bring a body of
  // their own.
  if (body.size() > kManifestLimit)
    return std::unexpected("JSON 解析失败: " + update_http::too_large_text(kManifestLimit));
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("JSON 解析失败: ") + e.what());
  }
}

}  // namespace tidelark::updates
