/*
 * Hands the command line to run_ydisk and its status to close_standard_output.
 */
#include "common/command_line.h"
#include "ydisk/ydisk.h"

int main(int argc, char** argv) {
  return close_standard_output("ydisk", run_ydisk(argc, argv, Console{}));
}
