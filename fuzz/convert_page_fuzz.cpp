// The page converter over arbitrary pages, options and path texts. Besides the
// sanitizers' checks: the body is the one a slow, literal converter gives; the same
// page converts to the same body every time; and a page copied without reformatting
// comes out as itself less some tabs and line ends.

#include <cstring>
#include <memory>
#include <string>

#include "engine/conversion_options.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  if (!SplitInput(data, size, input)) return 0;
  ConversionOptions options;
  options.reformat = (input.flags & kReformatBit) != 0;
  options.recurse = (input.flags & kRecurseBit) != 0;

  // A buffer of the page's exact length, no terminator, null when empty: what the
  // run hands over, so a read on either side of the page is caught.
  std::unique_ptr<char[]> page;
  if (!input.body.empty()) {
    page.reset(new char[input.body.size()]);
    std::memcpy(page.get(), input.body.data(), input.body.size());
  }
  const std::string_view folderName =
      options.recurse ? std::string_view(input.sourceFolderName) : std::string_view();
  auto convert = [&](OutputSink& out) {
    ConvertPage(out, page.get(), input.body.size(), input.relativePath, input.sourceFolder,
                folderName, options);
    return out.Text();
  };
  OutputSink first, second;
  const std::string& body = convert(first);
  // Nothing may carry over from one page to the next, however fast the pass is made.
  Require(convert(second) == body);
  if (!options.reformat) Require(IsFilteredSubsequence(body, input.body));
  Require(body == ReferenceConverter(input.body, input.relativePath, input.sourceFolder,
                                     folderName, options)
                      .Convert());
  return 0;
}
