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

void ResolveAgainst(std::string& target, std::string_view pageFolder,
                    std::string_view sourceFolder, std::string_view sourceFolderName,
                    std::string& resolved) {
  resolved.assign(pageFolder);
  std::string_view rest = target;
  bool climbedOut = false;
  std::size_t hit = target.find("../");
  if (hit != std::string::npos) {
    std::size_t climbs = 0;
    std::size_t restStart = 0;
    for (; hit != std::string::npos; hit = target.find("../", hit + 3)) {
      ++climbs;
      restStart = hit + 3;
    }
    rest = rest.substr(restStart);
    // Each climb searches only the bytes it then removes, so thousands of "../" cost
    // no more than the folder's length. A climb past the start of the path stops there.
    for (; climbs > 0; --climbs) {
      const std::size_t separator = LastSeparator(resolved);
      if (separator == std::string_view::npos) {
        climbedOut = true;
        break;
      }
      resolved.resize(separator);
    }
  }

  if (climbedOut) {
    resolved.clear();
  } else {
    resolved.push_back('/');
  }
  // Cutting the source folder's parent off the front never reaches into the target's
  // own text: a target that climbed above the parent keeps just that text.
  const std::size_t parentLength = sourceFolder.size() >= sourceFolderName.size()
                                       ? sourceFolder.size() - sourceFolderName.size()
                                       : 0;
  const std::size_t cut = parentLength < resolved.size() ? parentLength : resolved.size();
  resolved.append(rest);
  target.assign(resolved, cut);
  NormalizeName(target);
}

}  // namespace

void ExtractLinkValue(std::string_view upperTag, std::string& value) {
  value.clear();
  const std::size_t href = upperTag.find("HREF");
  if (href == std::string_view::npos) return;
  const std::size_t equals = upperTag.find('=', href + 4);
  if (equals == std::string_view::npos) return;
  // The value is never longer than the rest of the tag, so it is written in place.
  value.resize(upperTag.size() - equals);
  char* const to = value.data();
  std::size_t size = 0;
  int quotes = 0;
  for (std::size_t i = equals; i < upperTag.size(); ++i) {
    const char c = upperTag[i];
    const unsigned char kind = kValueBytes[static_cast<unsigned char>(c)];
    if (kind == kTaken) {
      to[size++] = c;
    } else if (kind == kQuote) {
      if (++quotes == 2) break;
    } else if (kind == kSpace) {
      if (size != 0) break;
    } else if (kind == kEnd) {
      break;
    }
  }
  value.resize(size);
}

std::string ExtractLinkValue(std::string_view upperTag) {
  std::string value;
  ExtractLinkValue(upperTag, value);
  return value;
}

void ResolveLinkTarget(std::string& target, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName) {
  std::string folder;
  PageFolder(folder, relativePath, sourceFolder);
  std::string resolved;
  ResolveAgainst(target, folder, sourceFolder, sourceFolderName, resolved);
}

LinkRewriter::LinkRewriter(std::string_view relativePath, std::string_view sourceFolder,
                           std::string_view sourceFolderName, bool recurse)
    : relativePath_(relativePath),
      sourceFolder_(sourceFolder),
      sourceFolderName_(sourceFolderName),
      recurse_(recurse) {}

std::string_view LinkRewriter::Target(std::string_view upperTag) {
  ExtractLinkValue(upperTag, target_);
  NormalizeName(target_);
  if (recurse_ && target_.find("HTTP:") == std::string::npos) {
    if (!haveFolder_) {
      PageFolder(pageFolder_, relativePath_, sourceFolder_);
      haveFolder_ = true;
    }
    ResolveAgainst(target_, pageFolder_, sourceFolder_, sourceFolderName_, scratch_);
  }
  const std::size_t fragment = target_.find('#');
  if (fragment != std::string::npos) target_.resize(fragment);
  return target_;
}

void LinkRewriter::WriteReference(OutputSink& out, std::string_view upperTag) {
  out.Write("<A:");
  out.Write(Target(upperTag));
  out.Put('>');
}

std::string LinkTarget(std::string_view upperTag, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName,
                       bool recurse) {
  LinkRewriter links(relativePath, sourceFolder, sourceFolderName, recurse);
  return std::string(links.Target(upperTag));
}

}  // namespace quillox
