#pragma once
// Where quillox.ini and signature.txt come from when no file is named. The folder the
// program starts in comes first and wins, as it always has; after it the places Linux
// keeps configuration, so a program started from the desktop menu (in the home folder)
// still finds its list: the user's folder, the system's folders, and last the folder
// this installation put its default list in.

#include <string>
#include <vector>

namespace quillox {

inline constexpr const char* kSignatureFile = "signature.txt";

// The installation's configuration folder, fixed when the program is built.
extern const char* const kInstalledConfigFolder;

// The variables the search depends on, read once; an unset variable is empty.
struct ConfigEnvironment {
  std::string home;
  std::string xdgConfigHome;
  std::string xdgConfigDirs;

  static ConfigEnvironment FromProcess();
};

// The folders to look in, in order: the start-up folder, $XDG_CONFIG_HOME/quillox
// (~/.config/quillox when unset), each $XDG_CONFIG_DIRS folder + /quillox (/etc/xdg/quillox
// when unset), the installed folder. A relative value is ignored, as if unset, and a
// folder that repeats an earlier one is left out.
std::vector<std::string> ConfigSearchFolders(const std::string& startupFolder,
                                             const ConfigEnvironment& env,
                                             const std::string& installedFolder = kInstalledConfigFolder);

// The path of `name` in the first folder that has it; empty when none has. A file that
// exists but cannot be read still counts, so its own message is shown instead of a
// quieter list from further down.
std::string FindConfigFile(const std::vector<std::string>& folders, const std::string& name);

// signature.txt belongs with the list it was set up beside: the folder of
// `extensionListPath` is looked in first (when there is one), then `folders`.
std::string FindSignatureFile(const std::vector<std::string>& folders,
                              const std::string& extensionListPath);

// What a front end reads when the user names no file.
struct ConfigFiles {
  std::vector<std::string> searched;
  // The first quillox.ini found; when there is none, the current folder's, whose
  // opening then fails with the usual message.
  std::string extensionList;
  bool extensionListFound = false;
  std::string signature;  // empty when none is found
};

ConfigFiles FindConfigFiles(const std::string& startupFolder, const ConfigEnvironment& env,
                            const std::string& installedFolder = kInstalledConfigFolder);

}  // namespace quillox
