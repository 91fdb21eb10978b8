#pragma once
// The HTML Standard's named character references.

#include <string_view>

namespace quillox {

// The UTF-8 of the characters a reference names, empty when it names none. The name is
// what follows the '&', up to and including its ';'.
std::string_view NamedReference(std::string_view name);

}  // namespace quillox
