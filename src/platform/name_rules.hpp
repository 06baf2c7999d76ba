#pragma once

// What this system's file systems refuse in a file name, beyond the rules
// every system shares (no "/", no NUL, not "." or "..").

#include <string>
#include <string_view>

namespace tidelark::platform {

// Why `name` (UTF-8, one name without folders) cannot be a file name here;
// empty when it can. On Linux every such name can.
std::string system_name_fault(std::string_view name);

// The form in which two names (or paths) are the same name to this system:
// the text itself on Linux, its upper case on Windows, whose file systems
// ignore case. Sets of names that must not collide hold these keys.
std::string name_key(std::string_view name);

}  // namespace tidelark::platform
