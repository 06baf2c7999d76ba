#pragma once

// What a command-line program needs to know about where its output goes.

namespace tidelark::platform {

enum class OutputStream { Out, Err };

// The stream is a terminal (not a pipe or a file).
bool is_terminal(OutputStream stream);

// Columns of the terminal behind the stream; 0 when unknown.
int terminal_columns(OutputStream stream);

// NO_COLOR is set to a non-empty value, or TERM is "dumb".
bool colour_refused_by_environment();

}  // namespace tidelark::platform
