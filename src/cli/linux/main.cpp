/*
 * Passes the shell's words after the program name to run_program.
 */
#include "cli/app.hpp"

int main(int argc, char** argv) { return tidelark::cli::run_program(tidelark::cli::Arguments(argv + 1, argv + argc)); }
