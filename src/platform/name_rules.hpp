#pragma once

// What this system's file systems refuse in a file name, beyond the rules
// every system shares (no "/", no NUL, not "." or "..").

#include <string>
#include <string_view>

namespace tidelark::platform {

// Why `name` (UTF-8, one name without folders) cannot be a file name here;
// empty when it can. On Linux every such name can.
std::string system_name_fault(std::string_view name);

}  // namespace tidelark::platform
