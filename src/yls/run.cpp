#include "yls/run.h"

#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "yls/server.h"

namespace {

constexpr char USAGE[] =
    "Usage: yls [--stdio]\n"
    "The language server of the yol TMS9900 toolchain: it speaks the Language Server\n"
    "Protocol on standard input and output, and assembles the sources an editor has\n"
    "open with the assembler itself, to give its messages, symbols and cycle counts.\n"
    "\n"
    "  --stdio     talk over standard input and output (always done; accepted because\n"
    "              language clients pass it)\n"
    "  --help      show this text and stop\n"
    "  --version   show the version and stop\n";

constexpr char VERSION[] = "yls (yol toolchain) 1.0\n";

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

/// True when bytes (or the end of the stream) wait on the descriptor; waits up to `timeout` ms.
bool readable(int fd, int timeout) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do n = ::poll(&p, 1, timeout);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

/// Reads what is there; false at the end of the stream or on an error.
bool read_some(int fd, yls::Server& server) {
  char buffer[1 << 16];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  server.feed(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

int serve(int input, int output) {
  yls::Server server;
  for (;;) {
    // Changes that come in faster than they are assembled are taken together: the assembly
    // waits until no more input is waiting.
    bool more = readable(input, server.has_changes() ? 0 : -1);
    // Everything already waiting is read before any of it is handled, so that a cancellation
    // finds its request still waiting.
    for (bool first = true; more && (first || readable(input, 0)); first = false) {
      if (!read_some(input, server)) {
        server.end_of_input();
        write_all(output, server.take_output());
        return server.exit_status();
      }
    }
    server.process();
    if (!more || !readable(input, 0)) server.update();
    if (!write_all(output, server.take_output())) return 1;
    if (server.exited()) return server.exit_status();
  }
}

}  // namespace

int run_language_server(int argc, char** argv, int input, int output) {
  static const option options[] = {{"stdio", no_argument, nullptr, 's'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'v'},
                                    {nullptr, 0, nullptr, 0}};
  optind = 0;
  opterr = 0;
  bool help = false, version = false;
  int c;
  while ((c = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    switch (c) {
      case 's':
        break;
      case 'h':
        help = true;
        break;
      case 'v':
        version = true;
        break;
      default:
        // Language clients pass arguments of their own (--clientProcessId=N): they change
        // nothing, as --stdio does not.
        break;
    }
  }
  if (help) return write_all(output, USAGE) ? 0 : 1;
  if (version) return write_all(output, VERSION) ? 0 : 1;
  return serve(input, output);
}
