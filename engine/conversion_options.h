#pragma once
// The snapshot one go command takes of the dialog. It never changes during a run.

#include <string>

namespace quillox {

struct ConversionOptions {
  std::string sourceFolder;  // as typed or picked, never trimmed
  std::string outputFile;
  bool startFileMode = false;
  std::string startFile;     // the start-file box's text
  bool reformat = true;          // "Reformat and Strip HTML Tags"
  bool recurse = true;           // "Recurse Subfolders"
  bool includeSignature = true;  // "Include Signature"
};

}  // namespace quillox
