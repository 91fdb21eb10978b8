#pragma once
// The HTML Standard's named character references, as a page read in its own character set
// decodes them. The data is generated (engine/named_references.cpp) from the standard's list.

#include <string_view>

namespace quillox {

// `name` is what follows the '&', up to and including the ';'. The UTF-8 of the one or two
// characters it stands for, or an empty view when the HTML Standard has no such reference.
std::string_view NamedReference(std::string_view name);

}  // namespace quillox
