// The import file is replaced only by a run that finishes. Every file operation a run
// makes is failed in turn, and the run is interrupted by the signals that end a
// program from outside; each time the earlier import file is still there, whole, and
// no temporary file is left beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::CliChild;
using testing::CliOutcome;
using testing::TempTree;

const std::string kEarlier = "an earlier import file\n";

// Whatever the run left beside the output besides the output itself.
std::vector<std::string> Leftovers(const TempTree& tree) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".out.txt")) names.push_back(name);
  }
  return names;
}

// One traced call of the run: the system call, its ordinal among the calls of that
// name in the whole process (the count strace's "when" takes), and the file.
struct Call {
  std::string name;
  int ordinal;
  std::string file;  // as the run named it, or the descriptor's path below the tree
};

// Calls of the run on files of the tree and on stdout, read from strace -y output.
// The loader's and the sanitizers' own calls name absolute paths outside the tree.
std::vector<Call> RunsCalls(const std::string& trace, const std::string& root) {
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string name = line.substr(0, paren);
    const int ordinal = ++seen[name];
    std::string file;
    if (name == "openat" || name.starts_with("rename")) {
      const std::size_t open = line.find('"');
      const std::size_t close = line.find('"', open + 1);
      if (open == std::string::npos || close == std::string::npos) continue;
      file = line.substr(open + 1, close - open - 1);
      if (file.starts_with("/")) continue;
    } else {
      const std::size_t open = line.find('<', paren);
      const std::size_t close = line.find('>', open);
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string path = line.substr(open + 1, close - open - 1);
      if (line.compare(paren + 1, 2, "1<") == 0) {
        file = "stdout";
      } else if (path.starts_with(root + "/")) {
        file = path.substr(root.size() + 1);
      } else {
        continue;
      }
    }
    calls.push_back({name, ordinal, file});
  }
  return calls;
}

bool StraceWorks() {
  return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// A small run that touches every kind of file it can: the list, the folder, the
// signature, two pages, the output, stdout.
class FaultFixture : public ::testing::Test {
 protected:
  FaultFixture() {
    tree.Write("quillox.ini", "html\n");
    tree.Write("sig.txt", "S");
    tree.Write("site/a.html", "A\n");
    tree.Write("site/b.html", "B\n");
    tree.Write("out.txt", kEarlier);
  }
  CliOutcome Run(std::vector<std::string> strace) {
    strace.insert(strace.begin(), {"/usr/bin/env", "strace", "-qq", "-y"});
    // One thread, so that the trace's order is the run's: the pages are read by the
    // same code whatever the number of workers.
    return testing::RunCli(tree.Root(), {.args = {"--quiet", "--jobs", "1", "--config", "quillox.ini", "--signature",
                                                   "sig.txt", "site", "out.txt"},
                                         .under = strace,
                                         .inChild = testing::NoLeakCheck});
  }
  TempTree tree;
  const std::string book = "<new>site/a.html\nA\n<BR><BR><HR>\nS\n<new>site/b.html\nB\n<BR><BR><HR>\nS\n";
};

TEST_F(FaultFixture, EveryFileOperationFailsInTurnAndTheEarlierFileSurvives) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const std::string traced = "openat,read,pread64,getdents64,write,writev,close,rename,renameat,renameat2";
  const std::string tracePath = tree.Path("../" + std::filesystem::path(tree.Root()).filename().string() + ".trace");
  const CliOutcome dry = Run({"-o", tracePath, "-e", "trace=" + traced});
  ASSERT_EQ(dry.status, 0) << dry.err;
  ASSERT_EQ(TempTree::Read(tree.Path("out.txt")), book);
  const std::vector<Call> calls = RunsCalls(TempTree::Read(tracePath), tree.Root());
  std::filesystem::remove(tracePath);

  std::map<std::string, int> kinds;
  for (const Call& call : calls) ++kinds[call.name];
  EXPECT_GE(kinds["openat"], 6) << "list, folder, signature, two pages, output";
  EXPECT_GE(kinds["read"] + kinds["pread64"], 4);
  EXPECT_GE(kinds["getdents64"], 1);
  EXPECT_GE(kinds["writev"], 1) << "the output";
  EXPECT_GE(kinds["write"], 1) << "the completion";
  EXPECT_EQ(kinds["rename"] + kinds["renameat"] + kinds["renameat2"], 1);

  for (const Call& call : calls) {
    const std::string what = call.name + " #" + std::to_string(call.ordinal) + " on " + call.file;
    SCOPED_TRACE(what);
    tree.Write("out.txt", kEarlier);
    const bool write = call.name == "write" || call.name == "writev";
    const char* error = call.name == "openat" ? "EACCES" : write ? "ENOSPC" : "EIO";
    const std::string reason = call.name == "openat" ? "Permission denied"
                               : write ? "No space left on device"
                                       : "Input/output error";
    const CliOutcome r = Run({"-o", "/dev/null", "-e", "trace=" + call.name, "-e",
                              "inject=" + call.name + ":error=" + error + ":when=" +
                                  std::to_string(call.ordinal)});
    const std::string now = TempTree::Read(tree.Path("out.txt"));
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(Leftovers(tree).empty()) << "a temporary file was left";

    const bool output = call.file == "out.txt" || call.file.starts_with(".out.txt");
    const bool temporary = call.file.starts_with(".out.txt");
    if ((call.name == "close" && !temporary) || (call.name == "openat" && temporary)) {
      // A file that was only read, or the output only opened to see that it may be
      // written, has given all it had: nothing is lost. A new file that cannot be
      // made beside the output is made elsewhere and copied in.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(now, book);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    std::string message;
    if (call.file == "stdout") {
      message = "Cannot write the completion message: " + reason;
    } else if (call.file == "quillox.ini") {
      message = "Cannot read the extension list quillox.ini: " + reason;
    } else if (call.file == "sig.txt") {
      message = "Cannot read the signature file sig.txt: " + reason;
    } else if (call.file == "site") {
      message = "Cannot read the source folder site: " + reason;
    } else if (call.file.starts_with("site/")) {
      message = call.file + ": " + reason;
    } else if (output && call.name == "openat") {
      message = "Cannot create the output file out.txt: " + reason;
    } else {
      message = "Cannot write the output file out.txt: " + reason;
    }
    EXPECT_NE(r.err.find("quillox-cli: " + message + "\n"), std::string::npos) << r.err;
    if (call.file == "stdout" || call.file.starts_with("site/")) {
      // The book was finished: a page that could not be read has an empty chapter.
      EXPECT_NE(now, kEarlier);
      EXPECT_TRUE(now.starts_with("<new>site/a.html\n")) << now;
    } else {
      EXPECT_EQ(now, kEarlier);
      EXPECT_EQ(r.out, "") << "no completion message";
    }
  }
}

TEST(SafeOutput, SignalsMidRunKeepTheEarlierFileAndLeaveNoTemporary) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  std::string page;
  while (page.size() < (std::size_t{1} << 20)) page += "<p>A paragraph of <b>text</b> &amp; more.</p>\n";
  for (int i = 0; i < 80; ++i) tree.Write("site/p" + std::to_string(i) + ".html", page);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    tree.Write("out.txt", kEarlier);
    CliChild child(tree.Root(), {.args = {"--quiet", "--no-signature", "site", "out.txt"}});
    // Signalled once its temporary file is there, so mid-run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Leftovers(tree).empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(Leftovers(tree).empty()) << "the run never started its file";
    ::kill(child.Pid(), signal);
    const CliOutcome r = child.Wait();
    EXPECT_EQ(r.signal, signal) << "ended as the signal ends a program, status " << r.status;
    EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), kEarlier);
    EXPECT_TRUE(Leftovers(tree).empty()) << "a temporary file was left";
  }
}

// A book on a descriptor is written to it as it comes, and when that is standard
// output the completion message goes to stderr, never into the book.
TEST(SafeOutput, DescriptorsNamedAsTheOutputGetTheBookAndNothingElse) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  tree.Write("site/a.html", "<p>A &amp; B</p>\n");
  tree.Write("site/b.html", "<b>second</b>\n");
  const std::vector<std::string> options = {"--quiet", "--no-signature", "--config", "quillox.ini", "site"};
  const auto args = [&](const std::string& output) {
    std::vector<std::string> all = options;
    all.push_back(output);
    return all;
  };
  ASSERT_EQ(testing::RunCli(tree.Root(), {.args = args("ref.txt")}).status, 0);
  const std::string book = TempTree::Read(tree.Path("ref.txt"));
  ASSERT_FALSE(book.empty());
  const std::string ready = " is ready to import into the windows version of Lectorix\n";

  for (const std::string output : {"/dev/stdout", "-"}) {
    SCOPED_TRACE(output + " into a file");
    const CliOutcome r = testing::RunCli(tree.Root(), {.args = args(output)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, book) << "the message must not go into the book";
    EXPECT_NE(r.err.find("Processing complete - "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tree.Path("-"))) << "no file named -";
  }
  struct {
    const char* reason;
    std::string output;
    int fd;  // the pipe's end goes here in the child
  } pipes[] = {
      {"/dev/stdout into a pipe", "/dev/stdout", STDOUT_FILENO},
      {"a pipe given as /dev/fd/N, as >(...) gives it", "/dev/fd/7", 7},
  };
  for (const auto& p : pipes) {
    SCOPED_TRACE(p.reason);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int fd = p.fd;
    CliChild child(tree.Root(), {.args = args(p.output), .inChild = [&] {
                                   ::dup2(ends[1], fd);
                                   if (ends[1] != fd) ::close(ends[1]);
                                   ::close(ends[0]);
                                 }});
    ::close(ends[1]);
    std::string piped;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) piped.append(chunk, static_cast<std::size_t>(n));
    ::close(ends[0]);
    const CliOutcome r = child.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(piped, book);
    const std::string name = p.output.substr(p.output.rfind('/') + 1);
    EXPECT_EQ(p.fd == STDOUT_FILENO ? r.err : r.out, "Processing complete - " + name + ready);
  }
  if (std::system("command -v bash gzip >/dev/null 2>&1") == 0) {
    SCOPED_TRACE(">(gzip > book.gz)");
    const CliOutcome r = testing::RunCli(
        tree.Root(), {.args = options,
                      .under = {"/bin/bash", "-c", "\"$0\" \"$@\" >(gzip > book.gz); s=$?; wait $!; exit $s"}});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::system(("gzip -dc " + tree.Path("book.gz") + " > " + tree.Path("unzipped.txt")).c_str()), 0);
    EXPECT_EQ(TempTree::Read(tree.Path("unzipped.txt")), book);
  }
  {
    SCOPED_TRACE("standard output open on a source page");
    const std::string page = tree.Path("site/a.html");
    const CliOutcome r = testing::RunCli(tree.Root(), {.args = args("-"), .inChild = [&] {
                                                         const int fd = ::open(page.c_str(), O_WRONLY | O_APPEND);
                                                         ::dup2(fd, STDOUT_FILENO);
                                                       }});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The output file - is the source file site/a.html; nothing was written"), std::string::npos)
        << r.err;
    EXPECT_EQ(TempTree::Read(page), "<p>A &amp; B</p>\n");
  }
  {
    SCOPED_TRACE("a descriptor that is not open for writing");
    const CliOutcome r = testing::RunCli(tree.Root(), {.args = args("/dev/fd/9")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot create the output file /dev/fd/9: Bad file descriptor"), std::string::npos) << r.err;
  }
}

// An error in the middle of a page: what its chapter holds and what the message says
// agree. With one worker the second read is the page's second piece, so the chapter
// holds the text of the first; with workers a piece a worker could not read is read
// again by the writer, and the page may well come out whole.
TEST(SafeOutput, APageThatFailsPartWayIsReportedAsWhatItsChapterHolds) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  std::string page;
  for (int line = 0; page.size() < (std::size_t{8} << 20); ++line) {
    page += "<p>Line " + std::to_string(line) + " of the <b>big</b> page &amp; more.</p>\n";
  }
  tree.Write("site/big.html", page);
  const auto run = [&](const std::string& jobs, const std::string& output, bool fault) {
    std::vector<std::string> under;
    if (fault) {
      under = {"/usr/bin/env", "strace", "-qq", "-f", "-o", "/dev/null", "-P", tree.Path("site/big.html"), "-e",
               "trace=pread64", "-e", "inject=pread64:error=EIO:when=2"};
    }
    return testing::RunCli(tree.Root(), {.args = {"--quiet", "--no-signature", "--config", "quillox.ini", "--jobs",
                                                  jobs, "site", output},
                                         .under = under,
                                         .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
  };
  ASSERT_EQ(run("1", "whole.txt", false).status, 0);
  const std::string whole = TempTree::Read(tree.Path("whole.txt"));
  const std::string partly =
      "quillox-cli: These source files could not be read to the end; their chapters hold what was read before "
      "the error:\nquillox-cli: site/big.html: Input/output error\n";
  const std::string empty =
      "quillox-cli: These source files could not be read; their chapters are empty:\nquillox-cli: site/big.html: "
      "Input/output error\n";
  for (const std::string jobs : {"1", "8"}) {
    SCOPED_TRACE("--jobs " + jobs);
    const CliOutcome r = run(jobs, "out.txt", true);
    const std::string book = TempTree::Read(tree.Path("out.txt"));
    const std::size_t header = std::string("<new>site/big.html\n").size();
    ASSERT_TRUE(whole.starts_with(book)) << "the chapter holds a prefix of the page's text";
    if (jobs == "1") {
      EXPECT_LT(book.size(), whole.size());
    }
    if (book == whole) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(book.size() > header ? partly : empty), std::string::npos) << r.err;
    }
  }
}

// Names reach the terminal with their control characters escaped, so a page's name
// can neither retitle nor recolour it nor forge a line; the book keeps them as they are.
TEST(SafeOutput, NamesInMessagesCannotControlTheTerminal) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  tree.Write("site/good.html", "text\n");
  for (const char* name : {"\x1b]0;owned\x07.html", "\x1b[31mred.html", "two\nquillox-cli: lines.html"}) {
    tree.Link("missing", std::string("site/") + name);  // unreadable, so it is named in a message
  }
  const CliOutcome r = testing::RunCli(
      tree.Root(), {.args = {"--quiet", "--no-signature", "--config", "quillox.ini", "site", "out\x1b[31m.txt"}});
  EXPECT_EQ(r.status, 1);
  for (const std::string& text : {r.out, r.err}) {
    for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
  }
  std::size_t lines = 0;
  for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1, ++lines) {
    EXPECT_EQ(r.err.compare(at, 13, "quillox-cli: "), 0) << r.err;
  }
  EXPECT_EQ(lines, 4u) << r.err;
  for (const char* shown : {"site/\\x1B]0;owned\\x07.html: No such file or directory\n",
                            "site/\\x1B[31mred.html: No such file or directory\n",
                            "site/two\\x0Aquillox-cli: lines.html: No such file or directory\n"}) {
    EXPECT_NE(r.err.find(shown), std::string::npos) << shown << "\n" << r.err;
  }
  EXPECT_TRUE(r.out.starts_with("Processing complete - out\\x1B[31m.txt is ready")) << r.out;
  const std::string book = TempTree::Read(tree.Path("out\x1b[31m.txt"));
  EXPECT_NE(book.find("<new>site/\x1b[31mred.html\n"), std::string::npos);
  EXPECT_NE(book.find("<new>site/two\nquillox-cli:-lines.html\n"), std::string::npos);
}

// The book copied into an earlier file with another hard link is not cut short by a
// signal: one that comes while the copy is made ends the program once it is done.
// strace holds the copy for a second once its bytes are written, before the cut to
// the book's length, and the signal comes then; ended there, the file would keep the
// old bytes past the book.
TEST(SafeOutput, ASignalDuringTheCopyIntoTheEarlierFileWaitsForItsEnd) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  tree.Write("site/a.html", "<p>hi</p>\n");
  const std::vector<std::string> args = {"--quiet", "--no-signature", "--config", "quillox.ini", "--jobs", "1", "site"};
  std::vector<std::string> reference = args;
  reference.push_back("ref.txt");
  ASSERT_EQ(testing::RunCli(tree.Root(), {.args = reference}).status, 0);
  tree.Write("out.txt", std::string(100000, 'o'));
  ASSERT_EQ(::link(tree.Path("out.txt").c_str(), tree.Path("other.txt").c_str()), 0);
  const std::string trace = tree.Path("trace");
  std::vector<std::string> run = args;
  run.push_back("out.txt");
  CliChild child(tree.Root(), {.args = run,
                               .under = {"/usr/bin/env", "strace", "-qq", "-o", trace, "-e", "trace=sendfile", "-e",
                                         "inject=sendfile:delay_exit=1000000"},
                               .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TempTree::Read(trace).find("sendfile(") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The program is strace's child; env has made way for strace with exec.
  const std::string children = TempTree::Read("/proc/" + std::to_string(child.Pid()) + "/task/" +
                                              std::to_string(child.Pid()) + "/children");
  const pid_t run_pid = static_cast<pid_t>(std::atoi(children.c_str()));
  ASSERT_GT(run_pid, 0) << "no traced run";
  ::kill(run_pid, SIGTERM);
  child.Wait();
  EXPECT_NE(TempTree::Read(trace).find("killed by SIGTERM"), std::string::npos) << TempTree::Read(trace);
  const std::string book = TempTree::Read(tree.Path("ref.txt"));
  for (const char* name : {"out.txt", "other.txt"}) {
    const std::string now = TempTree::Read(tree.Path(name));
    EXPECT_TRUE(now == book) << name << " holds " << now.size() << " bytes, the book " << book.size();
  }
}

}  // namespace
}  // namespace quillox
