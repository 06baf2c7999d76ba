/*
 * Answers questions about standard output or standard error by asking the system about the
 * matching descriptor.
 */
#include "platform/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tidelark::platform {
namespace {

int descriptor(OutputStream stream) { return stream == OutputStream::Out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool is_terminal(OutputStream stream) { return isatty(descriptor(stream)) == 1; }

int terminal_columns(OutputStream stream) {
  winsize size{};
  // A pipe or file fails here, giving 0.
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace tidelark::platform
