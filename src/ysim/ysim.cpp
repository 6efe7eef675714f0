/*
 * Carries one command line from its arguments to an exit status: a subcommand takes over at once,
 * otherwise the options are parsed, the sources assembled and the program loaded. What follows is
 * a disassembly listing or a simulated run. These steps share the parsed command, the loaded
 * program and its sources as members, so each relies on the earlier ones having filled them. A run
 * builds a machine, attaches the observers the options call for, and then turns the stop reason
 * into messages, output files and the status. Outputs are built in memory first and reach the disk
 * together at the end.
 */
#include "ysim/ysim.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "isa/isa.h"
#include "sim/disassembler.h"
#include "sim/final_state.h"
#include "sim/loader.h"
#include "sim/machine.h"
#include "sim/program_start.h"
#include "sim/ti99_console.h"
#include "sim/trace.h"
#include "ti99/screen_image.h"
#include "ysim/annotate.h"
#include "ysim/command.h"
#include "ysim/program_build.h"
#include "ysim/test_command.h"

namespace {

constexpr char VERSION_TEXT[] = "ysim (yol toolchain) 1.0\n";

/// A command of its own after the program's name: `ysim NAME ARGS...`.
struct Subcommand {
  // Compared whole with the first argument, so a program file of exactly this name cannot be given
  // first.
  const char* name;
  // Gets the arguments moved on by one: for `ysim test a b` it sees argc 3 and argv[0] "test". Its
  // result becomes the exit status.
  int (*run)(int argc, char** argv, const Console& console);
};

/// The subcommands.
constexpr std::array<Subcommand, 1> SUBCOMMANDS{{{"test", run_ysim_test}}};

/// The bytes the program prints, straight to standard output.
class ConsoleOutput : public sim::HostOutput {
 public:
  // The stream is borrowed: it must stay open for as long as the machine prints, and it is not
  // closed here.
  explicit ConsoleOutput(std::FILE* out) : out_(out) {}
  // A failed write goes unreported at this point. The stream keeps its error flag, which
  // write_outputs() checks once the run is over.
  void print(uint8_t byte) override { std::fputc(byte, out_); }

 private:
  std::FILE* out_;
};

/// The text of a stop that is no plain end of the program.
const char* stop_text(sim::StopReason reason) {
  switch (reason) {
    case sim::StopReason::ILLEGAL_OPCODE:
      return "illegal opcode";
    case sim::StopReason::UNMAPPED:
      return "a jump into unmapped memory";
    case sim::StopReason::UNINITIALISED:
      return "a jump into a word never loaded or written";
    case sim::StopReason::STAND_IN:
      return "a routine the simulator does not stand in for";
    case sim::StopReason::MAX_CYCLES:
      return "stopped at the --max-cycles limit";
    case sim::StopReason::MAX_INSTRUCTIONS:
      return "stopped at the --max-instructions limit";
    case sim::StopReason::TIME_LIMIT:
      return "stopped at the time limit (ten minutes of simulated time; --max-cycles sets "
             "another limit)";
    case sim::StopReason::IDLE:
      return "the program idles";
    case sim::StopReason::WAITING_FOR_KEY:
      return "the program waits for a key";
    default:
      // An ordinary exit ends up here too. The null tells report() that there is no stop message
      // to print.
      return nullptr;
  }
}

/// Two observers of one run (the trace and the annotation's calls).
class ObserverPair : public sim::InstructionObserver {
 public:
  // Neither pointer may be null, as both are called unchecked, and both objects must outlive the
  // run. Each event reaches a before b.
  ObserverPair(sim::InstructionObserver* a, sim::InstructionObserver* b) : a_(a), b_(b) {}
  void before(uint16_t pc) override {
    a_->before(pc);
    b_->before(pc);
  }
  void after(uint16_t pc) override {
    a_->after(pc);
    b_->after(pc);
  }
  void stand_in(uint16_t pc) override {
    a_->stand_in(pc);
    b_->stand_in(pc);
  }

 private:
  sim::InstructionObserver* a_;
  sim::InstructionObserver* b_;
};

// One finished output held in memory until all of them are built. The name "-" stands for standard
// output.
struct OutputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Holds the state of one invocation. Members are filled in the order of run() and are not reset,
// so an object serves for one call.
class Runner {
 public:
  explicit Runner(const Console& console) : console_(console) {}

  // Returns the process's exit status. Loading comes before the overwrite check because the list
  // of files read is known only afterwards, and that check comes before any branch that writes a
  // file.
  int run(int argc, char** argv) {
    if (argc > 1) {
      for (const Subcommand& s : SUBCOMMANDS) {
        if (std::strcmp(argv[1], s.name) == 0) return s.run(argc - 1, argv + 1, console_);
      }
    }
    std::string error;
    if (!parse_ysim_command(argc, argv, &command_, &error)) return usage(error);
    if (command_.help) {
      std::fputs(ysim_help_text().c_str(), console_.out);
      return 0;
    }
    if (command_.version) {
      std::fputs(VERSION_TEXT, console_.out);
      return 0;
    }
    std::vector<std::string> errors;
    // Sources among the files are assembled here; their modules' labels and lines are kept.
    LoadOptions load = command_.load;
    // The copy keeps the other load options but starts with no files: assemble_sources() is handed
    // the original names separately, and load_program() then works from this copy.
    load.files.clear();
    SourceOptions assembly;
    assembly.dialect = command_.dialect;
    assembly.include_dirs = command_.include_dirs;
    // When assembling fails, load_program() is not called, so the errors are those of the first
    // step that failed.
    bool loaded = assemble_sources(command_.load.files, assembly, &load, &sources_, &errors) &&
                  load_program(load, &program_, &errors);
    if (loaded) place_sources(&program_, &sources_);
    // Warnings are printed before the result is looked at, so they appear even when loading
    // failed.
    for (const std::string& w : program_.warnings) message("warning: " + w);
    if (!loaded) {
      // An option that does not suit the program counts as a usage error, with its own status and
      // only the first error shown. Other failures list all their errors.
      if (program_.bad_option) return usage(errors.front());
      for (const std::string& e : errors) message(e);
      return YSIM_LOAD_STATUS;
    }
    if (std::string input = overwritten_input(); !input.empty())
      return usage("an output would overwrite the input " + input);
    if (!command_.disassemble.empty()) return disassemble();
    // Annotation needs a listed module that was linked into the program. An empty module list also
    // makes none_of true, so a run without sources ends here with the usage status instead of
    // being simulated.
    if (!command_.annotate_dir.empty() &&
        std::none_of(sources_.modules.begin(), sources_.modules.end(),
                     [](const ListedModule& m) { return m.linked; })) {
      std::string error;
      write_annotations(command_.annotate_dir, program_, sources_, Coverage{}, &error);
      return usage(error);
    }
    return simulate();
  }

 private:
  // Returns the status as well as printing, so that a caller can end with `return usage(...)`.
  int usage(const std::string& error) {
    message(error);
    std::fprintf(console_.err, "Try 'ysim --help' for more information.\n");
    return YSIM_USAGE_STATUS;
  }

  /// A file the program was read from (the next file of a chain, a ROM found beside another,
  /// the disk image of IMAGE:NAME, the symbol file, an object file's listing) that an output
  /// would replace; "" for none.
  std::string overwritten_input() const {
    std::vector<std::string> inputs;
    for (const std::string& f : program_.files_read) {
      inputs.push_back(f);
      size_t colon = f.rfind(':');
      // For "games.dsk:CHESS" both the full name and "games.dsk" become inputs, so an output
      // cannot replace the image. The last colon is the one that splits, and a leading colon
      // leaves no image name to add.
      if (colon != std::string::npos && colon > 0) inputs.push_back(f.substr(0, colon));
    }
    if (!command_.load.symbol_file.empty()) inputs.push_back(command_.load.symbol_file);
    std::vector<std::string> outputs = {command_.state_file,       command_.trace_file,
                                        command_.profile_file,     command_.screen_file,
                                        command_.screen_text_file, command_.vram_dump_file,
                                        command_.sound_log_file};
    for (const DumpRequest& d : command_.dumps) outputs.push_back(d.file);
    if (!command_.annotate_dir.empty()) {
      for (const ListedModule& m : sources_.modules) {
        if (m.listing_file.empty()) continue;
        inputs.push_back(m.listing_file);
        // Annotated listings are named after their module, so they could land on the listing they
        // are made from when the annotation folder is also the listing's folder.
        outputs.push_back(command_.annotate_dir + "/" + m.name + ".l99");
      }
    }
    for (const std::string& out : outputs) {
      // An option not given has an empty name, and "-" goes to standard output; neither can
      // replace a file.
      if (out.empty() || out == "-") continue;
      for (const std::string& in : inputs) {
        if (same_file(out, in)) return in;
      }
    }
    return "";
  }

  void message(const std::string& text) {
    std::fprintf(console_.err, "ysim: %s\n", text.c_str());
  }

  /// An instruction's address of an option, the program's symbols known; false with the usage
  /// message.
  bool address(const char* option, const std::string& text, std::optional<uint16_t>* value) {
    // An option not given leaves the value as it was, so an unset optional stays unset and means
    // no limit or no window edge.
    if (text.empty()) return true;
    uint32_t v;
    std::string error;
    if (!parse_address(text, program_.symbols, 0xFFFF, &v, &error)) {
      bad_option_ = std::string(option) + " " + error;
      return false;
    }
    if (v & 1) {
      // PC is always even: the run would never stop or start the trace there.
      bad_option_ = std::string(option) + " " + text + ": an instruction's address is even";
      return false;
    }
    *value = static_cast<uint16_t>(v);
    return true;
  }

  // Unlike address(), this has no case for an empty text: callers pass only ranges that were
  // given. On failure the message waits in bad_option_ for usage().
  bool range(const char* option, const std::string& text, SimRange* value) {
    std::string error;
    if (parse_range(text, program_.symbols, value, &error)) return true;
    bad_option_ = std::string(option) + " " + error;
    return false;
  }

  /// The memory as loaded, the cartridge's first bank at >6000.
  int disassemble() {
    SimRange r;
    if (!range("--disassemble", command_.disassemble, &r)) return usage(bad_option_);
    // Two arrays with one entry per address: the byte, and 1 where something was loaded. This
    // keeps a loaded zero apart from a byte that was never loaded.
    std::vector<uint8_t> memory(65536), loaded(65536);
    for (const MemoryBlock& b : program_.memory) {
      for (size_t i = 0; i < b.bytes.size(); i++) {
        memory[b.address + i] = b.bytes[i];
        loaded[b.address + i] = 1;
      }
    }
    // Copied after the memory blocks, so the bank's bytes win wherever both cover an address.
    if (!program_.banks.empty()) {
      const std::vector<uint8_t>& bank = program_.banks[0];
      for (size_t i = 0; i < bank.size(); i++) {
        memory[0x6000 + i] = bank[i];
        loaded[0x6000 + i] = 1;
      }
    }
    std::string title = "Disassembled by ysim from " + command_.load.files[0] + ", " +
                        hex_word(r.first) + " up to " + hex_word(r.end);
    std::fputs(disassembly_source(memory, loaded, r, program_.symbols, title).c_str(),
               console_.out);
    return 0;
  }

  // The order matters: symbols, then options that may use them, then the machine, the console and
  // the program on top, then the observers. The observers and the output are locals here, so the
  // pointers given to the machine stay valid through the run and the reports.
  int simulate() {
    // Done before the options are read, so that the added names are in the symbol table when
    // address() and range() look addresses up.
    if (command_.machine != "bare" && program_.ea_utilities) name_utility_code();
    sim::RunLimits limits;
    std::optional<uint16_t> from, to;
    std::vector<SimRange> dumps(command_.dumps.size());
    // The first bad option stops the checking, so bad_option_ holds the message for that one
    // alone.
    bool good = address("--until", command_.until, &limits.until) &&
                address("--trace-from", command_.trace_from, &from) &&
                address("--trace-to", command_.trace_to, &to);
    for (size_t i = 0; good && i < dumps.size(); i++)
      good = range("--dump", command_.dumps[i].range, &dumps[i]);
    if (!good) return usage(bad_option_);
    limits.max_cycles = command_.max_cycles;
    limits.max_instructions = command_.max_instructions;

    sim::Machine machine(command_.machine == "bare" ? sim::MachineKind::BARE
                                                    : sim::MachineKind::TI99);
    std::string error;
    // The console first, as the console and the cartridge leave it; the program loads over it.
    std::unique_ptr<sim::Ti99Console> ti99;
    if (machine.kind() == sim::MachineKind::TI99) {
      ti99 = std::make_unique<sim::Ti99Console>(machine);
      ti99->install();
      ti99->start(program_.ea_utilities);
      ti99->set_grom(program_.grom);
      std::vector<KeysRequest> keys = command_.keys;
      // The sort is stable so that keys for the same frame stay in command-line order: requests
      // for frames 60, 10, 60 become 10, the first 60, the second 60.
      std::stable_sort(keys.begin(), keys.end(),
                       [](const KeysRequest& a, const KeysRequest& b) { return a.frame < b.frame; });
      for (const KeysRequest& k : keys) {
        if (!ti99->keys().add_script(k.frame, k.text, &error)) return usage("--" + error);
      }
      // A frame count given by the user takes the place of the default time limit, which is set to
      // 0 here.
      if (command_.frames) {
        ti99->set_frame_limit(*command_.frames);
        limits.time_limit = 0;
      }
    }
    sim::Banking banking = command_.inverted_banking ? sim::Banking::INVERTED : sim::Banking::NORMAL;
    if (!start_program(program_, banking, command_.program, &machine, &error)) {
      message(error);
      return YSIM_LOAD_STATUS;
    }
    ConsoleOutput output(console_.out);
    machine.set_output(&output);
    std::unique_ptr<TraceRecorder> trace;
    // Asking for the last instructions alone also needs a recorder, though no trace file is
    // written: report() prints them after an abnormal end.
    bool tracing = !command_.trace_file.empty() || command_.trace_last;
    if (tracing) {
      trace = std::make_unique<TraceRecorder>(machine, program_.symbols);
      trace->set_window(from, to);
      if (command_.trace_last) trace->keep_last(*command_.trace_last);
      machine.set_observer(trace.get());
    }
    std::unique_ptr<sim::ProfileCounters> profile;
    // Annotation needs the same counters as the profile, so they are gathered for either option.
    // write_outputs() gets them only when a profile file was asked for.
    if (!command_.profile_file.empty() || !command_.annotate_dir.empty()) {
      profile = std::make_unique<sim::ProfileCounters>();
      machine.set_profile(profile.get());
    }
    Coverage coverage;
    std::unique_ptr<CallTracker> calls;
    std::unique_ptr<ObserverPair> observers;
    if (!command_.annotate_dir.empty()) {
      calls = std::make_unique<CallTracker>(machine, &coverage);
      // The machine is given a single observer, so when both the trace and the call tracker are
      // wanted they are joined in a pair.
      if (trace) {
        observers = std::make_unique<ObserverPair>(trace.get(), calls.get());
        machine.set_observer(observers.get());
      } else {
        machine.set_observer(calls.get());
      }
    }

    sim::Stop stop = machine.run(limits);
    // Pushes out what the program printed before any message is written, so that the two appear in
    // order when both streams go to the same place.
    std::fflush(console_.out);
    if (ti99) {
      for (const std::string& note : ti99->take_notes()) message("note: " + note);
    }
    report(machine, stop, trace.get());
    // A program that exits hands on its own status; other stops get one from their reason. Failing
    // to write an output replaces either with 1.
    int status = stop.reason == sim::StopReason::EXIT ? stop.status : sim::stop_status(stop.reason);
    if (!write_outputs(machine, stop, status, dumps, trace.get(),
                       command_.profile_file.empty() ? nullptr : profile.get(), ti99.get()))
      return 1;
    if (calls) {
      // The tracker has been filling coverage with calls during the run. The execution counters
      // are added now, and must be before the annotations are written from it.
      coverage.add(*profile);
      std::string annotate_error;
      if (!write_annotations(command_.annotate_dir, program_, sources_, coverage, &annotate_error)) {
        message(annotate_error);
        return 1;
      }
    }
    return status;
  }

  /// The Editor/Assembler utilities the program names (VMBW at its vector) are done by the
  /// console's stand-ins at their own addresses: NAME.CODE names each, so that a trace and a
  /// profile tell the utilities apart instead of counting them all in the last vector's range.
  void name_utility_code() {
    std::vector<SimSymbol> vectors;
    for (const SimSymbol& s : program_.symbols.by_address()) {
      // The subtraction is unsigned, so an address below the vectors would give a huge offset; the
      // next condition excludes it. Offsets 0, 4, up to 36 pass, which are the starts of ten
      // four-byte vectors.
      unsigned offset = s.address - sim::console::kUtilityVectors;
      if (s.address >= sim::console::kUtilityVectors && offset < 40 && offset % 4 == 0)
        vectors.push_back(s);
    }
    // A second pass, so that no symbol is added while the table is being walked.
    for (const SimSymbol& v : vectors) {
      unsigned n = (v.address - sim::console::kUtilityVectors) / 4;
      // Vectors lie four bytes apart but their code addresses two: a vector at offset 12 gives n =
      // 3 and the code address at offset 6.
      uint16_t code = static_cast<uint16_t>(sim::console::kUtilityCode + 2 * n);
      program_.symbols.add(v.name + ".CODE", code);
    }
  }

  /// ">HHHH (NAME+>OFF, FILE:LINE)", each part where known.
  std::string place(uint16_t address) const {
    return describe_place(address, program_.symbols, sources_);
  }

  /// The messages of a stop: what happened where, the last instructions of an error, and the
  /// kept trace of any abnormal end.
  void report(const sim::Machine& machine, const sim::Stop& stop, const TraceRecorder* trace) {
    if (stop.reason == sim::StopReason::EXIT && stop.status != 0) {
      // Where the program ended with a failing status: the check that failed.
      uint16_t recent[sim::Cpu::RECENT];
      int n = machine.cpu().recent(recent);
      // The newest entry is the last one, the instruction that ended the program. The program
      // counter serves only when nothing has run.
      message("exit status " + std::to_string(stop.status) + " at " +
              place(n > 0 ? recent[n - 1] : machine.cpu().pc()));
    }
    const char* text = stop_text(stop.reason);
    if (text == nullptr) return;
    int status = sim::stop_status(stop.reason);
    // A hung X chain reaches the cycle limit though none was given: it says what happened.
    bool hung = stop.detail == sim::HUNG_IN_X;
    std::string line = hung ? stop.detail : std::string(text);
    if (stop.reason == sim::StopReason::ILLEGAL_OPCODE)
      line += " " + hex_word(machine.peek_word(stop.address));
    line += " at " + place(stop.address);
    // Adds the plural: 1 gives "1 cycle", while 0 and 2 give "0 cycles" and "2 cycles".
    auto counted = [](uint64_t n, const char* what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    line += " after " + counted(machine.cpu().cycles(), "cycle") + ", " +
            counted(machine.cpu().instructions(), "instruction");
    if (hung) line += ": the run stops as " + std::string(sim::stop_name(stop.reason));
    else if (!stop.detail.empty()) line += ": " + stop.detail;
    message(line);
    if (status == 125) {
      uint16_t recent[sim::Cpu::RECENT], ran[sim::Cpu::RECENT];
      int n = machine.cpu().recent(recent);
      // Fills ran in step with recent: ran[i] is the instruction word as it was executed at
      // recent[i].
      machine.cpu().recent_words(ran);
      if (n > 0) message("the last instructions, oldest first:");
      for (int i = 0; i < n; i++) {
        uint16_t words[3];
        // An instruction takes up to three words, the opcode and two operands. The cast wraps the
        // address, so after >FFFE the next word is read from >0000.
        for (int k = 0; k < 3; k++) words[k] = machine.peek_word(static_cast<uint16_t>(recent[i] + 2 * k));
        std::string text = shown_text(::disassemble(recent[i], words, &program_.symbols));
        if (words[0] != ran[i]) {
          // A bank switch or a store changed the memory since: the word as it ran, whose
          // operand words are gone.
          Disassembled d = ::disassemble(recent[i], std::span(&ran[i], 1), &program_.symbols);
          isa::Op op = isa::decode(ran[i]);
          text = shown_text(d) + "  (";
          // With only the first word to go on, the disassembler may fall back to DATA for an
          // instruction that needs operands. The mnemonic is then taken from the opcode, so the
          // line still says what ran.
          if (d.runs_as.empty() && d.text.starts_with("DATA") && op != isa::Op::ILLEGAL)
            text += "ran as " + std::string(isa::instruction(op).mnemonic) + "; ";
          text += "the memory there holds " + hex_word(words[0]) + " now)";
        }
        std::string where = place(recent[i]);
        where.resize(std::max<size_t>(where.size() + 2, 24), ' ');
        std::fprintf(console_.err, "  %s%s\n", where.c_str(), text.c_str());
      }
    }
    // Printed on the error stream, apart from any trace file, and only when the last instructions
    // were asked for and some were kept.
    if (status != 0 && trace != nullptr && command_.trace_last && !trace->lines().empty()) {
      message("the trace's last instructions:");
      std::fputs(trace->text().c_str(), console_.err);
    }
  }

  FinalState final_state(const sim::Machine& machine, const sim::Stop& stop, int status,
                         const sim::Ti99Console* ti99) const {
    FinalState s;
    const sim::Cpu& cpu = machine.cpu();
    s.pc = cpu.pc();
    s.wp = cpu.wp();
    s.st = cpu.st();
    for (unsigned i = 0; i < 16; i++) s.registers[i] = cpu.peek_register(i);
    s.cycles = cpu.cycles();
    s.instructions = cpu.instructions();
    s.stop = std::string(sim::stop_name(stop.reason));
    // This is the status ysim itself returns, so for a stop other than an exit it is the one
    // derived from the reason.
    s.exit = status;
    if (ti99 != nullptr) s.frames = ti99->frames();
    return s;
  }

  /// Every output, files written together and "-" on standard output, in the order --dump,
  /// --trace, --profile, --state, then the machine's --screen, --screen-text, --vram-dump and
  /// --sound-log.
  bool write_outputs(const sim::Machine& machine, const sim::Stop& stop, int status,
                     const std::vector<SimRange>& dumps, const TraceRecorder* trace,
                     const sim::ProfileCounters* profile, const sim::Ti99Console* ti99) {
    // Collected here before anything is written, so a failure while building one, such as the
    // screen image, leaves the existing files alone.
    std::vector<OutputFile> outputs;
    for (size_t i = 0; i < dumps.size(); i++) {
      std::vector<uint8_t> bytes;
      // The counter is wider than 16 bits so that it can reach an exclusive end of 65536; a 16-bit
      // one would wrap to 0 and never get there.
      for (uint32_t a = dumps[i].first; a < dumps[i].end; a++)
        bytes.push_back(machine.peek_byte(static_cast<uint16_t>(a)));
      outputs.push_back({command_.dumps[i].file, std::move(bytes)});
    }
    auto text_output = [&](const std::string& name, const std::string& text) {
      outputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    };
    // The recorder exists whenever a trace file is named, since simulate() makes one for that
    // option, so no null test is needed.
    if (!command_.trace_file.empty()) text_output(command_.trace_file, trace->text());
    if (profile != nullptr) {
      // Splits the per-word records into three parallel lists in the same order, the form
      // profile_text() takes its counts in.
      std::vector<uint64_t> executions, cycles, calls;
      for (const sim::ProfileCounters::Word& w : profile->words) {
        executions.push_back(w.executions);
        cycles.push_back(w.cycles);
        calls.push_back(w.calls);
      }
      ProfileCounts counts{executions, cycles, calls};
      text_output(command_.profile_file, profile_text(counts, program_.symbols));
    }
    if (!command_.state_file.empty())
      text_output(command_.state_file, final_state_json(final_state(machine, stop, status, ti99)));
    // The bare machine has no console, so these outputs are passed over there.
    if (ti99 != nullptr) {
      if (!command_.screen_file.empty()) {
        std::vector<uint8_t> png;
        std::string error;
        if (!ti99->screen_png(&png, &error)) {
          message(command_.screen_file + ": " + error);
          return false;
        }
        outputs.push_back({command_.screen_file, std::move(png)});
      }
      if (!command_.screen_text_file.empty())
        text_output(command_.screen_text_file, screen_text(ti99->vdp()));
      if (!command_.vram_dump_file.empty()) {
        auto vram = ti99->vdp().vram();
        outputs.push_back({command_.vram_dump_file, std::vector<uint8_t>(vram.begin(), vram.end())});
      }
      if (!command_.sound_log_file.empty()) text_output(command_.sound_log_file, ti99->sound_log());
    }
    if (trace != nullptr && trace->cut()) message("warning: the trace is cut: it outgrew 512 MiB");
    AtomicFileSet files;
    std::string error;
    for (const OutputFile& f : outputs) {
      // Staging comes first for all the files and replaces none of them; that is left to commit().
      // One that cannot be staged ends the function with the others still unreplaced.
      if (f.name != "-" && !files.stage(f.name, f.bytes, &error)) {
        message(error);
        return false;
      }
    }
    // Standard output first, as a device: when it fails, no file is replaced.
    for (const OutputFile& f : outputs) {
      // Several outputs named "-" follow one another in list order with nothing between them.
      if (f.name == "-") std::fwrite(f.bytes.data(), 1, f.bytes.size(), console_.out);
    }
    // What the program printed and the outputs named "-" are lost when standard output fails.
    if (std::fflush(console_.out) != 0 || std::ferror(console_.out)) {
      message("can't write standard output: " + std::string(std::strerror(errno)));
      return false;
    }
    // The named files are replaced here, after standard output has proved good.
    if (!files.commit(&error)) {
      message(error);
      return false;
    }
    return true;
  }

  // A reference, so the caller's console must outlive this object.
  const Console& console_;
  YsimCommand command_;
  // Changed after loading too: place_sources() is given it to work on, and name_utility_code()
  // adds symbols.
  LoadedProgram program_;
  ProgramSources sources_;
  // The message left by address() or range() when they return false, for the caller to pass to
  // usage().
  std::string bad_option_;
};

}  // namespace

// A fresh Runner for each call, so nothing carries over from one command line to the next.
int run_ysim(int argc, char** argv, const Console& console) { return Runner(console).run(argc, argv); }
