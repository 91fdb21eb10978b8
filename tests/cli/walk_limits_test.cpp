// The walk's own descriptors never cost a folder: at a low descriptor limit, and when
// opening a folder fails for want of descriptors, every page still reaches the book,
// or the run fails naming the folder and the earlier book stays.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::CliOutcome;
using testing::TempTree;

// Runs the program over a chain of nested folders while descriptors are scarce, and counts the
// chapters of the book it writes. Scarcity is made in two ways: a real limit set in the child, or
// strace failing chosen openat calls with EMFILE. For the second, a first traced run gives the
// ordinals of the folder opens and later runs fail those ordinals, so the runs must open files in
// the same order; they share one tree and use one worker. This text goes back into out.txt between
// runs, so a book left by one cannot pass for the next one's.
const std::string kEarlier = "an earlier import file\n";

// `levels` folders, one in the other, with one page each.
void WriteDeepTree(const TempTree& tree, int levels) {
  std::string folder = "site";
  for (int i = 1; i <= levels; ++i) {
    // The path grows by one level each time: two levels give site/l1/p.html and site/l1/l2/p.html.
    // The folder site itself gets no page, so a full book has exactly `levels` chapters.
    folder += "/l" + std::to_string(i);
    tree.Write(folder + "/p.html", "page " + std::to_string(i) + "\n");
  }
  tree.Write("quillox.ini", "html\n");
  tree.Write("out.txt", kEarlier);
}

std::size_t Chapters(const std::string& book) {
  std::size_t count = 0;
  for (std::size_t at = book.find("<new>"); at != std::string::npos; at = book.find("<new>", at + 1)) ++count;
  return count;
}

CliOutcome RunOver(const TempTree& tree, const std::string& jobs, std::vector<std::string> under = {},
                   rlim_t descriptors = 0) {
  // Taken before `under` is moved from below; asked inside the lambda, it could find an empty
  // vector.
  const bool traced = !under.empty();
  return testing::RunCli(tree.Root(), {.args = {"--quiet", "--no-signature", "--config", "quillox.ini", "--jobs",
                                                jobs, "site", "out.txt"},
                                       .under = std::move(under),
                                       .inChild = [descriptors, traced] {
                                         // LeakSanitizer cannot work in a process that is already
                                         // traced.
                                         if (traced) testing::NoLeakCheck();
                                         if (descriptors == 0) return;
                                         // The hard limit is lowered too, so an unprivileged run
                                         // cannot raise its soft limit again.
                                         const rlimit limit{descriptors, descriptors};
                                         ::setrlimit(RLIMIT_NOFILE, &limit);
                                       }});
}

TEST(WalkLimits, LowDescriptorLimitsKeepEveryFolder) {
  TempTree tree;
  // Deeper than the highest limit tried: a walk holding one descriptor for each level would run
  // out.
  WriteDeepTree(tree, 100);
  for (rlim_t limit : {16, 20, 64}) {
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit) + ", --jobs " + jobs);
      tree.Write("out.txt", kEarlier);
      const CliOutcome r = RunOver(tree, jobs, {}, limit);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Chapters(TempTree::Read(tree.Path("out.txt"))), 100u);
    }
  }
}

// The ordinals, among the run's openat calls, of those that open a folder.
std::vector<int> FolderOpens(const std::string& trace) {
  std::vector<int> found;
  int ordinal = 0;
  for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
    end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    if (!line.starts_with("openat(")) continue;
    // Counted before the folder filter, since strace's "when" counts the loader's and the files'
    // opens as well.
    ++ordinal;
    // An absolute path, such as one the loader opens, moves the ordinal on but is not kept.
    if (line.find("O_DIRECTORY") != std::string::npos && line.find("\"/") == std::string::npos) {
      found.push_back(ordinal);
    }
  }
  return found;
}

TEST(WalkLimits, AFolderOpenThatRunsOutOfDescriptorsIsWaitedOut) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
  TempTree tree;
  WriteDeepTree(tree, 12);
  const std::string trace = tree.Path("../" + std::filesystem::path(tree.Root()).filename().string() + ".trace");
  ASSERT_EQ(RunOver(tree, "1", {"/usr/bin/env", "strace", "-qq", "-o", trace, "-e", "trace=openat"}).status, 0);
  const std::vector<int> opens = FolderOpens(TempTree::Read(trace));
  std::filesystem::remove(trace);
  ASSERT_EQ(opens.size(), 13u) << "the source folder and its twelve";
  for (int when : opens) {
    SCOPED_TRACE("openat #" + std::to_string(when));
    tree.Write("out.txt", kEarlier);
    // Only this one call fails; another try has a later ordinal and goes through.
    const CliOutcome r = RunOver(tree, "1",
                                 {"/usr/bin/env", "strace", "-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                                  "inject=openat:error=EMFILE:when=" + std::to_string(when)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Chapters(TempTree::Read(tree.Path("out.txt"))), 12u);
  }
  // No descriptor ever comes free: the run names the folder and keeps the book.
  tree.Write("out.txt", kEarlier);
  // The "+" fails this openat and all later ones. opens[0] is site, so opens[3] is site/l1/l2/l3.
  const CliOutcome r = RunOver(tree, "1",
                               {"/usr/bin/env", "strace", "-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                                "inject=openat:error=EMFILE:when=" + std::to_string(opens[3]) + "+"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillox-cli: Cannot read the folder site/l1/l2/l3: Too many open files (the limit of open files is "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), kEarlier);
}

}  // namespace
}  // namespace quillox
