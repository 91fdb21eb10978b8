#pragma once
// The snapshot one go command takes of the dialog. It never changes during a run.

#include <string>

namespace quillox {

// The book's character set. Keep copies page bytes as they are and decodes entities to
// Latin-1 bytes; the two others decode each page from its own encoding and write the
// whole book in one set.
enum class BookCharset { Keep, Utf8, Windows1252 };

struct ConversionOptions {
  std::string sourceFolder;  // as typed or picked, never trimmed
  std::string outputFile;
  bool startFileMode = false;
  std::string startFile;     // the start-file box's text
  bool reformat = true;          // "Reformat and Strip HTML Tags"
  bool recurse = true;           // "Recurse Subfolders"
  bool includeSignature = true;  // "Include Signature"
  BookCharset charset = BookCharset::Keep;
};

}  // namespace quillox
