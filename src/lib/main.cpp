// tidelark: the desktop program (one window showing the embedded interface).

#include <cstring>
#include <iostream>

#include "commands/app_info.hpp"
#include "lib/shell/shell.hpp"

int main(int argc, char** argv) {
  // Answered before GTK starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "tidelark " << tidelark::app_info::kVersion << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "Usage: tidelark [--version | --help]\n"
                   "Opens the Tidelark window: rename photos and videos after the time they were taken.\n"
                   "The same from a terminal: tidelark-cli --help. Manual: man tidelark.\n";
      return 0;
    }
  }
  return tidelark::shell::run(argc, argv);
}
