/*
 * Runs the linker and hands its status to close_standard_output, whose result becomes the exit
 * code.
 */
#include "common/command_line.h"
#include "linker/run.h"

int main(int argc, char** argv) {
  return close_standard_output("yld", run_linker(argc, argv, Console{}));
}
