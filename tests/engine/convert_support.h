#pragma once
// Runs the converter over a page held in a buffer of exactly its own length, so a
// sanitizer build catches any read past the page's end.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/conversion_options.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"
#include "engine/page_encoding.h"

namespace quillox::testing {

// The page and folder a table's pages are converted as, unless a row says otherwise.
struct PageContext {
  std::string_view relativePath = "page.htm";
  std::string_view sourceFolder = "D:\\Books\\Garden";
  std::string_view sourceFolderName = "Garden";
};

inline ConversionOptions Options(bool reformat, bool recurse = false,
                                 BookCharset charset = BookCharset::Keep) {
  ConversionOptions options;
  options.reformat = reformat;
  options.recurse = recurse;
  options.charset = charset;
  return options;
}

// The converter's context for a page, its encoding found as the reader finds it.
inline quillox::PageContext ContextOf(std::string_view page, const ConversionOptions& options,
                                      const PageContext& context) {
  return {context.relativePath, context.sourceFolder, context.sourceFolderName, options.recurse,
          options.charset, DetectEncoding(page, true)};
}

inline std::string Convert(std::string_view page, const ConversionOptions& options,
                           const PageContext& context = {}) {
  std::unique_ptr<char[]> exact(new char[page.size()]);
  if (!page.empty()) std::memcpy(exact.get(), page.data(), page.size());
  OutputSink out;
  ConvertPage(out, exact.get(), page.size(), ContextOf(page, options, context), options.reformat);
  return out.Text();
}

// The same page fed to one converter in pieces that end at the given positions
// (ascending, at most the page's size), each piece in a buffer of exactly its length.
inline std::string ConvertInPieces(std::string_view page, const std::vector<std::size_t>& cuts,
                                   const ConversionOptions& options,
                                   const PageContext& context = {}) {
  OutputSink out;
  PageConverter converter;
  converter.Begin(ContextOf(page, options, context), options.reformat);
  std::size_t start = 0;
  auto feed = [&](std::size_t end) {
    std::unique_ptr<char[]> piece(new char[end - start]);
    if (end > start) std::memcpy(piece.get(), page.data() + start, end - start);
    converter.Feed(out, piece.get(), end - start);
    start = end;
  };
  for (std::size_t cut : cuts) feed(cut);
  feed(page.size());
  converter.Finish(out);
  return out.Text();
}

// One row of a converter table: a page, the body it must give, and why.
struct PageCase {
  std::string page;
  std::string expected;
  const char* reason;
};

inline void ExpectBodies(const std::vector<PageCase>& cases, const ConversionOptions& options,
                         const PageContext& context = {}) {
  for (const PageCase& c : cases) {
    EXPECT_EQ(Convert(c.page, options, context), c.expected) << c.reason;
  }
}

}  // namespace quillox::testing
