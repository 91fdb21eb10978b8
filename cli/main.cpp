// quillox-cli: the dialog's go command from a terminal, in the dialog's order:
// the extension list first, then the default start file, then the run.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

#include "cli/console_host.h"
#include "discovery/config_search.h"
#include "discovery/extension_list.h"
#include "discovery/source_file_set.h"
#include "engine/conversion_run.h"
#include "quillox_version.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

constexpr const char* kSearchOrder =
    "Without --config and --signature, quillox.ini and signature.txt are looked for in\n"
    "the current folder, then in $XDG_CONFIG_HOME/quillox (default ~/.config/quillox),\n"
    "then in each folder of $XDG_CONFIG_DIRS followed by /quillox (default\n"
    "/etc/xdg/quillox), then in the installed folder; the first quillox.ini found is\n"
    "read. signature.txt is looked for beside that quillox.ini first, then in the same\n"
    "order.";

// A standard descriptor left closed by the caller would be taken by the first file
// opened, and a message would land in it. /dev/null opened for reading fills the
// gap, so a write there still fails as it would have on the closed descriptor.
void FillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    if (::open("/dev/null", O_RDONLY) != fd) return;
  }
}

// The first argument before "--" that looks like an option and is none of ours:
// most likely a SOURCE or OUTPUT that begins with '-'.
std::string ArgumentTakenForAnOption(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    if (app.get_option_no_throw(std::string(arg.substr(0, arg.find('=')))) == nullptr) {
      return std::string(arg);
    }
  }
  return {};
}

int Run(int argc, char** argv) {
  using namespace quillox;

  CLI::App app{"Turns a folder of HTML pages into one import file, one chapter per page.",
               "quillox-cli"};
  ConversionOptions options;
  std::string configPath;
  std::string signaturePath;
  unsigned jobs = 0;
  bool defaultStart = false, noReformat = false, noRecurse = false, noSignature = false,
       quiet = false;

  app.add_option("SOURCE", options.sourceFolder,
                 "source folder text (or one page), used exactly as given")
      ->required();
  app.add_option("OUTPUT", options.outputFile, "the import file to write")->required();
  auto* startFile = app.add_option("--start-file", options.startFile,
                                   "start-file mode; FILE as the dialog's start-file box would hold it")
                       ->type_name("FILE");
  app.add_flag("--default-start", defaultStart,
               "start-file mode; the start file is the default start file detected in SOURCE")
      ->excludes(startFile);
  app.add_flag("--no-reformat", noReformat, "\"Reformat and Strip HTML Tags\" off");
  app.add_flag("--no-recurse", noRecurse, "\"Recurse Subfolders\" off");
  app.add_flag("--no-signature", noSignature, "\"Include Signature\" off");
  auto* config = app.add_option("--config", configPath, "extension list (default: the first quillox.ini found)")
      ->type_name("FILE");
  auto* signature = app.add_option("--signature", signaturePath,
                                   "signature file (default: the first signature.txt found)")
                        ->type_name("FILE");
  // More workers than pages or cores only wait; the bound keeps a typing slip from
  // asking the system for thousands of threads.
  app.add_option("-j,--jobs", jobs,
                 "worker threads for reading and converting (default: the cores, at most 8; "
                 "1 runs everything on one thread); the file is the same for any N")
      ->type_name("N")
      ->check(CLI::Range(1u, 256u));
  app.add_flag("-q,--quiet", quiet, "no progress");
  app.set_version_flag("--version", "Quillox Version " QUILLOX_VERSION);
  app.footer(std::string(kSearchOrder) + "\nThe installed folder is " + kInstalledConfigFolder + ".");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::string taken = ArgumentTakenForAnOption(app, argc, argv);
    if (!taken.empty()) {
      std::fprintf(stderr,
                   "quillox-cli: %s is not an option; put -- before a SOURCE or OUTPUT that "
                   "begins with '-'\n",
                   taken.c_str());
    } else {
      std::fprintf(stderr, "quillox-cli: %s\n", e.what());
    }
    std::fprintf(stderr, "Run with --help for more information.\n");
    return kExitUsage;
  }

  options.startFileMode = defaultStart || startFile->count() > 0;
  options.reformat = !noReformat;
  options.recurse = !noRecurse;
  options.includeSignature = !noSignature;

  ConsoleHost host(options, !quiet && ::isatty(STDERR_FILENO) == 1);
  // Given, a name is used as it is, an empty one too: it names no file to read.
  const bool listGiven = config->count() > 0;
  const bool signatureGiven = signature->count() > 0;
  const ConfigFiles found = FindConfigFiles(host.StartupFolder(), ConfigEnvironment::FromProcess());
  std::string defaultSignature;
  if (!signatureGiven) {
    // A list named on the command line leaves the signature where it always was:
    // along the folders, the current one first.
    defaultSignature = listGiven ? FindSignatureFile(found.searched, {}) : found.signature;
  }
  const std::string& listPath = listGiven ? configPath : found.extensionList;
  ClearExtensionList();
  LoadExtensionList(host, listPath);
  if (host.Ended()) {
    if (!listGiven && !found.extensionListFound) {
      std::string folders;
      for (const std::string& folder : found.searched) folders += "searched: " + folder + '\n';
      folders.pop_back();
      host.ShowMessage(folders, "", MessageKind::Stop);
    } else if (const std::string& reason = ProcessExtensionList().ReadFailure(); !reason.empty()) {
      // The stop message is the dialog's; here there is room for the system's reason.
      host.ShowMessage("Cannot read the extension list " + listPath + ": " + reason, "", MessageKind::Stop);
    }
    return kExitReported;
  }

  SourceFileSet files;
  if (defaultStart) files.RefreshDefaultStartFile(host);

  ConversionRun run(host, files);
  if (signatureGiven) {
    run.NameSignatureFile(signaturePath);
  } else if (!defaultSignature.empty()) {
    run.SetSignaturePath(defaultSignature);
  }
  run.SetJobs(jobs);
  run.OnGo();
  ClearExtensionList();
  if (host.CompletionError() != 0) {
    std::fprintf(stderr, "quillox-cli: Cannot write the completion message: %s\n",
                 std::strerror(host.CompletionError()));
    return kExitReported;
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
