/*
 * Turns planned renames into move requests, has them checked as one batch and runs it; an error
 * from the check means that nothing is run.
 */
#include "core/batch.hpp"
#include "core/renamer.hpp"

namespace tidelark::core {

Preflight preflight_renames(const std::vector<RenameMove>& moves, const CompanionRule& rule) {
  std::vector<MoveRequest> requests;
  requests.reserve(moves.size());
  for (const auto& m : moves) requests.push_back({m.old_path, m.new_path, m.new_name});
  // Grouping has to come first, because the requests are moved into preflight() below.
  group_companions(requests, rule);
  // A rename stays in its folder: the folder must be there already.
  return preflight(BatchKind::Rename, std::move(requests), false);
}

std::expected<void, std::string> execute_renames(const std::vector<RenameMove>& moves, const CompanionRule& rule) {
  auto plan = plan_or_error(preflight_renames(moves, rule));
  if (!plan) return std::unexpected(plan.error());
  auto ran = run_batch(*plan);
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace tidelark::core
