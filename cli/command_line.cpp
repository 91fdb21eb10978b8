/*
 * Turns the program's arguments into a ParsedCommandLine and builds the help text, both from the
 * table kOptions. ParseCommandLine looks for a request for help or the version first, then walks
 * the arguments once: a table lookup finds the option, Apply stores its value in the CommandLine,
 * and the first fault ends the parse as a usage error. An option that is not in the table goes
 * through Nearest for a suggestion. Rules that involve several arguments are checked after the
 * walk, so the order of options does not matter to them. A new option needs an Id, a table row and
 * a case in Apply.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <vector>

#include "discovery/ascii_case.h"

namespace quillox {

namespace {

enum class Id {
  StartFile,
  DefaultStart,
  NoReformat,
  NoRecurse,
  NoSignature,
  Config,
  Signature,
  Charset,
  Jobs,
  List,
  Quiet,
  Help,
  Version
};

struct Option {
  Id id;
  std::string_view name;   // the long form
  char letter;             // the short form, 0 for none
  std::string_view value;  // what it takes; empty for a switch
  std::string_view help;   // its lines in --help, '\n' between them
};

// The order here is the order in --help, and it settles ties in Nearest, where the earlier row
// wins. Each name must start with "--" and at least one letter, since Nearest reads its third
// character.
constexpr Option kOptions[] = {
    {Id::StartFile, "--start-file", 0, "FILE",
     "put FILE first: a path as the shell takes it, or one\nrelative to SOURCE"},
    {Id::DefaultStart, "--default-start", 0, "",
     "put the folder's own start page first: the first name\n"
     "in SOURCE holding index.html, index.htm, home.html or\nhome.htm"},
    {Id::NoReformat, "--no-reformat", 0, "", "keep the pages' markup instead of stripping it"},
    {Id::NoRecurse, "--no-recurse", 0, "", "leave out the pages of subfolders"},
    {Id::NoSignature, "--no-signature", 0, "", "no signature after each chapter"},
    {Id::Config, "--config", 0, "FILE", "read the extension list from FILE"},
    {Id::Signature, "--signature", 0, "FILE", "end each chapter with the text of FILE"},
    {Id::Charset, "--charset", 0, "SET",
     "the book's character set: keep (the pages' own bytes,\nthe default), utf-8 or windows-1252"},
    {Id::Jobs, "--jobs", 'j', "N",
     "read and convert on N threads, 1 to 256 (default: the\n"
     "idle cores, 8 to 10); the book is the same for any N"},
    {Id::List, "--list", 0, "", "print the pages in book order, one a line; write no book"},
    {Id::Quiet, "--quiet", 'q', "", "no progress line and no closing count"},
    {Id::Help, "--help", 'h', "", "print this help"},
    {Id::Version, "--version", 0, "", "print the version"},
};

constexpr unsigned kMostJobs = 256;  // more only wait; the bound keeps a slip from asking for thousands

const Option* ByName(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const Option* ByLetter(char letter) {
  for (const Option& option : kOptions) {
    // Rows without a short form hold 0, which must not count as a letter to match.
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

// Edits (insertions, deletions, changes of one letter) from a to b.
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits from the first i letters of a to the first j of b; the first
  // column is pure deletion, the first row pure insertion. Two swapped letters cost 2, so --quite
  // is 2 away from --quiet. Time and memory grow with the product of the lengths.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
    }
  }
  return d[a.size()][b.size()];
}

// The option the user most likely meant, or none: the one long option a single
// letter begins (-V), the one a text begins (--def), or the nearest within about one
// slip in five letters (--quite, --no-recursive).
const Option* Nearest(std::string_view typed) {
  // The value is cut off first, so --confg=my.ini is compared as --confg and a long value does not
  // count as slips.
  std::string text = Lowered(typed.substr(0, typed.find('=')));
  if (text.size() == 2) {
    const Option* only = nullptr;
    for (const Option& option : kOptions) {
      if (option.name[2] != text[1]) continue;
      // A second option with the same first letter makes the guess ambiguous: -V leads to
      // --version alone, but -s could be --start-file or --signature, so nothing is suggested.
      if (only != nullptr) return nullptr;
      only = &option;
    }
    return only;
  }
  if (!text.starts_with("--")) text = std::string(1, '-').append(text);  // a long option with one dash
  const Option* begun = nullptr;
  int begins = 0;
  const Option* nearest = nullptr;
  // An exclusive bound: --quite has 5 letters after the dashes, so least is 3 and up to 2 edits
  // pass; --lst has 3, so least is 2 and 1 edit passes. The subtraction cannot wrap, because text
  // holds at least the two dashes by now: even -=x is cut to "-" and then given a second one.
  std::size_t least = 1 + (text.size() - 2) / 5 + 1;
  for (const Option& option : kOptions) {
    if (text.size() > 2 && option.name.starts_with(text)) {
      begun = &option;
      ++begins;
    }
    // Never nearer than the lengths differ; so a huge argument costs no huge table.
    if (text.size() >= option.name.size() + least) continue;
    // Lowering least with each hit means a later option must be strictly nearer to replace an
    // earlier one.
    if (const std::size_t d = Distance(text, option.name); d < least) {
      least = d;
      nearest = &option;
    }
  }
  // A unique beginning beats the edit count, as --start is 5 edits short of --start-file. When
  // several options begin that way, as with --no-, only the nearest within the bound is left to
  // offer.
  return begins == 1 ? begun : nearest;
}

std::string Unknown(std::string_view typed) {
  std::string text = "unknown option " + std::string(typed);
  if (const Option* meant = Nearest(typed)) {
    return text + "; did you mean " + std::string(meant->name) + "?";
  }
  return text + "; a SOURCE or OUTPUT that begins with '-' goes after --";
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

// Sets what the option stands for; the fault in the user's words, or empty.
std::string Apply(const Option& option, std::string_view spelled, std::string_view value, CommandLine& line) {
  // The faults name the option through spelled, the form the user typed, so -j 0 is reported as -j
  // and not as --jobs.
  ConversionOptions& options = line.options;
  switch (option.id) {
    case Id::StartFile:
      // Of the three options that take a FILE, this one alone refuses an empty text; --config= and
      // --signature= store an empty name, which differs from not giving the option.
      if (value.empty()) return std::string(spelled) + " needs a FILE, not an empty text";
      options.startFile = value;
      line.startFileGiven = true;
      break;
    case Id::DefaultStart: line.defaultStart = true; break;
    case Id::NoReformat: options.reformat = false; break;
    case Id::NoRecurse: options.recurse = false; break;
    case Id::NoSignature: options.includeSignature = false; break;
    case Id::Config: line.config = value; break;
    case Id::Signature: line.signature = value; break;
    case Id::Charset: {
      const std::string set = Lowered(value);
      if (set == "keep") {
        options.charset = BookCharset::Keep;
      } else if (set == "utf-8") {
        options.charset = BookCharset::Utf8;
      } else if (set == "windows-1252") {
        options.charset = BookCharset::Windows1252;
      } else {
        return std::string(spelled) + " takes keep, utf-8 or windows-1252, not " + Quoted(value);
      }
      break;
    }
    case Id::Jobs: {
      unsigned jobs = 0;
      // Anything but one to three digits leaves jobs at 0, and an empty text adds no digits, so
      // the range check below reports these together with 0 and 300. Three digits cannot overflow;
      // a bound above 999 would need this length raised too. Zero has to be refused because
      // CommandLine uses it for the default.
      if (value.size() <= 3 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        for (char c : value) jobs = jobs * 10 + static_cast<unsigned>(c - '0');
      }
      if (jobs < 1 || jobs > kMostJobs) {
        return std::string(spelled) + " takes a number of threads from 1 to " + std::to_string(kMostJobs) +
               ", not " + Quoted(value);
      }
      line.jobs = jobs;
      break;
    }
    case Id::List: line.list = true; break;
    case Id::Quiet: line.quiet = true; break;
    case Id::Help:
    case Id::Version: break;  // taken before the rest is read
  }
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  using Outcome = ParsedCommandLine::Outcome;
  ParsedCommandLine parsed;
  // Skips the program's name. With argc 0 the min keeps the start from passing the end, and the
  // list is empty.
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);

  // Asked for help, the user gets it whatever else the line holds.
  for (std::string_view arg : args) {
    // After "--" the rest are names, so a folder called --help can still be given.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return {Outcome::Help, {}, {}};
    if (arg == "--version") return {Outcome::Version, {}, {}};
  }

  // Returns a copy of parsed with the fault set; options applied before the fault stay in its
  // line, so the outcome has to be looked at first.
  auto usage = [&](std::string error) {
    parsed.outcome = Outcome::UsageError;
    parsed.error = std::move(error);
    return parsed;
  };
  std::vector<std::string_view> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The size test also makes arg[1] below valid to read, and lets an empty argument through as a
    // name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);  // "-" too: a name, not an option
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The value after the option's own text, or in the next argument.
    auto takeValue = [&](const Option& option, std::string_view spelled, std::string_view rest,
                         bool attached) -> std::string {
      // The next argument is taken even if it begins with '-'. Moving i, which is the outer loop's
      // own counter, keeps that argument from being read again as an option or a name.
      if (!attached) {
        if (i + 1 == args.size()) return std::string(spelled) + " needs a " + std::string(option.value);
        rest = args[++i];
      }
      return Apply(option, spelled, rest, parsed.line);
    };
    std::string error;
    if (arg[1] == '-') {
      // The first '=' splits the text, so --config=a=b has the value a=b.
      const std::size_t equals = arg.find('=');
      const std::string_view name = arg.substr(0, equals);
      const Option* option = ByName(name);
      if (option == nullptr) return usage(Unknown(arg));
      if (option->value.empty()) {
        if (equals != std::string_view::npos) return usage(std::string(name) + " takes no value");
        error = Apply(*option, name, {}, parsed.line);
      } else {
        // Kept apart from the value itself, because --config= gives an empty value while --config
        // takes the next argument.
        const bool attached = equals != std::string_view::npos;
        error = takeValue(*option, name, attached ? arg.substr(equals + 1) : std::string_view(), attached);
      }
    } else {
      // Short options may come together, -qj2; one that takes a value ends the group.
      for (std::size_t k = 1; k < arg.size() && error.empty(); ++k) {
        const Option* option = ByLetter(arg[k]);
        if (option == nullptr) return usage(Unknown(arg));
        const std::string spelled = std::string("-") + arg[k];
        if (option->value.empty()) {
          error = Apply(*option, spelled, {}, parsed.line);
          continue;
        }
        // The rest of the group is the value: -qj2 sets quiet and then 2 jobs, -qj 2 does the same
        // through the next argument, and -j=2 passes on "=2", which Apply refuses.
        error = takeValue(*option, spelled, arg.substr(k + 1), k + 1 < arg.size());
        break;
      }
    }
    if (!error.empty()) return usage(error);
  }

  CommandLine& line = parsed.line;
  if (line.startFileGiven && line.defaultStart) {
    return usage("--start-file and --default-start cannot be given together");
  }
  const std::size_t wanted = line.list ? 1 : 2;  // --list writes nothing, so needs no OUTPUT
  // With no arguments at all the error stays empty; options without a name do get a message.
  if (positional.empty()) return usage(args.empty() ? "" : line.list ? "SOURCE is missing" : "SOURCE and OUTPUT are missing");
  if (positional.size() < wanted) return usage("OUTPUT is missing");
  // The limit is 2 even with --list, where an OUTPUT is accepted though not required.
  if (positional.size() > 2) return usage("unexpected argument " + Quoted(positional[2]) + " after SOURCE and OUTPUT");
  line.options.sourceFolder = positional[0];
  if (positional.size() > 1) line.options.outputFile = positional[1];
  line.options.startFileMode = line.startFileGiven || line.defaultStart;
  return parsed;
}

std::string HelpText(std::string_view installedConfigFolder) {
  constexpr std::size_t kColumn = 22;
  // Drops the 7 characters of "usage: " to write it with a capital, so kUsageLine has to keep that
  // beginning.
  std::string text = "Usage: " + std::string(kUsageLine.substr(7)) +
                     "\n\n"
                     "Turns the HTML pages of the folder SOURCE into one import file, OUTPUT, for an\n"
                     "e-book reader: one chapter per page, in the order of their names.\n\n";
  auto row = [&](std::string_view cell, std::string_view help) {
    std::string left(2, ' ');
    left.append(cell);
    // Pads the cell to the help column. The max matters for a cell of 22 characters or more,
    // indent included, which a plain resize would cut or leave touching its help.
    left.resize(std::max(kColumn, left.size() + 1), ' ');
    for (std::size_t start = 0;;) {
      // On the last line end is npos, and the oversized count in substr simply runs to the end of
      // the text. Further lines start with a blank cell, so they align under the first.
      const std::size_t end = help.find('\n', start);
      text += left + std::string(help.substr(start, end - start)) + "\n";
      if (end == std::string_view::npos) break;
      left.assign(kColumn, ' ');
      start = end + 1;
    }
  };
  row("SOURCE", "the folder of pages (or one page), taken exactly as typed");
  row("OUTPUT", "the import file to write");
  for (const Option& option : kOptions) {
    std::string left;
    if (option.letter != 0) left.append(1, '-').append(1, option.letter).append(", ");
    left += option.name;
    if (!option.value.empty()) left.append(1, ' ').append(option.value);
    row(left, option.help);
  }
  text +=
      "\nWithout --config and --signature, quillox.ini and signature.txt are looked for\n"
      "in the current folder, then in $XDG_CONFIG_HOME/quillox (default\n"
      "~/.config/quillox), then in each folder of $XDG_CONFIG_DIRS followed by /quillox\n"
      "(default /etc/xdg/quillox), then in the installed folder; the first quillox.ini\n"
      "found is read. signature.txt is looked for beside that quillox.ini first, then\n"
      "in the same order. The installed folder is " +
      std::string(installedConfigFolder) +
      ".\n\n"
      "Exit status: 0 when the book was written, 1 when an error was reported, 2 when\n"
      "the command line was wrong.\n";
  return text;
}

}  // namespace quillox
