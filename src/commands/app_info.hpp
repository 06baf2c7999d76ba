#pragma once

#include <string_view>

namespace tidelark::app_info {

// Fixed when the program is built.
extern const std::string_view kProductName;  // "Tidelark"
extern const std::string_view kVersion;      // "0.2.2"
extern const std::string_view kIdentifier;   // "com.wendmoor.tidelark"
extern const std::string_view kBuildTime;    // "%Y-%m-%d %H:%M:%S"

}  // namespace tidelark::app_info
