#pragma once

// The records plan_rename answers, for callers that plan in process.

#include "config/json_read.hpp"
#include "core/view_planner.hpp"

namespace tidelark {

// The rename view's entry as plan_rename answers it: time_source only when
// the name came from a time, companions only for a main file.
json::Json rename_entry_json(core::ViewRenameEntry&& entry);

}  // namespace tidelark
