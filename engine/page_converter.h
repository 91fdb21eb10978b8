#pragma once
// ConvertPage turns one page's bytes into its chapter body, in one forward pass,
// straight into the import file's sink. It keeps nothing from one page to the next.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/conversion_options.h"
#include "engine/output_sink.h"

namespace quillox {

// relativePath: the stored (lowered) path with the folder text and one separator cut
// off. sourceFolderName: the folder text after its last separator, only read when
// options.recurse is on. Only options.reformat and options.recurse are read.
void ConvertPage(OutputSink& out, const char* page, std::size_t length,
                 std::string_view relativePath, std::string_view sourceFolder,
                 std::string_view sourceFolderName, const ConversionOptions& options);

// Every '\' becomes '/' and every ' ' becomes '-', in place; the length stays.
void NormalizeName(std::string& text);

}  // namespace quillox
