#pragma once
// What an entity's text ('&', what followed it less tabs and zero bytes, ';' last)
// gives in a book in one character set: a named reference of the HTML Standard, its
// ';' form in exact case; or a numeric one, exactly "&#" digits ";" or "&#x" (or
// "&#X") hex digits ";", leading zeros allowed. A numeric 0, a surrogate or a value
// past U+10FFFF gives U+FFFD; 0x80-0x9F the windows-1252 index's character (its five
// holes their own code points), as browsers read those old pages; any other value its
// own code point.

#include <string_view>

namespace quillox {

// The code point of a numeric reference, or -1 when the text is none.
long NumericReference(std::string_view text);

// The UTF-8 of what the text gives, empty for nothing; numeric characters are put in
// scratch.
std::string_view ReferenceCharacters(std::string_view text, char (&scratch)[4]);

}  // namespace quillox
