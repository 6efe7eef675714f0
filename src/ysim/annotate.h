#pragma once
// What ran and what it cost, gathered over one run or many tests, and the listings annotated
// with it: for every listing line the times its instruction ran and the cycles those runs
// took, and per routine the instructions that ran and the cycles of a call.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/cpu.h"
#include "sim/machine.h"
#include "ysim/program_build.h"

/// The cycles of the calls to one address: from the first instruction there up to and including
/// the one that returns to the caller (the callees' cycles included).
struct CallStats {
  uint64_t calls = 0;
  uint64_t total = 0;
  uint64_t min = 0;
  uint64_t max = 0;
  void add(uint64_t cycles);
  void merge(const CallStats& other);
};

/// Counts per word address (address / 2) and calls per called address.
struct Coverage {
  std::vector<uint64_t> executions = std::vector<uint64_t>(32768);
  std::vector<uint64_t> cycles = std::vector<uint64_t>(32768);
  std::map<uint16_t, CallStats> calls;
  /// Adds a run's profile.
  void add(const sim::ProfileCounters& profile);
  void merge(const Coverage& other);
};

/// Follows the calls of a run (BL, BLWP, XOP) to their returns: a call returns when the next
/// instruction is the one after the call, in the caller's workspace.
class CallTracker : public sim::InstructionObserver {
 public:
  CallTracker(const sim::Machine& machine, Coverage* coverage)
      : machine_(machine), coverage_(coverage) {}
  /// A call made from outside the program (the test runner's): to target, returning to
  /// return_pc with the workspace return_wp.
  void enter(uint16_t target, uint16_t return_pc, uint16_t return_wp);
  void before(uint16_t pc) override;
  void after(uint16_t pc) override;

 private:
  struct Frame {
    uint16_t target;
    uint16_t return_pc;
    uint16_t return_wp;
    uint64_t start;
  };
  /// Calls deeper than this are taken for calls that never return; the oldest are dropped.
  static constexpr size_t DEPTH_LIMIT = 256;
  const sim::Machine& machine_;
  Coverage* coverage_;
  std::vector<Frame> frames_;
  // The instruction in hand: its workspace and where the next one would be without a jump.
  uint16_t wp_before_ = 0;
  uint16_t pc_before_ = 0;
};

/// Writes DIR/NAME.l99 for every module with a listing: each line after two columns (the runs
/// of its instruction, 8 wide; their cycles, 12 wide; "-" for a line that placed no
/// instruction, "#####" for an instruction that never ran), then a line per routine. false
/// with the message when there is nothing to annotate or a file cannot be written.
bool write_annotations(const std::string& dir, const LoadedProgram& program,
                       const ProgramSources& sources, const Coverage& coverage,
                       std::string* error);

/// The file names (NAME.l99) of modules written to one folder, in order: a name that comes
/// again (modules from different folders) gets NAME-2.l99, NAME-3.l99, ...
std::vector<std::string> annotation_file_names(const std::vector<std::string>& module_names);

/// The annotated listing of one module (for tests).
std::string annotated_listing(const ListedModule& module, const LoadedProgram& program,
                              const Coverage& coverage);
