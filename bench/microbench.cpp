// Micro-benchmarks of the assembler's inner loops (Google Benchmark): the tokenizer, the
// expression evaluator, the symbol and opcode lookups, the object writer and the listing writer.
// Build with -DYOL_BENCH=ON and run build/yol_microbench. Each benchmark drives the library
// functions directly on a prepared run state; items/s counts lines, expressions, lookups or words.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/state.h"
#include "encoding/opcode_table.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/tokenizer.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

/// The run state the measured functions work on.
static AssemblyState& bench_state() {
  // Allocated once and never deleted, so no destructor runs at exit. All the benchmarks share this
  // object, and what one leaves in it stays until the next RunState resets it.
  static AssemblyState* state = new AssemblyState();
  return *state;
}

namespace {

/// A run state as pass 2 has it: registers, about 1900 labels, console and outputs to /dev/null.
class RunState {
 public:
  // The order matters: reset_state and the emptying of the symbol table come before the first
  // insertion. Console output and errors share one stream, so the destructor closes it once.
  RunState() {
    null_ = std::fopen("/dev/null", "w");
    Console console;
    console.out = null_;
    console.err = null_;
    reset_state(bench_state(), console);
    bench_state().symbols.pool_next = 1;
    empty_symbol_table(bench_state());
    static const char* const registers[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                              "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
    for (uint16_t n = 0; n < 16; n++) insert_symbol(bench_state(), registers[n], n, KIND_ABSOLUTE);
    // Gives L0 to L1879 the values 0, 4, 8 and so on; the largest, 4 * 1879 = 7516, fits easily in
    // 16 bits. The evaluator's expressions use names from this range up to its end.
    for (int k = 0; k < 1880; k++) {
      std::string name = "L";
      name += std::to_string(k);
      labels_.push_back(name);
      insert_symbol(bench_state(), labels_.back().c_str(), static_cast<uint16_t>(4 * k),
                    KIND_RELOCATABLE);
    }
    // With KCNT at 4, KCNT*2+3 comes to 11; with KSCR at >8300, KSCR+4 comes to >8304.
    insert_symbol(bench_state(), "KCNT", 4, KIND_ABSOLUTE);
    insert_symbol(bench_state(), "KSCR", 0x8300, KIND_ABSOLUTE);
    bench_state().pass_number = 2;
  }
  // Closes what a benchmark opened on the shared state. The pointers go back to null because the
  // state outlives this object, and a later destructor could otherwise close the same stream
  // twice.
  ~RunState() {
    if (bench_state().listing.listing_file != nullptr)
      std::fclose(bench_state().listing.listing_file);
    bench_state().listing.listing_file = nullptr;
    if (bench_state().object.object_file != nullptr) std::fclose(bench_state().object.object_file);
    bench_state().object.object_file = nullptr;
    std::fclose(null_);
  }
  const std::vector<std::string>& labels() const { return labels_; }

 private:
  std::FILE* null_;
  std::vector<std::string> labels_;
};

// Lines as the benchmark generator writes them: labels, tabs, operands, comments.
const char* const SOURCE_LINES[] = {
    "\tMOV\t@L12(R3),*R4+  ; copy the next word",
    "       MOVB *R5+,R6",
    "L1234  LI   R8,>8300      load screen address",
    "\tJNE\tL1234",
    "       DATA L5,>1F00,'AB',KCNT*2+3",
    "       A    @KSCR+4,@L77",
    "\tSLA\tR1,4",
    "       BLWP @L1500",
    "       TEXT 'PRESS ANY KEY'",
    "       CLR  R0  ; clear",
};

void tokenizer(benchmark::State& state) {
  RunState run;
  bench_state().pass_number = 1;  // a first-column label is then not listed
  SourceState& src = bench_state().source;
  for (auto _ : state) {
    for (const char* line : SOURCE_LINES) {
      // Line and cursor are set up anew each time, since the cursor stands wherever the last scan
      // left it. next_token is then called until it reports NUL as the delimiter; the initial
      // blank only gets the loop started.
      std::strcpy(src.line_buffer, line);
      src.line_cursor = 0;
      char delimiter = ' ';
      while (delimiter != '\0') next_token(bench_state(), src.token_buffer, &delimiter);
      benchmark::DoNotOptimize(src.token_buffer[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(SOURCE_LINES)));
}
BENCHMARK(tokenizer);

void evaluator(benchmark::State& state) {
  RunState run;
  // L700-L12 is 2800 - 48 = 2752, a difference of two relocatable labels, and 200*400/100 contains
  // a product, 80000, that 16 bits cannot hold.
  static const char* const expressions[] = {"R5",   "L12",         ">1F00",        "'AB'", "KCNT*2+3",
                                            "-5",   "L1234+4",     "L700-L12",     "$",    "KSCR+4",
                                            "1000", "200*400/100", ">FF00/2|>0F&3", "R15",  "L1879"};
  for (auto _ : state) {
    for (const char* e : expressions)
      benchmark::DoNotOptimize(evaluate_expression(bench_state(), e, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(expressions)));
}
BENCHMARK(evaluator);

void symbol_lookup(benchmark::State& state) {
  RunState run;
  const std::vector<std::string>& labels = run.labels();
  size_t k = 0;
  for (auto _ : state) {
    int32_t value = 0;
    benchmark::DoNotOptimize(find_symbol(bench_state(), labels[k].c_str(), &value));
    // 97 has no common factor with 1880, so every label is looked up once before one repeats, and
    // successive lookups are not neighbours: 0, 97, 194, up to 1843, then 60.
    k = (k + 97) % labels.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(symbol_lookup);

void opcode_lookup(benchmark::State& state) {
  static const char* const tokens[] = {"MOV", "movb", "LI",  "JNE",  "DATA", "A",    "SLA", "BLWP",
                                       "CLR", "TEXT", "XOR", "PUSH", "RT",   "LIMI", "AM",  "EQU"};
  RunState run;
  for (auto _ : state) {
    for (const char* t : tokens) benchmark::DoNotOptimize(lookup_opcode(bench_state(), t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(tokens)));
}
BENCHMARK(opcode_lookup);

// The output is opened and the header written once, before the timed loop, which therefore
// measures only the word emitters and the record writing they cause.
void object_writer(benchmark::State& state) {
  RunState run;
  bench_state().object.object_requested = 1;
  bench_state().object.object_file = open_output_file(bench_state(), "/dev/null");
  write_object_header(bench_state());
  uint16_t address = 0;
  for (auto _ : state) {
    for (int i = 0; i < 16; i++) {
      if (i % 4 == 3) {
        emit_relocatable_word(bench_state(), address, static_cast<uint16_t>(address * 3), " ");
      } else {
        emit_absolute_word(bench_state(), address, static_cast<uint16_t>(address ^ 0x1234), " ");
      }
      // Fifteen steps of 2 and one of 6 advance the address by 36 bytes per iteration, leaving 4
      // bytes unwritten; the cast wraps it round past >FFFF.
      address = static_cast<uint16_t>(address + (i == 15 ? 6 : 2));  // a gap now and then
    }
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(object_writer);

void listing_writer(benchmark::State& state) {
  RunState run;
  bench_state().listing.listing_file = open_output_file(bench_state(), "/dev/null");
  bench_state().listing.lines_on_page = PAGE_LINE_LIMIT;
  // Fills just TITLE_SIZE characters; the byte after them, title[TITLE_SIZE], must stay NUL.
  std::memset(bench_state().listing.title, ' ', TITLE_SIZE);
  bench_state().line_number = 12345;
  uint16_t address = 0;
  for (auto _ : state) {
    for (const char* line : SOURCE_LINES) {
      // Line number and object word stay fixed, so only the address and the source text vary
      // between calls.
      list_object_line(bench_state(), address, 0xC0A1, line, ' ');
      address = static_cast<uint16_t>(address + 2);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(SOURCE_LINES)));
}
BENCHMARK(listing_writer);

}  // namespace

BENCHMARK_MAIN();
