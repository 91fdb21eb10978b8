// Link rewriting over arbitrary tags and path texts. A page's rewriter gives every
// tag the reference the literal forms give it, whatever it kept from the link before;
// a target is never longer than its tag plus the page's folder path, and it always
// leaves in the one path form: no '\', no space and, once cut, no fragment.

#include <string>

#include "discovery/ascii_case.h"
#include "engine/link_rewriter.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reference_links.h"

namespace {

using namespace quillox;
using namespace quillox::fuzzing;

bool InPathForm(std::string_view target) {
  return target.find_first_of("\\ ") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  if (!SplitInput(data, size, input)) return 0;
  const PageContext context{input.relativePath, input.sourceFolder, input.sourceFolderName,
                            (input.flags & kRecurseBit) != 0};
  const std::size_t pageFolderBound = input.sourceFolder.size() + 1 + input.relativePath.size();

  // The input's '>' bytes cut it into tags, upper-cased and closed as tag collection
  // hands them over. One rewriter serves them all, as it serves one page, so what it
  // keeps from one link to the next must never change the next one's target.
  LinkRewriter rewriter;
  rewriter.Begin(context);
  OutputSink out;
  std::string tag;
  for (std::size_t start = 0; start < input.body.size();) {
    std::size_t end = input.body.find('>', start);
    if (end == std::string_view::npos) end = input.body.size();
    tag.assign(input.body.substr(start, end - start));
    UpperInPlace(tag);
    tag.push_back('>');
    start = end + 1;

    const std::string value = ExtractLinkValue(tag);
    Require(value.size() < tag.size());
    Require(value.find_first_of("\"'>= ") == std::string::npos);

    const std::size_t before = out.Text().size();
    rewriter.WriteReference(out, tag);
    const std::string_view reference = std::string_view(out.Text()).substr(before);
    const std::string target = LinkTarget(tag, context);
    Require(reference == "<A:" + target + ">");
    Require(target.size() <= tag.size() + pageFolderBound);
    Require(InPathForm(target) && target.find('#') == std::string_view::npos);
  }
  return 0;
}
