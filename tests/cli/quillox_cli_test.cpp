// quillox-cli end to end: the real binary, run in a folder of its own.

#include <gtest/gtest.h>

#include <map>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "discovery/config_search.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::TempTree;

using Result = testing::CliOutcome;

// `environment` holds NAME=value to set and NAME to unset.
Result RunCli(const std::string& folder, const std::vector<std::string>& args,
              int errTerminal = -1, const std::vector<std::string>& environment = {}) {
  // A caller that leaves out the last two arguments gets a run whose stderr is not a terminal,
  // since -1 stands for none, and whose environment has nothing set or unset.
  return testing::RunCli(folder, {.args = args, .errTerminal = errTerminal, .environment = environment});
}

// Uses lstat rather than stat, so a link counts as existing even when its target is missing. Any
// failure of the call reads as absent.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// What follows the output's name in the completion message. Each expected stdout is built as
// "Processing complete - " plus the bare name plus this text, newline included.
const std::string kReady = " is ready to import into the windows version of Lectorix\n";

// Runs the same site with different worker counts and compares the book byte for byte with one
// committed file, so neither the split of pages among threads nor the order in which they finish
// may show in the output.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = c.options;
    // Positionals go after the options. The source stays relative, because the run's folder is the
    // examples folder and the book's headers carry the path as it was typed; the output is
    // absolute, so that it lands in the scratch tree and not among the sources.
    args.insert(args.end(), {"site", tree.Path("example.txt")});
    Result r = RunCli(QUILLOX_SOURCE_DIR "/examples", args);
    EXPECT_EQ(r.status, 0);
    // The output was given as an absolute path, yet the message names only its last component.
    EXPECT_EQ(r.out, "Processing complete - example.txt" + kReady);
    EXPECT_EQ(r.err, "") << "no progress line when stderr is not a terminal";
    EXPECT_EQ(TempTree::Read(tree.Path("example.txt")),
              TempTree::Read(QUILLOX_SOURCE_DIR "/tests/cli/example_expected.txt"));
  }
}

// A working folder with an extension list, a signature and a tiny site.
class CliFolder : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so these files are fresh every time. Cases
  // looped over inside one test share the tree, and files written by one case are still there for
  // the next.
  CliFolder() {
    tree.Write("quillox.ini", "html\n");
    tree.Write("signature.txt", "sig");
    tree.Write("site/b.html", "<b>B</b>\n");
    tree.Write("site/index.html", "I\n");
    tree.Write("site/sub/c.html", "C\n");
  }
  // Runs in the tree's root, which is what lets a run without options find quillox.ini and
  // signature.txt, and lets the cases name "site" and "out.txt" relative to it.
  Result Run(const std::vector<std::string>& args) { return RunCli(tree.Root(), args); }
  std::string Output() const { return TempTree::Read(tree.Path("out.txt")); }
  TempTree tree;
};

// Compares whole books, so headers, order, tag case and signature blocks are checked together. The
// start-file cases move one chapter to the front and leave the rest in their order: b, index,
// sub/c becomes sub/c, b, index. "site/SUB/c.html" finds site/sub/c.html, so the match ignores
// case.
TEST_F(CliFolder, OptionsMapOntoTheDialogsSettings) {
  tree.Write("other.ini", "htm\n");
  // With the html list this page must stay out of the book, and with other.ini it must be the only
  // one: "htm" has to match the whole extension, not the beginning of "html".
  tree.Write("site/d.htm", "D\n");
  tree.Write("other.sig", "S");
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

// Covers failures found before any book is written: status 1, nothing on stdout, and the exact
// stderr text, with paths repeated as they were typed. An empty option value counts as given, so
// it fails as an unreadable file instead of falling back to the copy in the current folder.
TEST_F(CliFolder, ReportedErrorsExitOneWithTheSystemsTexts) {
  tree.Write("empty.ini", "");
  // An output name that differs from every page's path but leads to one of them. Comparing names
  // would miss it; the run has to notice that both are the same file before it opens the output
  // for writing.
  tree.Link(tree.Path("site/b.html"), "alias.txt");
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
      {"no default start file to be found", {"--default-start", "site/sub", "out.txt"},
       "quillox-cli: Please specify a start file, or change mode back to default\n"},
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
    // Holds for the whole loop only because no case succeeds: one book written by an earlier case
    // would still be there and fail the later ones.
    EXPECT_FALSE(Exists(tree.Path("out.txt")));
  }
  // The page behind alias.txt must still have its own text, which shows that the refused run did
  // not truncate it.
  EXPECT_EQ(TempTree::Read(tree.Path("site/b.html")), "<b>B</b>\n");
}

// /dev/full opens normally and fails each write with ENOSPC, so this reaches the write error
// without a full disk, past the point where creating the output could fail.
TEST_F(CliFolder, WriteErrorExitsOne) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  Result r = Run({"site", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillox-cli: Cannot write the output file /dev/full: No space left on device\n");
  EXPECT_EQ(r.out, "");
}

// Unlike the errors that stop a run, an unreadable page costs only its own text: the header stays
// in its sorted place, the completion message is printed, and only status 1 and stderr tell of the
// loss.
TEST_F(CliFolder, UnreadablePagesAreListedAndTheRestIsWritten) {
  // Relative link targets are resolved from the link's own folder, so "nowhere" means
  // site/nowhere, which does not exist, and loop.html in the next line points to itself. Opening
  // them gives ENOENT and ELOOP.
  tree.Link("nowhere", "site/a.html");
  tree.Link("loop.html", "site/loop.html");
  Result r = Run({"--no-signature", "site", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "quillox-cli: These source files could not be read; their chapters are empty:\n"
            "quillox-cli: site/a.html: No such file or directory\n"
            "quillox-cli: site/loop.html: Too many levels of symbolic links\n");
  EXPECT_EQ(r.out, "Processing complete - out.txt" + kReady);
  EXPECT_EQ(Output(), "<new>site/a.html\n<new>site/b.html\n<B>B</B>\n<new>site/index.html\nI\n"
                      "<new>site/loop.html\n<new>site/sub/c.html\nC\n");
}

// Status 2 sets a wrong command line apart from status 1, a run that failed. Only the prefix of
// the message is checked, so its wording may change freely.
TEST_F(CliFolder, UsageErrorsExitTwo) {
  struct {
    const char* reason;
    std::vector<std::string> args;
  } cases[] = {
      {"no arguments", {}},
      {"one positional missing", {"site"}},
      {"one positional too many", {"site", "out.txt", "extra"}},
      {"an unknown option", {"--frobnicate", "site", "out.txt"}},
      {"the two start-file modes together", {"--default-start", "--start-file", "x", "site", "out.txt"}},
      {"no workers", {"--jobs", "0", "site", "out.txt"}},
      {"workers that are not a number", {"-j", "many", "site", "out.txt"}},
      {"more workers than the bound", {"--jobs", "257", "site", "out.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(r.err.rfind("quillox-cli: ", 0), 0u) << r.err;
    EXPECT_FALSE(Exists(tree.Path("out.txt")));
  }
}

// Gives the program the slave side of a pseudo-terminal as stderr and reads back from the master
// side what a user would have seen, first with progress and then with -q.
TEST_F(CliFolder, ProgressLineOnlyOnATerminalAndGoneBeforeTheEnd) {
  for (bool quiet : {false, true}) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args = {"site", "out.txt"};
    // Inserted at the front to keep the option ahead of the positionals.
    if (quiet) args.insert(args.begin(), "-q");
    Result r = RunCli(tree.Root(), args, slave);
    ::close(slave);
    std::string shown;
    char chunk[4096];
    // Relies on the slave being closed above: with a slave descriptor still open here, read would
    // wait for more once the buffer was empty. With none left, Linux hands over what is buffered
    // and then fails with EIO, so n is -1 and the loop ends.
    for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;) shown.append(chunk, n);
    ::close(master);
    EXPECT_EQ(r.status, 0);
    if (quiet) {
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_EQ(shown.rfind("\r[", 0), 0u) << shown;
      // The fixture's site has three html pages, hence the total of 3.
      EXPECT_NE(shown.find("Processed 1/3 files"), std::string::npos) << shown;
      // Carriage return, then the terminal's erase-to-end-of-line sequence. As the last bytes
      // shown, they leave the line blank for whatever is printed next.
      EXPECT_TRUE(shown.ends_with("\r\033[K")) << "erased when the run is over";
    }
  }
}

TEST_F(CliFolder, VersionAndHelp) {
  Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quillox Version 1.1\n");
  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--default-start"), std::string::npos);
  // Built from the program's own constant, so a build with another installed folder needs no
  // change here.
  EXPECT_NE(help.out.find(std::string("The installed folder is ") + kInstalledConfigFolder), std::string::npos)
      << "the search order is told";
}

// Trees that could make a walk endless, overflow a fixed buffer or cut a text short: a link cycle,
// 300 nested folders, an empty page, NUL bytes, and a name that is not valid UTF-8.
TEST_F(CliFolder, HostileTreesRunToTheirEnd) {
  tree.Link(tree.Path("site"), "site/sub/back-to-top");
  std::string deep = "site/deep";
  for (int i = 0; i < 300; ++i) deep += "/d";
  tree.Write(deep + "/bottom.html", "bottom\n");
  tree.Write("site/empty.html", "");
  // The length is passed because the text holds NULs and would otherwise end at the first one: 3
  // bytes, then 8 for <b>x</b>, then NUL and newline make 13. The expected chapter below is 22
  // bytes of header line plus these 13, hence 35.
  tree.Write("site/binary.html", std::string("\0\x01\xff<b>x</b>\0\n", 13));
  tree.Write("site/\xff\xfe.html", "odd name\n");
  Result r = Run({"--quiet", "--no-signature", "site", "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = Output();
  // Each chapter is searched for on its own, so the order of the odd names does not matter.
  // substr(5) drops "site/" from deep, which the literal before it already supplies.
  for (const std::string& header :
       {"<new>site/" + deep.substr(5) + "/bottom.html\nbottom\n", std::string("<new>site/empty.html\n"),
        std::string("<new>site/binary.html\n\0\x01\xff<B>x</B>\0\n", 35),
        std::string("<new>site/\xff\xfe.html\nodd name\n")}) {
    EXPECT_NE(out.find(header), std::string::npos) << header;
  }
  EXPECT_EQ(out.find("back-to-top"), std::string::npos) << "a link to a folder is not walked";

  Result nothing = Run({"--quiet", "site/none", "out.txt"});
  EXPECT_EQ(nothing.status, 1) << "a source text naming nothing is an error";
  EXPECT_EQ(nothing.err, "quillox-cli: Cannot read the source folder site/none: No such file or directory\n");
  // Both runs name the same out.txt, so equality with the text read before shows that the failed
  // one left it alone.
  EXPECT_EQ(Output(), out) << "and the earlier import file stays";
}

// Where quillox.ini and signature.txt come from without --config and --signature, with
// a scratch home and scratch XDG variables. Each place's list names an extension of its
// own and its signature says where it lay, so the import file shows what was read.
class ConfigSearch : public ::testing::Test {
 protected:
  // One page per label, such as p.home, in a single site. A list that reads "home" selects only
  // that page, so the chapter's name tells which list was used.
  ConfigSearch() {
    for (const auto& [label, folder] : places) tree.Write("work/site/p." + label, "P\n");
  }

  // The variables every case starts from; "@" stands for the scratch root.
  std::vector<std::string> Environment(std::vector<std::string> changes) const {
    // A bare name unsets the variable, which keeps the tester's own XDG_CONFIG_HOME out of the
    // run. A case's changes are appended after these, so that they come later than the default for
    // the same name.
    std::vector<std::string> env = {"HOME=@/home", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS=@/a:@/b"};
    env.insert(env.end(), changes.begin(), changes.end());
    for (std::string& variable : env) {
      // Loops because a value can hold several marks: with a root of /t, "XDG_CONFIG_DIRS=@/a:@/b"
      // becomes "XDG_CONFIG_DIRS=/t/a:/t/b".
      for (std::size_t at; (at = variable.find('@')) != std::string::npos;) variable.replace(at, 1, tree.Root());
    }
    return env;
  }

  Result Run(const std::vector<std::string>& options, const std::vector<std::string>& changes) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"site", "out.txt"});
    // The run starts in work, not in the root, so work is the current folder of these cases and
    // "../given.ini" in an option leads to the root.
    return RunCli(tree.Path("work"), args, -1, Environment(changes));
  }

  // Label to folder below the root. A label serves as list content, page extension and signature
  // text at once, so a new place needs only an entry here. The two places below work are where
  // relative XDG values would lead from the current folder, and must never be read.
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

// The list and the signature are looked for separately. With the list in a and signatures in b and
// home, a has none beside its list, so the search starts over from the current folder and takes
// home before b.
TEST_F(ConfigSearch, TheFirstListFoundIsReadWithTheSignatureBesideIt) {
  tree.Write("given.ini", "given\n");
  tree.Write("work/site/p.given", "P\n");
  tree.Write("given.sig", "given");
  struct {
    const char* reason;
    // Lists are placed in more folders than the expected one, so that a wrong order shows up as
    // another label's chapter.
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
    for (const auto& [label, folder] : places) {
      // Clears what the previous case placed, or its lists would win in this one. remove returns
      // false for a file that is not there, so places never filled need no check.
      std::filesystem::remove(tree.Path(folder + "/quillox.ini"));
      std::filesystem::remove(tree.Path(folder + "/signature.txt"));
    }
    for (const std::string& label : c.lists) tree.Write(places.at(label) + "/quillox.ini", label + "\n");
    for (const std::string& label : c.signatures) tree.Write(places.at(label) + "/signature.txt", label);
    Result r = Run(c.options, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    // For read "home" and signature "home" this is "<new>site/p.home\nP\n<BR><BR><HR>\nhome\n".
    // Without a signature the separator must be missing too, not just the text.
    EXPECT_EQ(TempTree::Read(tree.Path("work/out.txt")),
              "<new>site/p." + c.read + "\nP\n" +
                  (c.signature.empty() ? "" : "<BR><BR><HR>\n" + c.signature + "\n"));
  }
}

TEST_F(ConfigSearch, NoListAnywhereNamesEveryFolderSearched) {
  // The installed folder lies outside the scratch tree and is searched last; a list there would be
  // found and the error under test could not occur.
  if (::access((std::string(kInstalledConfigFolder) + "/quillox.ini").c_str(), F_OK) == 0) {
    GTEST_SKIP() << "this machine has an installed quillox.ini";
  }
  // A signature alone must not make its folder count as the place of the list.
  tree.Write("home/.config/quillox/signature.txt", "home");
  Result r = Run({}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillox-cli: Quillox.ini file not found\n"
                   "quillox-cli: searched: " + tree.Path("work") + "\n"
                   "quillox-cli: searched: " + tree.Path("home/.config/quillox") + "\n"
                   "quillox-cli: searched: " + tree.Path("a/quillox") + "\n"
                   "quillox-cli: searched: " + tree.Path("b/quillox") + "\n"
                   "quillox-cli: searched: " + kInstalledConfigFolder + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(tree.Path("work/out.txt")));

  // Now a search would succeed, so the failure below can only come from --config naming a file
  // that is missing.
  tree.Write("home/.config/quillox/quillox.ini", "home\n");
  Result given = Run({"--config", "missing.ini"}, {});
  EXPECT_EQ(given.status, 1);
  EXPECT_EQ(given.err, "quillox-cli: Quillox.ini file not found\n"
                       "quillox-cli: Cannot read the extension list missing.ini: No such file or directory\n")
      << "a named list is not searched for";
}

}  // namespace
}  // namespace quillox
