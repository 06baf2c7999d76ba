#include "platform/terminal.hpp"

#include <cstdlib>
#include <string_view>

namespace tidelark::platform {

// The same conventions on every system: NO_COLOR, and TERM=dumb.
bool colour_refused_by_environment() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return true;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace tidelark::platform
