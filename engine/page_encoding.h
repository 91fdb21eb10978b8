#pragma once
// Which encoding a page is in, for the books in one character set: its byte-order
// mark; else what its first 1,024 bytes declare, read as browsers prescan them; else
// UTF-8 when the whole page is well-formed UTF-8 and not plain ASCII; else
// windows-1252, the encoding of the pages of the time.

#include <cstddef>
#include <optional>
#include <string_view>

#include "discovery/regular_file.h"
#include "engine/encoding_data.h"

namespace quillox {

// How much of a page the declaration is looked for in.
inline constexpr std::size_t kPrescanBytes = 1024;

// The encoding a byte-order mark at the start of head names.
std::optional<Encoding> EncodingOfMark(std::string_view head);

// What a page's start declares: a meta charset or pragma, the UTF-16 "<?x" sniff, or
// an XML declaration's encoding. Only the first kPrescanBytes of head are read, so a
// meta that ends past them is not found.
std::optional<Encoding> PrescanEncoding(std::string_view head);

// Whether bytes fed in pieces are one well-formed UTF-8 text, and hold a byte of 0x80
// or more (a text of ASCII alone says nothing about its encoding).
class Utf8Check {
 public:
  void Feed(const char* bytes, std::size_t count);
  bool WellFormed() const { return !failed_ && needed_ == 0; }
  bool HasHighByte() const { return high_; }
  bool Failed() const { return failed_; }

 private:
  int needed_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
  bool failed_ = false;
  bool high_ = false;
};

// The encoding of a text held whole; without the prescan for a text that is no page
// (the signature).
Encoding DetectEncoding(std::string_view text, bool prescan);

// The same for a page on disk: its first bytes, and the whole page read once more in
// scratch's pieces only when neither a mark nor a declaration decides.
Encoding DetectPageEncoding(const RegularFile& file, char* scratch, std::size_t scratchSize);

}  // namespace quillox
