#pragma once

#include <filesystem>

namespace tidelark::platform {

// Per-user folders, worked out from the environment on every call so that
// tests (and users) can move them with HOME and the XDG variables.

// $XDG_CONFIG_HOME/com.wendmoor.tidelark (default ~/.config/...);
// the temporary folder + "/tidelark" when no home can be found.
std::filesystem::path settings_dir();

// $XDG_CACHE_HOME/Tidelark (default ~/.cache/Tidelark); the temporary
// folder + "/Tidelark" when no home can be found.
std::filesystem::path cache_root();

// $XDG_CACHE_HOME (default ~/.cache), shared with other programs (the
// desktop's own thumbnails live there); empty when no home can be found.
std::filesystem::path user_cache_dir();

// cache_root() / "thumbnails".
std::filesystem::path thumbnail_dir();

// cache_root() / "updates".
std::filesystem::path update_dir();

// $XDG_STATE_HOME/com.wendmoor.tidelark/journal (default ~/.local/state/...);
// the temporary folder + "/tidelark/journal" when no home can be found.
std::filesystem::path journal_dir();

// $TMPDIR when set and absolute, else "/tmp".
std::filesystem::path temp_dir();

// The user's home folder: $HOME when set and absolute, else the password
// database's entry; empty when neither is known.
std::filesystem::path home_dir();

}  // namespace tidelark::platform
