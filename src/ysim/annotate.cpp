/*
 * Gathers execution counts and call costs and writes them beside the program's listings.
 * CallTracker turns the before and after callbacks of each instruction into call frames and
 * records closed calls in a Coverage, which also takes in profile counters and other Coverages.
 * write_annotations then has annotated_listing render each linked module and stages the texts
 * before committing them together. Counts are indexed by word, address / 2, while calls are keyed
 * by the byte address of their target.
 */
#include "ysim/annotate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>

#include "common/atomic_file.h"
#include "isa/isa.h"
#include "ysim/listing_lines.h"

void CallStats::add(uint64_t cycles) {
  // With no calls yet, min is 0 only as a placeholder; comparing against it would keep the minimum
  // at 0 for good. The count must therefore go up last.
  min = calls == 0 ? cycles : std::min(min, cycles);
  max = std::max(max, cycles);
  total += cycles;
  calls++;
}

void CallStats::merge(const CallStats& other) {
  // An empty set's min of 0 is no measurement and must not lower ours.
  if (other.calls == 0) return;
  min = calls == 0 ? other.min : std::min(min, other.min);
  max = std::max(max, other.max);
  total += other.total;
  calls += other.calls;
}

// The profile may not have more words than the 32768 counted here.
void Coverage::add(const sim::ProfileCounters& profile) {
  for (size_t i = 0; i < profile.words.size(); i++) {
    executions[i] += profile.words[i].executions;
    cycles[i] += profile.words[i].cycles;
  }
}

void Coverage::merge(const Coverage& other) {
  for (size_t i = 0; i < executions.size(); i++) {
    executions[i] += other.executions[i];
    cycles[i] += other.cycles[i];
  }
  for (const auto& [address, stats] : other.calls) calls[address].merge(stats);
}

void CallTracker::enter(uint16_t target, uint16_t return_pc, uint16_t return_wp) {
  frames_.push_back({target, return_pc, return_wp, machine_.cpu().cycles()});
}

// Runs ahead of each instruction and closes the innermost call that returns to this pc and
// workspace. Comparing the workspace too keeps a routine that reaches the same address in another
// workspace from ending the call. As the returning instruction has already run, its cycles are
// included.
void CallTracker::before(uint16_t pc) {
  uint16_t wp = machine_.cpu().wp();
  for (size_t i = frames_.size(); i-- > 0;) {
    const Frame& f = frames_[i];
    if (f.return_pc != pc || f.return_wp != wp) continue;
    // Deeper frames whose routines left without returning are dropped.
    coverage_->calls[f.target].add(machine_.cpu().cycles() - f.start);
    // Removes the matched frame and those deeper; only the matched one is recorded.
    frames_.resize(i);
    break;
  }
  // Kept for after(), since BLWP and XOP will have switched the workspace by then.
  wp_before_ = wp;
  pc_before_ = pc;
}

// Opens a frame once the call has been made, when pc is already the routine's first instruction;
// the cycles of the call instruction itself are thus left out.
void CallTracker::after(uint16_t pc) {
  uint16_t word = machine_.peek_word(pc);
  isa::Op op = isa::decode(word);
  if (op != isa::Op::BL && op != isa::Op::BLWP && op != isa::Op::XOP) return;
  const sim::Cpu& cpu = machine_.cpu();
  // The return address: R11 after BL, R14 of the new workspace after BLWP or XOP.
  uint16_t return_pc = op == isa::Op::BL ? cpu.peek_register(11) : cpu.peek_register(14);
  // BLWP and XOP leave the caller's workspace pointer in the new R13. If it does not match, R14
  // cannot be relied on as the return address and no frame is opened.
  if (op != isa::Op::BL && cpu.peek_register(13) != wp_before_) return;
  // With 256 frames open, a further call here drops the outermost, which then goes unrecorded.
  if (frames_.size() == DEPTH_LIMIT) frames_.erase(frames_.begin());
  frames_.push_back({cpu.pc(), return_pc, wp_before_, cpu.cycles()});
}

namespace {

// Right-aligns; a longer text is not cut but pushes the rest of the line to the right.
std::string column(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Covers the addresses from `first` up to but not including `end`; `end` is wider than 16 bits
// because it can be 65536.
struct Routine {
  std::string name;
  uint16_t first = 0;
  uint32_t end = 0;
  int instructions = 0;
  int ran = 0;
  CallStats calls;
};

}  // namespace

std::string annotated_listing(const ListedModule& module, const LoadedProgram& program,
                              const Coverage& coverage) {
  std::vector<uint8_t> image(65536);
  for (const MemoryBlock& b : program.memory)
    std::copy(b.bytes.begin(), b.bytes.end(), image.begin() + b.address);
  std::vector<ListingLine> lines = listing_lines(module.listing, module.base, image);
  std::string out;
  std::vector<uint16_t> instructions;
  for (const ListingLine& line : lines) {
    std::string runs, cycles;
    // Continuation lines without an instruction get blank columns instead of "-".
    if (line.continuation && !line.instruction) {
      runs = cycles = "";
    } else if (!line.has_word || !line.instruction) {
      uint64_t n = line.has_word ? coverage.executions[line.address >> 1] : 0;
      // A data word that ran is shown like an instruction.
      if (n != 0) {
        runs = std::to_string(n);
        cycles = std::to_string(coverage.cycles[line.address >> 1]);
      } else {
        runs = cycles = "-";
      }
    } else {
      // Remembered for the routine table below, including instructions that never ran.
      instructions.push_back(line.address);
      uint64_t n = coverage.executions[line.address >> 1];
      runs = n == 0 ? "#####" : std::to_string(n);
      cycles = n == 0 ? "#####" : std::to_string(coverage.cycles[line.address >> 1]);
    }
    // A page's form feed stays first on its line, where a printer or pager looks for it.
    std::string_view text = line.text;
    if (!text.empty() && text[0] == '\f') {
      out += '\f';
      text.remove_prefix(1);
    }
    out += column(runs, 8) + " " + column(cycles, 12) + " " + std::string(text) + "\n";
  }
  // Routines: from each label of the module to the next.
  std::vector<std::pair<uint16_t, std::string>> labels;
  if (module.has_labels) {
    for (const ListedModule::Label& l : module.labels)
      labels.emplace_back(static_cast<uint16_t>(l.value + (l.relocatable ? module.base : 0)), l.name);
  } else {
    for (const SimSymbol& s : program.symbols.by_address()) labels.emplace_back(s.address, s.name);
  }
  // A stable sort keeps labels of equal address in their given order, so the first of them names
  // the routine and the loop below skips the others.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(instructions.begin(), instructions.end());
  std::vector<Routine> routines;
  for (size_t i = 0; i < labels.size(); i++) {
    if (i > 0 && labels[i].first == labels[i - 1].first) continue;
    Routine r;
    r.name = labels[i].second;
    r.first = labels[i].first;
    r.end = 65536;
    // Labels A and B at 0x6000 and C at 0x6010 make one routine A, ending before 0x6010. The last
    // label's routine runs to the end of memory.
    for (size_t j = i + 1; j < labels.size(); j++) {
      if (labels[j].first != r.first) {
        r.end = labels[j].first;
        break;
      }
    }
    for (uint16_t a : instructions) {
      if (a < r.first || a >= r.end) continue;
      r.instructions++;
      if (coverage.executions[a >> 1] != 0) r.ran++;
    }
    // Calls to any address inside the range count for the routine, not just those to its label.
    for (auto c = coverage.calls.lower_bound(r.first);
         c != coverage.calls.end() && c->first < r.end; ++c)
      r.calls.merge(c->second);
    // Drops labels with no instruction of this module in their range, such as data labels.
    if (r.instructions > 0) routines.push_back(r);
  }
  if (!routines.empty()) {
    out += "\nRoutines: instructions run / instructions, calls, cycles per call min/avg/max\n";
    size_t width = 8;
    for (const Routine& r : routines) width = std::max(width, r.name.size());
    for (const Routine& r : routines) {
      std::string name = r.name;
      name.resize(width, ' ');
      char text[160];
      if (r.calls.calls == 0) {
        std::snprintf(text, sizeof text, "  %s %5d / %-5d %8s  %s\n", name.c_str(), r.ran,
                      r.instructions, "0", "-");
      } else {
        // Adding half the count rounds the average to the nearest cycle: 11 cycles over 2 calls
        // give (11 + 1) / 2 = 6.
        std::snprintf(text, sizeof text,
                      "  %s %5d / %-5d %8" PRIu64 "  %" PRIu64 "/%" PRIu64 "/%" PRIu64 "\n",
                      name.c_str(), r.ran, r.instructions, r.calls.calls, r.calls.min,
                      (r.calls.total + r.calls.calls / 2) / r.calls.calls, r.calls.max);
      }
      out += text;
    }
  }
  return out;
}

std::vector<std::string> annotation_file_names(const std::vector<std::string>& module_names) {
  std::vector<std::string> names;
  for (const std::string& m : module_names) {
    std::string name = m + ".l99";
    // Checks against every name handed out so far, made-up ones included: A, A, A-2 give A.l99,
    // A-2.l99, A-2-2.l99.
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); n++)
      name = m + "-" + std::to_string(n) + ".l99";
    names.push_back(name);
  }
  return names;
}

// `error` must not be null, as the messages below are written through it directly.
bool write_annotations(const std::string& dir, const LoadedProgram& program,
                       const ProgramSources& sources, const Coverage& coverage,
                       std::string* error) {
  std::vector<const ListedModule*> modules;
  for (const ListedModule& m : sources.modules) {
    if (m.linked) modules.push_back(&m);
  }
  if (modules.empty()) {
    if (program.kind != ProgramKind::OBJECT) {
      *error = "--annotate needs the program's listings: give its sources or its object files "
               "with their listings (NAME.l99 beside NAME.x99); a program file, cartridge or "
               "image has none";
    } else {
      *error = "--annotate needs the program's listings: no NAME.l99 beside ";
      for (size_t i = 0; i < sources.unlisted.size(); i++)
        *error += (i ? ", " : "") + sources.unlisted[i];
      *error += " (assemble with -lNAME, or give the sources)";
    }
    return false;
  }
  if (!make_folders(dir, error)) return false;
  std::vector<std::string> module_names;
  for (const ListedModule* m : modules) module_names.push_back(m->name);
  // Same order and length as `modules`, so one index serves both.
  std::vector<std::string> file_names = annotation_file_names(module_names);
  AtomicFileSet files;
  for (size_t i = 0; i < modules.size(); i++) {
    std::string text = annotated_listing(*modules[i], program, coverage);
    // A failure here returns before commit, which is reached only once every listing has been
    // staged.
    if (!files.stage(dir + "/" + file_names[i], std::vector<uint8_t>(text.begin(), text.end()),
                     error))
      return false;
  }
  return files.commit(error);
}
