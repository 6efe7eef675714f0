/*
 * Hands run_assembly the arguments without argv[0] and returns its status.
 */
#include "driver/run.h"

int main(int argc, char** argv) {
  return run_assembly(argc - 1, argv + 1, Console{});
}
