// The assembler as a library: buffers for files, outputs in memory, runs one after another and
// side by side, the program index, the stop flag.
#include "driver/assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Later tests check exact line and column numbers against this text, so a line added, removed or
// re-spaced here shifts expected positions. Lines and columns count from 1: START is defined at
// 7,1 and the COUNT operand of the same line is at 7,16.
constexpr const char* MAIN_SOURCE =
    "       IDT  'MAIN'\n"
    "       DEF  START\n"
    "       REF  VSBW\n"
    "ADD2   MACRO\n"
    "       AI   %1,2\n"
    "       ENDM\n"
    "START  LI   R1,COUNT\n"
    "       ADD2 R1\n"
    "       COPY \"part.yol\"\n"
    "       BLWP @VSBW\n"
    "       IFEQ 1\n"
    "       DATA 1\n"
    "       ENDIF\n"
    "       B    @START\n"
    "       END  START\n";

constexpr const char* COPY_SOURCE = "COUNT  EQU  5\n       DATA COUNT\n";

yol::Request main_request() {
  yol::Request r;
  r.source = "prog/main.yol";
  r.text = MAIN_SOURCE;
  // The COPY statement says only part.yol. The buffer carries the folder too, and the index test
  // expects the copy to resolve to prog/part.yol.
  r.buffers.push_back({"prog/part.yol", COPY_SOURCE});
  r.options.object = "prog/main";
  r.options.listing = "prog/main";
  r.options.include_dirs.push_back("prog");
  // No file of the file system is read: every name comes from the buffers.
  r.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
  return r;
}

// The match is exact and the first one wins. The pointer refers into index.symbols, so the index
// must outlive it, and nullptr means the name is absent, which is why callers assert on it before
// reading a field.
const yol::Symbol* symbol(const yol::ProgramIndex& index, const std::string& name) {
  for (const yol::Symbol& s : index.symbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Messages, status and index are left out of the comparison. Checks on those belong in the calling
// test.
void expect_same_outputs(const yol::Result& a, const yol::Result& b) {
  EXPECT_EQ(a.exit_status, b.exit_status);
  EXPECT_EQ(a.object, b.object);
  EXPECT_EQ(a.listing, b.listing);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
}

TEST(Assembler, ReadsTheSourceAndItsCopyFileFromBuffers) {
  yol::Result r = yol::assemble(main_request());
  EXPECT_EQ(r.status, yol::Status::SUCCESS) << r.out;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_NE(r.object.find("MAIN"), std::string::npos);
  // This line of text stands only in the copied buffer, so finding it in the listing shows that
  // the COPY statement was followed.
  EXPECT_NE(r.listing.find("COUNT  EQU  5"), std::string::npos);
  EXPECT_NE(r.out.find("Errors: 0"), std::string::npos);
  // main_request leaves want_index alone, and without that request the result carries no index.
  EXPECT_FALSE(r.index.has_value());
}

// One clean program runs before and after a program with an error. If a run left symbols, counts
// or text behind for the next, the first and third outputs would differ. The same two programs
// then run at the same time on two threads.
TEST(Assembler, RunsOneAfterAnotherAndSideBySideGiveTheSameOutputs) {
  yol::Request other;
  other.source = "other.yol";
  other.text = "       AORG >A000\nL      DATA L,UNDEF\n       END\n";
  other.options.object = "other";
  other.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
  yol::Result first = yol::assemble(main_request());
  yol::Result second = yol::assemble(main_request());
  expect_same_outputs(first, second);
  yol::Result different = yol::assemble(other);
  EXPECT_EQ(different.exit_status, 1);
  ASSERT_EQ(different.messages.size(), 1u);
  EXPECT_EQ(different.messages[0].text, "Undefined symbol: UNDEF");
  EXPECT_EQ(different.messages[0].position, (yol::Position{"other.yol", 2, 15}));
  yol::Result third = yol::assemble(main_request());
  expect_same_outputs(first, third);

  // Each thread writes only its own element, and the elements are read only after both joins, so
  // the test itself adds no data race to what it measures.
  yol::Result threaded[2];
  std::thread a([&] { threaded[0] = yol::assemble(main_request()); });
  std::thread b([&] { threaded[1] = yol::assemble(other); });
  a.join();
  b.join();
  expect_same_outputs(first, threaded[0]);
  expect_same_outputs(different, threaded[1]);
}

// Every expected position follows from counting lines and columns in MAIN_SOURCE and COPY_SOURCE.
// The size assertions come before the element accesses because indexing an empty vector is
// undefined behaviour.
TEST(Assembler, IndexesSymbolsMacrosCopyFilesAndStatements) {
  yol::Request request = main_request();
  request.want_index = true;
  yol::Result r = yol::assemble(request);
  ASSERT_TRUE(r.index.has_value());
  const yol::ProgramIndex& index = *r.index;

  const yol::Symbol* start = symbol(index, "START");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->kind, yol::SymbolKind::RELOCATABLE);
  EXPECT_EQ(start->section, yol::Section::RELOCATABLE);
  EXPECT_EQ(start->definition, (yol::Position{"prog/main.yol", 7, 1}));
  EXPECT_TRUE(start->exported);
  ASSERT_EQ(start->uses.size(), 1u);
  // The position is that of the name and not of the operand: the @ sign is at column 13, so START
  // begins at 14.
  EXPECT_EQ(start->uses[0].at, (yol::Position{"prog/main.yol", 14, 14}));
  EXPECT_EQ(start->uses[0].length, 5);

  const yol::Symbol* count = symbol(index, "COUNT");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->value, 5);
  // COUNT comes from EQU with a plain number, so it belongs to no section, unlike the label START,
  // which is relocatable.
  EXPECT_EQ(count->section, yol::Section::NONE);
  EXPECT_EQ(count->definition, (yol::Position{"prog/part.yol", 1, 1}));
  ASSERT_EQ(count->uses.size(), 2u);
  EXPECT_EQ(count->uses[0].at, (yol::Position{"prog/main.yol", 7, 16}));
  EXPECT_EQ(count->uses[1].at, (yol::Position{"prog/part.yol", 2, 13}));

  const yol::Symbol* vsbw = symbol(index, "VSBW");
  ASSERT_NE(vsbw, nullptr);
  EXPECT_EQ(vsbw->kind, yol::SymbolKind::EXTERNAL);
  EXPECT_EQ(vsbw->definition, (yol::Position{"prog/main.yol", 3, 13}));
  ASSERT_EQ(vsbw->uses.size(), 1u);
  EXPECT_EQ(vsbw->uses[0].at, (yol::Position{"prog/main.yol", 10, 14}));
  ASSERT_EQ(index.refs.size(), 1u);
  EXPECT_EQ(index.refs[0].name, "VSBW");
  ASSERT_EQ(index.defs.size(), 1u);
  EXPECT_EQ(index.defs[0].at, (yol::Position{"prog/main.yol", 2, 13}));

  ASSERT_EQ(index.macros.size(), 1u);
  EXPECT_EQ(index.macros[0].name, "ADD2");
  // Column 0 stands for the whole line here, as it does for skipped lines below, while real
  // columns start at 1.
  EXPECT_EQ(index.macros[0].definition, (yol::Position{"prog/main.yol", 4, 0}));
  EXPECT_EQ(index.macros[0].end_line, 6);
  EXPECT_EQ(index.macros[0].parameters, 1);

  ASSERT_EQ(index.copies.size(), 1u);
  EXPECT_EQ(index.copies[0].statement, (yol::Position{"prog/main.yol", 9, 8}));
  EXPECT_EQ(index.copies[0].name, "part.yol");
  EXPECT_EQ(index.copies[0].file, "prog/part.yol");

  ASSERT_EQ(index.skipped_lines.size(), 1u);
  EXPECT_EQ(index.skipped_lines[0], (yol::Position{"prog/main.yol", 12, 0}));
  EXPECT_EQ(index.conditionals.size(), 2u);

  auto li = std::find_if(index.statements.begin(), index.statements.end(),
                         [](const yol::Statement& s) { return s.operation == "LI"; });
  ASSERT_NE(li, index.statements.end());
  EXPECT_EQ(li->at, (yol::Position{"prog/main.yol", 7, 8}));
  EXPECT_EQ(li->address, 0);
  ASSERT_EQ(li->operands.size(), 2u);
  EXPECT_EQ(li->operands[1].text, "COUNT");
  EXPECT_EQ(li->operands[1].column, 16);
  ASSERT_EQ(li->words.size(), 2u);
  // The LI opcode is >0200 and the register number goes in its low bits, so R1 gives >0201. The
  // second word is the immediate value, COUNT = 5, which is absolute and therefore not
  // relocatable.
  EXPECT_EQ(li->words[0].value, 0x0201);
  EXPECT_EQ(li->words[1].value, 5);
  EXPECT_FALSE(li->words[1].relocatable);
  auto b = std::find_if(index.statements.begin(), index.statements.end(),
                        [](const yol::Statement& s) { return s.operation == "B"; });
  ASSERT_NE(b, index.statements.end());
  ASSERT_EQ(b->words.size(), 2u);
  // The second word of B @START holds the address of a relocatable label, so it must be marked for
  // the loader to adjust, in contrast to the constant in LI.
  EXPECT_TRUE(b->words[1].relocatable);
}

TEST(Assembler, AFatalStopGivesItsMessageAndThePartialIndex) {
  yol::Request r;
  r.source = "noend.yol";
  // The source has no END statement, which stops the run with a fatal message. LOOP was already
  // defined by then, so it must still be found in the index.
  r.text = "LOOP   JMP  LOOP\n";
  r.want_index = true;
  r.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
  yol::Result result = yol::assemble(r);
  EXPECT_EQ(result.status, yol::Status::FATAL);
  ASSERT_FALSE(result.messages.empty());
  EXPECT_EQ(result.messages.back().severity, yol::Severity::FATAL);
  ASSERT_TRUE(result.index.has_value());
  const yol::Symbol* loop = symbol(*result.index, "LOOP");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->definition, (yol::Position{"noend.yol", 1, 1}));
}

TEST(Assembler, StopsWhenAsked) {
  // The flag is set before the run starts, so the outcome does not depend on timing. The request
  // holds only its address, so the flag has to outlive both runs; clearing it lets the same
  // request finish normally.
  std::atomic<bool> stop{true};
  yol::Request r = main_request();
  r.stop = &stop;
  r.want_index = true;
  yol::Result result = yol::assemble(r);
  EXPECT_EQ(result.status, yol::Status::STOPPED);
  EXPECT_TRUE(result.index.has_value());
  stop = false;
  EXPECT_EQ(yol::assemble(r).status, yol::Status::SUCCESS);
}

TEST(Assembler, AMissingSourceIsAFatalStop) {
  yol::Request r;
  r.source = "absent.yol";
  // No text is given and the opener refuses each name, so the source can be found neither in
  // memory nor on disk. The same message has to reach both the console text and the message list.
  r.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
  yol::Result result = yol::assemble(r);
  EXPECT_EQ(result.status, yol::Status::FATAL);
  EXPECT_EQ(result.exit_status, 999);
  EXPECT_NE(result.out.find("Source file absent.yol not found"), std::string::npos);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, "Source file absent.yol not found - aborting assembly");
}

}  // namespace

namespace {

// Pass 1 sizes an instruction with the encoder that makes pass 2's words: a bad statement takes
// in pass 1 the room that pass 2 fills, so the label after it is where pass 2 puts it.
TEST(Assembler, ABadStatementTakesInPass1TheRoomPass2Fills) {
  // Operands here are missing, malformed, too many, out of range or of the wrong kind. A new
  // instruction format should get its faulty forms added to this list.
  const char* const statements[] = {
      "MOV  @A",
      "MOV  *R1+,@",
      "A    @A(R1),@B(R0)",
      "LI   R1",
      "AI   @A,1",
      "SLA  R1",
      "SLA  R1,@A",
      "LDCR @A",
      "LDCR @A,20",
      "COC  @A",
      "AM   @A",
      "AM   @A,@B",
      "SLAM @A",
      "SLAM @A,3",
      "TMB  3",
      "TMB  @A,@B",
      "LWPI",
      "JMP  @A",
      "B",
      "B    @A(",
      "SBO  @A",
      "STST @A",
      "CLR  @A,@B",
      "BLWP @A(1+)",
      "MOV  R1,R2,R3",
      "XOP  @A,16",
      "DIVS @A+",
      "CIR",
  };
  for (const char* statement : statements) {
    // The trace names the statement in a failure report. A failed ASSERT below leaves the whole
    // test, so the statements after it are not tried.
    SCOPED_TRACE(statement);
    yol::Request r;
    r.source = "size.yol";
    r.text = std::string("A      DATA 0\nFIRST  ") + statement + "\nNEXT   DATA 0\n       END\n";
    // The list includes instructions such as AM, SLAM and TMB that belong to the TMS99000 set, so
    // that set is switched on.
    r.options.tms99000 = true;
    r.want_index = true;
    r.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
    yol::Result result = yol::assemble(r);
    ASSERT_TRUE(result.index.has_value());
    for (const yol::Message& m : result.messages) {
      // Other messages are expected, since the statements are faulty. These two would show that a
      // label had a different address in the two passes.
      EXPECT_EQ(m.text.find("Multiple definition"), std::string::npos) << m.text;
      EXPECT_EQ(m.text.find("Phase error"), std::string::npos) << m.text;
    }
    const yol::ProgramIndex& index = *result.index;
    ASSERT_GE(index.statements.size(), 3u);
    // Index 0 is the DATA statement labelled A, so index 1 is the statement under test.
    const yol::Statement& first = index.statements[1];
    const yol::Symbol* next = symbol(index, "NEXT");
    ASSERT_NE(next, nullptr);
    // A takes 2 bytes at address 0, so FIRST is at 2 and each word it makes adds 2 more. With two
    // words, NEXT must be at 2 + 2 * 2 = 6.
    EXPECT_EQ(next->value, 2 + 2 * first.words.size());
  }
}

}  // namespace
