#pragma once

// The camera a file came from, as one text: the Make and Model a camera
// writes into EXIF or a movie's metadata, tidied.

#include <optional>
#include <string>

namespace tidelark {

// "Canon" + "Canon EOS R5" gives "Canon EOS R5", "NIKON CORPORATION" +
// "NIKON D750" gives "NIKON D750", "Apple" + "iPhone 12" gives
// "Apple iPhone 12": the make is left out when the model already starts
// with it (or with its first word), blanks and NULs around each are trimmed.
// Nothing when both are empty or missing.
std::optional<std::string> camera_name(const std::optional<std::string>& make, const std::optional<std::string>& model);

}  // namespace tidelark
