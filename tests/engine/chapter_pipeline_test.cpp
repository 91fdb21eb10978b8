#include "engine/chapter_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/file_limit.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

struct Body {
  bool read;
  std::string text, reason;
  bool operator==(const Body&) const = default;
};

// Pages of every size that matters against the limits below: empty, a few bytes,
// more than a small window, more than a worker's read buffer, and two that cannot be
// read, spread over the set.
class PipelineFixture : public ::testing::Test {
 protected:
  PipelineFixture() {
    std::string big;
    while (big.size() < PageReader::kBufferSize + 5000) big += "<p>a longer paragraph &amp; a link <a href=x.html>x</a>\n";
    for (int i = 0; i < 40; ++i) {
      std::string body;
      switch (i % 5) {
        case 0: break;
        case 1: body.append("<b>page ").append(std::to_string(i)).append("</b>\n"); break;
        case 2: body.assign(70000, static_cast<char>('a' + i % 26)).append("\n"); break;
        case 3: body.append(big).append(std::to_string(i)); break;
        case 4: body.append("<p>").append(std::to_string(i)).append(" &eacute;</p>"); break;
      }
      std::string name = std::to_string(i);
      paths.push_back(tree.Write(name.append(".html"), body));
      original.push_back(body);
    }
    paths[1] = tree.Path("missing.html");
    paths[2] = tree.Path("fifo.html");
    EXPECT_EQ(::mkfifo(paths[2].c_str(), 0644), 0);
  }

  std::vector<PageWork> Work() const {
    std::vector<PageWork> work;
    for (const std::string& path : paths) work.push_back({&path, std::string_view(path).substr(tree.Root().size() + 1)});
    return work;
  }

  Body Next(ChapterPipeline& pipeline) {
    OutputSink out;
    Body body;
    body.read = pipeline.WriteNextBody(out, body.reason);
    body.text = out.Text();
    return body;
  }

  std::vector<Body> All(unsigned workers, PipelineLimits limits = {}) {
    ChapterPipeline pipeline(Work(), settings, workers, limits);
    std::vector<Body> bodies;
    for (std::size_t i = 0; i < paths.size(); ++i) bodies.push_back(Next(pipeline));
    return bodies;
  }

  testing::TempTree tree;
  std::vector<std::string> paths;
  std::vector<std::string> original;  // each page's bytes
  PageSettings settings{"D:\\Books", "Books", true, true};
};

TEST_F(PipelineFixture, BodiesComeInSetOrderWhateverTheLimits) {
  const std::vector<Body> expected = All(1);
  ASSERT_EQ(expected[1], (Body{false, "", "No such file or directory"}));
  ASSERT_EQ(expected[2], (Body{false, "", "not a regular file"}));
  ASSERT_GT(std::filesystem::file_size(paths[3]), PageReader::kBufferSize);
  {
    // Read in pieces, the page gives the body it gives whole.
    const std::string whole = testing::TempTree::Read(paths[3]);
    OutputSink out;
    ConvertPage(out, whole.data(), whole.size(),
                {Work()[3].relativePath, settings.folderText, settings.folderName, settings.recurse},
                settings.reformat);
    ASSERT_EQ(expected[3].text, out.Text());
  }
  struct {
    const char* reason;
    unsigned workers;
    PipelineLimits limits;
  } cases[] = {
      {"the default limits", 8, {}},
      {"a window of one byte: only the page the writer waits for moves", 3, {1, 256}},
      {"one page ahead", 4, {std::size_t{16} << 20, 1}},
      {"a window smaller than the larger pages, a few pages ahead", 2, {100000, 3}},
      {"more workers than pages", 64, {}},
      {"batches from the first page ahead on", 8, {std::size_t{16} << 20, 4096, 1}},
      {"batches in a window smaller than the larger pages", 3, {100000, 256, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::vector<Body> bodies = All(c.workers, c.limits);
    ASSERT_EQ(bodies.size(), expected.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_TRUE(bodies[i] == expected[i]) << "page " << i;
  }
}

}  // namespace

// Until every live worker sleeps for want of a job (false after 30 s): with the
// writer held, none wakes again, so that is as far as they go.
struct PipelinePeer {
  static bool WaitUntilWorkersRest(ChapterPipeline& pipeline) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      {
        MutexLock lock(pipeline.mutex_);
        if (pipeline.idleWorkers_ >= pipeline.liveWorkers_) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static std::size_t WaitingBytes(ChapterPipeline& pipeline) {
    MutexLock lock(pipeline.mutex_);
    return pipeline.aheadBytes_;
  }
};

namespace {

// What the run holds open, and what it does when the table of open files is full.
// Twelve pages of two pieces each: the pieces of one page are read on different
// threads, and a page read ahead waits for the writer.
class Descriptors : public ::testing::Test {
 protected:
  Descriptors() {
    std::string page;
    while (page.size() < PageReader::kPieceSize + 5000) page += "<p>Some text &amp; a <a href=\"x.html\">link</a>.</p>\n";
    for (int i = 0; i < 12; ++i) {
      const std::string name = std::to_string(i);
      paths.push_back(tree.Write(std::string("p").append(name).append(".html"), std::string(page).append(name)));
    }
    for (const std::string& path : paths) work.push_back({&path, std::string_view(path).substr(tree.Root().size() + 1)});
    for (const PageWork& w : work) {
      OutputSink out;
      const std::string bytes = testing::TempTree::Read(*w.openPath);
      ConvertPage(out, bytes.data(), bytes.size(), {w.relativePath, "D:\\Books", "Books", true}, true);
      expected.push_back(out.Text());
    }
  }
  // The pages open in any thread: a worker may have a table of its own.
  std::size_t OpenPages() const {
    std::size_t open = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::error_code gone;  // a thread that ended in between
      for (std::filesystem::directory_iterator at(task.path() / "fd", gone), end; !gone && at != end; at.increment(gone)) {
        std::error_code closed;
        if (std::filesystem::read_symlink(at->path(), closed).string().starts_with(tree.Root())) ++open;
      }
    }
    return open;
  }
  testing::TempTree tree;
  std::vector<std::string> paths;
  std::vector<PageWork> work;
  std::vector<std::string> expected;
  PageSettings settings{"D:\\Books", "Books", true, true};
};

TEST_F(Descriptors, PagesWaitingForTheWriterHoldNone) {
  // Room for four pages ahead, so the workers rest with pages still to take rather
  // than end.
  ChapterPipeline pipeline(work, settings, 8, {std::size_t{16} << 20, 4, 256});
  OutputSink out;
  std::string reason;
  ASSERT_TRUE(pipeline.WriteNextBody(out, reason));
  ASSERT_TRUE(PipelinePeer::WaitUntilWorkersRest(pipeline));
  EXPECT_EQ(OpenPages(), 0u) << "pages read ahead keep their files open";
}

// Room for one page at a time among eight workers and the writer (in each table, where
// the workers have their own): they wait for each other, and every page comes out whole. With no room at all, the pipeline says so
// rather than call a readable page unreadable.
TEST_F(Descriptors, AFullTableIsWaitedOutOrReported) {
  // UBSan's type checks test memory through a pipe of their own, which a full table
  // refuses: they then report a sound object as a bad one.
  if (testing::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  for (const auto& [workers, limits] : {std::pair{1u, PipelineLimits{}}, std::pair{8u, PipelineLimits{}},
                                        std::pair{8u, PipelineLimits{std::size_t{16} << 20, 4096, 1}}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers, batches from " + std::to_string(limits.batchAhead) +
                 " pages ahead");
    {
      testing::FileLimit limit(testing::FileLimit::LowestFree() + 1);
      ChapterPipeline pipeline(work, settings, workers, limits);
      for (std::size_t i = 0; i < work.size(); ++i) {
        OutputSink out;
        std::string reason;
        EXPECT_TRUE(pipeline.WriteNextBody(out, reason)) << reason;
        EXPECT_TRUE(out.Text() == expected[i]) << "page " << i;
      }
    }
    testing::FileLimit limit(testing::FileLimit::LowestFree());
    ChapterPipeline full(work, settings, workers, limits);
    OutputSink out;
    std::string reason;
    try {
      full.WriteNextBody(out, reason);
      ADD_FAILURE() << "no error; reason: " << reason;
    } catch (const DescriptorsExhausted& exhausted) {
      EXPECT_EQ(exhausted.error, EMFILE);
    }
  }
}

// A book in one set has the writer open a split page again for its encoding. With the
// pieces converted ahead and the workers at rest, a full table fails the writer's own
// open: the pipeline says so and unwinds through the writer's lock as it holds it (a
// fault only a thread checker sees: valgrind --tool=drd reports the unlock of a mutex
// not locked).
TEST_F(Descriptors, TheWritersOwnOpenInAFullTableIsReported) {
  if (testing::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  PageSettings inSet = settings;
  inSet.charset = BookCharset::Utf8;
  ChapterPipeline pipeline(work, inSet, 2);
  ASSERT_TRUE(PipelinePeer::WaitUntilWorkersRest(pipeline));
  testing::FileLimit limit(testing::FileLimit::LowestFree());
  OutputSink out;
  std::string reason;
  EXPECT_THROW(pipeline.WriteNextBody(out, reason), DescriptorsExhausted) << reason;
}

// While the writer is held (a modal box in the dialog's pump), the workers go no
// further than the window: pages past the pages ahead are read only after the
// writer moves, and the texts waiting hold at most the window and a share (the
// window over the workers) a worker.
TEST_F(PipelineFixture, AHeldWriterStopsTheWorkers) {
  struct {
    const char* reason;
    unsigned workers;
    PipelineLimits limits;
    std::size_t firstUnread;
  } cases[] = {
      {"four pages ahead", 8, {std::size_t{16} << 20, 4}, 1 + 4},
      // 70,001-byte texts fit a share of 75,000 bytes; two fill the window.
      {"a window that larger texts fill", 2, {150000, 256}, 40},
      {"batches, four pages ahead", 8, {std::size_t{16} << 20, 4, 1}, 1 + 4},
      {"batches in a window that larger texts fill", 2, {150000, 256, 1}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ChapterPipeline pipeline(Work(), settings, c.workers, c.limits);
    EXPECT_TRUE(Next(pipeline).read);
    ASSERT_TRUE(PipelinePeer::WaitUntilWorkersRest(pipeline));
    EXPECT_LE(PipelinePeer::WaitingBytes(pipeline), 2 * c.limits.windowBytes);
    EXPECT_GT(PipelinePeer::WaitingBytes(pipeline), 0u);
    for (std::size_t i = c.firstUnread; i < paths.size(); ++i) tree.Write(paths[i].substr(tree.Root().size() + 1), "later");
    for (std::size_t i = 1; i < paths.size(); ++i) {
      const Body body = Next(pipeline);
      if (i >= c.firstUnread) {
        EXPECT_EQ(body.text, "later") << "page " << i << " was read ahead of the window";
      }
    }
    for (std::size_t i = c.firstUnread; i < paths.size(); ++i) tree.Write(paths[i].substr(tree.Root().size() + 1), original[i]);
  }
}

TEST_F(PipelineFixture, APipelineLeftWithPagesUnwrittenEndsItsWorkers) {
  for (PipelineLimits limits : {PipelineLimits{}, PipelineLimits{1, 2}}) {
    ChapterPipeline pipeline(Work(), settings, 4, limits);
    Next(pipeline);
  }
}


// A page larger than a read buffer is converted in pieces apart. Each row puts what a
// piece's look-back cannot see, or can, across the cuts between pieces; the body must be
// the one pass's whatever the workers and limits.
TEST(SplitPage, PiecesConvertedApartGiveTheOnePassBody) {
  const std::size_t cut = PageReader::kPieceSize;
  const std::string paragraph = "<p>Some <b>bold</b> text &amp; a <a href=\"../up/x.html#top\">link</a>.</p>\n";
  // The page's paragraphs with `across` put so that its byte `middle` falls on the cut
  // after the first piece and on the one after the second.
  auto spanning = [&](const std::string& across, std::size_t middle = std::string::npos) {
    if (middle == std::string::npos) middle = across.size() / 2;
    std::string page;
    for (std::size_t at : {cut, 2 * cut}) {
      while (page.size() + middle < at) page += paragraph;
      page.resize(at - middle);
      page += across;
    }
    while (page.size() < 2 * cut + cut / 2) page += paragraph;
    return page;
  };
  const std::string beyondLookBack(2 * PageReader::kLookBack, 'x');
  // Joined with append: GCC 12 warns falsely (-Wrestrict) on a literal added to a string.
  auto around = [&](const char* open, const char* close) {
    return std::string(open).append(beyondLookBack).append(close);
  };
  struct {
    const char* reason;
    std::string page;
  } rows[] = {
      {"ordinary text: the look-back finds the state", spanning("")},
      {"an entity cut in two", spanning("caf&eacute;")},
      {"a tag cut in two", spanning("<a href=\"cut.html\">")},
      {"a tag longer than the look-back", spanning(around("<img alt=\"", "\">"))},
      {"a tag begun before the look-back, with two '<' in it that the look-back takes for a tag",
       spanning(around("<a href=\"t.html\" title=\"", "<b <i yyyy\">"), 24 + beyondLookBack.size() + 7)},
      {"a script longer than the look-back", spanning(around("<script>", "</script>"))},
      {"a title longer than the look-back", spanning(around("<title>", "</title>"))},
      {"a server block longer than the look-back", spanning(around("<% ", " %>"))},
      {"a line longer than the look-back", spanning(around("y", "\n\n"))},
      {"one tag that never ends", std::string(3 * cut, 'z').insert(0, 1, '<')},
  };
  testing::TempTree tree;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    paths.push_back(tree.Write(std::to_string(i).append(".html"), rows[i].page));
  }
  std::vector<PageWork> work;
  for (const std::string& path : paths) work.push_back({&path, std::string_view(path).substr(tree.Root().size() + 1)});
  const PageSettings settings{"D:\\Books", "Books", true, true};
  for (const auto& [workers, limits] : {std::pair{2u, PipelineLimits{}}, std::pair{8u, PipelineLimits{}},
                                        std::pair{8u, PipelineLimits{1, 256}}, std::pair{3u, PipelineLimits{3 << 20, 2}}}) {
    ChapterPipeline pipeline(work, settings, workers, limits);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      SCOPED_TRACE(std::string(rows[i].reason) + ", " + std::to_string(workers) + " workers");
      OutputSink expected;
      ConvertPage(expected, rows[i].page.data(), rows[i].page.size(),
                  {work[i].relativePath, settings.folderText, settings.folderName, settings.recurse},
                  settings.reformat);
      OutputSink out;
      std::string reason;
      ASSERT_TRUE(pipeline.WriteNextBody(out, reason)) << reason;
      EXPECT_TRUE(out.Text() == expected.Text());
    }
  }
}

}  // namespace
}  // namespace quillox
