#include "commands/update_http.hpp"

namespace tidelark::update_http {

// Both refusals, by announced length and by counted bytes, use this text, so they read the same.
std::string too_large_text(std::uint64_t limit) {
  return "the response is larger than the limit of " + std::to_string(limit) + " bytes";
}

}  // namespace tidelark::update_http
