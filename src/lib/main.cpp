// tidelark: the desktop program (one window showing the embedded interface).

#include "lib/shell/shell.hpp"

int main(int argc, char** argv) { return tidelark::shell::run(argc, argv); }
