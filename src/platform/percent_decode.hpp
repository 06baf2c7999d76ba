#pragma once

// The one %XX decoder: URL paths and command names, the Path= line of a
// trash info file, the journal's escaped paths and the name of a download.

#include <optional>
#include <string>
#include <string_view>

namespace tidelark::platform {

struct PercentDecoding {
  // '+' stands for a space (form-encoded query values).
  bool plus_is_space = false;
  // A '%' without two hex digits after it ("%", "%4", "%zz") stays as it is;
  // otherwise it makes the whole text malformed.
  bool keep_malformed = false;
  // "%00" may give a NUL byte; otherwise it makes the whole text malformed,
  // as no path or name can hold one.
  bool allow_nul = false;
};

// Decodes %XX escapes (either letter case); nullopt when the text is
// malformed under `how`.
std::optional<std::string> percent_decode(std::string_view text, PercentDecoding how = {});

}  // namespace tidelark::platform
