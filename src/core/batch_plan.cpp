#include "core/batch_plan.hpp"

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

}  // namespace tidelark::core
