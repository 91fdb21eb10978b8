#pragma once
// Link targets written literally for the fuzz oracle: the value taken byte by byte,
// the page folder joined, climbed and cut as whole texts, nothing kept between links.
// The converter's LinkRewriter gets the same bytes from pieces of its texts without
// joining them; this is what it must agree with.

#include <string>
#include <string_view>

#include "discovery/file_name_of_path.h"
#include "engine/page_converter.h"

namespace quillox::fuzzing {

// The address of an upper-cased link tag: after the first "HREF", from its first '='
// on, quotes counted (the second ends it), a space ending it once it has begun, '='
// skipped, '>' ending it, anything else taken.
inline std::string ExtractLinkValue(std::string_view upperTag) {
  std::string value;
  const std::size_t href = upperTag.find("HREF");
  if (href == std::string_view::npos) return value;
  const std::size_t equals = upperTag.find('=', href + 4);
  if (equals == std::string_view::npos) return value;
  int quotes = 0;
  for (std::size_t i = equals; i < upperTag.size(); ++i) {
    const char c = upperTag[i];
    if (c == '"' || c == '\'') {
      if (++quotes == 2) break;
    } else if (c == ' ') {
      if (!value.empty()) break;
    } else if (c == '>') {
      break;
    } else if (c != '=') {
      value += c;
    }
  }
  return value;
}

// A relative target resolved against the page's folder and cut to begin with the
// source folder's own name. A climb past the path's start, or a cut that would reach
// into the target's own text, leaves that text alone.
inline std::string ResolveLinkTarget(std::string_view target, const PageContext& page) {
  std::string folder = std::string(page.folderText) + '/' + std::string(page.relativePath);
  folder.resize(LastSeparator(folder));
  std::string_view rest = target;
  std::size_t climbs = 0;
  for (std::size_t hit = target.find("../"); hit != std::string_view::npos;
       hit = target.find("../", hit + 3)) {
    ++climbs;
    rest = target.substr(hit + 3);
  }
  bool pastStart = false;
  for (; climbs > 0 && !pastStart; --climbs) {
    const std::size_t separator = LastSeparator(folder);
    if (separator == std::string::npos) pastStart = true;
    else folder.resize(separator);
  }
  std::string resolved = pastStart ? std::string() : folder + '/';
  const std::size_t parent = page.folderText.size() >= page.folderName.size()
                                 ? page.folderText.size() - page.folderName.size()
                                 : 0;
  resolved.erase(0, parent < resolved.size() ? parent : resolved.size());
  resolved += rest;
  NormalizeName(resolved);
  return resolved;
}

// The whole target of a link tag, as its reference writes it.
inline std::string LinkTarget(std::string_view upperTag, const PageContext& page) {
  std::string value = ExtractLinkValue(upperTag);
  NormalizeName(value);
  if (page.recurse && value.find("HTTP:") == std::string::npos) {
    value = ResolveLinkTarget(value, page);
  }
  return value.substr(0, value.find('#'));
}

}  // namespace quillox::fuzzing
