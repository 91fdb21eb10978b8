// MB/s of ConvertPage on the pages that matter: a realistic page, the link-dense
// page of the whole-program run, plain text with few tags, and pages built to make a
// careless scan quadratic. Output goes to /dev/null through the real sink, so the
// figures include its writes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "engine/output_sink.h"
#include "engine/page_converter.h"

namespace {

// A binary megabyte, 1,048,576 bytes: the size three of the pages grow to, and the unit the two
// largest are multiplied from.
constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// The script in the head holds bare '<', '&&' and a whole link inside a quoted string, so the
// converter meets markup characters that are not markup before it reaches the body.
std::string RealisticPage() {
  std::string page =
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>The Rose Garden &mdash; Chapter 1</title>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
      "<script language=\"JavaScript\">\r\nfunction show(id) { if (a < b && c > d) "
      "document.write('<a href=\"x.htm\">x</a>'); }\r\n</script>\r\n</head>\r\n"
      "<body bgcolor=\"#FFFFFF\">\r\n<h1>Planting roses</h1>\r\n";
  const std::string paragraphs[] = {
      "<p>Roses want <b>six hours</b> of sun a day and a soil that drains well; in a "
      "wet corner they sulk, and no amount of feeding will make up for it. Dig the bed "
      "a spade&nbsp;deep and work in well-rotted manure.</p>\r\n",
      "<p class=\"note\">The <i>caf&eacute; au lait</i> variety is tender: see "
      "<a href=\"../care/winter.htm#frost\">winter care</a> before you plant it, and "
      "<a href=\"http://www.example.org/roses\">the society's list</a>.</p>\r\n",
      "<ul>\r\n<li>Water at the base, never the leaves.</li>\r\n<li>Mulch &amp; "
      "feed in spring.</li>\r\n<li>Dead-head through the summer.</li>\r\n</ul>\r\n",
      "<p>Prices run from &pound;4 to &pound;12 a plant<br>\r\nand a good nursery will "
      "replace one that fails in its first year &copy; the <u>growers' guild</u>.</p>\r\n"
      "<hr>\r\n",
      "<table border=\"0\" cellpadding=\"4\"><tr><td valign=\"top\">Pruning</td><td>Cut "
      "to an outward-facing bud, at an angle, in late winter.</td></tr></table>\r\n",
  };
  // The size is tested before each append, so the page passes the megabyte by less than one
  // paragraph, plus the closing tags. The 5 must equal the number of paragraphs: a larger one
  // would index past the array, a smaller one would leave some out.
  for (std::size_t i = 0; page.size() < kMegabyte; ++i) page += paragraphs[i % 5];
  page += "</body>\r\n</html>\r\n";
  return page;
}

std::string PlainTextPage() {
  const std::string line =
      "It was a bright cold day in April, and the clocks in the greenhouse were all "
      "striking thirteen while the gardener counted the seedlings.\r\n";
  std::string page = "<p>";
  while (page.size() < kMegabyte) {
    page += line;
    // True when the line just added crossed a multiple of 4096, which gives about one tag in 4 KB.
    // A line is 138 bytes: after 30 of them the page holds 3 + 30 * 138 = 4143 bytes, 47 past
    // 4096, and 47 < 138.
    if (page.size() % 4096 < line.size()) page += "<p>\r\n";
  }
  return page;
}

// The page bench/run_bench.sh generates for its whole-program run: two links in every
// paragraph of about 240 bytes, one climbing with a fragment, so link handling counts.
std::string LinkDensePage() {
  std::string page =
      "<?xml version=\"1.0\"?>\n<html><head><title>Page 7</title><script>var x = 1;"
      "</script></head><body>\n";
  for (int i = 0; page.size() < kMegabyte; ++i) {
    const std::string n = std::to_string(i);
    page += "<p>Paragraph " + n + " of page 7 with <b>bold</b>, <i>italic</i> &amp; caf&eacute; text,\n";
    // The two links differ in form: a quoted, climbing one spread over twenty folders (i = 23
    // gives ../f3/p23.html#top), and an upper-case one whose value has no quotes.
    page += "a <a href=\"../f" + std::to_string(i % 20) + "/p" + n +
            ".html#top\">link up</a> and <A HREF=sub.html>another</A>.<BR>\n";
    page += "\tIndented &nbsp; line with &lt;escaped&gt; markup &copy; and more words here.</p>\n\n";
  }
  return page + "</body></html>\n";
}

// One '<' and no '>' in the 100 megabytes after it, so a search for the tag's end runs to the end
// of the page; repeating that search from later bytes would be quadratic.
std::string UnterminatedTag() { return "<" + std::string(100 * kMegabyte, 'x'); }

// Each '&' could begin an entity and none does. A scan that looked ahead for a ';' without a limit
// would cross the rest of the page from each one.
std::string Ampersands() { return std::string(50 * kMegabyte, '&'); }

// 10,000 steps up in one href, about 30 KB, so a path routine that recopies the remaining text at
// each step shows up here.
std::string ClimbingLink() {
  std::string page = "<a href='";
  for (int i = 0; i < 10000; ++i) page += "../";
  return page + "x.htm'>up</a>";
}

// The sink is opened before the loop and closed after it, so neither is timed; the iterations
// share the one open sink.
void Convert(benchmark::State& state, const std::string& page, bool recurse,
             quillox::BookCharset charset = quillox::BookCharset::Keep) {
  const quillox::PageContext context{"tips/roses.htm", "/books/garden", "garden", recurse, charset,
                                     quillox::Encoding::Windows1252};
  quillox::OutputSink out;
  if (!out.Open("/dev/null")) {
    // SkipWithError marks the run as failed but does not leave the function, so the return has to
    // follow it.
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  for (auto _ : state) {
    quillox::ConvertPage(out, page.data(), page.size(), context, true);
  }
  out.Close();
  // The library wants the total over the iterations, not the size of one page: 10 passes over
  // 1,048,576 bytes count as 10,485,760.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The page fed to one converter in pieces of the given size.
void ConvertInPieces(benchmark::State& state, const std::string& page, std::size_t pieceSize) {
  const quillox::PageContext context{"tips/roses.htm", "/books/garden", "garden", true};
  quillox::OutputSink out;
  if (!out.Open("/dev/null")) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  // One converter serves all iterations, so each page has to be bracketed by its own Begin and
  // Finish, with the pieces fed in order between them.
  quillox::PageConverter converter;
  for (auto _ : state) {
    converter.Begin(context, true);
    // The last piece may be shorter: 10,000 bytes in pieces of 4096 go in as 4096, 4096 and 1808.
    // A pieceSize of 0 would never advance.
    for (std::size_t at = 0; at < page.size(); at += pieceSize) {
      converter.Feed(out, page.data() + at, std::min(pieceSize, page.size() - at));
    }
    converter.Finish(out);
  }
  out.Close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_RealisticPage(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static page is built on the first call and outside the timed loop.
  static const std::string page = RealisticPage();
  Convert(state, page, state.range(0) != 0);
}
BENCHMARK(BM_RealisticPage)->ArgName("recurse")->Arg(0)->Arg(1);

void BM_LinkDensePage(benchmark::State& state) {
  static const std::string page = LinkDensePage();
  Convert(state, page, state.range(0) != 0);
}
BENCHMARK(BM_LinkDensePage)->ArgName("recurse")->Arg(0)->Arg(1);

// The same pages in a book in one set (0 keep, 1 UTF-8, 2 windows-1252), decoded
// from windows-1252 as a page without a declaration and not UTF-8 is.
void BM_RealisticPageInSet(benchmark::State& state) {
  static const std::string page = RealisticPage();
  // The number is cast unchecked, so the registered arguments must stay equal to the values of
  // BookCharset's enumerators.
  Convert(state, page, true, static_cast<quillox::BookCharset>(state.range(0)));
}
BENCHMARK(BM_RealisticPageInSet)->ArgName("set")->Arg(0)->Arg(1)->Arg(2);

// Set 0 does the same work as BM_Ampersands50MB and is the baseline for set 1.
void BM_AmpersandsInSet(benchmark::State& state) {
  static const std::string page = Ampersands();
  Convert(state, page, false, static_cast<quillox::BookCharset>(state.range(0)));
}
BENCHMARK(BM_AmpersandsInSet)->ArgName("set")->Arg(0)->Arg(1);

void BM_RealisticPageInPieces(benchmark::State& state) {
  static const std::string page = RealisticPage();
  ConvertInPieces(state, page, static_cast<std::size_t>(state.range(0)));
}
// The page is slightly over a megabyte, so these sizes make 257 and 17 calls of Feed for each
// page.
BENCHMARK(BM_RealisticPageInPieces)->ArgName("piece")->Arg(4096)->Arg(65536);

void BM_LinkDensePageInPieces(benchmark::State& state) {
  static const std::string page = LinkDensePage();
  ConvertInPieces(state, page, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_LinkDensePageInPieces)->ArgName("piece")->Arg(4096)->Arg(65536);

void BM_PlainText(benchmark::State& state) {
  static const std::string page = PlainTextPage();
  Convert(state, page, false);
}
BENCHMARK(BM_PlainText);

void BM_UnterminatedTag100MB(benchmark::State& state) {
  static const std::string page = UnterminatedTag();
  Convert(state, page, false);
}
BENCHMARK(BM_UnterminatedTag100MB)->Unit(benchmark::kMillisecond);

void BM_Ampersands50MB(benchmark::State& state) {
  static const std::string page = Ampersands();
  Convert(state, page, false);
}
BENCHMARK(BM_Ampersands50MB)->Unit(benchmark::kMillisecond);

void BM_ClimbingLink(benchmark::State& state) {
  static const std::string page = ClimbingLink();
  Convert(state, page, true);
}
BENCHMARK(BM_ClimbingLink);

}  // namespace

BENCHMARK_MAIN();
