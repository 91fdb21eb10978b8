#pragma once
// Links become references to other chapters: the address is taken out of the
// upper-cased tag, put into the chapter-name path form and, with recursion, resolved
// against the folder of the page that holds it.

#include <string>
#include <string_view>

#include "engine/output_sink.h"

namespace quillox {

// The address of an upper-cased link tag, as the tag gives it: empty when there is no
// "HREF" or no '=' after it.
std::string ExtractLinkValue(std::string_view upperTag);

// Rewrites a target in place into the path form chapter names have with recursion:
// relative to the source folder's parent, so it begins with the folder's own name.
void ResolveLinkTarget(std::string& target, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName);

// The whole target of a link tag: extracted, normalised, resolved when it is relative
// and recursion is on, and cut at its fragment.
std::string LinkTarget(std::string_view upperTag, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName,
                       bool recurse);

// Writes the reference "<A:" target ">".
void WriteLinkReference(OutputSink& out, std::string_view upperTag,
                        std::string_view relativePath, std::string_view sourceFolder,
                        std::string_view sourceFolderName, bool recurse);

}  // namespace quillox
