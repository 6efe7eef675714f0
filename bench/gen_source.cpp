// yol_gen LINES SEED > out.yol
//
// Writes a large, deterministic assembly source for the benchmark: every instruction format and
// addressing mode (the TMS99000 ones too, so assemble it with -ph), DATA, BYTE, TEXT, BSS, EQU,
// DEF and REF, AORG and DORG sections, macros with parameters, brackets and ?x labels,
// conditional blocks, comment lines and trailing comments. The same LINES and SEED always give
// the same text, byte for byte.
//
// The source is meant to assemble without errors. The generator therefore follows the location
// counter exactly as the assembler does (16 bits, wrapping), defines every label once, never
// lets a relative jump leave its range, never puts a REF'd word at address 0, and keeps the
// symbols (labels, EQUs, REFs, generated ?x labels) below 1900 so the 2000-slot symbol table and
// its name pool suffice. Its last line before END is a comment with the location counter that
// the assembler's "End of Pass 1" line must show.
//
// yol_gen LINES SEED MODULE COUNT > out.yol
//
// Writes module MODULE (0 to COUNT-1) of a program of COUNT modules for the linker's benchmark:
// relocatable code only (no AORG sections, which would collide between modules), named MODULE in
// its IDT, six DEFs named after the module, and its twelve REFs to DEFs of the modules after it
// (COUNT at least 3), so that every REF of the program resolves.
//
// yol_gen --case SEED [copy] > case.yol
//
// Writes a small source for the side-by-side comparison of two assemblers (bench/compare-yol.py):
// statements drawn at random from every instruction format, operand form, directive, macro
// feature and conditional block, good and bad alike (undefined symbols, bad operands, values out
// of range, labels defined twice, misplaced directives, over-long lines, missing END), with
// COPY statements of copy1.yol and copy2.yol. With "copy" it writes the body of such a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// GCC 12 warns wrongly about "literal" + std::string (a known false positive of -Wrestrict).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

/// splitmix64: small, fast and the same everywhere (no library distribution involved).
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }
};

constexpr int SYMBOL_BUDGET = 1900;
constexpr int REF_COUNT = 12;
constexpr int GENERATED_LABEL_BUDGET = 150;  // expansions of the macro with a ?x label

const char* const COMMENT_WORDS[] = {"load",  "next",   "entry", "table",  "pointer", "loop",
                                     "save",  "count",  "flag",  "buffer", "screen",  "key",
                                     "sound", "vector", "word",  "byte",   "limit",   "index",
                                     "check", "return", "set",   "clear",  "copy",    "scan"};

/// A general address operand and whether it takes an extra word.
struct Operand {
  std::string text;
  bool extra = false;
};

class Generator {
 public:
  Generator(long lines, uint64_t seed, int module, int module_count)
      : target_(lines), module_(module), module_count_(module_count) {
    rng_.state = seed;
    // About one label per 40 lines, within the symbol budget left after the other symbols.
    long wanted = lines / 40;
    int room = SYMBOL_BUDGET - REF_COUNT - static_cast<int>(EQU_NAMES_COUNT) - GENERATED_LABEL_BUDGET - 40;
    label_count_ = static_cast<int>(wanted < 8 ? 8 : (wanted > room ? room : wanted));
    label_address_.assign(static_cast<size_t>(label_count_), 0);
  }

  void run() {
    header();
    long body_lines = target_ - lines_ - 2;  // the closing comment and END
    long per_region = body_lines / label_count_;
    if (per_region < 1) per_region = 1;
    for (int k = 0; k < label_count_; k++) {
      long region_end = (k == label_count_ - 1) ? target_ - 2 : lines_ + per_region;
      region(k, region_end);
    }
    while (lines_ < target_ - 2) simple_statement();
    if (module_count_ > 0) {
      for (int i = 0; i < 6; i++) line(def_name(module_, i) + "  EQU  " + def_label(i));
    }
    char text[64];
    std::snprintf(text, sizeof text, "* last location >%x", lc_);
    line(text);
    line("       END");
    flush();
  }

 private:
  static constexpr size_t EQU_NAMES_COUNT = 12;

  Rng rng_;
  long target_;
  long lines_ = 0;
  std::string out_;
  uint16_t lc_ = 0;
  int label_count_ = 0;
  std::vector<uint16_t> label_address_;
  int region_label_ = -1;          // label of the current region, for backward jumps
  bool region_label_near_ = false;  // still in the same section as that label
  int generated_labels_ = 0;
  int mid_equs_ = 0;
  int section_ = 0;  // counts AORG/DORG sections, for their names
  int module_ = 0;
  int module_count_ = 0;  // 0: one whole program, not a module of several

  void flush() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
  }

  void line(const std::string& text) {
    out_ += text;
    out_ += '\n';
    lines_++;
    if (out_.size() > (1u << 20)) flush();
  }

  static std::string base36(int n) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char text[8];
    int at = 7;
    text[at] = '\0';
    do {
      text[--at] = digits[n % 36];
      n /= 36;
    } while (n != 0);
    return text + at;
  }

  std::string label_name(int k) { return "L" + base36(k); }

  /// A reference to any label; labels are case-insensitive, so some are written in lower case.
  std::string label_ref() {
    std::string name = label_name(rng_.below(label_count_));
    if (rng_.chance(10)) {
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
  }

  // Absolute EQU constants of the header, with their values, for IF, shifts and counts.
  struct Constant {
    const char* name;
    int value;
  };
  static constexpr Constant CONSTANTS[EQU_NAMES_COUNT] = {
      {"DEBUG", 0}, {"KCNT", 4},   {"KBIT", 7},    {"KWID", 32},  {"KSCR", 0x8300}, {"KVDP", 0x8C00},
      {"KNEG", -3}, {"KMASK", 0x0F0F}, {"KONE", 1}, {"KTWO", 2},   {"KBIG", 0x7FFF}, {"KSUM", 39},
  };

  const Constant& small_constant() {
    static const int small[] = {0, 1, 2, 8, 9};  // constants whose value is 0..15
    return CONSTANTS[rng_.pick(small)];
  }

  std::string reg() {
    int n = rng_.below(16);
    return (rng_.chance(8) ? "r" : "R") + std::to_string(n);
  }

  std::string index_reg() { return "R" + std::to_string(1 + rng_.below(15)); }

  std::string ext_name(int n) {
    if (module_count_ == 0) return "EXT" + base36(n);
    // REF n names a DEF of the (n mod others)-th module after this one: DEF n mod 6 while there
    // are twelve others or more, else the next DEF of that module each round, so that the twelve
    // names differ as long as there are two others.
    int others = module_count_ - 1;
    int other = (module_ + 1 + n % others) % module_count_;
    return def_name(other, others >= REF_COUNT ? n % 6 : n / others);
  }

  /// The DEF'd names of a module of several: a module's own, not used by any other.
  static std::string def_name(int module, int i) {
    std::string number = base36(module);
    return "D" + std::string(3 - number.size(), '0') + number + base36(i);
  }
  std::string def_label(int i) { return label_name(i * (label_count_ / 6)); }

  /// A REF'd word may not sit at address 0: keep every word of this statement away from it.
  bool external_allowed() const { return static_cast<uint16_t>(lc_ + 16) >= 32; }

  std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, ">%X", value & 0xFFFF);
    return text;
  }

  /// An operand expression: constants, labels, $, character constants, left-to-right arithmetic.
  std::string value_expression(bool allow_relocatable, bool allow_external) {
    int r = rng_.below(100);
    if (r < 20) return std::to_string(rng_.below(1000));
    if (r < 35) return hex(static_cast<int>(rng_.next() & 0xFFFF));
    if (r < 45) return CONSTANTS[rng_.below(static_cast<int>(EQU_NAMES_COUNT))].name;
    if (r < 52) return std::string(CONSTANTS[1].name) + "*2+" + std::to_string(rng_.below(10));
    if (r < 57) {
      char c[8];
      std::snprintf(c, sizeof c, "'%c%c'", 'A' + rng_.below(26), 'a' + rng_.below(26));
      return c;
    }
    if (r < 60) return "-" + std::to_string(1 + rng_.below(100));
    if (allow_external && r < 64 && external_allowed()) return ext_name(rng_.below(REF_COUNT));
    if (!allow_relocatable) return ">" + std::to_string(10 + rng_.below(80));
    if (r < 85) return label_ref();
    if (r < 92) return label_ref() + "+" + std::to_string(2 * rng_.below(20));
    if (r < 96) return label_ref() + "-" + label_ref();  // absolute
    return "$";
  }

  Operand address_operand() {
    int r = rng_.below(100);
    if (r < 30) return {reg(), false};
    if (r < 42) return {"*" + reg(), false};
    if (r < 52) return {"*" + reg() + "+", false};
    if (r < 70) return {"@" + label_ref(), true};
    if (r < 80) return {"@" + label_ref() + "(" + index_reg() + ")", true};
    if (r < 85) return {"@" + label_ref() + "+" + std::to_string(2 * rng_.below(16)) + "(" + index_reg() + ")", true};
    if (r < 90) return {"@" + hex(0x8300 + 2 * rng_.below(128)), true};
    if (r < 94) return {"@" + std::string(CONSTANTS[4].name) + "+" + std::to_string(2 * rng_.below(8)), true};
    if (r < 97 && external_allowed()) return {"@" + ext_name(rng_.below(REF_COUNT)), true};
    return {std::to_string(rng_.below(16)), false};  // a register by number
  }

  std::string count_operand() {
    if (rng_.chance(20)) return small_constant().name;
    return std::to_string(rng_.below(16));
  }

  std::string comment() {
    std::string c = rng_.pick(COMMENT_WORDS);
    int words = rng_.below(4);
    for (int i = 0; i < words; i++) {
      c += ' ';
      c += rng_.pick(COMMENT_WORDS);
    }
    return c;
  }

  /// Writes one statement line: optional label, operation, operands, optional comment.
  void statement(const std::string& label, const std::string& operation, const std::string& operands) {
    std::string text = label;
    if (rng_.chance(50)) {
      text += '\t';
    } else {
      text.append(label.size() < 7 ? 7 - label.size() : 1, ' ');
    }
    text += operation;
    if (!operands.empty()) {
      if (rng_.chance(40)) {
        text += '\t';
      } else {
        text.append(operation.size() < 5 ? 5 - operation.size() : 1, ' ');
      }
      text += operands;
    }
    int r = rng_.below(100);
    if (r < 20) {
      text += "  ; " + comment();
    } else if (r < 35 && !operands.empty()) {
      text += "      " + comment();
    }
    line(text);
  }

  void advance(int bytes) { lc_ = static_cast<uint16_t>(lc_ + bytes); }

  void define_label(int k, const std::string& operation, const std::string& operands) {
    label_address_[static_cast<size_t>(k)] = lc_;
    region_label_ = k;
    region_label_near_ = true;
    std::string name = label_name(k);
    if (rng_.chance(15)) name += ':';
    statement(name, operation, operands);
  }

  void header() {
    line("* Benchmark source written by yol_gen: every format, directive and macro feature.");
    line("*");
    line(module_count_ == 0 ? "       IDT  'BENCH'" : "       IDT  'M" + base36(module_) + "'");
    line("       TITL 'Generated benchmark source'");
    std::string defs;
    for (int i = 0; i < 6; i++) {
      defs += (i ? "," : "") + (module_count_ == 0 ? def_label(i) : def_name(module_, i));
    }
    line("       DEF  " + defs);
    std::string refs;
    for (int i = 0; i < REF_COUNT; i++) refs += (i ? "," : "") + ext_name(i);
    line("       REF  " + refs);
    line("");
    for (const Constant& c : CONSTANTS) {
      if (std::strcmp(c.name, "KSUM") == 0) {
        line("KSUM   EQU  KCNT*KWID/4+KBIT      sum of constants");
      } else {
        line(std::string(c.name) + std::string(7 - std::strlen(c.name), ' ') + "EQU  " +
             (c.value < 0 ? std::to_string(c.value) : hex(c.value)));
      }
    }
    line("");
    line("; Macros");
    line("PUSH   MACRO");
    line("       DECT R10");
    line("       MOV  %1,*R10      push a word");
    line("       ENDM");
    line("POP    MACRO");
    line("       MOV  *R10+,%1");
    line("       ENDM");
    line("ADDC   MACRO             add with carry into a third register");
    line("       A    %1,%2");
    line("       JNC  $+4");
    line("       INC  %3");
    line("       ENDM");
    line("FILL   MACRO");
    line("       LI   %1,%2");
    line("?L     CLR  *%1+");
    line("       DEC  %3");
    line("       JNE  ?L       ; back to the generated label");
    line("       ENDM");
    line("CALL   MACRO");
    line("       BLWP [@]%1");
    line("       ENDM");
    line("NOPS   MACRO");
    line("       NOP");
    line("       NOP");
    line("       ENDM");
    line("SWAP   MACRO");
    line("       MOV  %1,R0");
    line("       MOV  %2,%1");
    line("       MOV  R0,%2");
    line("       ENDM");
    line("");
  }

  // Instruction statements; each returns its size in bytes.

  int format_d(std::string& op, std::string& operands) {
    static const char* const names[] = {"A", "AB", "C", "CB", "MOV", "MOVB", "S", "SB", "SOC", "SOCB", "SZC", "SZCB"};
    op = rng_.pick(names);
    if (rng_.chance(70)) op = rng_.chance(50) ? "MOV" : "MOVB";
    Operand src = address_operand();
    Operand dst = address_operand();
    operands = src.text + "," + dst.text;
    return 2 + (src.extra ? 2 : 0) + (dst.extra ? 2 : 0);
  }

  int format_o(std::string& op, std::string& operands) {
    static const char* const names[] = {"ABS", "B", "BL", "BLWP", "CLR", "DEC", "DECT", "INC", "INCT", "INV",
                                        "NEG", "SETO", "SWPB", "X", "DIVS", "MPYS", "AR", "CIR", "DR", "LR",
                                        "MR", "SR", "STR", "BIND", "LDS", "LDD"};
    op = rng_.pick(names);
    Operand a = address_operand();
    operands = a.text;
    return a.extra ? 4 : 2;
  }

  int format_i(std::string& op, std::string& operands) {
    static const char* const names[] = {"LI", "LI", "LI", "AI", "ANDI", "ORI", "CI", "BLSK"};
    op = rng_.pick(names);
    operands = reg() + "," + value_expression(true, true);
    return 4;
  }

  int format_j(std::string& op, std::string& operands) {
    static const char* const names[] = {"JEQ", "JGT", "JH", "JHE", "JL", "JLE", "JLT",
                                        "JMP", "JNC", "JNE", "JNO", "JOC", "JOP"};
    op = rng_.pick(names);
    if (region_label_near_ && rng_.chance(60)) {
      int distance = static_cast<int16_t>(static_cast<uint16_t>(label_address_[static_cast<size_t>(region_label_)] - lc_ - 2)) / 2;
      if (distance >= -128 && distance <= 127) {
        operands = label_name(region_label_);
        return 2;
      }
      region_label_near_ = false;
    }
    int offset = 2 * (rng_.below(40) - 20);
    operands = offset < 0 ? "$-" + std::to_string(-offset) : "$+" + std::to_string(offset);
    return 2;
  }

  int simple_format(std::string& op, std::string& operands) {
    int r = rng_.below(100);
    if (r < 10) {  // C
      static const char* const names[] = {"SBO", "SBZ", "TB"};
      op = rng_.pick(names);
      operands = rng_.chance(20) ? std::string("KBIT") : std::to_string(rng_.below(256) - 128);
      return 2;
    }
    if (r < 25) {  // S
      static const char* const names[] = {"SLA", "SRA", "SRC", "SRL"};
      op = rng_.pick(names);
      operands = reg() + "," + count_operand();
      return 2;
    }
    if (r < 40) {  // W
      static const char* const names[] = {"COC", "CZC", "XOR", "MPY", "DIV"};
      op = rng_.pick(names);
      Operand src = address_operand();
      operands = src.text + "," + reg();
      return src.extra ? 4 : 2;
    }
    if (r < 52) {  // N
      static const char* const names[] = {"LDCR", "STCR", "XOP"};
      op = rng_.pick(names);
      Operand src = address_operand();
      operands = src.text + "," + count_operand();
      return src.extra ? 4 : 2;
    }
    if (r < 60) {  // Z
      static const char* const names[] = {"STST", "STWP", "LST", "LWP"};
      op = rng_.pick(names);
      operands = reg();
      return 2;
    }
    if (r < 68) {  // R
      op = rng_.chance(50) ? "LIMI" : "LWPI";
      operands = op == "LIMI" ? std::to_string(rng_.below(16)) : value_expression(true, false);
      return 4;
    }
    if (r < 76) {  // G, F
      static const char* const names[] = {"AM", "SM", "CR", "MM"};
      op = rng_.pick(names);
      Operand src = address_operand();
      Operand dst = address_operand();
      operands = src.text + "," + dst.text;
      return 4 + (src.extra ? 2 : 0) + (dst.extra ? 2 : 0);
    }
    if (r < 84) {  // M
      op = rng_.chance(50) ? "SLAM" : "SRAM";
      Operand a = address_operand();
      operands = a.text + "," + count_operand();
      return a.extra ? 6 : 4;
    }
    if (r < 92) {  // B
      static const char* const names[] = {"TMB", "TCMB", "TSMB"};
      op = rng_.pick(names);
      Operand a = address_operand();
      operands = count_operand() + "," + a.text;
      return a.extra ? 6 : 4;
    }
    static const char* const names[] = {"NOP", "RT", "RTWP", "IDLE", "RSET", "CKON", "CKOF",
                                        "LREX", "RET", "CER", "CRE", "CRI", "NEGR"};
    op = rng_.pick(names);
    operands.clear();
    return 2;
  }

  /// One instruction of any format, weighted towards the common ones.
  int instruction(std::string& op, std::string& operands) {
    int r = rng_.below(100);
    if (r < 30) return format_d(op, operands);
    if (r < 45) return format_o(op, operands);
    if (r < 57) return format_i(op, operands);
    if (r < 70) return format_j(op, operands);
    return simple_format(op, operands);
  }

  void plain_instruction(const std::string& label) {
    std::string op;
    std::string operands;
    int size = instruction(op, operands);
    statement(label, op, operands);
    advance(size);
  }

  void data_statement() {
    int items = 1 + rng_.below(6);
    std::string list;
    for (int i = 0; i < items; i++) {
      if (i) list += ',';
      // Each item's word is at lc_ + 2i; a REF'd item may not be at address 0.
      bool external = static_cast<uint16_t>(lc_ + 2 * i) != 0 && rng_.chance(5);
      list += external ? ext_name(rng_.below(REF_COUNT)) : value_expression(true, false);
    }
    statement("", rng_.chance(10) ? "data" : "DATA", list);
    advance(2 * items);
  }

  /// Byte data leaves the location counter odd or even; EVEN then moves to the next even word.
  void even() {
    statement("", "EVEN", "");
    lc_ = static_cast<uint16_t>((lc_ + 2) & ~1);
  }

  void byte_statement() {
    int items = 1 + rng_.below(8);
    std::string list;
    for (int i = 0; i < items; i++) {
      if (i) list += ',';
      int r = rng_.below(4);
      if (r == 0) list += std::to_string(rng_.below(256));
      else if (r == 1) list += hex(rng_.below(256));
      else if (r == 2) list += "-" + std::to_string(1 + rng_.below(128));
      else list += small_constant().name;
    }
    statement("", "BYTE", list);
    advance(items);
  }

  void text_statement() {
    static const char* const texts[] = {"PRESS ANY KEY", "Hello, world", "It''s done", "SCORE:",
                                        "GAME OVER", "a;b;c", "LEVEL 1", ""};
    const char* t = rng_.pick(texts);
    int length = 0;
    for (const char* p = t; *p; p++) {
      if (p[0] == '\'' && p[1] == '\'') p++;
      length++;
    }
    if (rng_.chance(15)) {
      std::string plain = "/ABC DEF/";
      statement("", "TEXT", plain);
      advance(7);
    } else {
      statement("", "TEXT", std::string("'") + t + "'");
      advance(length);
    }
  }

  void macro_call() {
    int r = rng_.below(100);
    if (r < 20) {
      Operand a = address_operand();
      statement("", "PUSH", a.text);
      advance(4 + (a.extra ? 2 : 0));
    } else if (r < 40) {
      Operand a = address_operand();
      statement("", "POP", a.text);
      advance(2 + (a.extra ? 2 : 0));
    } else if (r < 55) {
      Operand a = address_operand();
      Operand b = address_operand();
      statement("", "ADDC", a.text + "," + b.text + "," + reg());
      advance(6 + (a.extra ? 2 : 0) + (b.extra ? 2 : 0));
    } else if (r < 70) {
      statement("", "CALL", label_ref());
      advance(4);
    } else if (r < 80) {
      statement("", "nops", "");
      advance(4);
    } else if (r < 90 && generated_labels_ < GENERATED_LABEL_BUDGET) {
      generated_labels_++;
      statement("", "FILL", index_reg() + "," + value_expression(true, false) + "," + reg());
      advance(10);
    } else {
      Operand a = address_operand();
      Operand b = address_operand();
      statement("", "SWAP", a.text + "," + b.text);
      // MOV %1,R0 / MOV %2,%1 / MOV R0,%2: each "@" operand appears twice.
      advance(6 + (a.extra ? 4 : 0) + (b.extra ? 4 : 0));
    }
  }

  /// IFxx ... [ELSE ...] ENDIF on constants whose value is known here, so the generator knows
  /// which branch is assembled.
  void conditional_block() {
    static const char* const ifs[] = {"IFEQ", "IFNE", "IFGT", "IFLT", "IFGE", "IFLE", "IF"};
    const char* directive = rng_.pick(ifs);
    const Constant& c = CONSTANTS[rng_.below(static_cast<int>(EQU_NAMES_COUNT))];
    int v = static_cast<int16_t>(static_cast<uint16_t>(c.value));
    bool holds;
    std::string d = directive;
    if (d == "IFEQ") holds = v == 0;
    else if (d == "IFNE" || d == "IF") holds = v != 0;
    else if (d == "IFGT") holds = v > 0;
    else if (d == "IFLT") holds = v < 0;
    else if (d == "IFGE") holds = v >= 0;
    else holds = v <= 0;
    statement("", directive, c.name);
    int first = 1 + rng_.below(3);
    for (int i = 0; i < first; i++) branch_instruction(holds);
    if (rng_.chance(60)) {
      statement("", rng_.chance(20) ? "else" : "ELSE", "");
      int second = 1 + rng_.below(3);
      for (int i = 0; i < second; i++) branch_instruction(!holds);
    }
    statement("", rng_.chance(20) ? "endif" : "ENDIF", "");
  }

  void branch_instruction(bool assembled) {
    std::string op;
    std::string operands;
    bool near = region_label_near_;
    int size = instruction(op, operands);
    statement("", op, operands);
    if (assembled) {
      advance(size);
    } else {
      region_label_near_ = near;
    }
  }

  /// An absolute section: AORG, some code, then back to the relocatable counter with RORG.
  void absolute_section() {
    uint16_t saved = lc_;
    uint16_t base = static_cast<uint16_t>(0xA000 + 0x100 * (section_++ % 64));
    statement("", "AORG", hex(base));
    lc_ = base;
    region_label_near_ = false;
    int count = 3 + rng_.below(6);
    for (int i = 0; i < count; i++) plain_instruction("");
    statement("", "RORG", hex(saved));
    lc_ = saved;
  }

  /// A dummy section: BSS and DATA at dummy addresses, nothing written to the object file.
  void dummy_section() {
    uint16_t saved = lc_;
    statement("", "DORG", ">0");
    lc_ = 0;
    region_label_near_ = false;
    statement("", "BSS", "4");
    statement("", "DATA", "1,2");
    statement("", "BSS", std::to_string(2 * (1 + rng_.below(8))));
    statement("", "RORG", hex(saved));
    lc_ = saved;
  }

  /// One line's worth of the common mix; may write a few lines.
  void simple_statement() {
    int r = rng_.below(1000);
    if (r < 90) {
      line(rng_.chance(50) ? "* " + comment() : "");
    } else if (r < 800) {
      plain_instruction("");
    } else if (r < 850) {
      data_statement();
    } else if (r < 900) {
      macro_call();
    } else {
      statement("", "NOP", "");
      advance(2);
    }
  }

  void region(int k, long region_end) {
    // The region's label, sometimes alone on its line (it then belongs to the next statement).
    if (rng_.chance(10)) {
      label_address_[static_cast<size_t>(k)] = lc_;
      region_label_ = k;
      region_label_near_ = true;
      line(label_name(k));
      plain_instruction("");
    } else {
      std::string op;
      std::string operands;
      label_address_[static_cast<size_t>(k)] = lc_;
      region_label_ = k;
      region_label_near_ = true;
      int size = instruction(op, operands);
      define_label(k, op, operands);
      advance(size);
    }
    while (lines_ < region_end - 12) {
      int r = rng_.below(1000);
      if (r < 880) {
        simple_statement();
      } else if (r < 910) {
        byte_statement();
        even();
      } else if (r < 930) {
        text_statement();
        even();
      } else if (r < 960) {
        conditional_block();
      } else if (r < 970) {
        int size = 1 + rng_.below(40);
        statement("", "BSS", std::to_string(size));
        advance(size);
        if (size % 2 != 0) even();
      } else if (r < 975 && mid_equs_ < 30) {
        // A relocatable EQU at the current location.
        line("Q" + base36(mid_equs_++) + "     EQU  $");
      } else if (r < 978 && module_count_ == 0) {
        absolute_section();
      } else if (r < 979) {
        dummy_section();
      } else if (r < 981) {
        statement("", "PAGE", "");
      } else {
        simple_statement();
      }
    }
    while (lines_ < region_end) simple_statement();
  }
};

constexpr Generator::Constant Generator::CONSTANTS[];

/// The small, error-prone sources of --case: every statement a draw from a menu.
class CaseGenerator {
 public:
  CaseGenerator(uint64_t seed, bool copy_file) : rng_{seed * 0x2545F4914F6CDD1Dull + 7}, copy_(copy_file) {}

  void run() {
    int statements = 5 + rng_.below(copy_ ? 15 : 70);
    if (!copy_ && rng_.chance(20)) out(rng_.chance(50) ? "       IDT  'CASE'" : "       IDT  'TOOLONGNAME'");
    for (int i = 0; i < statements; i++) statement();
    if (!copy_ && !rng_.chance(5)) out(rng_.chance(70) ? "       END" : "       END  " + symbol());
    std::fwrite(text_.data(), 1, text_.size(), stdout);
  }

 private:
  Rng rng_;
  bool copy_;
  std::string text_;
  int labels_ = 0;
  int macros_ = 0;

  static constexpr const char* MNEMONICS[] = {
      "A", "AB", "ABS", "AI", "AM", "ANDI", "AR", "B", "BIND", "BL", "BLSK", "BLWP", "C", "CB",
      "CER", "CI", "CIR", "CKOF", "CKON", "CLR", "COC", "CR", "CRE", "CRI", "CZC", "DEC", "DECT",
      "DIV", "DIVS", "DR", "IDLE", "INC", "INCT", "INV", "JEQ", "JGT", "JH", "JHE", "JL", "JLE",
      "JLT", "JMP", "JNC", "JNE", "JNO", "JOC", "JOP", "LDCR", "LDD", "LDS", "LI", "LIMI", "LR",
      "LREX", "LST", "LWP", "LWPI", "MM", "MOV", "MOVB", "MPY", "MPYS", "MR", "NEG", "NEGR",
      "NOP", "ORI", "RET", "RSET", "RT", "RTWP", "S", "SB", "SBO", "SBZ", "SETO", "SLA", "SLAM",
      "SM", "SOC", "SOCB", "SR", "SRA", "SRAM", "SRC", "SRL", "STCR", "STR", "STST", "STWP",
      "SWPB", "SZC", "SZCB", "TB", "TCMB", "TMB", "TSMB", "U5", "U6", "U7", "X", "XOP", "XOR",
      "movb", "Jmp", "FOO", "DXOPA"};
  static constexpr const char* SYMBOLS[] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7",
                                            "E1", "E2", "X1", "X2", "UNDEF", "$", "COUNT",
                                            "l1", "REFA", "REFB", "DEFA", "?A", "R3", "r12"};

  void out(const std::string& line) {
    text_ += line;
    if (rng_.chance(2)) text_ += "\r";
    text_ += "\n";
  }

  std::string symbol() { return rng_.pick(SYMBOLS); }

  std::string number() {
    switch (rng_.below(8)) {
      case 0: return std::to_string(rng_.below(16));
      case 1: return std::to_string(rng_.below(70000));
      case 2: return ">" + std::string(1, "0123456789ABCDEFG"[rng_.below(17)]) + "F" + std::to_string(rng_.below(10));
      case 3: return "'" + std::string(1, static_cast<char>('A' + rng_.below(26))) + "'";
      case 4: return "'AB'";
      case 5: return "-" + std::to_string(rng_.below(300));
      case 6: return "12X";
      default: return std::to_string(rng_.below(128));
    }
  }

  std::string term() { return rng_.chance(50) ? symbol() : number(); }

  std::string expression() {
    std::string e = term();
    int more = rng_.below(3);
    static constexpr const char* OPS[] = {"+", "-", "*", "/", "|", "&", "+", "-"};
    for (int i = 0; i < more; i++) {
      if (rng_.chance(10)) {
        e += std::string(rng_.pick(OPS)) + "(" + term() + rng_.pick(OPS) + term() + ")";
      } else {
        e += std::string(rng_.pick(OPS)) + term();
      }
    }
    if (rng_.chance(3)) e += "+";
    return e;
  }

  std::string reg() {
    if (rng_.chance(10)) return expression();
    return rng_.chance(80) ? "R" + std::to_string(rng_.below(rng_.chance(5) ? 20 : 16))
                           : std::to_string(rng_.below(16));
  }

  std::string address() {
    switch (rng_.below(7)) {
      case 0: return reg();
      case 1: return "*" + reg();
      case 2: return "*" + reg() + "+";
      case 3: return "@" + expression();
      case 4: return "@" + expression() + "(" + reg() + ")";
      case 5: return rng_.chance(50) ? "@" : "*";
      default: return reg();
    }
  }

  std::string operands(const char* mnemonic) {
    int count = rng_.below(10);
    std::string m = mnemonic;
    if (count == 0) return "";
    if (count == 1) return address();
    if (m[0] == 'J' || m[0] == 'j') return rng_.chance(70) ? symbol() : "$+" + number();
    if (count < 5) return address() + "," + address();
    if (count < 7) return reg() + "," + expression();
    if (count < 8) return address() + "," + expression() + "," + reg();
    return expression();
  }

  std::string label() {
    int r = rng_.below(100);
    if (r < 50) return "";
    if (r < 80) return "L" + std::to_string(labels_++ % 8);
    if (r < 85) return "?A";
    if (r < 88) return "1BAD";
    if (r < 92) return "E" + std::to_string(rng_.below(3));
    if (r < 95) return "l" + std::to_string(rng_.below(8));
    return "X" + std::to_string(rng_.below(3));
  }

  std::string field(const std::string& label) {
    std::string f = label;
    if (rng_.chance(5)) f += ":";
    if (rng_.chance(3)) f += ",";
    while (f.size() < 7) f += ' ';
    if (f.back() != ' ') f += ' ';
    return f;
  }

  std::string comment() {
    int r = rng_.below(10);
    if (r < 6) return "";
    if (r < 8) return "  comment words";
    if (r < 9) return " ; semicolon";
    return "\tTAB";
  }

  void instruction() {
    const char* m = rng_.pick(MNEMONICS);
    std::string line = field(label()) + m;
    std::string ops = operands(m);
    if (!ops.empty()) line += (rng_.chance(10) ? "\t" : "  ") + ops;
    out(line + comment());
  }

  void macro_definition() {
    std::string name = macros_ < 3 && rng_.chance(80) ? "MAC" + std::to_string(macros_++) : "MAC" + std::to_string(rng_.below(4));
    out(name + "   MACRO");
    int lines = rng_.below(5);
    for (int i = 0; i < lines; i++) {
      switch (rng_.below(6)) {
        case 0: out("       MOV  %1,%2"); break;
        case 1: out("?A     DATA %" + std::to_string(rng_.below(11))); break;
        case 2: out("       [TEXT] 'X'"); break;
        case 3: out("       JMP  ?A"); break;
        case 4: out("       AI   %1,%3"); break;
        default: out("       DATA ?" + std::string(1, static_cast<char>('a' + rng_.below(27)))); break;
      }
    }
    if (rng_.chance(5)) out("INNER  MACRO");
    if (!rng_.chance(3)) out("       ENDM");
  }

  void macro_call() {
    std::string line = field(label()) + "MAC" + std::to_string(rng_.below(4));
    int count = rng_.below(5);
    for (int i = 0; i < count; i++) line += std::string(i == 0 ? "  " : ",") + reg();
    if (rng_.chance(3)) line += ",'A,B'";
    out(line);
  }

  void conditional() {
    static constexpr const char* IFS[] = {"IF", "IFLT", "IFLE", "IFGT", "IFGE", "IFEQ", "IFNE"};
    out(field(label()) + rng_.pick(IFS) + "  " + expression());
    int a = rng_.below(3);
    for (int i = 0; i < a; i++) instruction();
    if (rng_.chance(50)) out("       ELSE");
    if (rng_.chance(40)) out("       ELSEWHERE DATA 1");
    int b = rng_.below(3);
    for (int i = 0; i < b; i++) instruction();
    if (!rng_.chance(5)) out(rng_.chance(90) ? "       ENDIF" : "       endif");
  }

  void directive() {
    std::string l = field(label());
    switch (rng_.below(26)) {
      case 0: out(l + "AORG " + (rng_.chance(80) ? ">" + std::to_string(1000 + rng_.below(8000)) : expression())); break;
      case 1: out(l + "RORG" + (rng_.chance(50) ? "" : "  " + expression())); break;
      case 2: out(l + "DORG " + expression()); break;
      case 3: out(l + "BSS  " + expression()); break;
      case 4: out(l + "BES  " + expression()); break;
      case 5: out(l + "EVEN"); break;
      case 6: {
        std::string d = l + "DATA ";
        int n = 1 + rng_.below(4);
        for (int i = 0; i < n; i++) d += (i ? "," : "") + expression();
        out(d + comment());
        break;
      }
      case 7: {
        std::string d = l + "BYTE ";
        int n = 1 + rng_.below(5);
        for (int i = 0; i < n; i++) d += (i ? "," : "") + expression();
        out(d);
        break;
      }
      case 8: out(l + "TEXT " + (rng_.chance(80) ? "'HELLO, WORLD'" : rng_.chance(50) ? "-'AB'" : "'unterminated")); break;
      case 9: out("E" + std::to_string(rng_.below(3)) + "     EQU  " + expression()); break;
      case 10: out(l + "DEF  " + symbol() + (rng_.chance(50) ? "," + symbol() : "")); break;
      case 11: out(l + "REF  " + std::string(rng_.chance(50) ? "REFA" : "REFB") + (rng_.chance(30) ? ",REFC" : "")); break;
      case 12: out(l + "DXOP DXOPA," + number()); break;
      case 13: out(l + "TITL '" + std::string(rng_.chance(90) ? "A TITLE" : "A VERY LONG TITLE THAT GOES ON AND ON BEYOND FIFTY CHARACTERS") + "'"); break;
      case 14: out(l + "PAGE"); break;
      case 15: out(l + "LIST" + std::string(rng_.chance(50) ? "" : rng_.chance(50) ? "  MNEVER" : "  MONCE,MALWAYS")); break;
      case 16: out(l + "UNL"); break;
      case 17: if (!copy_) out(l + "COPY \"copy" + std::to_string(1 + rng_.below(rng_.chance(90) ? 2 : 3)) + ".yol\""); break;
      case 18: if (!copy_) out(l + "COPY 'copy1'"); break;
      case 19: out(l + "END"); break;
      case 20: out(l + "NOSUCH 1,2"); break;
      case 21: out("COUNT  EQU  " + number()); break;
      case 22: out(l + "DATA " + symbol() + "," + std::string(rng_.below(20) == 0 ? 90 : 10, 'Z')); break;
      case 23: out(l + "IDT  'X'"); break;
      case 24: out(l + "EQU  1"); break;
      default: out(l + "DATA " + number()); break;
    }
  }

  void statement() {
    int r = rng_.below(100);
    if (r < 45) {
      instruction();
    } else if (r < 70) {
      directive();
    } else if (r < 76) {
      macro_definition();
    } else if (r < 82) {
      macro_call();
    } else if (r < 87) {
      conditional();
    } else if (r < 90) {
      out(rng_.chance(50) ? "* a comment line" : "");
    } else if (r < 92) {
      out(field("L" + std::to_string(rng_.below(8))));
    } else if (r < 93) {
      // Mostly a long line within the token limit, seldom a token too big (a fatal stop).
      size_t length = rng_.chance(10) ? 80 + rng_.below(100) : 20 + rng_.below(59);
      out("       DATA " + std::string(length, '1') + "," + std::string(120, ' ') + "2");
    } else if (r < 94) {
      out("LONG   DATA 1" + std::string(static_cast<size_t>(170 + rng_.below(40)), ' ') + "2");
    } else if (r < 95) {
      text_ += rng_.chance(50) ? "\x1a" : "";
    } else {
      instruction();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--case") == 0) {
    bool copy = argc == 4 && std::strcmp(argv[3], "copy") == 0;
    CaseGenerator generator(std::strtoull(argv[2], nullptr, 10), copy);
    generator.run();
    return 0;
  }
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: yol_gen LINES SEED [MODULE COUNT] > out.yol\n       yol_gen --case SEED [copy] > case.yol\n");
    return 2;
  }
  long lines = std::strtol(argv[1], nullptr, 10);
  uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  if (lines < 200) {
    std::fprintf(stderr, "yol_gen: LINES must be at least 200\n");
    return 2;
  }
  int module = 0;
  int count = 0;
  if (argc == 5) {
    module = static_cast<int>(std::strtol(argv[3], nullptr, 10));
    count = static_cast<int>(std::strtol(argv[4], nullptr, 10));
    // Twelve REFs to DEFs of the other modules (six each), all different names.
    if (count < 3 || count > 46656 || module < 0 || module >= count) {
      std::fprintf(stderr, "yol_gen: COUNT must be 3 to 46656 and MODULE below it\n");
      return 2;
    }
  }
  Generator generator(lines, seed + static_cast<uint64_t>(module), module, count);
  generator.run();
  return 0;
}
