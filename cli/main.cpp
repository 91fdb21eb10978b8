// quillox-cli: the dialog's go command from a terminal, in the dialog's order:
// the extension list first, then the default start file, then the run.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "discovery/ascii_case.h"
#include "discovery/config_search.h"
#include "discovery/extension_list.h"
#include "discovery/source_file_set.h"
#include "engine/conversion_run.h"
#include "engine/shown_name.h"
#include "quillox_version.h"

namespace {

using namespace quillox;

constexpr int kExitWritten = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

// A standard descriptor left closed by the caller would be taken by the first file
// opened, and a message would land in it. /dev/null opened for reading fills the
// gap, so a write there still fails as it would have on the closed descriptor.
void FillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    if (::open("/dev/null", O_RDONLY) != fd) return;
  }
}

// One line of our own, which may quote what the user typed or a file's name: their
// control bytes are shown escaped, as the engine's messages show names.
void Say(const std::string& text) { std::fprintf(stderr, "quillox-cli: %s\n", ShownName(text).c_str()); }

std::string Counted(std::uint64_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Each line of the fault, then the usage line, so a script's log shows what to type.
int UsageError(const std::string& error) {
  for (std::size_t start = 0; start < error.size();) {
    const std::size_t end = std::min(error.find('\n', start), error.size());
    Say(error.substr(start, end - start));
    start = end + 1;
  }
  Say(std::string(kUsageLine) + " (--help lists the options)");
  return kExitUsage;
}

// Bytes on stdout that nobody receives are a failure, as with the standard tools.
int Printed(const std::string& text, const char* what) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    Say(std::string("Cannot write ") + what + ": " + std::strerror(errno));
    return kExitReported;
  }
  return kExitWritten;
}

const SourceFile* MemberWithPath(const SourceFileSet& files, const std::string& loweredPath) {
  for (const SourceFile& file : files) {
    if (file.path == loweredPath) return &file;
  }
  return nullptr;
}

// Where FILE may lie: as the shell takes it (the current folder, or absolute), and
// relative to SOURCE.
std::vector<std::string> StartFileCandidates(const std::string& typed, const std::string& source) {
  std::vector<std::string> candidates = {typed};
  if (typed[0] != '/') candidates.push_back(source + "/" + typed);
  return candidates;
}

// A FILE that already names a file the way the walk would, SOURCE's text and then the
// names it joins itself (no "." or "..", through folders and not links to them, which
// the walk never enters), goes to the run as it is, and the run's rule decides: no
// walk ahead of the run. It pays: --start-file index.html on the Rust manual (32,101
// pages) ran in 0.26 s with that walk and 0.21 s without it, medians of 7. Empty when
// no candidate does.
std::string SpelledAsTheWalkDoes(const std::string& typed, const std::string& source) {
  for (const std::string& path : StartFileCandidates(typed, source)) {
    if (path.size() <= source.size() + 1 || path.compare(0, source.size(), source) != 0 ||
        path[source.size()] != '/') {
      continue;
    }
    bool walked = true;
    for (std::size_t start = source.size() + 1; walked;) {
      const std::size_t end = path.find('/', start);
      const std::string_view name = std::string_view(path).substr(start, end - start);
      walked = !name.empty() && name != "." && name != "..";
      if (end == std::string::npos) break;
      struct stat folder;
      walked = walked && ::lstat(path.substr(0, end).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
      start = end + 1;
    }
    if (walked && IdentityOf(path).known) return path;
  }
  return {};
}

// The page FILE names among the pages collected: by the run's own rule (SOURCE's text,
// a separator, the name, in any case), else by what file it is, under whatever
// spelling or link. The member's own text is handed on, so the run's rule, the
// dialog's, decides as it always has. FILE itself when no page is the one.
std::string StartFileAmongPages(const SourceFileSet& files, const std::string& typed, const std::string& source,
                                unsigned jobs) {
  const std::vector<std::string> candidates = StartFileCandidates(typed, source);
  for (const std::string& candidate : candidates) {
    if (MemberWithPath(files, Lowered(candidate)) != nullptr) return candidate;
  }
  for (const std::string& candidate : candidates) {
    const std::string* met = files.FileMetWithIdentity(IdentityOf(candidate), jobs);
    if (met == nullptr) continue;
    // A case twin left out of the set is met too, but it is no page.
    const SourceFile* member = MemberWithPath(files, Lowered(*met));
    if (member != nullptr && member->openPath == *met) return member->path;
  }
  return typed;
}

void SayStartFileIsNoPage(const std::string& typed) {
  Say(typed + " is not one of the pages; the chapters are in set order");
}

// The chapters a run would write, in its order, one a line.
std::string PageList(const SourceFileSet& files, const ConversionOptions& options) {
  const SourceFile* first = options.startFileMode ? MemberWithPath(files, Lowered(options.startFile)) : nullptr;
  std::size_t length = 0;
  for (const SourceFile& file : files) length += file.openPath.size() + 1;
  std::string list;
  list.reserve(length);
  if (first != nullptr) list.append(first->openPath).push_back('\n');
  for (const SourceFile& file : files) {
    if (&file != first) list.append(file.openPath).push_back('\n');
  }
  return list;
}

void SayHowTheRunWent(const RunSummary& summary, BookCharset charset) {
  Say(Counted(summary.pages, "page") + ", " + std::to_string(summary.unreadable) + " unreadable, " +
      Counted(summary.bookBytes, "byte"));
  if (charset == BookCharset::Keep && summary.mixedPages > 0) {
    Say(Counted(summary.mixedPages, "UTF-8 page") +
        " got entities as Latin-1 bytes or lost numeric references; --charset utf-8 or "
        "--charset windows-1252 gives a book in one set");
  }
}

// What has to be known of the pages before the run: with --start-file, the page FILE
// names, put in the start-file box; with --list, the pages themselves, and the command
// ends there, with the status returned.
std::optional<int> PagesAheadOfTheRun(const CommandLine& line, SourceFileSet& files, ConsoleHost& host) {
  const ConversionOptions& options = line.options;
  const std::string spelled = line.startFileGiven ? SpelledAsTheWalkDoes(options.startFile, options.sourceFolder) : "";
  if (!spelled.empty()) host.SetStartFileText(spelled);
  if (!line.list && (!line.startFileGiven || !spelled.empty())) return std::nullopt;

  CollectOptions collect;
  collect.recurse = options.recurse;
  collect.threads = line.jobs;
  const int error = files.CollectSourceFiles(options.sourceFolder, false, collect);
  if (error != 0 && line.list) {
    Say("Cannot read the source folder " + options.sourceFolder + ": " + std::strerror(error));
    return kExitReported;
  }
  // A source that cannot be read gets its message from the run.
  if (error == 0 && line.startFileGiven && spelled.empty()) {
    host.SetStartFileText(StartFileAmongPages(files, options.startFile, options.sourceFolder, line.jobs));
  }
  if (!line.list) return std::nullopt;
  const ConversionOptions listed = host.ReadOptions();
  if (line.startFileGiven && MemberWithPath(files, Lowered(listed.startFile)) == nullptr) {
    SayStartFileIsNoPage(options.startFile);
  }
  return Printed(PageList(files, listed), "the list");
}

int Run(int argc, char** argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Help: return Printed(HelpText(kInstalledConfigFolder), "the help");
    case ParsedCommandLine::Outcome::Version: return Printed("Quillox Version " QUILLOX_VERSION "\n", "the version");
    case ParsedCommandLine::Outcome::UsageError: return UsageError(parsed.error);
    case ParsedCommandLine::Outcome::Run: break;
  }
  const CommandLine& line = parsed.line;
  const ConversionOptions& options = line.options;

  ConsoleHost host(options, !line.quiet && !line.list && ::isatty(STDERR_FILENO) == 1);
  const ConfigFiles found = FindConfigFiles(host.StartupFolder(), ConfigEnvironment::FromProcess());
  std::string defaultSignature;
  if (!line.signature) {
    // A list named on the command line leaves the signature where it always was:
    // along the folders, the current one first.
    defaultSignature = line.config ? FindSignatureFile(found.searched, {}) : found.signature;
  }
  const std::string& listPath = line.config ? *line.config : found.extensionList;
  ExtensionList extensions;
  extensions.Load(listPath, host);
  if (host.Ended()) {
    if (!line.config && !found.extensionListFound) {
      for (const std::string& folder : found.searched) Say("searched: " + folder);
    } else if (const std::string& reason = extensions.ReadFailure(); !reason.empty()) {
      // The stop message is the dialog's; here there is room for the system's reason.
      Say("Cannot read the extension list " + listPath + ": " + reason);
    }
    return kExitReported;
  }

  SourceFileSet files(extensions);
  if (line.defaultStart) {
    files.RefreshDefaultStartFile(host);
    if (host.ReadOptions().startFile.empty()) {
      std::string names;
      for (std::string_view name : DefaultStartFileNames) names.append(names.empty() ? "" : ", ").append(name);
      Say("no default start file in " + options.sourceFolder + ": no name there holds " + names +
          "; name one with --start-file FILE");
      return kExitReported;
    }
  }

  if (const std::optional<int> ended = PagesAheadOfTheRun(line, files, host)) return *ended;

  ConversionRun run(host, files);
  if (line.signature) {
    run.NameSignatureFile(*line.signature);
  } else if (!defaultSignature.empty()) {
    run.SetSignaturePath(defaultSignature);
  }
  run.SetJobs(line.jobs);
  run.OnGo();
  if (host.CompletionError() != 0) {
    Say(std::string("Cannot write the completion message: ") + std::strerror(host.CompletionError()));
    return kExitReported;
  }
  if (host.CompletionShown()) {
    if (line.startFileGiven && files.StartFileEntry() == nullptr) SayStartFileIsNoPage(options.startFile);
    if (!line.quiet) SayHowTheRunWent(run.Summary(), options.charset);
  }
  return host.ErrorShown() ? kExitReported : kExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  FillClosedStandardDescriptors();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was unfinished has been given back and its temporary file removed.
    std::fprintf(stderr, "quillox-cli: %s\n", std::strerror(ENOMEM));
    return kExitReported;
  }
}
