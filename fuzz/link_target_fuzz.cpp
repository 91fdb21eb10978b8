// Link value extraction and target resolution over arbitrary tags and path texts.
// A target is never longer than its tag plus the page's folder path, and it always
// leaves in the one path form: no '\', no space and, once cut, no fragment.

#include <string>

#include "discovery/ascii_case.h"
#include "engine/link_rewriter.h"
#include "fuzz/fuzz_input.h"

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
  const bool recurse = (input.flags & kRecurseBit) != 0;
  const std::size_t pageFolderBound = input.sourceFolder.size() + 1 + input.relativePath.size();

  // Tag collection hands over upper-cased text that ends in '>'.
  std::string tag(input.body);
  UpperInPlace(tag);
  tag.push_back('>');

  const std::string value = ExtractLinkValue(tag);
  Require(value.size() < tag.size());
  Require(value.find_first_of("\"'>= ") == std::string::npos);

  const std::string target = LinkTarget(tag, input.relativePath, input.sourceFolder,
                                        input.sourceFolderName, recurse);
  Require(target.size() <= tag.size() + pageFolderBound);
  Require(InPathForm(target) && target.find('#') == std::string::npos);

  // The raw bytes as a target too, so every "../" pattern reaches the climb.
  std::string raw(input.body);
  ResolveLinkTarget(raw, input.relativePath, input.sourceFolder, input.sourceFolderName);
  Require(raw.size() <= input.body.size() + pageFolderBound);
  Require(InPathForm(raw));
  return 0;
}
