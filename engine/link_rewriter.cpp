#include "engine/link_rewriter.h"

#include <array>

#include "discovery/file_name_of_path.h"
#include "engine/page_converter.h"

namespace quillox {

namespace {

// How value extraction treats each byte of the tag text.
enum ValueByte : unsigned char { kTaken, kQuote, kSpace, kSkipped, kEnd };

constexpr std::array<unsigned char, 256> kValueBytes = [] {
  std::array<unsigned char, 256> table{};
  table[static_cast<unsigned char>('"')] = kQuote;
  table[static_cast<unsigned char>('\'')] = kQuote;
  table[static_cast<unsigned char>(' ')] = kSpace;
  table[static_cast<unsigned char>('=')] = kSkipped;
  table[static_cast<unsigned char>('>')] = kEnd;
  return table;
}();

// The page's full path without its file name. The joining separator is always there,
// so the folder is never shorter than the source folder.
void PageFolder(std::string& folder, std::string_view relativePath,
                std::string_view sourceFolder) {
  folder.assign(sourceFolder).push_back('/');
  folder.append(relativePath);
  folder.resize(LastSeparator(folder));
}

// The page folder in path form with a separator after it: what a resolved target
// begins with before the cut. Mapping bytes one for one keeps every separator where
// it was, so climbing and cutting give the same bytes as on the raw folder.
void PageFolderInPathForm(std::string& folder, std::string_view relativePath,
                          std::string_view sourceFolder) {
  PageFolder(folder, relativePath, sourceFolder);
  NormalizeName(folder);
  folder.push_back('/');
}

// Bytes the cut takes off the front: the source folder's parent and its separator.
std::size_t ParentLength(std::string_view sourceFolder, std::string_view sourceFolderName) {
  return sourceFolder.size() >= sourceFolderName.size()
             ? sourceFolder.size() - sourceFolderName.size()
             : 0;
}

// What is left of the page folder after climbing and the cut, and the link's own text
// after its last "../". Both point into their inputs, so nothing is copied to resolve.
TargetPieces ResolveAgainst(std::string_view target, std::string_view folderWithSeparator,
                              std::size_t parentLength) {
  std::string_view rest = target;
  // The climbed folder is folderWithSeparator's first `kept` bytes; the byte after
  // them is always a separator.
  std::size_t kept = folderWithSeparator.size() - 1;
  std::size_t hit = target.find("../");
  if (hit != std::string_view::npos) {
    std::size_t climbs = 0;
    std::size_t restStart = 0;
    for (; hit != std::string_view::npos; hit = target.find("../", hit + 3)) {
      ++climbs;
      restStart = hit + 3;
    }
    rest = rest.substr(restStart);
    // Each climb searches only the bytes it then removes, so thousands of "../" cost
    // no more than the folder's length. A climb past the start of the path stops
    // there, and the target keeps just its own text.
    // The folder is in path form, so every separator in it is a '/'.
    for (; climbs > 0; --climbs) {
      const std::size_t separator = folderWithSeparator.substr(0, kept).rfind('/');
      if (separator == std::string_view::npos) return {{}, rest};
      kept = separator;
    }
  }
  // Cutting the source folder's parent off the front never reaches into the target's
  // own text: a target that climbed above the parent keeps just that text.
  const std::string_view folder = folderWithSeparator.substr(0, kept + 1);
  return {folder.substr(parentLength < folder.size() ? parentLength : folder.size()), rest};
}

// The address of an upper-cased link tag, as the tag gives it, into value (its
// capacity is reused): empty when there is no "HREF" or no '=' after it.
void ExtractLinkValue(std::string_view upperTag, std::string& value) {
  value.clear();
  const std::size_t href = upperTag.find("HREF");
  if (href == std::string_view::npos) return;
  const std::size_t equals = upperTag.find('=', href + 4);
  if (equals == std::string_view::npos) return;
  // Taken bytes come in runs between the bytes that are left out; each run is
  // appended whole when the byte after it is met.
  std::size_t run = equals;
  std::size_t i = equals;
  int quotes = 0;
  for (; i < upperTag.size(); ++i) {
    const unsigned char kind = kValueBytes[static_cast<unsigned char>(upperTag[i])];
    if (kind == kTaken) continue;
    value.append(upperTag.data() + run, i - run);
    run = i + 1;
    if (kind == kQuote) {
      if (++quotes == 2) return;
    } else if (kind == kSpace) {
      if (!value.empty()) return;
    } else if (kind == kEnd) {
      return;
    }
  }
  value.append(upperTag.data() + run, i - run);
}

}  // namespace

void LinkRewriter::Begin(const PageContext& page) {
  relativePath_ = page.relativePath;
  sourceFolder_ = page.folderText;
  sourceFolderName_ = page.folderName;
  recurse_ = page.recurse;
  haveFolder_ = false;
}

// The target in its two pieces, with the fragment cut off. The value is already in
// path form, and so is the page folder, so the pieces need no second normalising.
TargetPieces LinkRewriter::Pieces(std::string_view upperTag) {
  ExtractLinkValue(upperTag, value_);
  NormalizeName(value_);
  TargetPieces pieces{{}, value_};
  if (recurse_ && value_.find("HTTP:") == std::string::npos) {
    if (!haveFolder_) {
      PageFolderInPathForm(pageFolder_, relativePath_, sourceFolder_);
      haveFolder_ = true;
    }
    pieces = ResolveAgainst(value_, pageFolder_, ParentLength(sourceFolder_, sourceFolderName_));
  }
  const std::size_t inFolder = pieces.folder.find('#');
  if (inFolder != std::string_view::npos) {
    pieces.folder = pieces.folder.substr(0, inFolder);
    pieces.rest = {};
  } else {
    pieces.rest = pieces.rest.substr(0, pieces.rest.find('#'));
  }
  return pieces;
}

void LinkRewriter::WriteReference(OutputSink& out, std::string_view upperTag) {
  const TargetPieces pieces = Pieces(upperTag);
  out.Write("<A:");
  out.Write(pieces.folder);
  out.Write(pieces.rest);
  out.Put('>');
}

}  // namespace quillox
