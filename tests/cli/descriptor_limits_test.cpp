// Running out of descriptors is never taken for a page that cannot be read. Each file
// the run opens is refused once for want of descriptors, with one worker and with
// several: the run waits it out and the book is whole, or it fails naming the file and
// the limit, and the earlier import file stays.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::CliOutcome;
using testing::TempTree;

const std::string kEarlier = "an earlier import file\n";

// The ordinals N for which strace's "when=N" reaches an openat of the run's own files
// in some thread: strace counts the calls of each thread apart. The loader's and the
// libraries' opens name absolute paths; failing those fails no file of the run.
std::set<int> RunsOpens(const std::string& trace) {
  std::map<std::string, int> seen;  // per thread
  std::set<int> found;
  for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
    end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    // strace pads the thread id to five columns: "3400  openat(" as "14532 openat(".
    const std::size_t space = line.find(' ');
    const std::size_t call = line.find_first_not_of(' ', space);
    if (call == std::string::npos || line.compare(call, 7, "openat(") != 0) continue;
    const int ordinal = ++seen[line.substr(0, space)];
    if (line.find(", \"/") == std::string::npos) found.insert(ordinal);
  }
  return found;
}

class DescriptorLimits : public ::testing::Test {
 protected:
  DescriptorLimits() {
    tree.Write("quillox.ini", "html\n");
    tree.Write("sig.txt", "S\n");
    tree.Write("site/a.html", "A\n");
    tree.Write("site/one/b.html", "B\n");
    tree.Write("site/one/two/c.html", "C\n");
    tree.Write("site/one/two/d.html", "D\n");
    // Three pieces, which workers read each through a descriptor of its own.
    std::string big;
    while (big.size() < (std::size_t{5} << 19)) big += "a line of the big page\n";
    tree.Write("site/two/big.html", big);
  }
  struct Way {
    const char* jobs;
    const char* charset;
  };
  CliOutcome Run(const Way& way, std::vector<std::string> strace) {
    strace.insert(strace.begin(), {"/usr/bin/env", "strace", "-f", "-qq"});
    return testing::RunCli(tree.Root(), {.args = {"--quiet", "--jobs", way.jobs, "--charset", way.charset, "--config",
                                                   "quillox.ini", "--signature", "sig.txt", "site", "out.txt"},
                                         .under = std::move(strace),
                                         .inChild = testing::NoLeakCheck});
  }
  TempTree tree;
};

TEST_F(DescriptorLimits, EachOpenRefusedOnceKeepsEveryPageOrTheEarlierBook) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
  const std::vector<std::string> names = {"quillox.ini", "sig.txt", "site", "site/a.html", "site/one",
                                          "site/one/b.html", "site/one/two", "site/one/two/c.html",
                                          "site/one/two/d.html", "site/two", "site/two/big.html", "out.txt"};
  // A book in one set has the writer open a split page again for its encoding, so
  // the writer meets a full table too, not only the workers.
  for (const Way& way : {Way{"1", "keep"}, Way{"4", "keep"}, Way{"1", "utf-8"}, Way{"4", "utf-8"}}) {
    tree.Write("out.txt", kEarlier);
    const std::string trace = tree.Path("../" + std::filesystem::path(tree.Root()).filename().string() + ".trace");
    const CliOutcome dry = Run(way, {"-o", trace, "-e", "trace=openat"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::string book = TempTree::Read(tree.Path("out.txt"));
    ASSERT_NE(book.find("a line of the big page"), std::string::npos);
    const std::set<int> opens = RunsOpens(TempTree::Read(trace));
    std::filesystem::remove(trace);
    ASSERT_GE(opens.size(), 9u) << "the list, the signature, the four folders, the output twice, a page";

    for (int when : opens) {
      SCOPED_TRACE(std::string("--jobs ") + way.jobs + " --charset " + way.charset + ", openat #" +
                   std::to_string(when));
      tree.Write("out.txt", kEarlier);
      const CliOutcome r = Run(way, {"-o", "/dev/null", "-e", "trace=openat", "-e",
                                      "inject=openat:error=EMFILE:when=" + std::to_string(when)});
      const std::string now = TempTree::Read(tree.Path("out.txt"));
      ASSERT_EQ(r.signal, 0);
      if (r.status == 0) {
        // Compared whole but not printed whole: the big page would bury the message.
        EXPECT_TRUE(now == book) << "the book differs from the untouched run's; " << r.err;
        continue;
      }
      // Only where nothing the run holds could be closed to make room.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
      bool named = false;
      for (const std::string& name : names) named = named || r.err.find(" " + name) != std::string::npos;
      EXPECT_TRUE(named) << r.err;
      EXPECT_TRUE(now == kEarlier) << "the earlier book was replaced";
    }
  }
}

}  // namespace
}  // namespace quillox
