/*
 * Presses Go on a ConversionRun over real files in a temporary tree, then checks the book it
 * wrote, the calls it made on its window and what it reports of itself. RunFixture ties the parts
 * together: an extension list decides which files count as pages, the source set collects them,
 * and the run reads its options from a recording host that stands in for the window. A test writes
 * its files, sets the host's options and calls Go, or OnGo where the book is not wanted straight
 * away. One run, one set and one host serve a whole test, so a loop over rows also shows that
 * nothing leaks from one command into the next; rows that compare events clear them first. The
 * later tests repeat a command with different numbers of workers and expect the same result.
 */
#include "engine/conversion_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "discovery/ascii_case.h"
#include "discovery/folder_listing.h"
#include "engine/page_reader.h"
#include "tests/support/file_limit.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using namespace std::string_literals;

// Writes down every call the run makes of its window, in order.
class RecordingHost : public RunHost {
 public:
  // Handed out afresh at every ReadOptions, so a test changes a command by changing this between
  // two runs.
  ConversionOptions options;
  // The fixture points this at the tree's root, which is where the tests put the default
  // signature.txt.
  std::string startupFolder;
  std::vector<std::string> events;
  // Runs after "pump" is recorded, which is between one page's status and the next page, so a test
  // can change the files or the process in the middle of a run. It may stay empty: calling an
  // empty std::function throws, hence the check in PumpMessages.
  std::function<void()> onPump;

  ConversionOptions ReadOptions() override { return options; }
  void SetStatusText(const std::string& text) override { events.push_back("status " + text); }
  void SetProgress(int position) override { events.push_back("progress " + std::to_string(position)); }
  void EnableInputs(bool enable) override { events.push_back(enable ? "enable" : "disable"); }
  void PumpMessages() override {
    events.push_back("pump");
    if (onPump) onPump();
  }
  void ShowMessage(const std::string& text, const std::string& title, MessageKind kind) override {
    // Indexed by the enumerator's value, so the words must stand in the order of MessageKind, and
    // a new kind needs a word here.
    const char* kinds[] = {"error", "information", "stop"};
    events.push_back(std::string(kinds[static_cast<int>(kind)]) + " " + title + " | " + text);
  }
  std::string StartupFolder() override { return startupFolder; }

  // Stop messages are not among these; a test that expects one has to ask Starting for it.
  std::vector<std::string> Messages() const { return Starting({"error ", "information "}); }
  // Keeps the order of the events, not that of the prefixes. An event is added once for each
  // prefix it matches, so prefixes that overlap would list it twice.
  std::vector<std::string> Starting(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      for (const char* prefix : prefixes) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // plain "starts with" test.
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
      }
    }
    return out;
  }
};

// Follows the output's file name in the completion message; the name comes without its folder, as
// in "Processing complete - Out.TXT".
const std::string kReady = " is ready to import into the windows version of Lectorix";

// A source folder "Site" of plain-text pages (their bodies pass the converter as they
// are), the output beside it, and a recording host pointed at both.
class RunFixture : public ::testing::Test {
 protected:
  // Only .html and .htm files are pages here. The source folder is not made yet: a test's first
  // write below Site, or MakeDir, does that. Options not set here keep the defaults of
  // ConversionOptions.
  RunFixture() {
    NoListHost listHost;
    list.Load(tree.Write("quillox.ini", "html\nhtm\n"), listHost);
    host.startupFolder = tree.Root();
    host.options.sourceFolder = tree.Path("Site");
    host.options.outputFile = tree.Path("Out.TXT");
    host.options.includeSignature = false;
    host.options.recurse = false;
  }
  // Takes the path from the options at the time of the call, so a test may redirect the output
  // first. The book is read only after OnGo has returned.
  std::string Go() {
    run.OnGo();
    return testing::TempTree::Read(host.options.outputFile);
  }

  // Ignores what the extension list would tell its dialog, so a list that failed to load shows up
  // only as pages missing from a book.
  struct NoListHost : ExtensionListHost {
    void ShowStopMessage(const std::string&, const std::string&) override {}
    void EndMainDialog() override {}
  };
  // The order of these members matters: files refers to list, and run refers to host and files, so
  // each is built after what it uses and destroyed before it. The tree comes first and so outlasts
  // them all.
  testing::TempTree tree;
  ExtensionList list;
  SourceFileSet files{list};
  RecordingHost host;
  ConversionRun run{host, files};
};

// The last step is 99 because the bar moves by a whole-number step: 100 / 3 = 33, taken three
// times. Computing 3 * 100 / 3 would give 100. The inputs are enabled again and the bar reset
// before the completion message is shown.
TEST_F(RunFixture, ThreeFilesStepTo99AndBack) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/b.html", "B\n");
  tree.Write("Site/c.html", "C\n");
  EXPECT_EQ(Go(), "<new>a.html\nA\n<new>b.html\nB\n<new>c.html\nC\n");
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "status Locating files.....", "disable",
                             "progress 33", "status Processed 1/3 files", "pump",
                             "progress 66", "status Processed 2/3 files", "pump",
                             "progress 99", "status Processed 3/3 files", "pump",
                             "status Done (processed 3 files)", "enable", "progress 0",
                             "information Quillox Information | Processing complete - Out.TXT" + kReady}));
}

// Here the step divides evenly, 100 / 2 = 50, so the bar does reach 100 before the final reset to
// 0.
TEST_F(RunFixture, TwoFilesReachAHundred) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/b.html", "B\n");
  Go();
  EXPECT_EQ(host.Starting({"progress"}),
            (std::vector<std::string>{"progress 50", "progress 100", "progress 0"}));
}

// With no pages there is no step to compute, so a division by the page count must not be reached.
// No page means no pump either; the one progress event is the final reset.
TEST_F(RunFixture, EmptySetGivesAnEmptyFileAndStillCompletes) {
  tree.MakeDir("Site");
  EXPECT_EQ(Go(), "");
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "status Locating files.....", "disable",
                             "status Done (processed 0 files)", "enable", "progress 0",
                             "information Quillox Information | Processing complete - Out.TXT" + kReady}));
}

// Each row leaves later boxes empty where it can, which fixes the order of the checks: start file,
// then source folder, then output. "x" and "site" need not exist, because a box is only tested for
// being empty.
TEST_F(RunFixture, ChecksStopAtTheFirstEmptyBox) {
  struct {
    const char* reason;
    bool startFileMode;
    std::string startFile, source, output;
    const char* message;
  } cases[] = {
      {"start-file mode with every box empty", true, "", "", "",
       "Please specify a start file, or change mode back to default"},
      {"no folder", false, "", "", "", "Please specify a directory to Quillox"},
      {"no output", true, "x", "site", "", "Please specify an output file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    tree.Write("left/over.html");
    // Fills the set from an unrelated folder before each row; without this, finding it empty after
    // the run would prove nothing.
    files.CollectSourceFiles(tree.Path("left"), false);
    host.events.clear();
    host.options.startFileMode = c.startFileMode;
    host.options.startFile = c.startFile;
    host.options.sourceFolder = c.source;
    host.options.outputFile = c.output;
    run.OnGo();
    // The single event also shows that a refused command neither sets the status nor disables the
    // inputs.
    EXPECT_EQ(host.events, std::vector<std::string>{std::string("error Quillox Error ! | ") + c.message});
    EXPECT_TRUE(files.empty()) << "the set is emptied before the checks";
    EXPECT_TRUE(run.Failed());
  }
}

// Names are put in lower case as well: "Page One.html" becomes "page-one.html". With recursion the
// text after the last separator of the source is put in front, so "Site" gives "site/index.html",
// while "Site/" has nothing after its separator and gives "/index.html".
TEST_F(RunFixture, ChapterNamesAndSeparatorLines) {
  tree.Write("Site/index.html", "I\n");
  tree.Write("Site/sub/Page One.html", "P\n");
  tree.Write("Site/my page.htm", "M\n");
  struct {
    const char* reason;
    std::string source;
    bool recurse, reformat;
    std::string expected;
  } cases[] = {
      {"flat: names are below the folder, spaces become dashes", tree.Path("Site"), false, true,
       "<new>index.html\nI\n<new>my-page.htm\nM\n"},
      {"recursive: names start with the folder's own name", tree.Path("Site"), true, true,
       "<new>site/index.html\nI\n<new>site/my-page.htm\nM\n<new>site/sub/page-one.html\nP\n"},
      {"trailing separator: the folder name is empty, names begin with a slash",
       tree.Path("Site/"), true, true,
       "<new>/index.html\nI\n<new>/my-page.htm\nM\n<new>/sub/page-one.html\nP\n"},
      {"no reformat: a separator line before every header", tree.Path("Site"), false, false,
       "\n<new>index.html\nI\n\n<new>my-page.htm\nM\n"},
      {"a page given directly goes by its own name", tree.Path("Site/sub/Page One.html"), false, true,
       "<new>page-one.html\nP\n"},
      {"the same with recursion", tree.Path("Site/sub/Page One.html"), true, true,
       "<new>page-one.html\nP\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    host.options.sourceFolder = c.source;
    host.options.recurse = c.recurse;
    host.options.reformat = c.reformat;
    // All rows write to the same output file, so each run must replace the whole text of the one
    // before.
    EXPECT_EQ(Go(), c.expected);
  }
}

TEST_F(RunFixture, FolderTextWithoutSeparatorNamesChaptersFromIt) {
  tree.Write("site/index.html", "I\n");
  // The working directory belongs to the whole process, so it is put back at the end. The check in
  // between is an EXPECT, which carries on after a failure and so cannot skip that step.
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(tree.Root());
  host.options.sourceFolder = "site";
  host.options.recurse = true;
  host.options.outputFile = "out.txt";
  run.OnGo();
  // Read through the full path, which shows that the relative output name was resolved against the
  // working directory.
  EXPECT_EQ(testing::TempTree::Read(tree.Path("out.txt")), "<new>site/index.html\nI\n");
  std::filesystem::current_path(back);
}

// Membership ignores case, so B.HTML finds b.html. The start file moves to the front and is not
// written again in its old place: the others keep their order and the count stays at three. A
// start file outside the set changes nothing in the order.
TEST_F(RunFixture, StartFileComesFirstWhenItIsAMember) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/b.html", "B\n");
  tree.Write("Site/c.html", "C\n");
  host.options.startFileMode = true;
  struct {
    const char* reason;
    std::string startFile;
    std::string expected;
  } cases[] = {
      {"a member, spelt in upper case", tree.Path("Site/B.HTML"),
       "<new>b.html\nB\n<new>a.html\nA\n<new>c.html\nC\n"},
      {"not a member: plain set order", tree.Path("elsewhere.html"),
       "<new>a.html\nA\n<new>b.html\nB\n<new>c.html\nC\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    host.events.clear();
    host.options.startFile = c.startFile;
    EXPECT_EQ(Go(), c.expected);
    EXPECT_EQ(host.Starting({"status"}),
              (std::vector<std::string>{"status Locating files.....", "status Processed 1/3 files",
                                        "status Processed 2/3 files", "status Processed 3/3 files",
                                        "status Done (processed 3 files)"}));
  }
}

TEST_F(RunFixture, SignatureBlockEndsEveryChapterOnlyWhenLoaded) {
  tree.Write("Site/a.html", "A");
  tree.Write("Site/empty.html", "");
  tree.Write("signature.txt", "Signed\r\n");
  host.options.includeSignature = true;
  // The signature's bytes are copied with their own line end and a newline is added, so
  // "Signed\r\n" ends in "\r\n\n". The block follows the page's last byte directly, and an empty
  // page gets one too.
  EXPECT_EQ(Go(), "<new>a.html\nA<BR><BR><HR>\nSigned\r\n\n<new>empty.html\n<BR><BR><HR>\nSigned\r\n\n");

  host.options.includeSignature = false;
  EXPECT_EQ(Go(), "<new>a.html\nA<new>empty.html\n") << "the previous command's signature is gone";

  tree.Write("signature.txt", "");
  host.options.includeSignature = true;
  EXPECT_EQ(Go(), "<new>a.html\nA<new>empty.html\n") << "a signature of 0 bytes gives no block";

  tree.Write("elsewhere.sig", "S");
  // Replaces the default path in the startup folder, where signature.txt is still empty at this
  // point, so the "S" can only come from the new file.
  run.SetSignaturePath(tree.Path("elsewhere.sig"));
  EXPECT_EQ(Go(), "<new>a.html\nA<BR><BR><HR>\nS\n<new>empty.html\n<BR><BR><HR>\nS\n");
}

TEST_F(RunFixture, OutputThatCannotBeCreatedIsReportedNotCompleted) {
  tree.Write("Site/a.html", "A\n");
  host.options.outputFile = tree.Path("no/such/folder/out.txt");
  run.OnGo();
  // Neither "disable" nor "enable" appears: the output is tried before the inputs are locked, so
  // this way out has nothing to unlock.
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "status Locating files.....", "progress 0",
                             "error Quillox Error ! | Cannot create the output file " +
                                 host.options.outputFile + ": No such file or directory"}));
  EXPECT_TRUE(run.Failed());
}

TEST_F(RunFixture, WriteErrorIsReportedAtTheLatestOnClose) {
  // This device opens normally and fails every write for lack of space. A page this small may sit
  // in a buffer until the file is closed, so the error of that last flush must be reported too.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  tree.Write("Site/a.html", "A\n");
  host.options.outputFile = "/dev/full";
  run.OnGo();
  std::vector<std::string> messages = host.Messages();
  // Exactly one message: the error takes the place of the completion and does not come in addition
  // to it.
  EXPECT_EQ(messages, std::vector<std::string>{
                          "error Quillox Error ! | Cannot write the output file /dev/full: "
                          "No space left on device"});
  EXPECT_TRUE(run.Failed());
}

TEST_F(RunFixture, OutputThatIsASourcePageIsRefusedUntouched) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/b.html", "keep me\n");
  // The first argument is the link's target, the second its name in the tree: alias.txt leads to
  // Site/b.html.
  tree.Link(tree.Path("Site/b.html"), "alias.txt");
  struct {
    const char* reason;
    std::string output;
  } cases[] = {
      {"another spelling of the path", tree.Path("Site/./b.html")},
      {"a link to the page", tree.Path("alias.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    host.events.clear();
    host.options.outputFile = c.output;
    run.OnGo();
    // Comparing the path texts would let both rows through, so it is the file itself that has to
    // be recognised. The message gives the output as it was typed and the page as the set spells
    // it.
    EXPECT_EQ(host.Messages(), std::vector<std::string>{
                                   "error Quillox Error ! | The output file " + c.output +
                                   " is the source file " + tree.Path("Site/b.html") +
                                   "; nothing was written"});
    // The refusal has to come before the output is opened for writing, since that would already
    // empty the page.
    EXPECT_EQ(testing::TempTree::Read(tree.Path("Site/b.html")), "keep me\n");
  }
}

TEST_F(RunFixture, OutputThatIsAnotherInputIsRefusedUntouched) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/A.HTML", "twin\n");
  tree.Write("signature.txt", "Signed\n");
  // Makes signature.txt an input of this command.
  host.options.includeSignature = true;
  // The first of the two the system lists becomes the member; the other is the twin.
  std::string twin = "a.html";
  // The system's listing order, not the names, decides which of the two becomes the member, so the
  // test lists the folder itself. Site holds just these two files, which makes the first entry one
  // of them.
  Folder site;
  std::vector<FolderEntry> listed;
  ASSERT_TRUE(site.Open(tree.Path("Site")) && site.List(listed));
  if (listed[0].name == "a.html") twin = "A.HTML";
  struct {
    const char* reason;
    std::string output;
    std::string input;
  } cases[] = {
      {"the extension list in use", tree.Path("quillox.ini"), "the extension list " + tree.Path("quillox.ini")},
      {"the default signature", tree.Path("signature.txt"), "the signature file " + tree.Path("signature.txt")},
      {"a page the set left out as a case twin of a member", tree.Path("Site/" + twin),
       "the source file " + tree.Path("Site/" + twin)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The files differ from row to row, so each row remembers its own text to compare afterwards.
    const std::string before = testing::TempTree::Read(c.output);
    host.events.clear();
    host.options.outputFile = c.output;
    run.OnGo();
    // The bar is reset after the message here, whereas a folder or output that cannot be opened
    // resets it before.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               "status Locating files.....",
                               "error Quillox Error ! | The output file " + c.output + " is " + c.input +
                                   "; nothing was written",
                               "progress 0"}));
    EXPECT_EQ(testing::TempTree::Read(c.output), before);
  }
}

TEST_F(RunFixture, SourceThatCannotBeReadIsAnErrorAndWritesNothing) {
  tree.Write("Out.TXT", "earlier\n");
  // The file exists, but .txt is not in the extension list, so the set stays empty without an
  // error.
  tree.Write("page.txt", "unlisted\n");
  struct {
    const char* reason;
    std::string source;
    std::vector<std::string> events;
  } cases[] = {
      {"a folder that is not there", tree.Path("Sitee"),
       {"status Locating files.....", "progress 0",
        "error Quillox Error ! | Cannot read the source folder " + tree.Path("Sitee") +
            ": No such file or directory"}},
      {"a file that is there but not listed still runs, to an empty book", tree.Path("page.txt"),
       {"status Locating files.....", "disable", "status Done (processed 0 files)", "enable", "progress 0",
        "information Quillox Information | Processing complete - Out.TXT" + kReady}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The second row empties the output, so each row starts from a known earlier text.
    tree.Write("Out.TXT", "earlier\n");
    host.events.clear();
    host.options.sourceFolder = c.source;
    run.OnGo();
    EXPECT_EQ(host.events, c.events);
  }
  EXPECT_EQ(testing::TempTree::Read(tree.Path("Out.TXT")), "") << "the last run wrote its empty book";
}

TEST_F(RunFixture, UnreadablePagesGetEmptyChaptersAndOneMessage) {
  tree.Write("Site/a.html", "A\n");
  tree.Link(tree.Path("Site/nowhere"), "Site/b.html");
  tree.Write("Site/c.html", "C\n");
  tree.Write("Site/d.html", "D\n");
  // A plain open of a FIFO that nobody writes to blocks, so a run that opened it like an ordinary
  // page would hang here.
  ASSERT_EQ(::mkfifo(tree.Path("Site/e.html").c_str(), 0644), 0);
  // A page that vanishes between the collection and its chapter. Workers would have
  // read it before the pump that removes it, so this run has none.
  run.SetJobs(1);
  // Every pump tries the removal; the first, after a.html, does the work and the later ones find
  // nothing. That is early enough, since d.html has not had its turn.
  host.onPump = [&] { std::remove(tree.Path("Site/d.html").c_str()); };
  EXPECT_EQ(Go(), "<new>a.html\nA\n<new>b.html\n<new>c.html\nC\n<new>d.html\n<new>e.html\n");
  // All unreadable pages share one message, a line each in set order, and it comes before the
  // completion. Each of them still has its header in the book.
  EXPECT_EQ(host.Messages(), (std::vector<std::string>{
                                 "error Quillox Error ! | These source files could not be read; "
                                 "their chapters are empty:\n" +
                                     tree.Path("Site/b.html") + ": No such file or directory\n" +
                                     tree.Path("Site/d.html") + ": No such file or directory\n" +
                                     tree.Path("Site/e.html") + ": not a regular file",
                                 "information Quillox Information | Processing complete - Out.TXT" +
                                     kReady}));
  // A finished book with empty chapters still counts as a failed run.
  EXPECT_TRUE(run.Failed());
}

// A page that cannot be opened because the table of open files is full, with nothing
// of the run's own to close, is no unreadable page: the run ends and says why, and
// the earlier book stays.
TEST_F(RunFixture, AFullTableOfOpenFilesEndsTheRunAndKeepsTheEarlierBook) {
  tree.Write("Site/a.html", "A\n");
  tree.Write("Site/b.html", "B\n");
  tree.Write("Out.TXT", "earlier\n");
  run.SetJobs(1);
  std::unique_ptr<testing::FileLimit> limit;
  std::string soft;
  // The first pump comes after a.html, with whatever the run keeps open already counted in the
  // table, so b.html is the page that finds it full. Later pumps return at once, so the limit is
  // set only once.
  host.onPump = [&] {
    if (limit != nullptr) return;
    // Noted before the limit is set, because the error message has to quote this number. If 7 were
    // the lowest free descriptor, a limit of 7 would allow 0 to 6, all of them taken.
    soft = std::to_string(testing::FileLimit::LowestFree());
    limit = std::make_unique<testing::FileLimit>(testing::FileLimit::LowestFree());
  };
  run.OnGo();
  limit.reset();  // before the book is read: the test needs a descriptor for that
  const std::string book = testing::TempTree::Read(host.options.outputFile);
  // Chapter a was already processed when the run ended, so nothing of the unfinished book may have
  // reached Out.TXT.
  EXPECT_EQ(book, "earlier\n");
  EXPECT_TRUE(run.Failed());
  EXPECT_EQ(host.Messages(), (std::vector<std::string>{"error Quillox Error ! | Cannot read the source file " +
                                                       tree.Path("Site/b.html") +
                                                       ": Too many open files (the limit of open files is " + soft +
                                                       "); " + tree.Path("Out.TXT") + " was left as it was"}));
}

// A few thousand pages over nested folders, with what goes wrong in real trees among
// them: dangling and looping links, FIFOs, links to pages and to folders, a folder
// that looks like a page, an unreadable page, empty pages and pages larger than a
// worker's read buffer. The bodies vary (tags, entities, links, scripts), so a page
// written in the wrong place or cut short shows.
void MakeMixedTree(const testing::TempTree& tree) {
  // A fixed seed gives the same tree every time, so a difference that is found can be found again.
  std::uint32_t seed = 12345;
  // The comma first advances the seed, then returns its upper bits. The lowest bits of such a
  // generator repeat after a few steps, hence the shift. Unsigned overflow wraps and is well
  // defined.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
  // The draw below takes next() % 10, so this must hold ten pieces. UTF-8 and Latin-1 bytes are
  // both among them, so the pages differ in encoding as well.
  const char* pieces[] = {"<p>Text ", "<b>bold</b> ", "&amp; &eacute; ", "<a href=\"../f3/p1.html#x\">up</a> ",
                          "<script>var a = '<p>';</script>", "<title>T</title>", "\tline\r\n", "<BR>\n",
                          "caf\xC3\xA9 &#39;&rarr;&#x4E2D; ", "na\xEFve "};
  for (int f = 0; f < 30; ++f) {
    // Every third folder keeps its pages one level deeper: f0, f3, f6 and so on have them in Deep.
    // A path built by hand, like the links below, has to allow for that.
    const std::string folder = "Site/f" + std::to_string(f) + (f % 3 == 0 ? "/Deep" : "");
    for (int p = 0; p < 100; ++p) {
      std::string body = "<html>page " + std::to_string(f) + "/" + std::to_string(p) + "\n";
      for (unsigned n = next() % 40; n > 0; --n) body += pieces[next() % 10];
      // Cleared after its pieces are drawn, so the empty page does not shift the bodies of the
      // pages that follow.
      if (p == 7) body.clear();
      tree.Write(folder + "/p" + std::to_string(p) + ".html", body);
    }
  }
  std::string big;
  while (big.size() < (std::size_t{3} << 20)) big += "<p>A page larger than the read buffer &amp; more.</p>\n";
  tree.Write("Site/big/utf8.html", big + "caf\xC3\xA9 &rarr;");
  std::string spaced = "caf\xC3\xA9";
  while (spaced.size() < (std::size_t{3} << 20)) spaced += "<p>A UTF-8 page&nbsp;of spaces.</p>\n";
  tree.Write("Site/big/nbsp.html", spaced);
  // After the two-byte mark come 2^20 + 1 bytes, an odd number, so the page ends in half a UTF-16
  // unit.
  tree.Write("Site/big/utf16.html", "\xFF\xFE" + std::string(1 << 20, 'x') + "\xE9");
  // Its one shift into JIS X 0208 lasts the page: a piece converted apart, which
  // never saw it, reads its bytes as ASCII.
  std::string shifted = "<meta charset=iso-2022-jp>\x1B$B";
  while (shifted.size() < (std::size_t{3} << 20)) shifted += "$\"$$";
  tree.Write("Site/big/shifted.html", shifted);
  tree.Write("Site/big/one.html", big);
  tree.Write("Site/big/two.htm", big + "<a href=\"one.html\">one</a>");
  tree.Link(tree.Path("Site/nowhere"), "Site/f1/dangling.html");
  // A relative target is resolved in the link's own folder, so this link leads to itself and fails
  // with a different error from the dangling one.
  tree.Link("loop.html", "Site/f2/loop.html");
  tree.Link(tree.Path("Site/f4/p5.html"), "Site/f4/alias.html");
  tree.Link(tree.Path("Site/f5"), "Site/f4/folder.html");
  tree.MakeDir("Site/f6/looks-like.html");
  // On failure ASSERT_EQ returns from this function alone, which is why the function must return
  // void; the test that called it carries on.
  ASSERT_EQ(::mkfifo(tree.Path("Site/f7/pipe.html").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(tree.Path("Site/f9/Deep/pipe.htm").c_str(), 0644), 0);
  // Root reads it all the same; then it is one more page.
  ::chmod(tree.Write("Site/f8/locked.html", "secret").c_str(), 0);
  tree.Write("signature.txt", "Signed\r\n");
}

TEST_F(RunFixture, FileStatusesAndMessagesAreTheSameForAnyNumberOfWorkers) {
  MakeMixedTree(tree);
  struct {
    const char* reason;
    bool reformat, recurse, signature, startFileMode;
    BookCharset charset;
  } cases[] = {
      {"every option on, a start file first", true, true, true, true, BookCharset::Keep},
      {"every option off", false, false, false, false, BookCharset::Keep},
      {"in UTF-8", true, true, true, true, BookCharset::Utf8},
      {"in windows-1252", true, true, true, false, BookCharset::Windows1252},
      {"in windows-1252 without reformatting", false, true, false, false, BookCharset::Windows1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    host.options.charset = c.charset;
    host.options.reformat = c.reformat;
    host.options.recurse = c.recurse;
    host.options.includeSignature = c.signature;
    host.options.startFileMode = c.startFileMode;
    host.options.startFile = tree.Path("Site/f9/p50.html");
    // Without recursion only f1 is read, which is flat and holds the dangling link. So that row,
    // too, has an unreadable page and shows the two messages expected at the end.
    host.options.sourceFolder = tree.Path(c.recurse ? "Site" : "Site/f1");
    std::string expectedFile;
    std::vector<std::string> expectedEvents;
    std::size_t expectedMixed = 0;
    // One job must come first: its book, events and count are what the other numbers of workers
    // are held to.
    for (unsigned jobs : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      host.events.clear();
      run.SetJobs(jobs);
      const std::string file = Go();
      if (jobs == 1) {
        expectedFile = file;
        expectedEvents = host.events;
        expectedMixed = run.Summary().mixedPages;
        continue;
      }
      // Compared as a bool because EXPECT_EQ would print both books, which run to several
      // megabytes.
      EXPECT_TRUE(file == expectedFile) << "the import file differs";
      EXPECT_EQ(host.events, expectedEvents);
      EXPECT_EQ(run.Summary().mixedPages, expectedMixed);
    }
    EXPECT_EQ(host.Messages().size(), 2u) << "the unreadable pages, then the completion";
  }
}

// Names in a book in one set: chapter names and link addresses from UTF-8 and Latin-1
// file names, one that windows-1252 cannot hold kept in UTF-8.
TEST_F(RunFixture, NamesAndLinksInEachSet) {
  tree.Write("Site/caf\xC3\xA9.html", "<a href='\xE4\xB8\xAD.html'>x</a>");
  tree.Write("Site/d\xE9j\xE0/p.html", "<a href=caf\xC3\xA9.htm>y</a>");
  tree.Write("Site/\xE4\xB8\xAD.html", "z");
  host.options.recurse = true;
  // A link is resolved against its page's folder, and its file name goes to upper case in the
  // ASCII letters only, so the bytes of an accented letter stay. For UTF-8 the folder's bytes E9
  // and E0 are not valid UTF-8 and are read as windows-1252, giving C3 A9 and C3 A0.
  struct {
    BookCharset charset;
    std::string expected;
  } cases[] = {
      {BookCharset::Keep,
       "<new>site/caf\xC3\xA9.html\n<A:Site/\xE4\xB8\xAD.HTML>x</A>"
       "<new>site/d\xE9j\xE0/p.html\n<A:Site/d\xE9j\xE0/CAF\xC3\xA9.HTM>y</A>"
       "<new>site/\xE4\xB8\xAD.html\nz"},
      {BookCharset::Utf8,
       "<new>site/caf\xC3\xA9.html\n<A:Site/\xE4\xB8\xAD.HTML>x</A>"
       "<new>site/d\xC3\xA9j\xC3\xA0/p.html\n<A:Site/d\xC3\xA9j\xC3\xA0/CAF\xC3\xA9.HTM>y</A>"
       "<new>site/\xE4\xB8\xAD.html\nz"},
      {BookCharset::Windows1252,
       "<new>site/caf\xE9.html\n<A:Site/\xE4\xB8\xAD.HTML>x</A>"
       "<new>site/d\xE9j\xE0/p.html\n<A:Site/d\xE9j\xE0/CAF\xE9.HTM>y</A>"
       "<new>site/\xE4\xB8\xAD.html\nz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    host.options.charset = c.charset;
    EXPECT_EQ(Go(), c.expected);
  }
}

TEST_F(RunFixture, SignatureInEachSet) {
  tree.Write("Site/a.html", "A");
  host.options.includeSignature = true;
  // The s suffix keeps the zero bytes of the UTF-16 row; as a plain literal it would end after
  // "h". The row with a mark alone still gets its block, unlike a signature file of 0 bytes, which
  // gives none.
  struct {
    std::string signature;
    BookCharset charset;
    std::string block;
    const char* reason;
  } cases[] = {
      {"Sign\xC3\xA9", BookCharset::Keep, "Sign\xC3\xA9", "keep copies its bytes"},
      {"Sign\xC3\xA9", BookCharset::Utf8, "Sign\xC3\xA9", "UTF-8 stays"},
      {"Sign\xC3\xA9", BookCharset::Windows1252, "Sign\xE9", "UTF-8 into windows-1252"},
      {"Sign\xE9", BookCharset::Utf8, "Sign\xC3\xA9", "not UTF-8: windows-1252"},
      {"<meta charset=utf-8>\xE9", BookCharset::Utf8, "<meta charset=utf-8>\xC3\xA9", "no prescan"},
      {"\xFF\xFEh\0\xE9\0"s, BookCharset::Windows1252, "h\xE9", "its mark"},
      {"\xEF\xBB\xBF", BookCharset::Utf8, "", "a mark alone gives an empty block"},
      {"\xE2\x86\x92", BookCharset::Windows1252, "->", "transliterated like a page's text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The file is written anew for each row and the run is kept, so the signature has to be loaded
    // again by every command.
    tree.Write("signature.txt", c.signature);
    host.options.charset = c.charset;
    EXPECT_EQ(Go(), "<new>a.html\nA<BR><BR><HR>\n" + c.block + "\n");
  }
}

// Keep writes what it always wrote, and counts the UTF-8 pages that it wrote an entity
// into as a byte of 0x80 or more, or lost a numeric reference of.
TEST_F(RunFixture, KeepCountsTheUtf8PagesItMixed) {
  // The page's own C3 A9 is copied and &nbsp; becomes the single byte A0, which is not valid UTF-8
  // after it: that is what makes the page mixed.
  tree.Write("Site/a.html", "caf\xC3\xA9&nbsp;");
  tree.Write("Site/b.html", "caf\xC3\xA9&#39;");
  // No byte here is 0x80 or more, so only the declaration makes this a UTF-8 page; &eacute; is
  // then written as E9.
  tree.Write("Site/c.html", "<meta charset=utf-8>&eacute;");
  tree.Write("Site/d.html", "caf\xE9&nbsp;");
  // &amp; becomes an ASCII byte, and the unknown name is dropped without counting as a lost
  // character.
  tree.Write("Site/e.html", "caf\xC3\xA9&amp;&bogus;");
  // The script is left out of the book with its entity, so no high byte is written for it.
  tree.Write("Site/f.html", "caf\xC3\xA9<script>&nbsp;</script>");
  EXPECT_EQ(Go(),
            "<new>a.html\ncaf\xC3\xA9\xA0<new>b.html\ncaf\xC3\xA9<new>c.html\n\xE9<new>d.html\ncaf\xE9\xA0"
            "<new>e.html\ncaf\xC3\xA9&<new>f.html\ncaf\xC3\xA9");
  EXPECT_EQ(run.Summary().mixedPages, 3u) << "a, b and c; not the Latin-1 page, nor the two that lost no character";
}

// A page of several pieces is counted from all of its bytes, whichever thread read
// each piece: its one byte of 0x80 or more may come last.
TEST_F(RunFixture, KeepCountsALargePageByItsEveryPiece) {
  // Three pieces' worth of filler puts the entity in the first piece and the closing "caf" with
  // its letter in a fourth. The entity is therefore converted before the bytes that decide the
  // page's encoding have been seen.
  const std::string filler(3 * PageReader::kPieceSize, 'x');
  struct {
    std::string page;
    std::size_t mixed;
    const char* reason;
  } cases[] = {
      {"&eacute;" + filler + "caf\xC3\xA9", 1, "UTF-8 only in the last piece"},
      {"&eacute;" + filler + "caf\xE9", 0, "Latin-1 in the last piece"},
      {"<meta charset=utf-8>&eacute;" + filler, 1, "no high byte: declared in the head"},
      {"&eacute;" + filler, 0, "no high byte and no declaration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    tree.Write("Site/big.html", c.page);
    for (unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      run.SetJobs(jobs);
      Go();
      // The same run handles every row and both job counts, so an exact number also shows that the
      // count starts from zero with each command.
      EXPECT_EQ(run.Summary().mixedPages, c.mixed);
    }
  }
}

}  // namespace
}  // namespace quillox
