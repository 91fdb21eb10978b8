#include "engine/link_rewriter.h"

#include "engine/page_converter.h"

namespace quillox {

namespace {

constexpr std::string_view kSeparators = "\\/";

bool IsQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::string ExtractLinkValue(std::string_view upperTag) {
  std::string value;
  const std::size_t href = upperTag.find("HREF");
  if (href == std::string_view::npos) return value;
  const std::size_t equals = upperTag.find('=', href + 4);
  if (equals == std::string_view::npos) return value;
  int quotes = 0;
  for (std::size_t i = equals; i < upperTag.size(); ++i) {
    const char c = upperTag[i];
    if (IsQuote(c)) {
      if (++quotes == 2) break;
    } else if (c == ' ') {
      if (!value.empty()) break;
    } else if (c == '>') {
      break;
    } else if (c != '=') {
      value.push_back(c);
    }
  }
  return value;
}

void ResolveLinkTarget(std::string& target, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName) {
  // The page folder: the page's full path without its file name. The joining
  // separator is always there, so the folder is never shorter than the source folder.
  std::string folder;
  folder.reserve(sourceFolder.size() + 1 + relativePath.size());
  folder.append(sourceFolder).push_back('/');
  folder.append(relativePath);
  folder.resize(folder.find_last_of(kSeparators));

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
    rest = std::string_view(target).substr(restStart);
    // Each climb searches only the bytes it then removes, so thousands of "../" cost
    // no more than the folder's length. A climb past the start of the path stops there.
    for (; climbs > 0; --climbs) {
      const std::size_t separator = std::string_view(folder).find_last_of(kSeparators);
      if (separator == std::string_view::npos) {
        climbedOut = true;
        break;
      }
      folder.resize(separator);
    }
  }

  std::string resolved;
  if (!climbedOut) resolved.append(folder).push_back('/');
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

std::string LinkTarget(std::string_view upperTag, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName,
                       bool recurse) {
  std::string target = ExtractLinkValue(upperTag);
  NormalizeName(target);
  if (recurse && target.find("HTTP:") == std::string::npos) {
    ResolveLinkTarget(target, relativePath, sourceFolder, sourceFolderName);
  }
  const std::size_t fragment = target.find('#');
  if (fragment != std::string::npos) target.resize(fragment);
  return target;
}

void WriteLinkReference(OutputSink& out, std::string_view upperTag,
                        std::string_view relativePath, std::string_view sourceFolder,
                        std::string_view sourceFolderName, bool recurse) {
  out.Write("<A:");
  out.Write(LinkTarget(upperTag, relativePath, sourceFolder, sourceFolderName, recurse));
  out.Put('>');
}

}  // namespace quillox
