// quillox-cli: the dialog's go command from a terminal, in the dialog's order:
// the extension list first, then the default start file, then the run.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "cli/console_host.h"
#include "discovery/extension_list.h"
#include "discovery/source_file_set.h"
#include "engine/conversion_run.h"
#include "quillox_version.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace quillox;

  CLI::App app{"Turns a folder of HTML pages into one import file, one chapter per page.",
               "quillox-cli"};
  ConversionOptions options;
  std::string configPath = kExtensionListFile;
  std::string signaturePath;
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
  app.add_option("--config", configPath, "extension list (default: quillox.ini in the current folder)")
      ->type_name("FILE");
  app.add_option("--signature", signaturePath,
                 "signature file (default: signature.txt in the current folder)")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", quiet, "no progress");
  app.set_version_flag("--version", "Quillox Version " QUILLOX_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "quillox-cli: %s\nRun with --help for more information.\n", e.what());
    return kExitUsage;
  }

  options.startFileMode = defaultStart || startFile->count() > 0;
  options.reformat = !noReformat;
  options.recurse = !noRecurse;
  options.includeSignature = !noSignature;

  ConsoleHost host(options, !quiet && ::isatty(STDERR_FILENO) == 1);
  ClearExtensionList();
  LoadExtensionList(host, configPath);
  if (host.Ended()) return kExitReported;

  SourceFileSet files;
  if (defaultStart) files.RefreshDefaultStartFile(host);

  ConversionRun run(host, files);
  if (!signaturePath.empty()) run.SetSignaturePath(signaturePath);
  run.OnGo();
  ClearExtensionList();
  return host.ErrorShown() ? kExitReported : kExitWritten;
}
