#pragma once

#include <string>

namespace tidelark::platform {

// The system's text for an error number (errno on Linux, a Windows error
// code on Windows) in the form users see everywhere:
// "Permission denied (os error 13)".
std::string os_error_text(int error_number);

// os_error_text(errno), or of GetLastError() on Windows, read at the
// moment of the call.
std::string last_os_error_text();

}  // namespace tidelark::platform
