#pragma once
// File names in a book in one character set: chapter names, the source folder's text
// and name, and the paths that link resolution joins. Names are bytes; they are read
// as UTF-8, and a byte that is not part of a well-formed sequence is read alone as
// windows-1252, so a name from an old Latin-1 disk still reads as it did.

#include <string>
#include <string_view>

#include "engine/conversion_options.h"
#include "engine/output_sink.h"

namespace quillox {

std::string NameAsUtf8(std::string_view bytes);

// A chapter name or link address, already in UTF-8, written in the book's set. In
// windows-1252 it is written so only when every character has a byte there; else it
// keeps its UTF-8, so no transliteration puts a '/' into a name or makes two names one.
void WriteBookName(OutputSink& out, std::string_view utf8, BookCharset charset);

}  // namespace quillox
