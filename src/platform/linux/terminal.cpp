/*
 * Answers questions about the terminal behind standard output or standard error, and about the
 * environment's wish for plain text.
 */
#include "platform/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tidelark::platform {
namespace {

int descriptor(OutputStream stream) { return stream == OutputStream::Out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool is_terminal(OutputStream stream) { return isatty(descriptor(stream)) == 1; }

int terminal_columns(OutputStream stream) {
  winsize size{};
  // The request fails on a pipe or a file, which gives the 0 for unknown.
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool colour_refused_by_environment() {
  const char* no_color = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset, so TERM still decides.
  if (no_color != nullptr && *no_color != '\0') return true;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace tidelark::platform
