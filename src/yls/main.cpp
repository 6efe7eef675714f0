#include <unistd.h>

#include <csignal>

#include "yls/run.h"

int main(int argc, char** argv) {
  // A client that has gone away is seen as a failed write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return run_language_server(argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
