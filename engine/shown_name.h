#pragma once
// A name as a message shows it. A file name may hold any byte but '/' and 0, and a
// message goes to a terminal or a message box: an escape sequence in a name would
// retitle or recolour the terminal, a line feed would forge a line of its own. So
// the control characters are shown as \xHH, each byte of them: C0 (0x00-0x1F), DEL
// (0x7F) and C1, whether UTF-8 encoded (C2 80 to C2 9F) or a lone byte 0x80-0x9F
// outside any UTF-8 sequence (a CSI to a terminal in an 8-bit mode). Every other byte
// is shown as it is, bytes of names that are not UTF-8 among them. The book's own
// bytes never pass through here.

#include <string>
#include <string_view>

namespace quillox {

std::string ShownName(std::string_view name);

}  // namespace quillox
