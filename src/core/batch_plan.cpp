#include "core/batch_plan.hpp"

#include "platform/path_text.hpp"

namespace tidelark::core {

const char* batch_kind_name(BatchKind kind) {
  switch (kind) {
    case BatchKind::Rename:
      return "rename";
    case BatchKind::Archive:
      return "archive";
    case BatchKind::Move:
      return "move";
    case BatchKind::Trash:
      return "trash";
    case BatchKind::Undo:
      return "undo";
  }
  return "rename";
}

std::string shown_name(const std::string& path) { return std::string(platform::base_name(path)); }

}  // namespace tidelark::core
