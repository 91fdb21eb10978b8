#pragma once
// The last step of a windows-1252 book: its UTF-8 text written in windows-1252. Every
// character of the Encoding Standard's windows-1252 index is its byte (0x81 and the
// other holes too, which glibc's table lacks); any other goes alone through glibc's
// transliteration under the C locale, whatever the user's, so that the dialog and
// quillox-cli write the same book ("->" for U+2192); what that cannot give is '?'.

#include <string_view>

#include "engine/output_sink.h"

namespace quillox {

// The byte a character has in the windows-1252 index, or -1 when it has none.
int Windows1252Byte(char32_t codePoint);

// Whether every character of a UTF-8 text has a byte in the index.
bool FitsWindows1252(std::string_view utf8);

void WriteWindows1252(OutputSink& out, std::string_view utf8);

}  // namespace quillox
