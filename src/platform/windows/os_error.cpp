/*
 * Turns a given error number, or the last error, into text through the Windows helpers.
 */
#include "platform/os_error.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform {

std::string os_error_text(int error_number) { return windows::error_text(static_cast<DWORD>(error_number)); }

std::string last_os_error_text() { return windows::last_error_text(); }

}  // namespace tidelark::platform
