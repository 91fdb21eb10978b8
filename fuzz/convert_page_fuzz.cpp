// The page converter over arbitrary pages, options and path texts. Besides the
// sanitizers' checks: the body is the one a slow, literal converter gives, whole or
// fed in pieces cut anywhere; a converter used again gives the same body, whatever an
// earlier page left open; the pieces converted apart and put together give it too; and
// a page copied without reformatting comes out as itself less some tabs and line ends.
//
// The option byte's upper six bits count the bytes at the front of the page that
// choose the cut points instead of being page: each is the length of one piece, and
// they repeat until the page is used up. With none, every byte is a piece. Before
// them, a first byte of 1 or 2 (which no seed page begins with) asks for a book in
// UTF-8 or in windows-1252 and is no page either; the page's encoding is then found
// as the reader finds it, and the path texts are read as names.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/book_names.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"
#include "engine/page_encoding.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reference_converter.h"

namespace {

using namespace quillox;
using namespace quillox::fuzzing;

bool IsFilteredSubsequence(std::string_view out, std::string_view page) {
  std::size_t at = 0;
  for (char c : out) {
    if (c == '\t') return false;
    while (at < page.size() && page[at] != c) {
      const char dropped = page[at++];
      if (dropped != '\t' && dropped != '\r' && dropped != '\n') return false;
    }
    if (at == page.size()) return false;
    ++at;
  }
  return true;
}

// A copy of bytes in a buffer of exactly their length, null when empty: what the run
// hands over, so a read on either side of a piece is caught.
std::unique_ptr<char[]> Exact(std::string_view bytes) {
  std::unique_ptr<char[]> copy;
  if (!bytes.empty()) {
    copy.reset(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
  }
  return copy;
}

// Calls piece(start, count) for the page's pieces, whose lengths come from plan in turn
// (one byte each when the plan is empty or all zero, which also feeds empty pieces).
template <typename Piece>
void ForEachPiece(std::string_view page, std::string_view plan, Piece piece) {
  bool moves = false;
  for (char c : plan) moves = moves || c != 0;
  std::size_t start = 0;
  for (std::size_t turn = 0; start < page.size(); ++turn) {
    const std::size_t wanted = moves ? static_cast<unsigned char>(plan[turn % plan.size()]) : 1;
    const std::size_t count = wanted < page.size() - start ? wanted : page.size() - start;
    piece(start, count);
    start += count;
  }
}

std::string ConvertInPieces(PageConverter& converter, std::string_view page,
                            std::string_view plan, const PageContext& context, bool reformat) {
  OutputSink out;
  converter.Begin(context, reformat);
  ForEachPiece(page, plan, [&](std::size_t start, std::size_t count) {
    const auto piece = Exact(page.substr(start, count));
    converter.Feed(out, piece.get(), count);
  });
  converter.Finish(out);
  return out.Text();
}

// The same pieces converted apart, each by a converter of its own from the state that
// the few bytes before it leave, then put together as a run puts a split page together:
// a piece whose start state SameCarry takes for the one pass's is used as it came, any
// other is converted again in the pass.
std::string ConvertApart(std::string_view page, std::string_view plan, const PageContext& context,
                         bool reformat) {
  const std::size_t lookBack = plan.empty() ? 4 : static_cast<unsigned char>(plan[0]) % 32;
  OutputSink out, ignored, text;
  PageConverter pass, apart;
  pass.Begin(context, reformat);
  ForEachPiece(page, plan, [&](std::size_t start, std::size_t count) {
    const std::size_t back = std::min(lookBack, start);
    const auto before = Exact(page.substr(start - back, back));
    const auto piece = Exact(page.substr(start, count));
    apart.Begin(context, reformat);
    apart.Feed(ignored, before.get(), back);
    const PageConverter::State from = apart.Carried();
    apart.Feed(text, piece.get(), count);
    const std::string converted = text.TakeText();
    ignored.TakeText();
    if (SameCarry(from, pass.Carried())) {
      out.Write(converted);
      pass.Carry(apart.Carried());
    } else {
      pass.Feed(out, piece.get(), count);
    }
  });
  pass.Finish(out);
  return out.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  if (!SplitInput(data, size, input)) return 0;
  const bool reformat = (input.flags & kReformatBit) != 0;
  const bool recurse = (input.flags & kRecurseBit) != 0;
  std::string_view rest = input.body;
  BookCharset charset = BookCharset::Keep;
  if (!rest.empty() && (rest[0] == 1 || rest[0] == 2)) {
    charset = rest[0] == 1 ? BookCharset::Utf8 : BookCharset::Windows1252;
    rest.remove_prefix(1);
  }
  const std::size_t planSize = std::min<std::size_t>(input.flags >> 2, rest.size());
  const std::string_view plan = rest.substr(0, planSize);
  const std::string_view body = rest.substr(planSize);
  const bool inSet = charset != BookCharset::Keep;
  const std::string relativePath = inSet ? NameAsUtf8(input.relativePath) : input.relativePath;
  const std::string sourceFolder = inSet ? NameAsUtf8(input.sourceFolder) : input.sourceFolder;
  const std::string sourceFolderName = inSet ? NameAsUtf8(input.sourceFolderName) : input.sourceFolderName;
  const PageContext context{relativePath, sourceFolder,
                            recurse ? std::string_view(sourceFolderName) : std::string_view(), recurse,
                            charset, inSet ? DetectEncoding(body, true) : Encoding::Windows1252};

  const auto page = Exact(body);
  OutputSink out;
  ConvertPage(out, page.get(), body.size(), context, reformat);
  const std::string& whole = out.Text();
  Require(whole == ReferenceConverter(body, context, reformat).Convert());
  if (!reformat && !inSet) Require(IsFilteredSubsequence(whole, body));

  // The same converter, left in the middle of the page and begun again, must give the
  // same body in pieces: nothing may carry over from one page to the next.
  PageConverter converter;
  OutputSink abandoned;
  converter.Begin(context, reformat);
  converter.Feed(abandoned, page.get(), body.size());
  Require(ConvertInPieces(converter, body, plan, context, reformat) == whole);
  Require(ConvertApart(body, plan, context, reformat) == whole);
  return 0;
}
