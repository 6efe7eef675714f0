/*
 * Carries one assembly from opening its files to its exit status. The source and outputs are
 * opened and the symbol table is prepared, pass 1 runs, the source is opened again from its start,
 * pass 2 runs, and the closing records and totals are written. All steps share the one run state.
 * A fatal stop in any of them arrives as an exception in run_configured_assembly, which closes the
 * files and returns the stop's status.
 */
#include "driver/run.h"

#include <sys/stat.h>

#include <cstring>

#include "common/clock.h"
#include "driver/command_line.h"
#include "driver/passes.h"
#include "driver/state.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/source_stack.h"
#include "symbols/symbol_listing.h"
#include "symbols/symbol_table.h"
#include "symbols/value_words.h"

// strcat checks no bounds: the buffer needs room for the extension and its terminator.
static void append_extension(char* name, const char* extension) { std::strcat(name, extension); }

static void open_outputs(AssemblyState& s) {
  if (s.object.object_requested) {
    if (s.overlong_object_name != nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS,
                 "Fatal Error: Can't create hex output file %s.x99, error %d\n",
                 s.overlong_object_name, 0);
    }
    // Changes the stored name in place, so this function must run once per run; a second call
    // would add the extension again.
    append_extension(s.object_name, ".x99");
    s.object.object_file = open_output_file(s, s.object_name);
    if (s.object.object_file == nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't create hex output file %s, error %d\n",
                 s.object_name, 0);
    }
  }
  if (s.listing.listing_requested) {
    if (s.overlong_listing_name != nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't create list file %s.l99, error %d\n",
                 s.overlong_listing_name, 0);
    }
    append_extension(s.listing.listing_name, ".l99");
    s.listing.listing_file = open_output_file(s, s.listing.listing_name);
    if (s.listing.listing_file == nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't create list file %s, error %d\n",
                 s.listing.listing_name, 0);
    }
  }
}

/// True unless the stream is a file of the file system that is not a regular file (a folder, a
/// device); a stream of no file, as a test's opener may give, counts as one.
static bool is_regular_file(std::FILE* file) {
  struct stat st;
  int fd = fileno(file);
  return fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode);
}

/// The source as named, extension and all, when NAME.yol does not exist: sources of other
/// assemblers are named .a99, .asm or .txt. Gives nullptr, the name back as it was, otherwise.
static std::FILE* open_source_as_named(AssemblyState& s) {
  // Requires a name that already ends in .yol, as the caller has just appended it: prog.asm.yol is
  // cut back to prog.asm. An empty original name gives length 0 and is not opened.
  size_t length = std::strlen(s.source_name) - std::strlen(".yol");
  s.source_name[length] = '\0';
  std::FILE* source = length > 0 ? open_file(s, s.source_name, "r") : nullptr;
  // On Linux, fopen can open a folder for reading, so a successful open alone does not show that
  // there is a source to read.
  if (source != nullptr && is_regular_file(source)) return source;
  if (source != nullptr) std::fclose(source);
  append_extension(s.source_name, ".yol");
  return nullptr;
}

/// A source named exactly, as a library caller names it: no extension is added.
static std::FILE* open_source_exactly(AssemblyState& s) {
  if (s.overlong_source_name != nullptr) {
    fatal_stop(s, FATAL_EXIT_STATUS, "\nSource file %s not found - aborting assembly\n",
               s.overlong_source_name);
  }
  std::FILE* source = open_file(s, s.source_name, "r");
  if (source == nullptr) {
    fatal_stop(s, FATAL_EXIT_STATUS, "\nSource file %s not found - aborting assembly\n",
               s.source_name);
  }
  return source;
}

static std::FILE* open_source_by_command_line_rule(AssemblyState& s) {
  if (s.overlong_source_name != nullptr) {
    fatal_stop(s, FATAL_EXIT_STATUS, "\nSource file %s.yol not found - aborting assembly\n",
               s.overlong_source_name);
  }
  append_extension(s.source_name, ".yol");
  std::FILE* source = open_file(s, s.source_name, "r");
  // The name with .yol has priority: for prog.asm, prog.asm.yol is tried first. Whichever opens,
  // source_name is left holding that name, and reopen_source uses it for pass 2.
  if (source == nullptr) source = open_source_as_named(s);
  if (source == nullptr) {
    fatal_stop(s, FATAL_EXIT_STATUS, "\nSource file %s not found - aborting assembly\n",
               s.source_name);
  }
  return source;
}

static void initialise_assembly(AssemblyState& s) {
  std::FILE* source =
      s.source_extension_assumed ? open_source_by_command_line_rule(s) : open_source_exactly(s);
  // The source is opened before the outputs, so a missing source ends the run before any output
  // file is created.
  push_source_file(s, s.source_name, source);
  open_outputs(s);
  s.start_time = clock_now();
  char date[32];
  clock_text(s.start_time, date);
  console_out(s, "Assembly begins: %s", date);
  if (s.listing.listing_file != nullptr) listing_write_prologue(s, PRODUCT_TITLE, date);
  s.symbols.pool_next = 1;
  // The table must be emptied before the registers and the command-line symbols go in, or they
  // would be lost.
  empty_symbol_table(s);
  if (s.define_registers) insert_registers(s);
  insert_command_line_symbols(s);
}

static void reopen_source(AssemblyState& s) {
  // Pass 1 has read the source, so pass 2 needs a fresh stream at the first line.
  close_source_files(s, 0);
  std::FILE* source = open_file(s, s.source_name, "r");
  if (source == nullptr) {
    fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't open input file %s for pass2, error %d\n",
               s.source_name, 0);
  }
  push_source_file(s, s.source_name, source);
}

static int finish_assembly(AssemblyState& s) {
  close_source_files(s, 0);
  // The symbol table goes into the listing, so this has to come before the listing file is closed.
  if (s.symbol_sites.tracking) list_symbol_table(s);
  close_listing_file(s);
  // A word still waiting has to go out ahead of the closing records and the trailer.
  if (s.object.object_enabled && s.object.byte_pending) flush_pending_word(s);
  emit_ref_records(s);
  emit_entry_record(s);
  close_object_record(s);
  if (s.object.object_requested) write_object_trailer(s);
  s.end_time = clock_now();
  char date[32];
  clock_text(s.end_time, date);
  console_out(s, "\nAssembler done: %s", date);
  console_out(s, "Elapsed time for assembler: %.0f seconds.\n",
              static_cast<double>(s.end_time - s.start_time));
  console_out(s, "Errors: %d\n\n", s.error_count);
  // Gives 1 for any number of errors, so the status tells only whether there were some; the count
  // is on the console.
  return s.error_count == 0 ? 0 : 1;
}

/// After a fatal stop every open file keeps what was written to it.
static void close_all_files(AssemblyState& s) {
  close_source_files(s, 0);
  // The run has already failed, so a failure to write what is still buffered changes nothing.
  if (s.listing.listing_file != nullptr) {
    flush_output(s.listing.buffer, s.listing.listing_file);
    std::fclose(s.listing.listing_file);
  }
  s.listing.listing_file = nullptr;
  // Each file is tested separately, since a stop in open_outputs can leave the object file open
  // and no listing file.
  if (s.object.object_file != nullptr) {
    flush_output(s.object.buffer, s.object.object_file);
    std::fclose(s.object.object_file);
  }
  s.object.object_file = nullptr;
}

static int assemble(AssemblyState& s) {
  initialise_assembly(s);
  s.pass_number = 1;
  pass1_scan(s);
  // Printed before pass 2 starts, because that sets the counter back to 0.
  console_out(s, "\nEnd of Pass 1 -- Last location used: >%x \n", s.location_counter);
  reopen_source(s);
  s.pass_number = 2;
  run_pass2(s);
  return finish_assembly(s);
}

int run_configured_assembly(AssemblyState& s, bool& stopped_early) {
  stopped_early = false;
  try {
    return assemble(s);
  } catch (const FatalStop& stop) {
    close_all_files(s);
    stopped_early = true;
    return stop.status;
  }
}
