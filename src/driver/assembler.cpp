/*
 * Runs one assembly from a Request, with input from memory or files and output to strings or
 * files. A command line takes the same road: it is parsed into a run state, copied into a Request
 * and set into the state again by apply_options. While it runs, the assembler opens and lists
 * files through two callbacks that find the request in a RunContext. A state must be reset before
 * its first use, and the streams must be closed before their texts are collected.
 */
#include "driver/assembler.h"

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>

#include "driver/command_line.h"
#include "driver/options.h"
#include "driver/records.h"
#include "driver/run.h"
#include "driver/state.h"
#include "output/records.h"

namespace yol {
namespace {

/// Frees the storage of a run state (trivially destructible: nothing else to end).
struct StateFree {
  // The alignment must be the one new_run_state allocated with, as C++ pairs aligned new with
  // aligned delete.
  void operator()(AssemblyState* state) const {
    ::operator delete (state, std::align_val_t{alignof(AssemblyState)});
  }
};
using StatePointer = std::unique_ptr<AssemblyState, StateFree>;

/// Storage for a run state, which reset_state builds in place: it is made once, not zeroed
/// first by the allocation and then again by the reset.
StatePointer new_run_state() {
  // The storage holds no valid values until reset_state has run on it, so no field may be read
  // before that.
  void* storage = ::operator new (sizeof(AssemblyState), std::align_val_t{alignof(AssemblyState)});
  return StatePointer(static_cast<AssemblyState*>(storage));
}

/// A stream that appends what is written to it to a string.
struct StringSink {
  std::string text;
  bool open = true;
};

// Takes all the data on every call; a smaller count would tell stdio that the write failed.
ssize_t sink_write(void* cookie, const char* data, size_t size) {
  static_cast<StringSink*>(cookie)->text.append(data, size);
  return static_cast<ssize_t>(size);
}

int sink_close(void* cookie) {
  // fclose ends up here, and the flag then keeps close_leftovers from closing the same stream a
  // second time.
  static_cast<StringSink*>(cookie)->open = false;
  return 0;
}

/// A stream that reads a text it does not own.
struct TextSource {
  std::string_view text;
  size_t position = 0;
  bool open = true;
};

ssize_t source_read(void* cookie, char* data, size_t size) {
  auto& source = *static_cast<TextSource*>(cookie);
  // For a text of 10 bytes and a wish for 4096, the first call gives 10 and the next gives 0,
  // which stdio takes as the end of the file.
  size_t n = std::min(size, source.text.size() - source.position);
  std::memcpy(data, source.text.data() + source.position, n);
  source.position += n;
  return static_cast<ssize_t>(n);
}

int source_close(void* cookie) {
  static_cast<TextSource*>(cookie)->open = false;
  return 0;
}

/// What one call needs while it runs: the request, its streams and its memory files.
struct RunContext {
  // Held by reference, and source streams read straight from its strings, so the request must
  // outlive the context.
  const Request& request;
  /// The run's state, which names the object file.
  const AssemblyState* state = nullptr;
  // Deques keep their elements' addresses while they grow: the streams point at them.
  std::deque<StringSink> sinks;
  // sink_files[i] is the stream of sinks[i]. A stream that failed to open is still stored, as
  // nullptr, to keep the two lists in step; the sources pair up in the same way.
  std::deque<std::FILE*> sink_files;
  std::deque<TextSource> sources;
  std::deque<std::FILE*> source_files;
  /// The sink of the object file, when it went to memory.
  const StringSink* object = nullptr;
  const StringSink* listing = nullptr;

  std::FILE* new_sink() {
    StringSink& sink = sinks.emplace_back();
    // The functions stand in the order read, write, seek, close. Without a seek function the
    // stream can only be written from start to end.
    cookie_io_functions_t io{nullptr, sink_write, nullptr, sink_close};
    std::FILE* file = fopencookie(&sink, "w", io);
    sink_files.push_back(file);
    return file;
  }

  std::FILE* new_source(std::string_view text) {
    TextSource& source = sources.emplace_back();
    source.text = text;
    cookie_io_functions_t io{source_read, nullptr, nullptr, source_close};
    std::FILE* file = fopencookie(&source, "r", io);
    source_files.push_back(file);
    return file;
  }

  /// The text standing in for the file, or nullptr.
  const std::string* text_for(const char* name) const {
    // The main text is tried before the buffers, so it wins over a buffer of the same name.
    if (request.text) {
      if (request.source == name) return &*request.text;
      // For the source "prog" with an assumed extension, both "prog" and "prog.yol" give the
      // request's text.
      if (request.extension_assumed && request.source + ".yol" == name) return &*request.text;
    }
    for (const Buffer& buffer : request.buffers) {
      if (buffer.name == name) return &buffer.text;
    }
    return nullptr;
  }

  std::FILE* provider_open(const char* name, const char* mode) const {
    // The host's open function replaces the system's files altogether: when it gives nullptr,
    // fopen is not tried.
    if (request.files.open) return request.files.open(name, mode);
    return std::fopen(name, mode);
  }

  /// Closes what the run left open (after a fatal stop the assembler closes its own files).
  void close_leftovers() {
    // Closing also flushes what stdio still holds into the sink, so a text is sure to be complete
    // only after this.
    for (size_t i = 0; i < sinks.size(); i++) {
      if (sinks[i].open && sink_files[i] != nullptr) std::fclose(sink_files[i]);
    }
    for (size_t i = 0; i < sources.size(); i++) {
      if (sources[i].open && source_files[i] != nullptr) std::fclose(source_files[i]);
    }
  }
};

std::FILE* open_for_run(const char* name, const char* mode, void* context) {
  auto& run = *static_cast<RunContext*>(context);
  if (mode[0] != 'r') {
    if (run.request.outputs == OutputTarget::FILES) return run.provider_open(name, mode);
    std::FILE* file = run.new_sink();
    // Memory outputs are told apart by name alone: what is not the object file counts as the
    // listing. This needs the object name that apply_options sets. A file opened for writing twice
    // gets a new sink, and the later one becomes the result.
    if (std::strcmp(name, run.state->object_name) == 0) {
      run.object = &run.sinks.back();
    } else {
      run.listing = &run.sinks.back();
    }
    return file;
  }
  // Texts in memory go before files, so a buffer hides a file of the same name.
  if (const std::string* text = run.text_for(name)) return run.new_source(*text);
  return run.provider_open(name, mode);
}

/// The folder a file name is in, "" for the working folder.
std::string_view folder_of(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// Gives a folder one spelling to compare by: "lib//" becomes "lib", "./" becomes "" like the
// working folder, and "/" stays as it is.
std::string_view without_trailing_slashes(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == ".") return {};
  return folder;
}

bool list_for_run(const char* folder, FolderVisit visit, void* state, void* context) {
  auto& run = *static_cast<RunContext*>(context);
  const Request& r = run.request;
  bool listed = false;
  bool going_on = true;
  if (r.files.list) {
    listed = r.files.list(folder, [&](const char* name) {
      // Keeps the visitor's answer, so that the buffers below are skipped once it has asked to
      // stop.
      going_on = visit(name, state);
      return going_on;
    });
  } else if (!r.files.open) {
    // Reached only when the host gives neither function: one that opens files but cannot list them
    // gets no names from the system's folders. The pair carries the visitor and its state through
    // the single pointer that a plain function can take.
    std::pair<FolderVisit, void*> pair{visit, state};
    listed = list_system_folder(
        folder,
        [](const char* name, void* s) {
          auto* p = static_cast<std::pair<FolderVisit, void*>*>(s);
          return p->first(name, p->second);
        },
        &pair);
  }
  std::string_view wanted = without_trailing_slashes(folder);
  // Buffers count as files of their folder, even when the folder exists nowhere else. A name found
  // in both places can be visited twice.
  for (const Buffer& buffer : r.buffers) {
    if (!going_on) break;
    if (without_trailing_slashes(folder_of(buffer.name)) != wanted) continue;
    // For "a.yol" rfind gives npos, which wraps to 0 when 1 is added, so the whole name is kept.
    std::string name(buffer.name.substr(buffer.name.rfind('/') + 1));
    listed = true;
    going_on = visit(name.c_str(), state);
  }
  return listed;
}

/// The request's switches in the run state; false (after the messages) when one is refused.
/// Every field the command line sets is set here, so that the state of a command line read
/// just before serves as a fresh one.
bool apply_options(AssemblyState& s, const Request& r) {
  const Options& o = r.options;
  // Drops the folders and defines that reading a command line left here; the loops below fill them
  // in again from the request.
  s.options = AssemblerOptions{};
  s.source_extension_assumed = r.extension_assumed;
  take_name(s.source_name, s.overlong_source_name, r.source.c_str());
  take_name(s.object_name, s.overlong_object_name, o.object ? o.object->c_str() : "");
  s.object.object_requested = o.object ? 1 : 0;
  take_name(s.listing.listing_name, s.overlong_listing_name, o.listing ? o.listing->c_str() : "");
  s.listing.listing_requested = o.listing ? 1 : 0;
  s.define_registers = o.register_symbols ? 1 : 0;
  s.extended_set_enabled = 1;
  s.tms99000_set_enabled = o.tms99000 ? 1 : 0;
  s.options.diagnostics = o.diagnostics;
  s.options.dialect = o.dialect;
  s.options.symbol_table = o.symbol_table;
  bool bad = false;
  for (const std::string& folder : o.include_dirs) {
    // The count test also guards the array's end. The loop goes on after a refusal, so that each
    // bad folder gets its message.
    if (folder.empty() || s.options.include_dir_count == MAX_INCLUDE_DIRS) {
      console_out(s, "Bad value in option %s\n", "--include");
      bad = true;
      continue;
    }
    // Only the pointer is stored, so the request's strings must stay in place until the run ends.
    s.options.include_dirs[s.options.include_dir_count++] = folder.c_str();
  }
  for (const Define& define : o.defines) {
    // Goes through the parser of the command line, so that both ways follow the same rules: the
    // name N with the value 5 becomes "--define=N=5".
    std::string argument = "--define=" + define.name + "=" + std::to_string(define.value);
    const char* bad_option = nullptr;
    switch (parse_long_option(argument.c_str(), s.options, &bad_option)) {
      case LongOptionResult::TAKEN:
      case LongOptionResult::NOT_LONG:
        break;
      case LongOptionResult::BAD:
        console_out(s, "Bad value in option %s\n", bad_option);
        bad = true;
        break;
      case LongOptionResult::REPEATED:
        print_repeated_define(s, argument.c_str());
        bad = true;
        break;
    }
  }
  if (defines_a_register(s)) bad = true;
  return !bad;
}

Status status_of(const AssemblyState& s, int exit_status, bool stopped_early) {
  // The order ranks the outcomes: a stopped run is STOPPED whatever its exit status, an early end
  // comes next, and the exit status decides only for a run that was neither.
  if (s.stopped) return Status::STOPPED;
  if (stopped_early) return Status::FATAL;
  return exit_status == 0 ? Status::SUCCESS : Status::ERRORS;
}

/// state_built: the state is fresh but for a command line read into it (see apply_options).
Result assemble_request(AssemblyState& s, const Request& request, bool sign_on, bool want_messages,
                        bool state_built = false) {
  Result result;
  RunContext run{request, &s, {}, {}, {}, {}, nullptr, nullptr};
  Console console;
  std::FILE* out = request.console_out;
  std::FILE* err = request.console_err;
  StringSink out_text;
  StringSink err_text;
  cookie_io_functions_t io{nullptr, sink_write, nullptr, sink_close};
  // Without a stream from the caller, the text is gathered in memory for result.out or result.err;
  // with one, that string stays empty.
  if (out == nullptr) out = fopencookie(&out_text, "w", io);
  if (err == nullptr) err = fopencookie(&err_text, "w", io);
  console.out = out;
  console.err = err;
  console.opener = open_for_run;
  console.opener_context = &run;
  console.lister = list_for_run;
  console.lister_context = &run;
  if (state_built) {
    // Only the console is replaced here: the one used for reading the command line had no opener
    // or lister. A reset would throw away nothing but work already done.
    install_console(s, console);
  } else {
    reset_state(s, console);
  }
  RunRecords records;
  if (want_messages) records.messages = &result.messages;
  if (request.want_index) {
    result.index.emplace();
    records.index = &*result.index;
    records.uses.resize(SYMBOL_SLOTS + 1);
  }
  // Set only when messages or an index are wanted; the call of finish_records below depends on it.
  if (records.messages != nullptr || records.index != nullptr) s.records = &records;
  s.stop = request.stop;
  if (sign_on) print_sign_on(s);
  if (!apply_options(s, request)) {
    result.exit_status = 2;
    result.status = Status::FATAL;
  } else {
    bool stopped_early = false;
    result.exit_status = run_configured_assembly(s, stopped_early);
    result.status = status_of(s, result.exit_status, stopped_early);
    if (s.records != nullptr) finish_records(s);
  }
  // The records end with this call and the stop value comes from the request, while the state may
  // belong to the caller and live on.
  s.records = nullptr;
  s.stop = nullptr;
  run.close_leftovers();
  // Stays unset when the output went to files, as only memory outputs have a sink.
  if (run.object != nullptr) result.object = run.object->text;
  if (run.listing != nullptr) result.listing = run.listing->text;
  std::fflush(out);
  std::fflush(err);
  // Streams made here are closed before their strings are moved out and go out of scope. A
  // caller's stream is flushed but left open.
  if (request.console_out == nullptr) std::fclose(out);
  if (request.console_err == nullptr) std::fclose(err);
  result.out = std::move(out_text.text);
  result.err = std::move(err_text.text);
  return result;
}

}  // namespace

Result assemble(const Request& request) {
  // The run's whole state, made for this run alone: several runs may go on at once.
  StatePointer state = new_run_state();
  return assemble_request(*state, request, true, true);
}

namespace {

/// read_command_line in the run state given.
bool read_command_line_in(AssemblyState& s, int count, const char* const* arguments,
                          const Console& console, Request& request, int& exit_status) {
  // The opener and lister are left out here; they go into the request's file functions further
  // down.
  Console printing;
  printing.out = console.out;
  printing.err = console.err;
  reset_state(s, printing);
  print_sign_on(s);
  switch (parse_command_line(s, count, arguments)) {
    case CommandLineResult::BAD:
      print_usage(s);
      exit_status = 2;
      std::fflush(console.out);
      return false;
    case CommandLineResult::HELP:
      print_usage(s);
      exit_status = 0;
      std::fflush(console.out);
      return false;
    case CommandLineResult::VERSION:
      exit_status = 0;
      std::fflush(console.out);
      return false;
    case CommandLineResult::RUN:
      break;
  }
  request.extension_assumed = true;
  // A name held by the overlong pointer goes before the state's own field.
  request.source = s.overlong_source_name != nullptr ? s.overlong_source_name : s.source_name;
  Options& o = request.options;
  if (s.object.object_requested) {
    o.object = s.overlong_object_name != nullptr ? s.overlong_object_name : s.object_name;
  }
  if (s.listing.listing_requested) {
    o.listing =
        s.overlong_listing_name != nullptr ? s.overlong_listing_name : s.listing.listing_name;
  }
  o.register_symbols = s.define_registers != 0;
  o.tms99000 = s.tms99000_set_enabled != 0;
  o.diagnostics = s.options.diagnostics;
  o.dialect = s.options.dialect;
  o.symbol_table = s.options.symbol_table;
  // Copied into the request's own strings, because apply_options clears these lists and
  // read_command_line frees the state on return. They are appended, so entries already in the
  // request stay ahead of them.
  for (int i = 0; i < s.options.include_dir_count; i++) {
    o.include_dirs.emplace_back(s.options.include_dirs[i]);
  }
  for (int i = 0; i < s.options.define_count; i++) {
    o.defines.push_back(Define{s.options.defines[i].name, s.options.defines[i].value});
  }
  request.console_out = console.out;
  request.console_err = console.err;
  request.outputs = OutputTarget::FILES;
  if (console.opener != nullptr) {
    // The lambda keeps a copy of the console, but what opener_context points at must still be
    // alive when the request is run.
    request.files.open = [console](const std::string& name, const char* mode) {
      return console.opener(name.c_str(), mode, console.opener_context);
    };
  }
  if (console.lister != nullptr) {
    request.files.list = [console](const std::string& folder,
                                   const std::function<bool(const char*)>& visit) {
      // The lister takes a plain function, so the visitor travels as its void pointer; const is
      // cast off for the trip and put back inside.
      return console.lister(
          folder.c_str(),
          [](const char* name, void* state) {
            return (*static_cast<const std::function<bool(const char*)>*>(state))(name);
          },
          const_cast<std::function<bool(const char*)>*>(&visit), console.lister_context);
    };
  }
  return true;
}

}  // namespace

bool read_command_line(int count, const char* const* arguments, const Console& console,
                       Request& request, int& exit_status) {
  StatePointer state = new_run_state();
  return read_command_line_in(*state, count, arguments, console, request, exit_status);
}

}  // namespace yol

int run_assembly(int count, const char* const* arguments, const Console& console) {
  yol::StatePointer state = yol::new_run_state();
  return run_assembly(*state, count, arguments, console);
}

int run_assembly(AssemblyState& state, int count, const char* const* arguments,
                 const Console& console) {
  yol::Request request;
  int exit_status = 0;
  // This resets the state first, so the caller may pass one that an earlier run has used.
  if (!yol::read_command_line_in(state, count, arguments, console, request, exit_status)) {
    return exit_status;
  }
  // The sign-on is off because reading the command line has printed it, and no messages are
  // collected because only the exit status is returned. The last argument lets the state serve
  // again without a second reset.
  return yol::assemble_request(state, request, false, false, true).exit_status;
}
