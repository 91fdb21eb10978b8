#pragma once
// quillox-cli's arguments: the options as one table that the parser, the help text and
// the suggestions for a mistyped option all read, so none of them can miss an option.

#include <optional>
#include <string>
#include <string_view>

#include "engine/conversion_options.h"

namespace quillox {

inline constexpr std::string_view kUsageLine = "usage: quillox-cli [OPTIONS] SOURCE OUTPUT";

struct CommandLine {
  ConversionOptions options;  // the texts as typed; the start-file mode is set from the two below
  bool startFileGiven = false;
  bool defaultStart = false;
  // Given, a name is used as it is, an empty one too: it names no file to read.
  std::optional<std::string> config;
  std::optional<std::string> signature;
  unsigned jobs = 0;  // 0: the default
  bool list = false;
  bool quiet = false;
};

struct ParsedCommandLine {
  enum class Outcome { Run, Help, Version, UsageError };
  Outcome outcome = Outcome::Run;
  CommandLine line;
  // For a usage error: what was wrong, one line a fault; empty when nothing was given.
  std::string error;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The text of --help, with the folder the installation searches last.
std::string HelpText(std::string_view installedConfigFolder);

}  // namespace quillox
