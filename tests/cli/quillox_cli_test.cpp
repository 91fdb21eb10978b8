// quillox-cli end to end: the real binary, run in a folder of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "discovery/config_search.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_tree.h"
#include "quillox_version.h"

namespace quillox {
namespace {

using testing::TempTree;

using Result = testing::CliOutcome;

// `environment` holds NAME=value to set and NAME to unset.
Result RunCli(const std::string& folder, const std::vector<std::string>& args,
              int errTerminal = -1, const std::vector<std::string>& environment = {}) {
  // Inside this namespace `testing` means quillox::testing, so the runner is reached by that short
  // name, while GoogleTest's own fixture class below has to be written ::testing::Test. An
  // errTerminal of -1 means stderr is no terminal; otherwise it is the descriptor the run gets as
  // its stderr.
  return testing::RunCli(folder, {.args = args, .errTerminal = errTerminal, .environment = environment});
}

// lstat looks at the name itself, so even a link that leads nowhere counts as existing. The
// "nothing was written" checks would miss such a leftover if links were followed.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Tail of the one line a finished conversion prints on stdout. The tests put "Processing complete
// - " and the output's last path component before it: an output given as an absolute path to
// example.txt is still announced as "example.txt".
const std::string kReady = " is ready to import into the windows version of Lectorix\n";
// Stderr ends with this line after every usage error, behind the line that names the fault, if
// there is one.
const std::string kUsage = "quillox-cli: usage: quillox-cli [OPTIONS] SOURCE OUTPUT (--help lists the options)\n";

// The line after the completion message.
std::string Closing(const std::string& pages, std::size_t unreadable, const std::string& bytes) {
  // The caller passes the number together with its noun, because the program writes "1 page" but
  // "0 pages" and "3 pages". Closing("5 pages", 2, "109 bytes") gives "quillox-cli: 5 pages, 2
  // unreadable, 109 bytes".
  return "quillox-cli: " + pages + ", " + std::to_string(unreadable) + " unreadable, " + bytes + "\n";
}

// The same book has to come out whatever the number of workers, so each case compares against one
// committed file; only the options and the expected stderr differ.
TEST(QuilloxCli, ConvertsTheExampleSiteToTheCommittedBytes) {
  TempTree tree;
  struct {
    const char* reason;
    std::vector<std::string> options;
  } cases[] = {
      {"default workers", {}},
      {"quiet", {"--quiet"}},
      {"everything on one thread", {"--jobs", "1"}},
      {"two workers", {"-j", "2"}},
      {"three workers: pages and workers out of step", {"--jobs", "3"}},
      {"eight workers, the default's bound", {"--jobs=8"}},
  };
  const std::string expected = TempTree::Read(QUILLOX_SOURCE_DIR "/tests/cli/example_expected.txt");
  std::size_t pages = 0;
  // Each chapter header holds one "<new>", so counting them gives the page count for the closing
  // line without a number to maintain here. The ++at steps past the start of the last hit, or find
  // would return the same place forever.
  for (std::size_t at = 0; (at = expected.find("<new>", at)) != std::string::npos; ++at) ++pages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = c.options;
    // The run's current folder is the examples folder in the source tree, so the output is given
    // by its absolute path in the scratch tree and nothing is written among the sources.
    args.insert(args.end(), {"site", tree.Path("example.txt")});
    Result r = RunCli(QUILLOX_SOURCE_DIR "/examples", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Processing complete - example.txt" + kReady);
    // Only the case whose options are exactly --quiet expects an empty stderr; the others expect
    // the count, with the size taken from the committed file. A new case that combines --quiet
    // with something else would need this condition widened.
    EXPECT_EQ(r.err, c.options == std::vector<std::string>{"--quiet"}
                         ? ""
                         : Closing(std::to_string(pages) + " pages", 0, std::to_string(expected.size()) + " bytes"))
        << "no progress line when stderr is not a terminal, and the count after the completion";
    EXPECT_EQ(TempTree::Read(tree.Path("example.txt")), expected);
  }
}

// A working folder with an extension list, a signature and a tiny site.
class CliFolder : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so files a test adds don't reach the next one.
  // The three pages come out in the order b.html, index.html, sub/c.html, which the expectations
  // below call set order; the signature has no newline of its own, and the book adds one.
  CliFolder() {
    tree.Write("quillox.ini", "html\n");
    tree.Write("signature.txt", "sig");
    tree.Write("site/b.html", "<b>B</b>\n");
    tree.Write("site/index.html", "I\n");
    tree.Write("site/sub/c.html", "C\n");
  }
  // The current folder is the scratch root, so names such as "site" and "out.txt" are relative to
  // it. Its quillox.ini comes first in the search, which keeps a list in the user's own
  // configuration folder from being picked up.
  Result Run(const std::vector<std::string>& args) { return RunCli(tree.Root(), args); }
  // Reads the file as it is now. Runs in one test share out.txt, so a result needed later has to
  // be copied before the next run.
  std::string Output() const { return TempTree::Read(tree.Path("out.txt")); }
  TempTree tree;
};

TEST_F(CliFolder, OptionsMapOntoTheDialogsSettings) {
  tree.Write("other.ini", "htm\n");
  // d.htm sits beside the .html pages in all cases but shows up only with other.ini, so the other
  // expectations also prove that "html" does not take in "htm".
  tree.Write("site/d.htm", "D\n");
  tree.Write("other.sig", "S");
  // Each expectation is the whole book, so order, headers and separators are all pinned. With the
  // three switches off, a blank line comes before each header, the header loses "site/", the tags
  // keep their case and sub/c.html is gone. The start-file case writes SUB for sub: the match
  // there ignores case.
  struct {
    const char* reason;
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {"defaults: recurse, reformat, signature from the current folder", {},
       "<new>site/b.html\n<B>B</B>\n<BR><BR><HR>\nsig\n<new>site/index.html\nI\n<BR><BR><HR>\nsig\n"
       "<new>site/sub/c.html\nC\n<BR><BR><HR>\nsig\n"},
      {"each switch turns its setting off", {"--no-recurse", "--no-reformat", "--no-signature"},
       "\n<new>b.html\n<b>B</b>\n\n<new>index.html\nI\n"},
      {"--default-start puts the detected page first", {"--default-start", "--no-signature"},
       "<new>site/index.html\nI\n<new>site/b.html\n<B>B</B>\n<new>site/sub/c.html\nC\n"},
      {"--start-file names the first chapter", {"--start-file", "site/SUB/c.html", "--no-signature"},
       "<new>site/sub/c.html\nC\n<new>site/b.html\n<B>B</B>\n<new>site/index.html\nI\n"},
      {"--config and --signature point elsewhere", {"--config", "other.ini", "--signature", "other.sig"},
       "<new>site/d.htm\nD\n<BR><BR><HR>\nS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"site", "out.txt"});
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Processing complete - out.txt" + kReady);
    EXPECT_EQ(Output(), c.expected);
  }
}

TEST_F(CliFolder, ReportedErrorsExitOneWithTheSystemsTexts) {
  tree.Write("empty.ini", "");
  // alias.txt is a link to a source page. Opening it for output would empty that page before it
  // was read, so the program has to notice that both names lead to one file.
  tree.Link(tree.Path("site/b.html"), "alias.txt");
  // Each case is a fault met after the command line was understood, so the status is 1 and no
  // usage line follows. A fault in the command line itself gives 2, as in the usage test.
  struct {
    const char* reason;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no extension list: the dialog's text, then the system's reason",
       {"--config", "missing.ini", "site", "out.txt"},
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list missing.ini: No such file or directory\n"},
      {"an extension list that is a folder", {"--config", "site", "site", "out.txt"},
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list site: Is a directory\n"},
      {"an empty --config names no file, like an empty --signature",
       {"--config", "", "site", "out.txt"},
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list : No such file or directory\n"},
      {"an empty --signature names no file", {"--signature", "", "site", "out.txt"},
       "quillox-cli: Cannot read the signature file : No such file or directory\n"},
      {"a source folder with a typo", {"sitee", "out.txt"},
       "quillox-cli: Cannot read the source folder sitee: No such file or directory\n"},
      {"an empty extension list", {"--config", "empty.ini", "site", "out.txt"},
       "quillox-cli: No file extensions found in quillox.ini file\n"},
      {"an empty source text", {"", "out.txt"}, "quillox-cli: Please specify a directory to Quillox\n"},
      {"an empty output text", {"site", ""}, "quillox-cli: Please specify an output file name\n"},
      {"no default start file to be found: said in the command line's words",
       {"--default-start", "site/sub", "out.txt"},
       "quillox-cli: no default start file in site/sub: no name there holds index.html, index.htm, "
       "home.html, home.htm; name one with --start-file FILE\n"},
      {"an output that cannot be created", {"site", "no/such/out.txt"},
       "quillox-cli: Cannot create the output file no/such/out.txt: No such file or directory\n"},
      {"an output that is a source page", {"site", "alias.txt"},
       "quillox-cli: The output file alias.txt is the source file site/b.html; nothing was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << "no completion message";
    // Checked in each case, since a failed run must not leave even an empty out.txt behind. It
    // also keeps the cases independent: a file left by one would fail the next.
    EXPECT_FALSE(Exists(tree.Path("out.txt")));
  }
  // The page behind alias.txt still has its bytes, so the refusal came before the output was
  // opened for writing.
  EXPECT_EQ(TempTree::Read(tree.Path("site/b.html")), "<b>B</b>\n");
}

TEST_F(CliFolder, WriteErrorExitsOne) {
  // On Linux /dev/full can be opened but fails each write with "No space left on device". That
  // reaches the error path after a successful open, which the missing folder in the test above
  // does not.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  Result r = Run({"site", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillox-cli: Cannot write the output file /dev/full: No space left on device\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CliFolder, UnreadablePagesAreListedAndTheRestIsWritten) {
  // The two links fail in different ways: this one leads to no file, and the next leads to itself.
  // Both are still listed as pages, because the walk goes by their names, and both fail when they
  // are read.
  tree.Link("nowhere", "site/a.html");
  tree.Link("loop.html", "site/loop.html");
  Result r = Run({"--no-signature", "site", "out.txt"});
  // The book is written and announced on stdout, yet the status is 1, so a script can tell that
  // chapters are missing from it.
  EXPECT_EQ(r.status, 1);
  // Unreadable pages count among the pages: 3 good and 2 bad make "5 pages, 2 unreadable". An
  // unreadable page still gets its header line, and the book checked below comes to 109 bytes.
  EXPECT_EQ(r.err,
            "quillox-cli: These source files could not be read; their chapters are empty:\n"
            "quillox-cli: site/a.html: No such file or directory\n"
            "quillox-cli: site/loop.html: Too many levels of symbolic links\n" +
                Closing("5 pages", 2, std::to_string(Output().size()) + " bytes"));
  EXPECT_EQ(r.out, "Processing complete - out.txt" + kReady);
  EXPECT_EQ(Output(), "<new>site/a.html\n<new>site/b.html\n<B>B</B>\n<new>site/index.html\nI\n"
                      "<new>site/loop.html\n<new>site/sub/c.html\nC\n");
}

TEST_F(CliFolder, UsageErrorsNameTheFaultAndEndWithTheUsage) {
  // A message names the option as it was typed, so the same fault reads "--jobs takes" in one case
  // and "-j takes" in another. 0 and 257 are the values just outside the accepted range of 1 to
  // 256. A beginning such as --def is not accepted as the option, even though only one fits; it
  // just leads to a suggestion.
  struct {
    const char* reason;
    std::vector<std::string> args;
    std::string err;  // before the usage line
  } cases[] = {
      {"nothing given: the usage alone", {}, ""},
      {"one positional missing", {"site"}, "quillox-cli: OUTPUT is missing\n"},
      {"options but no positionals", {"-q"}, "quillox-cli: SOURCE and OUTPUT are missing\n"},
      {"one positional too many", {"site", "out.txt", "extra"},
       "quillox-cli: unexpected argument 'extra' after SOURCE and OUTPUT\n"},
      {"a slip in a long option", {"--quite", "site", "out.txt"},
       "quillox-cli: unknown option --quite; did you mean --quiet?\n"},
      {"a long option spelled longer", {"--no-recursive", "site", "out.txt"},
       "quillox-cli: unknown option --no-recursive; did you mean --no-recurse?\n"},
      {"a short option we lack, whose letter begins one long option", {"-V"},
       "quillox-cli: unknown option -V; did you mean --version?\n"},
      {"the beginning of one option", {"--def", "site", "out.txt"},
       "quillox-cli: unknown option --def; did you mean --default-start?\n"},
      {"nothing near: maybe a name that begins with '-'", {"--frobnicate", "site", "out.txt"},
       "quillox-cli: unknown option --frobnicate; a SOURCE or OUTPUT that begins with '-' goes after --\n"},
      {"an unknown letter among short options", {"-qx", "site", "out.txt"},
       "quillox-cli: unknown option -qx; a SOURCE or OUTPUT that begins with '-' goes after --\n"},
      {"a switch given a value", {"--quiet=yes", "site", "out.txt"}, "quillox-cli: --quiet takes no value\n"},
      {"an option without its value", {"site", "out.txt", "--config"}, "quillox-cli: --config needs a FILE\n"},
      {"an empty start file names nothing", {"--start-file", "", "site", "out.txt"},
       "quillox-cli: --start-file needs a FILE, not an empty text\n"},
      {"the two start-file modes together", {"--default-start", "--start-file", "x", "site", "out.txt"},
       "quillox-cli: --start-file and --default-start cannot be given together\n"},
      {"no workers", {"--jobs", "0", "site", "out.txt"},
       "quillox-cli: --jobs takes a number of threads from 1 to 256, not '0'\n"},
      {"workers that are not a number", {"-j", "many", "site", "out.txt"},
       "quillox-cli: -j takes a number of threads from 1 to 256, not 'many'\n"},
      {"more workers than the bound, attached", {"-j257", "site", "out.txt"},
       "quillox-cli: -j takes a number of threads from 1 to 256, not '257'\n"},
      {"a character set we do not write", {"--charset=latin1", "site", "out.txt"},
       "quillox-cli: --charset takes keep, utf-8 or windows-1252, not 'latin1'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Result r = Run(c.args);
    // Status 2 is kept for command lines the program cannot accept, so a caller can tell them from
    // a run that failed, which gives 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + kUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(tree.Path("out.txt")));
  }
}

TEST_F(CliFolder, ShortOptionsTogetherAndValuesAttached) {
  // The type is spelled out on the first element because the loop deduces its list from it; the
  // braced ones after it are then converted. "-qj2" is -q followed by -j with its value attached,
  // and "UTF-8" shows that the set's name is taken in any case.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-qj2", "--charset=UTF-8"}, {"-q", "-j", "2", "--charset", "keep"},
        {"--quiet", "--jobs=2", "--config=quillox.ini"}}) {
    std::vector<std::string> args = options;
    // Everything after "--" is a name, not an option, which is how a SOURCE or OUTPUT that begins
    // with '-' can be given. The usage test's messages point there.
    args.insert(args.end(), {"--", "site", "out.txt"});
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "quiet: no closing count";
  }
}

// FILE as a shell user types it: the page it names becomes the first chapter, found
// by what file it is, whatever the spelling; a FILE that names no page is said to.
TEST_F(CliFolder, StartFileAsTheShellTakesIt) {
  // This file tempts the program to look in the current folder first. The case that types
  // "index.html" must still get site/index.html as its first chapter, not a warning about a file
  // outside SOURCE.
  tree.Write("index.html", "not a page: outside SOURCE\n");
  tree.Link(tree.Path("site/sub/c.html"), "alias.html");
  tree.Link("sub", "site/sublink");  // a link to a folder, which the walk does not enter
  // One constant for each chapter. The order without a start file is b + index + c; a start page
  // moves to the front and the others keep their order, so naming c gives c + b + index.
  const std::string c = "<new>site/sub/c.html\nC\n", b = "<new>site/b.html\n<B>B</B>\n",
                    index = "<new>site/index.html\nI\n";
  struct {
    const char* reason;
    std::string typed;
    std::string expected;
    bool warned;
  } cases[] = {
      {"the dialog's form: SOURCE's text, then the name in any case", "SITE/SUB/C.HTML", c + b + index, false},
      {"relative to SOURCE", "sub/c.html", c + b + index, false},
      {"relative to SOURCE, though the current folder has a file of that name", "index.html",
       index + b + c, false},
      {"relative to the current folder, another spelling", "./site/sub/../b.html", b + index + c, false},
      {"absolute", tree.Path("site/sub/c.html"), c + b + index, false},
      {"a link to a page, elsewhere", "alias.html", c + b + index, false},
      {"through a link to a folder", "sublink/c.html", c + b + index, false},
      {"up and down again, relative to SOURCE", "sub/../b.html", b + index + c, false},
      {"no such file", "nothere.html", b + index + c, true},
      {"a file that is no page", tree.Path("quillox.ini"), b + index + c, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.reason);
    Result r = Run({"-q", "--no-signature", "--start-file", row.typed, "site", "out.txt"});
    // A start file that matches no page is not an error: the book is written in set order and the
    // status stays 0.
    EXPECT_EQ(r.status, 0);
    // The warning repeats the text as typed and comes out even under -q, which hides only the
    // progress and the closing count.
    EXPECT_EQ(r.err, row.warned ? "quillox-cli: " + row.typed +
                                      " is not one of the pages; the chapters are in set order\n"
                                : "");
    EXPECT_EQ(Output(), row.expected);
  }
}

TEST_F(CliFolder, ListPrintsTheBookOrderAndWritesNothing) {
  // With --list the order goes to stdout, one page a line, and a good run leaves stderr empty. The
  // printed names keep "site/" even with --no-recurse, unlike the headers of the book made with
  // all three switches off.
  struct {
    const char* reason;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"set order, and no OUTPUT needed", {"--list", "site"}, 0, "site/b.html\nsite/index.html\nsite/sub/c.html\n",
       ""},
      {"the start file first; an OUTPUT given is not written", {"--list", "--start-file", "sub/c.html", "site", "out.txt"},
       0, "site/sub/c.html\nsite/b.html\nsite/index.html\n", ""},
      {"the default start file first, the options followed", {"--list", "--default-start", "--no-recurse", "site"}, 0,
       "site/index.html\nsite/b.html\n", ""},
      {"a source that cannot be read", {"--list", "sitee"}, 1, "",
       "quillox-cli: Cannot read the source folder sitee: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // One case does name out.txt on its command line, so this also shows that --list leaves a
    // given OUTPUT alone.
    EXPECT_FALSE(Exists(tree.Path("out.txt")));
  }
}

TEST_F(CliFolder, TheClosingCountSaysWhatWentIn) {
  // No file under site ends in .txt yet, so this list selects nothing. The signature and the
  // output do end in .txt, but they lie outside SOURCE.
  tree.Write("none.ini", "txt\n");
  Result empty = Run({"--config", "none.ini", "site", "out.txt"});
  // A book without pages is a success. No signature is written either, since it belongs to a
  // chapter, and so the size is 0.
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, Closing("0 pages", 0, "0 bytes")) << "an empty book is said to be one";
  tree.Write("site/sub/one.txt", "x");
  // One matching page makes the noun singular: "1 page, 0 unreadable". The size is read from the
  // file just written, which replaced the empty book.
  Result one = Run({"--config", "none.ini", "--no-signature", "site", "out.txt"});
  EXPECT_EQ(one.err, Closing("1 page", 0, std::to_string(Output().size()) + " bytes"));
}

// With keep, pages in UTF-8 whose entities became Latin-1 bytes make a book in no one
// set: the run says so once, and how to get one.
TEST_F(CliFolder, MixedPagesAreToldOfUnderKeep) {
  // The page holds é as the two UTF-8 bytes c3 a9 and a no-break space as an entity. Under keep
  // the bytes stay and the entity becomes the single byte a0, which is not valid UTF-8 on its own.
  tree.Write("site/utf8.html", "<meta charset=\"utf-8\">caf\xc3\xa9&nbsp;au lait\n");
  // A second such page, so that the message has to count to 2 instead of coming out once a page.
  // The characters after the \x escapes, 't' and '&', are no hex digits, so each escape ends after
  // two.
  tree.Write("site/again.html", "<meta charset=\"utf-8\">\xc3\xa9t\xc3\xa9&eacute;\n");
  Result decoded = Run({"-q", "--charset", "utf-8", "site", "out.txt"});
  // Copied now, because the next run writes to the same out.txt.
  const std::string utf8Book = Output();
  Run({"-q", "site", "out.txt"});
  // If the UTF-8 book and the default one are the same bytes, the character set option has no
  // effect in this build and there is no mixing to report, so the rest is skipped.
  if (utf8Book == Output()) GTEST_SKIP() << "this engine writes every set as keep";
  Result keep = Run({"--no-signature", "site", "out.txt"});
  EXPECT_EQ(keep.status, 0);
  // Searched for instead of compared whole, because the closing count shares stderr with it.
  EXPECT_NE(keep.err.find("quillox-cli: 2 UTF-8 pages got entities as Latin-1 bytes or lost numeric references; "
                          "--charset utf-8 or --charset windows-1252 gives a book in one set\n"),
            std::string::npos)
      << keep.err;
  // With a set chosen, the pages are brought into one set and the message must not appear. The
  // search text stops before the plural, so "1 UTF-8 page" would be caught as well as "2 UTF-8
  // pages".
  for (const char* set : {"utf-8", "windows-1252"}) {
    Result r = Run({"--charset", set, "site", "out.txt"});
    EXPECT_EQ(r.err.find("UTF-8 page"), std::string::npos) << set << ": " << r.err;
  }
  EXPECT_EQ(Run({"-q", "site", "out.txt"}).err, "") << "not with -q";
}

// What a terminal of `columns` shows of a run: every byte that reached it.
struct Terminal {
  // Opens a pseudo-terminal pair: the program writes to slave and the test reads from master. The
  // check is an EXPECT because GoogleTest's ASSERT macros return from the function, which a
  // constructor does not allow. If openpty fails, both descriptors keep their -1.
  explicit Terminal(unsigned short columns) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // the bytes as written, no "\r" before each "\n"
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  // Read(true) has often closed slave already and set it to -1; without that test the same number
  // would be closed twice, by then perhaps belonging to another file.
  ~Terminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  // Sets the size in the kernel's record of the terminal, not in this object, so the method can be
  // const. Whoever holds slave gets the new width the next time it asks.
  void Resize(unsigned short columns) const {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  // What there is to read now, or, once the writer's end is closed, all that is left.
  std::string Read(bool toTheEnd) {
    // The test's own slave descriptor counts as a writer. While it is open, reading from master
    // would wait forever after the program has gone, so it has to be closed before reading to the
    // end. After that, no new run can be started on this terminal.
    if (toTheEnd && slave >= 0) {
      ::close(slave);
      slave = -1;
    }
    std::string shown;
    char chunk[4096];
    // Once the last slave descriptor is closed and the buffer is empty, Linux makes this read fail
    // instead of returning 0. The test for n > 0 takes both as the end.
    for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;) {
      shown.append(chunk, static_cast<std::size_t>(n));
      // One successful read is enough here: it waits until something has been drawn and then
      // returns, while the program goes on running.
      if (!toTheEnd) break;
    }
    return shown;
  }
  int master = -1, slave = -1;
};

// The widest piece that one draw of the progress line leaves on the terminal.
std::size_t WidestDraw(const std::string& shown) {
  // Each draw starts with "\r", so the text between two of them is what one draw left on the line.
  // In "\r 33% Processed 1/3\r\033[K" the pieces are empty, 18 bytes long and empty once the erase
  // code is taken off, so the result is 18. Bytes equal columns only while the line is plain
  // ASCII.
  std::size_t widest = 0;
  for (std::size_t start = 0; start < shown.size();) {
    std::size_t end = shown.find('\r', start);
    // The last piece has no "\r" after it and runs to the end of the text.
    if (end == std::string::npos) end = shown.size();
    std::string piece = shown.substr(start, end - start);
    // "\033[K" erases to the end of the line. It is three bytes that take up no column, so they
    // must not count towards the width.
    if (piece.ends_with("\033[K")) piece.resize(piece.size() - 3);
    if (piece.find('\n') == std::string::npos) widest = std::max(widest, piece.size());  // not the closing line
    start = end + 1;
  }
  return widest;
}

TEST_F(CliFolder, ProgressLineOnlyOnATerminalFittingItAndGoneBeforeTheEnd) {
  // The first draw comes after the first of three pages, hence 33% and "Processed 1/3" whatever
  // the width. At 20 columns the text " 33% Processed 1/3" takes 18, which leaves no room for a
  // bar.
  struct {
    const char* reason;
    unsigned short columns;
    bool quiet;
    std::string begins;
  } cases[] = {
      {"a wide terminal: the whole bar", 200, false, "\r[#########.....................]  33% "},
      {"the usual 80 columns", 80, false, "\r[#########.....................]  33% "},
      {"40 columns: a shorter bar, no wrapped pieces", 40, false, "\r[#"},
      {"20 columns: no room for a bar, the status cut", 20, false, "\r 33% Processed 1/3"},
      {"quiet: nothing at all", 80, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Terminal terminal(c.columns);
    std::vector<std::string> args = {"site", "out.txt"};
    if (c.quiet) args.insert(args.begin(), "-q");
    // The terminal is read only after the run is over, so all it draws has to fit in the
    // terminal's buffer, or the program would wait in a write. Three pages draw very little.
    Result r = RunCli(tree.Root(), args, terminal.slave);
    const std::string shown = terminal.Read(true);
    EXPECT_EQ(r.status, 0);
    // Strictly less than the width: the last column stays free, since text that fills it can wrap
    // and the next "\r" would then go back to the start of the wrong line.
    EXPECT_LT(WidestDraw(shown), c.columns) << shown;
    EXPECT_TRUE(shown.starts_with(c.begins)) << shown;
    if (!c.quiet) {
      EXPECT_NE(shown.find("Processed 1/3"), std::string::npos) << shown;
      // The line is erased with "\r" and the erase code before the count is written, so nothing of
      // the bar is left beside "3 pages, 0 unreadable, 123 bytes".
      EXPECT_TRUE(shown.ends_with("\r\033[K" + Closing("3 pages", 0, std::to_string(Output().size()) + " bytes")))
          << "erased when the run is over, then the count: " << shown;
    } else {
      // The quiet case rests on this line. With an empty beginning starts_with is true for any
      // text, so the checks above say little about it.
      EXPECT_EQ(shown, "");
    }
  }
}

// The run is held after its first draw, the window narrowed, and the run let go: the
// draws after that fit the new width.
TEST(CliProgress, FollowsTheTerminalsWidthAsItChanges) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  // Enough pages to keep a single worker busy past the first draw, the stop and the resize. With
  // too few, the run would be over before the new width could matter.
  for (int i = 0; i < 20000; ++i) tree.Write("site/p" + std::to_string(i) + ".html", "p\n");
  Terminal terminal(200);
  // CliChild starts the program and returns at once, whereas RunCli comes back only with the
  // outcome. The test needs the process while it is still running.
  testing::CliChild child(tree.Root(), {.args = {"--no-signature", "-j", "1", "site", "out.txt"},
                                        .errTerminal = terminal.slave});
  // Waits until the first draw arrives, which shows that the program is at work and has used the
  // 200 columns.
  std::string first = terminal.Read(false);
  ::kill(child.Pid(), SIGSTOP);
  terminal.Resize(30);
  // The line is drawn at most ten times a second: held longer, the run draws again at
  // its next page.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ::kill(child.Pid(), SIGCONT);
  // Comes before Wait, so the terminal is emptied while the program still writes to it; a program
  // held up by a full terminal would never exit. Closing the test's slave does not disturb the
  // child, which has its own.
  const std::string after = terminal.Read(true);
  const Result r = child.Wait();
  EXPECT_EQ(r.status, 0);
  // A draw is one write, so the first read took all of the first one.
  ASSERT_NE(after.find("Processed"), std::string::npos) << "no draw after the resize; the run was over: " << after;
  // Shows that the first draw was wider than the new window. Otherwise a program that ignored the
  // resize could pass the next check.
  EXPECT_GT(WidestDraw(first), 30u) << first;
  // Without the ASSERT above, this would also hold when nothing was drawn after the resize,
  // because the widest of no draws is 0.
  EXPECT_LT(WidestDraw(after), 30u) << after;
}

TEST(QuilloxCli, OneVersionFromTheBuildEverywhere) {
  const Result version = RunCli(".", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quillox Version " QUILLOX_VERSION "\n");

  // The newest entry of the changelog and the newest release of the metainfo are
  // this version, of one day.
  const std::string changelog = TempTree::Read(QUILLOX_SOURCE_DIR "/data/changelog.Debian");
  // The literals join at compile time into the start of a Debian changelog entry, with "-1" as the
  // package revision. The file has its newest entry on top, so comparing its beginning is enough.
  EXPECT_TRUE(changelog.starts_with("quillox (" QUILLOX_VERSION "-1) ")) << changelog.substr(0, 40);
  const std::string metainfo = TempTree::Read(QUILLOX_SOURCE_DIR "/data/example.quillox.quillox.metainfo.xml");
  const std::size_t release = metainfo.find("<release version=\"");
  ASSERT_NE(release, std::string::npos);
  // 18 is the length of the text searched for, up to and including its opening quote. The closing
  // quote is compared too, so a longer version that merely begins with this one does not pass.
  EXPECT_EQ(metainfo.substr(release + 18, std::strlen(QUILLOX_VERSION) + 1), QUILLOX_VERSION "\"");
  const std::size_t dated = metainfo.find("date=\"", release);
  ASSERT_NE(dated, std::string::npos);
  // 6 skips date=" and the next 10 characters are the year, month and day. The search started at
  // the release found above, so a date that stands earlier in the file is not taken.
  const std::string date = metainfo.substr(dated + 6, 10);  // 2026-12-22
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = std::stoi(date.substr(5, 2));
  // An ASSERT, because month - 1 is the index into kMonths below: 12 picks entry 11, "Dec", while
  // 0 or 13 would read outside the array.
  ASSERT_TRUE(month >= 1 && month <= 12) << date;
  const std::size_t trailer = changelog.find(">  ");  // the maintainer's address, then "Tue, 22 Dec 2026"
  ASSERT_NE(trailer, std::string::npos);
  // 8 is the three characters searched for plus the five of the weekday, its comma and the space;
  // the next 11 are day, month name and year. The metainfo's date is turned round into that form,
  // with the day in two digits on both sides.
  EXPECT_EQ(changelog.substr(trailer + 8, 11), date.substr(8, 2) + " " + kMonths[month - 1] + " " + date.substr(0, 4))
      << "the changelog's newest entry and the metainfo's release are of one day";
}

// The option as a word of its own, not the beginning of a longer one.
bool HasWord(const std::string& text, const std::string& word) {
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
    // At the end of the text there is no next character; a space stands in for it, so a word that
    // ends the text counts.
    const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
    // A small letter or '-' means the hit is only the start of a longer option, and the search
    // goes on. That is why "-q" is not found in "--quiet", where 'u' follows it. Any other
    // character ends the word, such as '=', a quote, a capital or a digit.
    if (!(next == '-' || (next >= 'a' && next <= 'z'))) return true;
  }
  return false;
}

// Every option that --help names is in the manual page, the README and the shell
// completions, so none of them falls behind when an option comes.
TEST(QuilloxCli, HelpInPlainWordsAndEveryOptionDocumented) {
  const Result help = RunCli(".", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quillox-cli [OPTIONS] SOURCE OUTPUT\n")) << help.out;
  EXPECT_NE(help.out.find(std::string("The installed folder is ") + kInstalledConfigFolder), std::string::npos)
      << "the search order is told";
  std::vector<std::string> options;
  for (std::size_t start = 0, end; start < help.out.size(); start = end + 1) {
    end = help.out.find('\n', start);
    const std::string line = help.out.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    // Only lines indented by exactly two spaces before a '-' introduce options. Wrapped
    // descriptions and headings are skipped, but their width has been checked by then.
    if (!line.starts_with("  -")) continue;
    // Collects the options that open the line and stops at the first word that is not one. "  -j,
    // --jobs N" gives "-j" from position 2, then "--jobs" from 6, and ends at the N. If an option
    // ends the line, stop is npos: substr takes the rest and the next search returns npos too.
    for (std::size_t at = 2; at < line.size() && line[at] == '-';) {
      const std::size_t stop = line.find_first_of(", ", at);
      options.push_back(line.substr(at, stop - at));
      at = line.find_first_not_of(", ", stop);
      if (at == std::string::npos || line[at] != '-') break;
    }
  }
  // Guards the parsing above: if the help's layout changed and nothing was collected, the loop
  // below would check nothing and pass. A new option means raising this number.
  EXPECT_EQ(options.size(), 16u) << "every option, with -j, -q and -h";
  const std::string man = TempTree::Read(QUILLOX_SOURCE_DIR "/man/quillox-cli.1");
  const std::string readme = TempTree::Read(QUILLOX_SOURCE_DIR "/README.md");
  const std::string bash = TempTree::Read(QUILLOX_SOURCE_DIR "/data/completion/quillox-cli.bash");
  const std::string zsh = TempTree::Read(QUILLOX_SOURCE_DIR "/data/completion/_quillox-cli");
  for (const std::string& option : options) {
    // The manual page writes each hyphen of an option as "\-", so "--jobs" is looked for there as
    // "\-\-jobs".
    std::string groff;
    for (char c : option) groff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find(groff), std::string::npos) << option << " in the manual page";
    // Only the opening backtick is required, so an option shown together with its value counts as
    // documented.
    EXPECT_NE(readme.find("`" + option), std::string::npos) << option << " in the README";
    EXPECT_TRUE(HasWord(bash, option)) << option << " in the bash completion";
    EXPECT_TRUE(HasWord(zsh, option)) << option << " in the zsh completion";
  }
}

// What bash offers for the last of `words`, typed in `folder`, one a line.
std::string BashCompletes(const TempTree& tree, const std::string& words) {
  // Does by hand what bash does on Tab: it fills COMP_WORDS, points COMP_CWORD at the last word,
  // calls the completion function and prints COMPREPLY. `words` goes in as shell source, so ''
  // makes an empty last word: "quillox-cli -j ''" is three words and COMP_CWORD is 2. The test for
  // an empty COMPREPLY is needed because printf without arguments would still print a blank line.
  const std::string script = tree.Write("complete.sh",
      "source '" QUILLOX_SOURCE_DIR "/data/completion/quillox-cli.bash'\n"
      "COMP_WORDS=(" + words + ")\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "_quillox_cli\n"
      "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"\n");
  std::string shown;
  // The cd makes file names complete from the scratch root. If the shell cannot be started, the
  // result is empty, just as when bash offers nothing.
  if (FILE* bash = ::popen(("cd '" + tree.Root() + "' && bash '" + script + "'").c_str(), "r")) {
    char chunk[256];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, bash)) > 0;) shown.append(chunk, n);
    ::pclose(bash);
  }
  return shown;
}

TEST_F(CliFolder, BashCompletesOptionsTheirValuesAndNames) {
  // The offers are compared as one text, so their order counts too. File names come from
  // everything in the folder, including the complete.sh just written there: "quil" fits only
  // quillox.ini, and "sit" fits site but not signature.txt.
  struct {
    const char* reason;
    std::string words, offered;
  } cases[] = {
      {"an option's beginning", "quillox-cli --cha", "--charset\n"},
      {"the three switches", "quillox-cli -q --no-", "--no-reformat\n--no-recurse\n--no-signature\n"},
      {"the character sets", "quillox-cli --charset ''", "keep\nutf-8\nwindows-1252\n"},
      {"a file after an option that takes one", "quillox-cli --config quil", "quillox.ini\n"},
      {"SOURCE among the names", "quillox-cli -q sit", "site\n"},
      {"nothing to offer for a number", "quillox-cli -j ''", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(BashCompletes(tree, c.words), c.offered);
  }
}

TEST_F(CliFolder, HostileTreesRunToTheirEnd) {
  // A link from inside site back to site. A walk that entered linked folders would go round here
  // without end.
  tree.Link(tree.Path("site"), "site/sub/back-to-top");
  std::string deep = "site/deep";
  // 300 times "/d" makes the folder's path 609 characters long, enough to trouble a walk with a
  // small fixed buffer.
  for (int i = 0; i < 300; ++i) deep += "/d";
  tree.Write(deep + "/bottom.html", "bottom\n");
  tree.Write("site/empty.html", "");
  // The length is given because the text holds zero bytes: without it the string would end at the
  // first one and the page would be empty. In the expected text below, 22 bytes of header and
  // these 13 make 35.
  tree.Write("site/binary.html", std::string("\0\x01\xff<b>x</b>\0\n", 13));
  // Two bytes that cannot occur in UTF-8. The name has to reach the header unchanged.
  tree.Write("site/\xff\xfe.html", "odd name\n");
  Result r = Run({"--quiet", "--no-signature", "site", "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = Output();
  for (const std::string& header :
       {"<new>site/" + deep.substr(5) + "/bottom.html\nbottom\n", std::string("<new>site/empty.html\n"),
        std::string("<new>site/binary.html\n\0\x01\xff<B>x</B>\0\n", 35),
        std::string("<new>site/\xff\xfe.html\nodd name\n")}) {
    // Each chapter is looked for anywhere in the book, so this test does not fix where these names
    // sort.
    EXPECT_NE(out.find(header), std::string::npos) << header;
  }
  EXPECT_EQ(out.find("back-to-top"), std::string::npos) << "a link to a folder is not walked";

  Result nothing = Run({"--quiet", "site/none", "out.txt"});
  EXPECT_EQ(nothing.status, 1) << "a source text naming nothing is an error";
  EXPECT_EQ(nothing.err, "quillox-cli: Cannot read the source folder site/none: No such file or directory\n");
  // The failed run used the same out.txt. Finding the first book still there shows that the source
  // is checked before the output is opened and emptied.
  EXPECT_EQ(Output(), out) << "and the earlier import file stays";
}

// Where quillox.ini and signature.txt come from without --config and --signature, with
// a scratch home and scratch XDG variables. Each place's list names an extension of its
// own and its signature says where it lay, so the import file shows what was read.
class ConfigSearch : public ::testing::Test {
 protected:
  // Makes one page for each place, with the label as its extension: p.home, p.xdg and so on. As
  // each list names only its own label, the one chapter in the book tells which list was read. The
  // members are built before this body runs, so places can be used here.
  ConfigSearch() {
    for (const auto& [label, folder] : places) tree.Write("work/site/p." + label, "P\n");
  }

  // The variables every case starts from; "@" stands for the scratch root.
  std::vector<std::string> Environment(std::vector<std::string> changes) const {
    // A name without '=' unsets the variable, so XDG_CONFIG_HOME from the environment of whoever
    // runs the tests cannot get in. HOME and XDG_CONFIG_DIRS are set to scratch folders for the
    // same reason.
    std::vector<std::string> env = {"HOME=@/home", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS=@/a:@/b"};
    // A case's changes go after the defaults. One that sets XDG_CONFIG_HOME or XDG_CONFIG_DIRS
    // again counts on the later entry taking over.
    env.insert(env.end(), changes.begin(), changes.end());
    for (std::string& variable : env) {
      // Repeats until no "@" is left, since a value can hold more than one, as in "@/a:@/b".
      for (std::size_t at; (at = variable.find('@')) != std::string::npos;) variable.replace(at, 1, tree.Root());
    }
    return env;
  }

  Result Run(const std::vector<std::string>& options, const std::vector<std::string>& changes) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"site", "out.txt"});
    // The run starts in work, so that is the current folder of the search, and files at the
    // scratch root are reached as "../given.ini".
    return RunCli(tree.Path("work"), args, -1, Environment(changes));
  }

  // The label does three jobs: key, page extension and signature text. Cases look it up with at(),
  // so a mistyped label throws instead of quietly adding a place.
  const std::map<std::string, std::string> places = {
      {"work", "work"},                        // the current folder
      {"home", "home/.config/quillox"},        // the default user folder
      {"xdg", "xdg/quillox"},                  // XDG_CONFIG_HOME=@/xdg
      {"a", "a/quillox"},                      // the first of XDG_CONFIG_DIRS
      {"b", "b/quillox"},                      // the second
      {"relhome", "work/xdg/quillox"},         // where XDG_CONFIG_HOME=xdg would lead
      {"reldirs", "work/a/quillox"},           // where a relative XDG_CONFIG_DIRS entry would
  };
  TempTree tree;
};

TEST_F(ConfigSearch, TheFirstListFoundIsReadWithTheSignatureBesideIt) {
  // given.ini and given.sig lie at the scratch root, which is none of the places, so only --config
  // and --signature can lead to them.
  tree.Write("given.ini", "given\n");
  tree.Write("work/site/p.given", "P\n");
  tree.Write("given.sig", "given");
  // Lists and signatures are placed separately, because the two searches can end in different
  // folders. With a list only in a and signatures in b and home, the book has p.a with the
  // signature "home": the list's folder has none, and home comes before b.
  struct {
    const char* reason;
    std::vector<std::string> lists, signatures;  // labels of the places holding each file
    std::vector<std::string> env, options;
    std::string read, signature;  // the list's label, the signature's text ("" for none)
  } cases[] = {
      {"the current folder wins", {"work", "home", "a"}, {"work", "home"}, {}, {}, "work", "work"},
      {"then ~/.config/quillox while XDG_CONFIG_HOME is unset", {"home", "a"}, {}, {}, {}, "home", ""},
      {"XDG_CONFIG_HOME takes the place of ~/.config", {"xdg", "home", "a"}, {}, {"XDG_CONFIG_HOME=@/xdg"}, {},
       "xdg", ""},
      {"XDG_CONFIG_DIRS in its order", {"b", "a"}, {}, {}, {}, "a", ""},
      {"the second of XDG_CONFIG_DIRS when the first has none", {"b"}, {}, {}, {}, "b", ""},
      {"empty XDG values mean the defaults", {"home"}, {}, {"XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS="}, {}, "home",
       ""},
      {"a relative XDG_CONFIG_HOME is ignored", {"relhome", "home"}, {}, {"XDG_CONFIG_HOME=xdg"}, {}, "home", ""},
      {"a relative XDG_CONFIG_DIRS entry is skipped", {"reldirs", "b"}, {}, {"XDG_CONFIG_DIRS=a:@/b"}, {}, "b",
       ""},
      {"signature.txt beside the list wins over the current folder's", {"home"}, {"work", "home"}, {}, {},
       "home", "home"},
      {"then signature.txt along the same order", {"a"}, {"b", "home"}, {}, {}, "a", "home"},
      {"--config names the list and nothing is searched for it", {"work", "home"}, {"work"}, {},
       {"--config", "../given.ini"}, "given", "work"},
      {"--signature names the signature", {"home"}, {"home"}, {}, {"--signature", "../given.sig"}, "home",
       "given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // Clears what the case before left, or an earlier place could win with an old file. Removing a
    // file that is not there is no error.
    for (const auto& [label, folder] : places) {
      std::filesystem::remove(tree.Path(folder + "/quillox.ini"));
      std::filesystem::remove(tree.Path(folder + "/signature.txt"));
    }
    for (const std::string& label : c.lists) tree.Write(places.at(label) + "/quillox.ini", label + "\n");
    for (const std::string& label : c.signatures) tree.Write(places.at(label) + "/signature.txt", label);
    Result r = Run(c.options, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    // A book of a single chapter. With no signature found the separator is missing too, not only
    // the text after it.
    EXPECT_EQ(TempTree::Read(tree.Path("work/out.txt")),
              "<new>site/p." + c.read + "\nP\n" +
                  (c.signature.empty() ? "" : "<BR><BR><HR>\n" + c.signature + "\n"));
  }
}

TEST_F(ConfigSearch, NoListAnywhereNamesEveryFolderSearched) {
  // The installed folder comes last in the search and lies outside the scratch tree. A list there
  // would be found, and the error this test waits for would never come.
  if (::access((std::string(kInstalledConfigFolder) + "/quillox.ini").c_str(), F_OK) == 0) {
    GTEST_SKIP() << "this machine has an installed quillox.ini";
  }
  // A signature alone does not make a folder the answer: the search is for quillox.ini, and this
  // folder is still reported as searched.
  tree.Write("home/.config/quillox/signature.txt", "home");
  Result r = Run({}, {});
  EXPECT_EQ(r.status, 1);
  // The folders are listed in the order they were tried: current, user, the two of
  // XDG_CONFIG_DIRS, then the installed one.
  EXPECT_EQ(r.err, "quillox-cli: Quillox.ini file not found\n"
                   "quillox-cli: searched: " + tree.Path("work") + "\n"
                   "quillox-cli: searched: " + tree.Path("home/.config/quillox") + "\n"
                   "quillox-cli: searched: " + tree.Path("a/quillox") + "\n"
                   "quillox-cli: searched: " + tree.Path("b/quillox") + "\n"
                   "quillox-cli: searched: " + kInstalledConfigFolder + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(tree.Path("work/out.txt")));

  // From here on the search would succeed, so the error below can only come from the named file.
  tree.Write("home/.config/quillox/quillox.ini", "home\n");
  Result given = Run({"--config", "missing.ini"}, {});
  EXPECT_EQ(given.status, 1);
  // No "searched:" lines this time, only the system's reason for the file that was named.
  EXPECT_EQ(given.err, "quillox-cli: Quillox.ini file not found\n"
                       "quillox-cli: Cannot read the extension list missing.ini: No such file or directory\n")
      << "a named list is not searched for";
}

}  // namespace
}  // namespace quillox
