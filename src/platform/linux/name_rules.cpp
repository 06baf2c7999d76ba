/*
 * Finds fault with no name and keys names by exact bytes.
 */
#include "platform/name_rules.hpp"

namespace tidelark::platform {

std::string system_name_fault(std::string_view /*name*/) { return {}; }

std::string name_key(std::string_view name) { return std::string(name); }

}  // namespace tidelark::platform
