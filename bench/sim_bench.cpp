// The simulator's benchmark: a fixed program of the examples' kinds of loops (filling a screen
// buffer a byte at a time, copying and summing words, a BLWP routine writing hexadecimal digits,
// multiplying and dividing) and generated straight-line code of every format and addressing
// mode, assembled by yol and run on the ti99 machine (code in the 32K expansion RAM, the
// workspace in the scratchpad, so wait states are paid as on the console). It prints the
// simulated instructions per second, the simulated cycles per second divided by 3,000,000 (the
// ratio to a real console), and the same with the profile's counters on.
//
// Usage: ysim_bench [ITERATIONS [RUNS]]   (defaults 10000 and 3; the best of RUNS runs counts)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/assembler.h"
#include "objfmt/object_reader.h"
#include "sim/machine.h"

namespace {

// START's JMP is one word, which puts COUNT at >A002, where measure() stores the iteration count.
// R15 counts the outer loop, so nothing called may change it: HEXPC has its own workspace and the
// generated code stays on R0-R9. HEXPC fetches the caller's R4, the sum, at offset 8 from R13 and
// takes its digits from the top: >1234 rotated right by 12 is >2341, whose low digit is 1. CLR
// @>1FFE has to end the run, as CLEAR follows it.
constexpr const char* LOOPS = R"(
       AORG >A000
START  JMP  BEGIN
COUNT  DATA 1
BEGIN  LWPI >8300
       MOV  @COUNT,R15
OUTER  BL   @CLEAR
       BL   @COPY
       BL   @SUM
       BLWP @HEXV
       BL   @MATH
       BL   @GEN
       DEC  R15
       JNE  OUTER
       CLR  @>1FFE
CLEAR  LI   R1,>2000
       LI   R2,768
       LI   R3,BUF
CLRLP  MOVB R1,*R3+
       DEC  R2
       JNE  CLRLP
       B    *R11
COPY   LI   R1,BUF
       LI   R2,BUF2
       LI   R3,384
CPYLP  MOV  *R1+,*R2+
       DEC  R3
       JNE  CPYLP
       B    *R11
SUM    LI   R1,BUF2
       LI   R2,384
       CLR  R4
SUMLP  A    *R1+,R4
       SRC  R4,1
       DEC  R2
       JNE  SUMLP
       B    *R11
HEXV   DATA HEXWS,HEXPC
HEXPC  MOV  @8(R13),R5
       LI   R2,4
       LI   R3,HEXBUF
HEXLP  SRC  R5,12
       MOV  R5,R6
       ANDI R6,>000F
       MOVB @DIGITS(R6),*R3+
       DEC  R2
       JNE  HEXLP
       RTWP
MATH   LI   R1,100
MTHLP  MOV  R1,R3
       MPY  R1,R3
       CLR  R5
       MOV  R4,R6
       DIV  @SEVEN,R5
       CI   R1,50
       JL   MTHNX
       INC  R7
MTHNX  DEC  R1
       JNE  MTHLP
       B    *R11
SEVEN  DATA 7
DIGITS TEXT '0123456789ABCDEF'
HEXWS  BSS  32
HEXBUF BSS  4
)";

// Has to follow the generated code directly, because its first instruction is the return from GEN.
constexpr const char* TAIL = R"(
       B    *R11
DAT    BSS  256
BUF    BSS  768
BUF2   BSS  768
       END
)";

/// A deterministic generator of straight-line code: every format and addressing mode, on
/// R0-R7 and a 256-byte data area through R8 (reset at each block's start) and R9.
class Generator {
 public:
  std::string code(int blocks) {
    std::string s = "GEN    LI   R9,DAT+64\n";
    for (int b = 0; b < blocks; b++) {
      // Reloading R8 and clearing the count go together: at most 16 autoincrements of up to 2
      // bytes move R8 no further than DAT+32 before the next block.
      s += "       LI   R8,DAT\n";
      autoincrements_ = 0;
      for (int i = 0; i < 24; i++) s += "       " + instruction() + "\n";
    }
    return s;
  }

 private:
  // A linear congruential step modulo 2^32. Bits 16 to 30 are returned, as the low bits of such a
  // generator repeat quickly, so results run from 0 to 32767.
  unsigned next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7FFF;
  }
  std::string reg(int limit = 8) { return "R" + std::to_string(next() % limit); }
  // Offsets are even, as word operands need, and run from 0 to 62: direct operands reach DAT to
  // DAT+62 and indexed ones DAT+64 to DAT+126, inside the 256 bytes. Two of the six cases give a
  // plain register.
  std::string general() {
    switch (next() % 6) {
      case 0: return "*R8";
      case 1: return autoincrements_++ < 16 ? "*R8+" : "*R9";
      case 2: return "@DAT+" + std::to_string(2 * (next() % 32));
      case 3: return "@" + std::to_string(2 * (next() % 32)) + "(R9)";
      default: return reg();
    }
  }
  std::string instruction() {
    static constexpr const char* TWO[] = {"A", "AB", "S", "SB", "C", "CB", "MOV", "MOVB",
                                          "SOC", "SOCB", "SZC", "SZCB"};
    static constexpr const char* ONE[] = {"INC", "DEC", "INCT", "DECT", "NEG", "INV", "ABS",
                                          "SWPB", "CLR", "SETO"};
    static constexpr const char* IMM[] = {"LI", "AI", "ANDI", "ORI", "CI"};
    static constexpr const char* SHIFT[] = {"SRA", "SRL", "SLA", "SRC"};
    static constexpr const char* JUMP[] = {"JEQ", "JNE", "JGT", "JLT", "JH", "JL", "JOC", "JNC"};
    switch (next() % 10) {
      case 0: case 1: case 2:
        return std::string(TWO[next() % 12]) + " " + general() + "," + general();
      case 3:
        return std::string(ONE[next() % 10]) + " " + general();
      case 4:
        return std::string(IMM[next() % 5]) + " " + reg() + "," + std::to_string(next() % 65536);
      case 5:
        return std::string(SHIFT[next() % 4]) + " " + reg() + "," + std::to_string(next() % 16);
      case 6: {
        const char* op[] = {"COC", "CZC", "XOR", "MPY", "DIV"};
        int k = static_cast<int>(next() % 5);
        // MPY and DIV put their result in a register pair. With R6 as the highest choice the last
        // pair is R6 and R7; choosing R7 would overwrite the data pointer R8.
        return std::string(op[k]) + " " + general() + "," + reg(k >= 3 ? 7 : 8);
      }
      case 7:
        // The jump and the INC take one word each, so $+4 is the instruction after the INC, and
        // execution continues there whether or not the jump is taken.
        return std::string(JUMP[next() % 8]) + " $+4\n       INC  R1";
      default:
        return std::string(TWO[next() % 12]) + " " + reg() + "," + reg();
    }
  }
  uint32_t state_ = 20260102;
  int autoincrements_ = 0;
};

std::string program_source() { return std::string(LOOPS) + Generator().code(80) + TAIL; }

bool load_program(sim::Machine& machine, const std::string& source) {
  yol::Request request;
  request.source = "bench.yol";
  request.text = source;
  request.options.object = "bench";
  yol::Result result = yol::assemble(request);
  if (result.exit_status != 0 || result.object.empty()) {
    std::fprintf(stderr, "ysim_bench: the program does not assemble:\n%s%s", result.out.c_str(),
                 result.err.c_str());
    return false;
  }
  ObjectFileRead read = read_object_text(result.object);
  uint16_t address = 0;
  for (const ObjectRecordRead& record : read.records) {
    for (const ObjectItem& item : record.items) {
      // Only absolute load addresses and data are handled, which suits a program under AORG. Words
      // are stored high byte first: >1234 puts >12 at the address and >34 after it.
      if (item.tag == object_tag::LOAD_ABSOLUTE) address = item.value;
      if (item.tag == object_tag::DATA_ABSOLUTE) {
        uint8_t bytes[2] = {static_cast<uint8_t>(item.value >> 8), static_cast<uint8_t>(item.value)};
        machine.load(address, bytes);
        address = static_cast<uint16_t>(address + 2);
      }
    }
  }
  return true;
}

struct Measure {
  // Larger than any real run's time, so the first run becomes the best.
  double seconds = 1e30;
  uint64_t instructions = 0;
  uint64_t cycles = 0;
  sim::Stop stop;
};

// Every run gets a new machine and a fresh load, so memory changed by one does not affect the
// next. Assembly and loading stay outside the timed part, and the counts come from the same run as
// the best time.
Measure measure(const std::string& source, unsigned iterations, int runs, bool profile) {
  Measure best;
  for (int r = 0; r < runs; r++) {
    sim::Machine machine(sim::MachineKind::TI99);
    if (!load_program(machine, source)) std::exit(1);
    // Must come after loading, which writes the assembled value 1 here, and before the run, as
    // BEGIN copies the word to R15.
    machine.poke_word(0xA002, static_cast<uint16_t>(iterations));  // COUNT
    machine.cpu().set_pc(0xA000);
    auto counters = std::make_unique<sim::ProfileCounters>();
    if (profile) machine.set_profile(counters.get());
    sim::RunLimits limits;
    limits.time_limit = 0;
    auto start = std::chrono::steady_clock::now();
    sim::Stop stop = machine.run(limits);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best.seconds) {
      best = Measure{seconds, machine.cpu().instructions(), machine.cpu().cycles(), stop};
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned iterations = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 10000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // COUNT is one 16-bit word, hence the upper bound. Zero, which strtoul also gives for text that
  // is no number, would make DEC wrap to >FFFF and the loop run 65536 times.
  if (iterations == 0 || iterations > 65535 || runs < 1) {
    std::fprintf(stderr, "usage: ysim_bench [ITERATIONS (1-65535) [RUNS]]\n");
    return 2;
  }
  std::string source = program_source();
  Measure plain = measure(source, iterations, runs, false);
  // Any other stop means the loops did not run to their end, so the rates would not describe the
  // whole program.
  if (plain.stop.reason != sim::StopReason::EXIT) {
    std::fprintf(stderr, "ysim_bench: the program stopped with %s at >%04X\n",
                 std::string(sim::stop_name(plain.stop.reason)).c_str(), plain.stop.address);
    return 1;
  }
  Measure profiled = measure(source, iterations, runs, true);
  // For example, 300,000,000 cycles in 2 seconds are 150,000,000 a second, shown as 50.00 x
  // console.
  auto report = [](const char* name, const Measure& m) {
    std::printf("%-10s %12llu instructions %14llu cycles %8.3f s %8.1f M instructions/s %6.2f x console\n",
                name, static_cast<unsigned long long>(m.instructions),
                static_cast<unsigned long long>(m.cycles), m.seconds, m.instructions / m.seconds / 1e6,
                m.cycles / m.seconds / 3e6);
  };
  report("plain", plain);
  report("profile", profiled);
  std::printf("profile costs %.1f %% more time\n", (profiled.seconds / plain.seconds - 1) * 100);
  return 0;
}
