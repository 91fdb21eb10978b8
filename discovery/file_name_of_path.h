#pragma once

#include <string>
#include <string_view>

namespace quillox {

// The lowered text after the last '\' or '/' (all of it when there is none; empty
// when the path ends with a separator).
std::string FileNameOfPath(std::string_view path);

// Index of the last '\' or '/', or npos.
std::size_t LastSeparator(std::string_view path);

}  // namespace quillox
