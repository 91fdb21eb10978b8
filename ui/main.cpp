// quillox: the whole tool in its one dialog window.

#include <cstdio>
#include <cstring>

#include "platform/app.h"
#include "quillox_version.h"
#include "ui/preprocessor_app.h"

CPreprocessorApp theApp;

namespace {

constexpr const char* kUsage =
    "Usage: quillox [--help | --version]\n"
    "Opens the dialog that turns a folder of HTML pages into one import file, one chapter per page.\n"
    "The dialog takes no options; quillox-cli does the same from a terminal (quillox-cli --help).\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version line and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window is made, so they work without a display too.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("Quillox Version " QUILLOX_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  }
  return AfxWinMain(argc, argv);
}
