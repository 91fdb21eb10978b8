/*
 * Turns environment variables and a start-up folder into an ordered list of folders, then probes
 * them with stat until a file turns up. FindConfigFiles runs the whole chain: it builds the list,
 * looks for the extension list, and passes that result on so the signature search can begin beside
 * it. The functions share no mutable state, and the folder list is returned too, so a caller can
 * search it again or show it.
 */
#include "discovery/config_search.h"

#include "discovery/extension_list.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace quillox {

const char* const kInstalledConfigFolder = QUILLOX_INSTALLED_CONFIG_FOLDER;

namespace {

constexpr std::string_view kProgramFolder = "quillox";

// getenv gives null for an unset variable, and a std::string must not be built from null.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// An empty folder is the current one, as a bare file name means there.
std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// The base-directory rules give relative values no meaning; a program that used one
// would read a different file in every folder it was started in.
bool IsAbsolute(std::string_view folder) { return !folder.empty() && folder.front() == '/'; }

// Compares text only, so a folder spelled in two ways stays twice. A repeat keeps its earlier
// place.
void AddOnce(std::vector<std::string>& folders, std::string folder) {
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(std::move(folder));
  }
}

}  // namespace

ConfigEnvironment ConfigEnvironment::FromProcess() {
  return {Variable("HOME"), Variable("XDG_CONFIG_HOME"), Variable("XDG_CONFIG_DIRS")};
}

std::vector<std::string> ConfigSearchFolders(const std::string& startupFolder,
                                             const ConfigEnvironment& env,
                                             const std::string& installedFolder) {
  std::vector<std::string> folders{startupFolder};

  if (IsAbsolute(env.xdgConfigHome)) {
    AddOnce(folders, Join(env.xdgConfigHome, kProgramFolder));
  } else if (IsAbsolute(env.home)) {
    AddOnce(folders, Join(Join(env.home, ".config"), kProgramFolder));
  }

  // Kept apart from folders, which is never empty, so the default applies just when no absolute
  // entry was found. "/a:b::/c/" yields /a/quillox and /c/quillox.
  std::vector<std::string> systemFolders;
  std::string_view dirs = env.xdgConfigDirs;
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (IsAbsolute(dir)) systemFolders.push_back(Join(std::string(dir), kProgramFolder));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  if (systemFolders.empty()) systemFolders.push_back("/etc/xdg/quillox");
  for (std::string& folder : systemFolders) AddOnce(folders, std::move(folder));

  AddOnce(folders, installedFolder);
  return folders;
}

std::string FindConfigFile(const std::vector<std::string>& folders, const std::string& name) {
  for (const std::string& folder : folders) {
    std::string path = Join(folder, name);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return path;
  }
  return {};
}

std::string FindSignatureFile(const std::vector<std::string>& folders,
                              const std::string& extensionListPath) {
  std::vector<std::string> order;
  if (!extensionListPath.empty()) {
    const std::size_t slash = extensionListPath.rfind('/');
    // Keeping the slash turns "/quillox.ini" into "/"; without it the result would be empty, which
    // Join takes as the current folder.
    order.push_back(slash == std::string::npos ? std::string() : extensionListPath.substr(0, slash + 1));
  }
  order.insert(order.end(), folders.begin(), folders.end());
  return FindConfigFile(order, kSignatureFile);
}

ConfigFiles FindConfigFiles(const std::string& startupFolder, const ConfigEnvironment& env,
                            const std::string& installedFolder) {
  ConfigFiles files;
  files.searched = ConfigSearchFolders(startupFolder, env, installedFolder);
  files.extensionList = FindConfigFile(files.searched, kExtensionListFile);
  files.extensionListFound = !files.extensionList.empty();
  files.signature = FindSignatureFile(files.searched, files.extensionList);
  // Set last: any earlier, the fallback name would make the flag true or send the signature search
  // to the current folder first.
  if (!files.extensionListFound) files.extensionList = kExtensionListFile;
  return files;
}

}  // namespace quillox
