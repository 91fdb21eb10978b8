#include "engine/chapter_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::vector<Body> bodies = All(c.workers, c.limits);
    ASSERT_EQ(bodies.size(), expected.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_TRUE(bodies[i] == expected[i]) << "page " << i;
  }
}

// While the writer is held (a modal box in the dialog's pump), the workers go no
// further than the pages ahead: a page past them is read only after the writer moves.
TEST_F(PipelineFixture, AHeldWriterStopsTheWorkers) {
  const std::size_t ahead = 4;
  ChapterPipeline pipeline(Work(), settings, 8, {std::size_t{16} << 20, ahead});
  EXPECT_TRUE(Next(pipeline).read);
  for (std::size_t i = 1 + ahead; i < paths.size(); ++i) tree.Write(paths[i].substr(tree.Root().size() + 1), "later");
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const Body body = Next(pipeline);
    if (i >= 1 + ahead) {
      EXPECT_EQ(body.text, "later") << "page " << i << " was read ahead of the window";
    }
  }
}

TEST_F(PipelineFixture, APipelineLeftWithPagesUnwrittenEndsItsWorkers) {
  for (PipelineLimits limits : {PipelineLimits{}, PipelineLimits{1, 2}}) {
    ChapterPipeline pipeline(Work(), settings, 4, limits);
    Next(pipeline);
  }
}

}  // namespace
}  // namespace quillox
