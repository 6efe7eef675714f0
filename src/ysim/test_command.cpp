/*
 * Runs the tests of TOML test files and reports them on the console, in a JUnit file and as
 * annotated listings. Arguments go through one table of options into a TestCommand, the test files
 * are read and checked in full, and the filters then turn their tests into a list of jobs. Worker
 * threads take jobs by index and store each outcome under the same index, while a separate thread
 * prints the outcomes in job order. The reports are written once all threads have ended, because
 * they read the outcomes and counts without a lock. The exit status puts a bad command line, test
 * file or unwritable report (2) before a failed test (1).
 */
#include "ysim/test_command.h"

#include <fnmatch.h>
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "common/command_line.h"
#include "common/xml_text.h"
#include "ysim/annotate.h"
#include "ysim/test_file.h"
#include "ysim/test_run.h"

namespace {

constexpr char VERSION_TEXT[] = "ysim test (yol toolchain) 1.0\n";
/// Simulated seconds are cycles at the console's 3 MHz.
constexpr double CYCLES_PER_SECOND = 3'000'000.0;

// Filled by the take functions during parse. A jobs of 0 means that --jobs was not given and
// run_all chooses the number; an empty folder or file name means that this output is not wanted.
struct TestCommand {
  std::vector<std::string> files;
  std::vector<std::string> filters;
  unsigned jobs = 0;
  std::string dump_dir;
  std::string junit_file;
  std::string annotate_dir;
  bool help = false;
  bool version = false;
};

using Take = bool (*)(const std::string& value, TestCommand* c, std::string* error);

// One option as both the parser and the help text see it. Whether value_name is null decides if
// getopt asks for an argument, so a flag's take function gets an empty string.
struct OptionRow {
  const char* name;
  const char* value_name;  // nullptr for a flag
  Take take;
  const char* help;
};

bool take_filter(const std::string& v, TestCommand* c, std::string*) {
  c->filters.push_back(v);
  return true;
}
// Takes 1 to 1024 written as plain digits. 0 is refused here because in TestCommand it stands for
// "not given".
bool take_jobs(const std::string& v, TestCommand* c, std::string* e) {
  unsigned n = 0;
  // The length is limited before the conversion so that std::stoul cannot throw for a huge number:
  // "0008" gives 8, while "10000" is refused for its five characters.
  bool digits = !v.empty() && v.size() <= 4 &&
                std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (digits) n = static_cast<unsigned>(std::stoul(v));
  if (!digits || n == 0 || n > 1024) {
    *e = "--jobs " + v + ": expected a count from 1 to 1024";
    return false;
  }
  c->jobs = n;
  return true;
}
bool take_dump_dir(const std::string& v, TestCommand* c, std::string*) {
  c->dump_dir = v;
  return true;
}
bool take_junit(const std::string& v, TestCommand* c, std::string*) {
  c->junit_file = v;
  return true;
}
bool take_annotate(const std::string& v, TestCommand* c, std::string*) {
  c->annotate_dir = v;
  return true;
}
bool take_help(const std::string&, TestCommand* c, std::string*) {
  c->help = true;
  return true;
}
bool take_version(const std::string&, TestCommand* c, std::string*) {
  c->version = true;
  return true;
}

// The position of a row is the code getopt_long returns for it, and also its place in the help
// text, so rows can be moved freely but are not to be looked up by a fixed number.
constexpr OptionRow OPTIONS[] = {
    {"filter", "GLOB", take_filter,
     "run only the tests whose name matches GLOB (shell-style;\n"
     "repeatable: a test matching any runs)"},
    {"jobs", "N", take_jobs, "run N tests at a time (default: the number of cores)"},
    {"dump-dir", "DIR", take_dump_dir,
     "for each failed test, DIR/FILE/TEST.mem, .vram, .png and\n"
     ".trace (FILE: the test file's name without .toml)"},
    {"junit", "FILE", take_junit, "a JUnit XML report of the tests"},
    {"annotate", "DIR", take_annotate,
     "DIR/NAME.l99 for each module: its listing with the runs\n"
     "and cycles of every instruction over all the tests"},
    {"help", nullptr, take_help, "print this text and exit"},
    {"version", nullptr, take_version, "print the version and exit"},
};

// Lays the options out in two columns, the second starting at column 22. Each newline in a row's
// help starts another line in the second column, with the first left blank.
std::string help_text() {
  std::string text =
      "Usage: ysim test [OPTION]... FILE.toml...\n"
      "Runs the tests of TOML test files: each calls a routine of the program with its\n"
      "inputs and checks registers, status, memory, the screen, cycles and more.\n"
      "\nOptions:\n";
  for (const OptionRow& row : OPTIONS) {
    std::string head = std::string("  --") + row.name;
    if (row.value_name) head += std::string(" ") + row.value_name;
    std::string help = row.help;
    bool first = true;
    size_t start = 0;
    while (true) {
      size_t end = help.find('\n', start);
      std::string lead = first ? head : "";
      // At least two spaces must part the columns, so a head of more than 20 characters gets a
      // line to itself. "  --filter GLOB" has 15 and shares its line with the help.
      if (first && lead.size() + 2 > 22) {
        text += lead + "\n";
        lead = "";
      }
      lead.resize(22, ' ');
      text += lead + help.substr(start, end == std::string::npos ? end : end - start) + "\n";
      first = false;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  text +=
      "\nExit status: 0 when every test passes, 1 when one fails, 2 for a bad command\n"
      "line or test file (no test runs then).\n";
  return text;
}

// Fills command from the arguments, or returns false with the text usage prints. Options are
// handled from left to right, so a repeated --jobs or --junit keeps the last value while --filter
// collects all of them.
bool parse(int argc, char** argv, TestCommand* command, std::string* error) {
  std::vector<option> long_options;
  constexpr int COUNT = static_cast<int>(std::size(OPTIONS));
  // Each option returns its index in OPTIONS. The indexes share their range with the codes '?'
  // (63) and ':' (58), so the table must stay shorter than 58 rows.
  for (int i = 0; i < COUNT; i++)
    long_options.push_back({OPTIONS[i].name, OPTIONS[i].value_name ? required_argument : no_argument,
                            nullptr, i});
  long_options.push_back({nullptr, 0, nullptr, 0});
  // Zero makes glibc's getopt start afresh, whatever an earlier scan in this process left behind.
  // With opterr at 0 it prints nothing itself, and the leading ':' in the option string makes a
  // missing value come back as ':' instead of '?'.
  optind = 0;
  opterr = 0;
  int code;
  while ((code = getopt_long(argc, argv, ":", long_options.data(), nullptr)) != -1) {
    if (code == '?') {
      *error = "unknown option '" + refused_option(argv, long_options.data()) + "'";
      return false;
    }
    // getopt has already stepped past the option that lacks its value, so the word before optind
    // is that option as the user typed it.
    if (code == ':') {
      *error = std::string("option '") + argv[optind - 1] + "' needs a value";
      return false;
    }
    const OptionRow& row = OPTIONS[code];
    std::string value = optarg ? optarg : "";
    // An argument that is there but empty, as in --junit= or --filter '', gets past getopt and is
    // refused here.
    if (row.value_name && value.empty()) {
      *error = std::string("--") + row.name + " needs a value";
      return false;
    }
    if (!row.take(value, command, error)) return false;
  }
  // getopt moves the words that are not options behind the options, so everything from optind on
  // is a test file even when options were written between the files.
  for (int i = optind; i < argc; i++) command->files.push_back(argv[i]);
  // Asked only after the whole scan: --help needs no test file, but a wrong option beside it is
  // still an error.
  if (command->help || command->version) return true;
  if (command->files.empty()) {
    *error = "no test file given";
    return false;
  }
  return true;
}

// A selected test, as indexes into files_ and into that file's tests. The name carries the file's
// path when several files were given.
struct Job {
  size_t file = 0;
  size_t test = 0;
  std::string name;  // as reported
};

// The result of the job with the same index. A worker sets done together with the outcome under
// run_all's mutex, and the printer waits for it.
struct Report {
  TestOutcome outcome;
  bool done = false;
};

// One run of the command. run fills files_ and jobs_ before any thread starts, and the workers
// only read them, which is why neither needs a lock.
class TestRunner {
 public:
  explicit TestRunner(const Console& console) : console_(console) {}

  // Returns the exit status. The order matters: nothing is run until all files are read, the
  // annotation is known to have something to show and each filter has matched.
  int run(int argc, char** argv) {
    std::string error;
    if (!parse(argc, argv, &command_, &error)) return usage(error);
    if (command_.help) {
      std::fputs(help_text().c_str(), console_.out);
      return 0;
    }
    if (command_.version) {
      std::fputs(VERSION_TEXT, console_.out);
      return 0;
    }
    // Every file checked before any test runs.
    bool good = true;
    // A bad file does not end the loop, so one run shows the messages of all the files. Only
    // afterwards does good decide whether to go on.
    for (const std::string& path : command_.files) {
      auto file = std::make_unique<TestFile>();
      std::vector<std::string> errors;
      std::string load_error;
      if (!read_test_file(path, file.get(), &errors)) {
        for (const std::string& e : errors) std::fprintf(console_.err, "%s\n", e.c_str());
        good = false;
      } else if (!program_fits_machine(*file, &load_error)) {
        std::fprintf(console_.err, "%s:%d: %s\n", path.c_str(), file->program_line,
                     load_error.c_str());
        good = false;
      }
      std::string folder = file->stem;
      for (int n = 2; std::any_of(files_.begin(), files_.end(), [&](const auto& other) {
             return other->dump_folder == folder;
           });
           n++)
        folder = file->stem + "-" + std::to_string(n);
      file->dump_folder = folder;
      files_.push_back(std::move(file));
    }
    if (!good) return 2;
    if (!command_.annotate_dir.empty()) {
      for (const auto& file : files_) {
        // A program without a linked module leaves nothing to annotate. That is reported before
        // the tests run rather than after a long run, with the text write_annotations leaves in
        // error.
        if (std::none_of(file->sources.modules.begin(), file->sources.modules.end(),
                         [](const ListedModule& m) { return m.linked; })) {
          Coverage none;
          write_annotations(command_.annotate_dir, file->program, file->sources, none, &error);
          std::fprintf(console_.err, "ysim test: %s: %s\n", file->path.c_str(), error.c_str());
          return 2;
        }
      }
    }
    if (!select_tests()) return 2;
    std::vector<Report> reports(jobs_.size());
    run_all(&reports);
    return finish(reports);
  }

 private:
  int usage(const std::string& error) {
    std::fprintf(console_.err, "ysim test: %s\nTry 'ysim test --help' for more information.\n",
                 error.c_str());
    return 2;
  }

  // Puts the tests to run into jobs_, by file and then by their order in it. A filter that matches
  // nothing is an error even when others match, so a misspelled name cannot quietly leave tests
  // out.
  bool select_tests() {
    std::vector<bool> used(command_.filters.size());
    bool several = files_.size() > 1;
    for (size_t f = 0; f < files_.size(); f++) {
      for (size_t t = 0; t < files_[f]->tests.size(); t++) {
        const TestCase& test = files_[f]->tests[t];
        const std::string& name = test.name;
        // The path is shown only when there are several files, but a filter may use the PATH:NAME
        // form in either case.
        std::string full = several ? files_[f]->path + ":" + name : name;
        // A case answers to its table's name too, and a name given as it is written (brackets
        // and all) matches it.
        std::vector<std::string> names = {name, files_[f]->path + ":" + name};
        if (test.is_case) {
          // Cuts off the index that read_test appended: "add[3]" gives "add". Searching from the
          // end keeps any brackets in the table's own name.
          std::string table = name.substr(0, name.rfind('['));
          names.push_back(table);
          names.push_back(files_[f]->path + ":" + table);
        }
        bool take = command_.filters.empty();
        // All filters are tried even after one has matched, since each must be marked as used.
        // With "add*" and "add_one" both naming the same test, stopping early would report the
        // second as matching nothing.
        for (size_t i = 0; i < command_.filters.size(); i++) {
          const std::string& glob = command_.filters[i];
          for (const std::string& n : names) {
            // Plain equality comes first because brackets are a character class to fnmatch: the
            // glob "add[0]" matches "add0" but not the case named "add[0]".
            if (glob == n || fnmatch(glob.c_str(), n.c_str(), 0) == 0) {
              used[i] = true;
              take = true;
            }
          }
        }
        if (take) jobs_.push_back({f, t, full});
      }
    }
    for (size_t i = 0; i < used.size(); i++) {
      if (!used[i]) {
        std::fprintf(console_.err, "ysim test: --filter %s matches no test\n",
                     command_.filters[i].c_str());
        return false;
      }
    }
    return true;
  }

  // Runs jobs_ on several threads and returns when all outcomes are stored and printed. mutex
  // guards the reports, coverage_lock the counts per file, and file_lock is only lent to run_test,
  // the same one for all tests.
  void run_all(std::vector<Report>* reports) {
    // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1.
    unsigned workers = command_.jobs ? command_.jobs : std::max(1u, std::thread::hardware_concurrency());
    // No more workers than tests: 8 cores and 3 tests give 3. The inner maximum keeps one worker
    // when there are no jobs.
    workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(jobs_.size(), 1)));
    const bool annotate = !command_.annotate_dir.empty();
    // One file's counts, added to after each of its tests.
    std::vector<Coverage> coverages(annotate ? files_.size() : 0);
    std::mutex coverage_lock;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::mutex file_lock;
    std::condition_variable ready;
    auto work = [&] {
      while (true) {
        // The atomic increment gives each index to one worker. A worker that draws an index past
        // the end has nothing left to do and leaves.
        size_t i = next++;
        if (i >= jobs_.size()) return;
        const Job& job = jobs_[i];
        const TestFile& file = *files_[job.file];
        TestExtras extras;
        extras.dump_dir = command_.dump_dir;
        extras.file_lock = &file_lock;
        std::unique_ptr<Coverage> counts;
        if (annotate) {
          // Each test counts into a Coverage of its own, merged afterwards, so that tests of one
          // file running at the same time do not write to the same counts.
          counts = std::make_unique<Coverage>();
          extras.coverage = counts.get();
        }
        TestOutcome outcome = run_test(file, file.tests[job.test], extras);
        if (counts) {
          std::lock_guard<std::mutex> lock(coverage_lock);
          coverages[job.file].merge(*counts);
        }
        std::lock_guard<std::mutex> lock(mutex);
        (*reports)[i].outcome = std::move(outcome);
        (*reports)[i].done = true;
        // The printer is the only thread that waits, so waking one is enough. If a later test
        // finished first, the printer finds its own report not done and waits again.
        ready.notify_one();
      }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too, through the direct call of work
    // below.
    for (unsigned w = 1; w < workers; w++) threads.emplace_back(work);
    // The results in the files' order, each as soon as those before it are in.
    std::thread printer([&] {
      for (size_t i = 0; i < reports->size(); i++) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return (*reports)[i].done; });
        // Printing happens without the lock so that slow output does not hold up the workers.
        // Reading the outcome is still sound, as a report is not written again once done is set.
        lock.unlock();
        print((*reports)[i].outcome, jobs_[i].name);
      }
    });
    work();
    for (std::thread& t : threads) t.join();
    printer.join();
    // Moved only after the joins, when no worker can still be merging into it.
    annotations_ = std::move(coverages);
  }

  // A failed outcome must hold at least one failure, since front() is taken here and in
  // write_junit. That first failure shows on the FAIL line and again in the indented list.
  void print(const TestOutcome& o, const std::string& name) {
    if (o.passed) {
      std::fprintf(console_.out, "PASS %s (%" PRIu64 " cycles)\n", name.c_str(), o.cycles);
    } else {
      std::fprintf(console_.out, "FAIL %s: %s\n", name.c_str(), o.failures.front().c_str());
      for (const std::string& line : failure_lines(o)) std::fprintf(console_.out, "    %s\n", line.c_str());
    }
    flush_output();
  }

  /// Flushes standard output, keeping the cause of its first failure for the end of the run.
  void flush_output() {
    // Cleared so that an old errno is not taken for the cause. The stream's error flag may stem
    // from an earlier write whose errno is gone, and EIO then stands for it.
    errno = 0;
    if ((std::fflush(console_.out) != 0 || std::ferror(console_.out) != 0) && output_error_ == 0)
      output_error_ = errno != 0 ? errno : EIO;
  }

  static std::vector<std::string> failure_lines(const TestOutcome& o) {
    std::vector<std::string> lines = o.failures;
    lines.insert(lines.end(), o.details.begin(), o.details.end());
    return lines;
  }

  // Prints the totals, writes the reports asked for and works out the exit status. The &= calls
  // both writers regardless, so a failed JUnit report does not cost the user the annotation.
  int finish(const std::vector<Report>& reports) {
    size_t failed = 0;
    for (const Report& r : reports) failed += r.outcome.passed ? 0 : 1;
    std::fprintf(console_.out, "%zu passed, %zu failed\n", reports.size() - failed, failed);
    flush_output();
    bool written = true;
    if (!command_.junit_file.empty()) written &= write_junit(reports);
    if (!command_.annotate_dir.empty()) written &= write_annotation();
    // A report to standard output says so itself when it cannot be written.
    if (output_error_ != 0 && command_.junit_file != "-") {
      std::fprintf(console_.err, "ysim test: can't write standard output: %s\n",
                   std::strerror(output_error_));
      written = false;
    }
    // A report that could not be written outranks failed tests, so status 1 means that the reports
    // are complete.
    if (!written) return 2;
    return failed == 0 ? 0 : 1;
  }

  // Cycles as seconds with six decimals: 1500000 cycles give "0.500000".
  static std::string seconds(uint64_t cycles) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(cycles) / CYCLES_PER_SECOND);
    return text;
  }

  // Writes one testsuite for each file and one testcase for each job of it. A file whose tests
  // were all filtered out still appears, with tests="0".
  bool write_junit(const std::vector<Report>& reports) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    for (size_t f = 0; f < files_.size(); f++) {
      size_t tests = 0, failures = 0;
      uint64_t cycles = 0;
      // The cases are collected apart because the testsuite tag in front of them carries the
      // totals, known only after the last case.
      std::string cases;
      for (size_t i = 0; i < jobs_.size(); i++) {
        if (jobs_[i].file != f) continue;
        const TestOutcome& o = reports[i].outcome;
        const TestFile& file = *files_[f];
        tests++;
        cycles += o.cycles;
        cases += "    <testcase name=\"" + xml_text(file.tests[jobs_[i].test].name) +
                 "\" classname=\"" + xml_text(file.stem) + "\" time=\"" +
                 seconds(o.cycles) + "\"";
        if (o.passed) {
          cases += "/>\n";
          continue;
        }
        failures++;
        std::string text;
        for (const std::string& line : failure_lines(o)) text += line + "\n";
        cases += ">\n      <failure message=\"" + xml_text(o.failures.front()) +
                 "\">" + xml_text(text) + "</failure>\n    </testcase>\n";
      }
      xml += "  <testsuite name=\"" + xml_text(files_[f]->path) +
             "\" tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
             "\" errors=\"0\" skipped=\"0\" time=\"" + seconds(cycles) + "\">\n" + cases +
             "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    // "-" sends the report to standard output, after the PASS lines and the totals. Failures are
    // reported here, and finish keeps silent for this case.
    if (command_.junit_file == "-") {
      std::fwrite(xml.data(), 1, xml.size(), console_.out);
      if (std::fflush(console_.out) != 0 || std::ferror(console_.out)) {
        std::fprintf(console_.err, "ysim test: can't write standard output: %s\n",
                     std::strerror(errno));
        return false;
      }
      return true;
    }
    std::string error;
    if (!write_file_atomically(command_.junit_file, std::vector<uint8_t>(xml.begin(), xml.end()),
                               &error)) {
      std::fprintf(console_.err, "ysim test: %s\n", error.c_str());
      return false;
    }
    return true;
  }

  // Writes one listing for each distinct module. Modules are first gathered across the files and
  // their counts merged, then all listings are staged and committed together.
  bool write_annotation() {
    // A module that several files' programs link alike gets the counts of all of them; one
    // linked otherwise, or another module of the same name, gets a file of its own.
    struct Annotated {
      const ListedModule* module;
      const LoadedProgram* program;
      Coverage coverage;
    };
    std::vector<Annotated> modules;
    std::string error;
    bool any = false;
    for (size_t f = 0; f < files_.size(); f++) {
      const TestFile& file = *files_[f];
      for (const ListedModule& m : file.sources.modules) {
        if (!m.linked) continue;
        any = true;
        // The base must agree because the counts belong to addresses: a library linked at >A000 by
        // two files is merged, but at >A000 and >B000 it gives two listings. Comparing the
        // programs keeps two equal modules inside one program apart.
        auto same = std::find_if(modules.begin(), modules.end(), [&](const Annotated& a) {
          return a.module->name == m.name && a.module->listing == m.listing &&
                 a.module->base == m.base && a.program != &file.program;
        });
        if (same == modules.end()) {
          // The counts cover the file's whole program and serve each of its modules, so they are
          // copied and not moved.
          modules.push_back({&m, &file.program, annotations_[f]});
        } else {
          same->coverage.merge(annotations_[f]);
        }
      }
    }
    // No message is needed, as run has already turned away files without a linked module.
    if (!any) return false;
    if (!make_folders(command_.annotate_dir, &error)) {
      std::fprintf(console_.err, "ysim test: %s\n", error.c_str());
      return false;
    }
    std::vector<std::string> module_names;
    for (const Annotated& a : modules) module_names.push_back(a.module->name);
    // The names match modules index by index, which the loop below relies on.
    std::vector<std::string> file_names = annotation_file_names(module_names);
    AtomicFileSet out;
    for (size_t i = 0; i < modules.size(); i++) {
      const Annotated& a = modules[i];
      std::string text = annotated_listing(*a.module, *a.program, a.coverage);
      if (!out.stage(command_.annotate_dir + "/" + file_names[i],
                     std::vector<uint8_t>(text.begin(), text.end()), &error))
        break;
    }
    // A failed stage only leaves the loop, and error is what tells of it here. The commit is tried
    // only while error is still empty.
    if (!error.empty() || !out.commit(&error)) {
      std::fprintf(console_.err, "ysim test: %s\n", error.c_str());
      return false;
    }
    return true;
  }

  // Held by reference, so the console must outlive the runner.
  const Console& console_;
  /// The cause of the first failed write of standard output; 0 while none failed.
  int output_error_ = 0;
  TestCommand command_;
  std::vector<std::unique_ptr<TestFile>> files_;
  // Fixed once select_tests is done; the reports use the same indexes.
  std::vector<Job> jobs_;
  // One entry for each file, in the order of files_, or empty without --annotate.
  std::vector<Coverage> annotations_;
};

}  // namespace

int run_ysim_test(int argc, char** argv, const Console& console) {
  return TestRunner(console).run(argc, argv);
}
