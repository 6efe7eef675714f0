// Where COPY finds its files under --include and the Editor/Assembler rules: the order of the
// folders and spellings tried, TI file names, names in another case, and every probe made
// through the run's file opener and folder lister.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// One row of the table: the COPY operand with its quotes, the switches, the files to create and
// the word expected. Each file holds a different value, so the word in the object tells which file
// was opened.
struct SearchCase {
  const char* name;
  const char* copy_name;
  std::vector<std::string> options;
  std::map<std::string, std::string> files;  // each holds one DATA of its own value
  const char* word;                          // "" when no file is found
};

// GoogleTest finds this by its name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class Search : public ::testing::TestWithParam<SearchCase> {};

// These have to stay above kSearches: objects of one source file are initialised from top to
// bottom, and the table copies both.
const std::vector<std::string> EA = {"--dialect=ea"};
const std::vector<std::string> INC = {"--include=inc"};

TEST_P(Search, FindsTheFile) {
  const SearchCase& c = GetParam();
  TempDir dir;
  dir.write("t.yol", "\tCOPY " + std::string(c.copy_name) + "\n\tEND\n");
  for (const auto& [name, value] : c.files) dir.write(name, "\tDATA " + value + "\n");
  std::vector<std::string> args = c.options;
  // The row's own switches come first, then the output option and the main file's name.
  args.insert(args.end(), {"-ot", "t"});
  RunResult run = run_in_process(dir, args);
  // An empty word stands for a search that finds nothing, which is fatal: status 999 and the
  // message, with no object to compare.
  if (c.word[0] == '\0') {
    EXPECT_EQ(run.status, 999) << run.out;
    EXPECT_NE(run.out.find("Can't open COPY file"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.status, 0) << run.out;
    // The main file has no code of its own, so the copied word must be the only one, at address 0.
    EXPECT_EQ(object_words(dir.read("t.x99")),
              std::vector<std::string>{std::string("0000:") + c.word});
  }
}

// The rows fix the order of the search. In one folder the name is tried as given, then with .yol,
// .a99, .asm, .txt and .inc, and only then in another case, where two candidates count as none.
// All of that is done before the next folder, so "defs" beside the main file wins over "inc/DEFS".
// The including file's folder comes first, then the --include folders as they stand on the command
// line. Each folder part of a name follows the same rule: as written first, then in another case
// if just one fits.
const SearchCase kSearches[] = {
    {"ti_name_drops_the_device", "'DSK1.DEFS'", EA, {{"DEFS", "1"}}, "0001"},
    {"ti_name_with_a_volume", "'DSK.WORK.DEFS'", EA, {{"DEFS", "1"}}, "0001"},
    {"as_given_before_extensions", "'DEFS'", EA, {{"DEFS", "1"}, {"DEFS.yol", "2"}}, "0001"},
    {"yol_before_a99", "'DEFS'", EA, {{"DEFS.yol", "2"}, {"DEFS.a99", "3"}}, "0002"},
    {"a99_before_asm", "'DEFS'", EA, {{"DEFS.a99", "3"}, {"DEFS.asm", "4"}}, "0003"},
    {"asm_before_txt", "'DEFS'", EA, {{"DEFS.asm", "4"}, {"DEFS.txt", "5"}}, "0004"},
    {"txt_before_inc", "'DEFS'", EA, {{"DEFS.txt", "5"}, {"DEFS.inc", "6"}}, "0005"},
    {"inc_last", "'DEFS'", EA, {{"DEFS.inc", "6"}}, "0006"},
    {"txt_in_another_case", "'DSK1.DEFS'", EA, {{"defs.TXT", "5"}}, "0005"},
    {"another_case", "'DSK1.DEFS'", EA, {{"defs.A99", "5"}}, "0005"},
    {"exact_name_before_another_case", "'DEFS'", EA, {{"defs", "5"}, {"DEFS.asm", "4"}}, "0004"},
    {"two_names_in_another_case_match_none", "'DEFS'", EA, {{"defs", "5"}, {"Defs", "6"}}, ""},
    {"including_folder_before_include_folder",
     "\"DEFS\"",
     INC,
     {{"DEFS", "1"}, {"inc/DEFS", "7"}},
     "0001"},
    {"include_folder", "\"DEFS\"", INC, {{"inc/defs.asm", "7"}}, "0007"},
    {"include_folder_in_order",
     "\"DEFS\"",
     {"--include=one", "--include=two"},
     {{"two/DEFS", "8"}, {"one/DEFS", "9"}},
     "0009"},
    {"folder_in_another_case_before_the_next_folder",
     "\"DEFS\"",
     INC,
     {{"defs", "5"}, {"inc/DEFS", "7"}},
     "0005"},
    {"folder_parts_in_another_case", "\"inc/equs.A99\"", INC, {{"INC/EQUS.a99", "7"}}, "0007"},
    {"every_folder_part_in_another_case",
     "'Lib/Sub/Defs'",
     EA,
     {{"lib/SUB/defs.inc", "8"}},
     "0008"},
    {"folder_part_as_written_before_another_case",
     "'inc/DEFS'",
     EA,
     {{"inc/defs", "1"}, {"INC/DEFS", "2"}},
     "0001"},
    {"folder_part_in_two_other_cases_matches_none",
     "'inc/DEFS'",
     EA,
     {{"INC/DEFS", "1"}, {"Inc/DEFS", "2"}},
     ""},
    {"folder_parts_in_an_include_folder", "\"sub/DEFS\"", INC, {{"inc/SUB/defs", "7"}}, "0007"},
    {"dot_dot_part", "'sub/../DEFS'", EA, {{"sub/x", "1"}, {"defs.a99", "2"}}, "0002"},
    // Without the switches the name is opened as written.
    {"plain_copy_keeps_folder_parts_as_written", "\"INC/defs\"", {}, {{"inc/defs", "1"}}, ""},
    {"plain_copy_takes_the_name_as_written", "\"DEFS\"", {}, {{"DEFS.yol", "2"}}, ""},
    {"plain_copy_keeps_ti_names", "\"DSK1.DEFS\"", {}, {{"DEFS", "1"}}, ""},
};
INSTANTIATE_TEST_SUITE_P(Copy, Search, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                           // This becomes part of the test's name, so it must be unique and made
                           // of letters, digits and underscores only.
                           return info.param.name;
                         });

TEST(IncludeSearch, StartsInTheFolderOfTheIncludingFile) {
  TempDir dir;
  dir.write("sub/t.yol", "\tCOPY 'DEFS'\n\tEND\n");
  dir.write("sub/DEFS", "\tDATA 1\n");
  dir.write("DEFS", "\tDATA 2\n");
  // The run starts one folder above the source. The DEFS there holds 2 and must lose to the one
  // beside t.yol, while the object is still written to the folder the run started in.
  RunResult run = run_in_process(dir, {"--dialect=ea", "-ot", "sub/t"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(object_words(dir.read("t.x99")), std::vector<std::string>{"0000:0001"});
}

/// A name found nowhere: the classic line, then every folder searched in the order searched, and
/// the fatal record names them too.
TEST(IncludeSearch, ANameFoundNowhereNamesEveryFolderSearched) {
  TempDir dir;
  dir.write("sub/t.yol", "\tDATA 1\n\tCOPY 'DSK1.NOPE'\n\tEND\n");
  // Neither folder exists, and both must still be listed. The slash of "two/" is kept in the
  // message as it was typed.
  const std::vector<std::string> args = {"--dialect=ea", "--include=one", "--include=two/", "-ot",
                                         "sub/t"};
  RunResult run = run_in_process(dir, args);
  EXPECT_EQ(run.status, 999);
  const std::string classic =
      "Can't open COPY file DSK1.NOPE, status=0\n  looked in sub\n  looked in one\n"
      "  looked in two/\n";
  ASSERT_GE(run.out.size(), classic.size()) << run.out;
  // Only the end of the console output is compared, since other lines come before it. The size
  // check above guards the subtraction, which would wrap for a shorter text.
  EXPECT_EQ(run.out.substr(run.out.size() - classic.size()), classic);
  std::vector<std::string> json_args = args;
  json_args.insert(json_args.begin(), "--diagnostics=json");
  RunResult json = run_in_process(dir, json_args);
  // The switch adds records on the error stream and leaves the console output exactly as it was.
  EXPECT_EQ(json.out, run.out);
  EXPECT_EQ(json.err,
            "{\"file\":\"sub/t.yol\",\"line\":2,\"column\":null,\"severity\":\"fatal\","
            "\"message\":\"Can't open COPY file DSK1.NOPE, status=0; looked in sub; looked in one; "
            "looked in two/\",\"source\":null}\n");
  std::vector<std::string> gnu_args = args;
  gnu_args.insert(gnu_args.begin(), "--diagnostics=gnu");
  // The same searched folders again, joined with semicolons on one line; this form gives the file
  // but no line number.
  EXPECT_EQ(run_in_process(dir, gnu_args).err,
            "sub/t.yol: fatal error: Can't open COPY file DSK1.NOPE, status=0; looked in sub; "
            "looked in one; looked in two/\n");
}

TEST(IncludeSearch, FoldersSearchedForNamesOfTheWorkingFolderAndAbsoluteNames) {
  // The working folder is shown as ".". For an absolute name only its own folder is listed,
  // although --include=inc is given. In the last case the expected text stops right after the
  // status, so a "looked in" line would make it fail.
  struct {
    const char* copy;
    std::vector<std::string> options;
    const char* ending;
  } const cases[] = {
      {"'NOPE'", EA, "Can't open COPY file NOPE, status=0\n  looked in .\n"},
      {"\"/no-such-folder-of-yol/NOPE\"", INC,
       "Can't open COPY file /no-such-folder-of-yol/NOPE, status=0\n"
       "  looked in /no-such-folder-of-yol\n"},
      // Without the switches the name is opened as written, and no folder was searched.
      {"\"NOPE\"", {}, "\nCan't open COPY file NOPE, status=0\n"},
  };
  for (const auto& c : cases) {
    Assembly a = assemble_text("\tCOPY " + std::string(c.copy) + "\n\tEND\n", c.options);
    EXPECT_EQ(a.run.status, 999) << c.copy;
    std::string ending = c.ending;
    ASSERT_GE(a.run.out.size(), ending.size()) << a.run.out;
    EXPECT_EQ(a.run.out.substr(a.run.out.size() - ending.size()), ending) << c.copy;
  }
}

/// What the run asked of its file opener and folder lister, in order.
struct Probes {
  // Opened names and listed folders share this one list, the latter marked with "list:", so the
  // order between the two kinds can be checked as well.
  std::vector<std::string> seen;
};

std::FILE* record_open(const char* name, const char* mode, void* context) {
  std::string n = name;
  // Names that begin with "t." belong to the main source and its outputs; leaving them out keeps
  // only the probes made for COPY. The file is opened in either case.
  if (n.rfind("t.", 0) != 0) static_cast<Probes*>(context)->seen.push_back(n);
  return std::fopen(name, mode);
}

bool record_list(const char* folder, FolderVisit visit, void* state, void* context) {
  static_cast<Probes*>(context)->seen.push_back(std::string("list:") + folder);
  // An empty name means the working folder, which opendir knows only as ".". The list keeps the
  // name as it was received, hence the bare "list:" expected below.
  DIR* d = opendir(folder[0] == '\0' ? "." : folder);
  // False says that the folder can't be read, which differs from a folder without entries: that
  // one returns true with no visits, or only those for "." and "..".
  if (d == nullptr) return false;
  while (const dirent* e = readdir(d)) visit(e->d_name, state);
  closedir(d);
  return true;
}

TEST(IncludeSearch, EveryProbeGoesThroughTheHooks) {
  TempDir dir;
  dir.write("t.yol", "\tCOPY 'DSK1.DEFS'\n\tEND\n");
  dir.write("inc/defs.asm", "\tDATA 1\n");
  Probes probes;
  RunOptions options;
  options.opener = record_open;
  options.opener_context = &probes;
  options.lister = record_list;
  options.lister_context = &probes;
  RunResult run = run_in_process(dir, {"--dialect=ea", "--include=inc", "-ot", "t"}, options);
  EXPECT_EQ(run.status, 0) << run.out;
  // In each folder come six names to open, then one listing. The listing of inc yields defs.asm,
  // which is then opened under its real spelling: 7 + 7 + 1 = 15 probes.
  const std::vector<std::string> one_pass = {
      "DEFS",         "DEFS.yol",     "DEFS.a99",     "DEFS.asm",     "DEFS.txt",
      "DEFS.inc",     "list:",        "inc/DEFS",     "inc/DEFS.yol", "inc/DEFS.a99",
      "inc/DEFS.asm", "inc/DEFS.txt", "inc/DEFS.inc", "list:inc",     "inc/defs.asm"};
  // The source is read twice, once for each pass, and the second pass makes the whole search
  // again, so 30 probes are expected.
  std::vector<std::string> both_passes = one_pass;
  both_passes.insert(both_passes.end(), one_pass.begin(), one_pass.end());
  EXPECT_EQ(probes.seen, both_passes);
}

TEST(IncludeSearch, AnOpenerWithoutListerReadsNoFolder) {
  TempDir dir;
  dir.write("t.yol", "\tCOPY 'DEFS'\n\tEND\n");
  dir.write("defs", "\tDATA 1\n");
  Probes probes;
  RunOptions options;
  options.opener = record_open;
  options.opener_context = &probes;
  RunResult run = run_in_process(dir, {"--dialect=ea", "t"}, options);
  EXPECT_EQ(run.status, 999) << run.out;
  // With an opener but no lister, the run must not read the folder by itself, so "defs" stays
  // unfound although it is there. The six names appear once, since the first pass already ends in
  // the fatal error.
  EXPECT_EQ(probes.seen, (std::vector<std::string>{"DEFS", "DEFS.yol", "DEFS.a99", "DEFS.asm",
                                                   "DEFS.txt", "DEFS.inc"}));
}

}  // namespace

namespace {

/// Assembles t.yol with the files beside it under the Editor/Assembler rules.
Assembly assemble_nested(const std::string& main, const std::map<std::string, std::string>& files) {
  return assemble_text(main, {"--dialect=ea"}, files);
}

TEST(NestedCopy, FilesCopyFilesFromTheirOwnFolder) {
  // The COPY 'B' inside inc/A has to find inc/B, as there is no B beside the main file. The words
  // 1, 9, 2, 3 show that each file goes on after its COPY where it left off.
  Assembly a =
      assemble_nested("\tCOPY 'inc/A'\n\tDATA 3\n\tEND\n",
                      {{"inc/A", "\tDATA 1\n\tCOPY 'B'\n\tDATA 2\n"}, {"inc/B", "\tDATA 9\n"}});
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"0000:0001", "0002:0009", "0004:0002", "0006:0003"}))
      << a.run.out;
  EXPECT_EQ(a.run.status, 0);
}

TEST(NestedCopy, EightLevelsBelowTheMainFile) {
  std::map<std::string, std::string> files;
  // Each file L1 to L9 holds its own number and copies the next, so the words in the object show
  // how deep the nesting went.
  for (int level = 1; level <= 9; level++) {
    files["L" + std::to_string(level)] =
        "\tDATA " + std::to_string(level) + "\n\tCOPY 'L" + std::to_string(level + 1) + "'\n";
  }
  files["L10"] = "\tDATA 10\n";
  Assembly a = assemble_nested("\tCOPY 'L1'\n\tEND\n", files);
  std::vector<std::string> words;
  // L8 is the last file taken in: its word is 000E:0008, at address (8 - 1) * 2. L9 is refused, so
  // neither its word nor that of L10 appears.
  for (int level = 1; level <= 8; level++) {
    char word[16];
    std::snprintf(word, sizeof word, "%04X:%04X", (level - 1) * 2, level);
    words.push_back(word);
  }
  EXPECT_EQ(object_words(a.object), words);
  EXPECT_EQ(console_messages(a.run.out),
            std::vector<std::string>{"COPY files nested deeper than 8: L9"});
}

TEST(NestedCopy, ACycleIsReportedWithItsChain) {
  // B asks for 'a', which leads to the file A in another case; it must be recognised as the file
  // already open, and the chain shows it as "A".
  const std::map<std::string, std::string> files = {{"A", "\tDATA 1\n\tCOPY 'B'\n"},
                                                    {"B", "\tDATA 2\n\tCOPY 'a'\n\tDATA 3\n"}};
  Assembly a = assemble_nested("\tCOPY 'A'\n\tEND\n", files);
  // The refused COPY is skipped and not fatal: B's DATA 3 still follows, at address 4.
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"0000:0001", "0002:0002", "0004:0003"}));
  EXPECT_EQ(console_messages(a.run.out),
            std::vector<std::string>{"COPY file copies itself: A -> B -> A"});
  // The main file belongs to the chain too, so copying it from itself is caught at the first
  // level.
  Assembly self = assemble_nested("\tCOPY 't.yol'\n\tEND\n", {});
  EXPECT_EQ(console_messages(self.run.out),
            std::vector<std::string>{"COPY file copies itself: t.yol -> t.yol"});
}

TEST(NestedCopy, PlainCopyStillRefusesACopyInACopyFile) {
  // Without the switches one level is the limit: B's word 2 never reaches the object, but A goes
  // on after the error and its DATA 1 lands at address 0.
  Assembly a = assemble_text("\tCOPY \"A\"\n\tEND\n", {},
                             {{"A", "\tCOPY \"B\"\n\tDATA 1\n"}, {"B", "\tDATA 2\n"}});
  EXPECT_EQ(object_words(a.object), std::vector<std::string>{"0000:0001"});
  EXPECT_EQ(console_messages(a.run.out),
            std::vector<std::string>{"Error - COPY file contained COPY directive"});
}

}  // namespace
