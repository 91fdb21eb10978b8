// Link rewriting over arbitrary tags and path texts. A page's rewriter gives every
// tag the reference the literal forms give it, whatever it kept from the link before;
// a target is never longer than its tag plus the page's folder path, and it always
// leaves in the one path form: no '\', no space and, once cut, no fragment.

#include <string>

#include "discovery/ascii_case.h"
#include "engine/link_rewriter.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"
#include "engine/tag_table.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reference_links.h"

namespace {

using namespace std::string_literals;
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
    const std::string_view raw = input.body.substr(start, end - start);
    tag.assign(raw);
    UpperInPlace(tag);
    tag.push_back('>');
    start = end + 1;

    // A tag that collection would only upper-case is given in the page's own case,
    // to a rewriter of its own, and must give the reference its upper-cased text gives.
    std::string rawReference;
    const bool rawKept = raw.find_first_of("\t\r\n"s + '\0') == std::string_view::npos;
    if (rawKept) {
      OutputSink rawOut;
      LinkRewriter rawRewriter;
      rawRewriter.Begin(context);
      rawRewriter.WriteReference(rawOut, std::string(raw) + '>');
      rawReference = rawOut.TakeText();
    }

    const std::string value = ExtractLinkValue(tag);
    Require(value.size() < tag.size());
    Require(value.find_first_of("\"'>= ") == std::string::npos);

    // A tag without the address keyword is no link, and nothing is written for it.
    const std::size_t before = out.Text().size();
    const bool written = rewriter.WriteReference(out, tag);
    const std::string_view reference = std::string_view(out.Text()).substr(before);
    Require(written == HasLinkAddress(tag));
    if (rawKept) Require(rawReference == reference);
    if (!written) {
      Require(reference.empty());
      continue;
    }
    const std::string target = LinkTarget(tag, context);
    Require(reference == "<A:" + target + ">");
    Require(target.size() <= tag.size() + pageFolderBound);
    Require(InPathForm(target) && target.find('#') == std::string_view::npos);
  }
  return 0;
}
