// COPY.
#include "directives/handlers.h"
#include "driver/state.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/source_stack.h"
#include "source/tokenizer.h"

void directive_copy(const char*, char) {
  AssemblyState& s = g_state;
  SourceState& src = s.source;
  if (s.pass_number == 2) list_object_line(s.location_counter, 0, src.line_buffer, ' ');
  if (source_depth() > 1) {
    add_line_error("Error - COPY file contained COPY directive");
    return;
  }
  char* token = src.token_buffer;
  char delimiter = 0;
  next_token(token, &delimiter);
  if (token[0] != '"') {
    add_line_error("Bad argument on COPY directive");
    return;
  }
  int n = 0;
  for (const char* p = token + 1; *p != '\0' && *p != '"' && n < TOKEN_LIMIT - 1; p++) {
    src.copy_name[n++] = *p;
  }
  src.copy_name[n] = '\0';
  std::FILE* file = open_file(src.copy_name, "r");
  if (file == nullptr) {
    fatal_stop(FATAL_EXIT_STATUS, "Can't open COPY file %s, status=%d\n", src.copy_name, 0);
  }
  if (!push_source_file(src.copy_name, file)) {
    std::fclose(file);
    add_line_error("Error - COPY file contained COPY directive");
  }
}
