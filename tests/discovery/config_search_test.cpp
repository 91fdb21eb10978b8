// The folders quillox.ini and signature.txt are looked for in, from the environment
// alone, and the files found along them. quillox-cli's tests run the same search end
// to end; what only shows here is the installed folder, which a test cannot write.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "discovery/config_search.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::TempTree;
using Folders = std::vector<std::string>;

// Checks which folders the configuration search visits, in what order, and which files it picks
// from them. The first test compares the folder list for made-up paths. The second builds folders
// in a temporary tree and, for each case, clears both files from all four, writes the ones the
// case names and looks at what FindConfigFiles returns.
TEST(ConfigSearchFolders, FollowTheBaseDirectoryRules) {
  struct {
    const char* reason;
    // Filled by position: the home folder, XDG_CONFIG_HOME, XDG_CONFIG_DIRS.
    ConfigEnvironment env;
    // For "rel::/a" the entries are rel, an empty one and /a; only /a is absolute, so /a/quillox
    // stands alone between the user's and the installed folder. "rel:" leaves no entry, and
    // /etc/xdg/quillox comes back.
    Folders expected;
  } cases[] = {
      {"the defaults", {"/h", "", ""}, {"/start", "/h/.config/quillox", "/etc/xdg/quillox", "/inst"}},
      {"XDG_CONFIG_HOME replaces ~/.config", {"/h", "/x", ""}, {"/start", "/x/quillox", "/etc/xdg/quillox", "/inst"}},
      {"XDG_CONFIG_DIRS in order, replacing /etc/xdg; no doubled slash",
       {"/h", "", "/b/:/a"}, {"/start", "/h/.config/quillox", "/b/quillox", "/a/quillox", "/inst"}},
      {"relative and empty entries are skipped", {"/h", "", "rel::/a"},
       {"/start", "/h/.config/quillox", "/a/quillox", "/inst"}},
      {"nothing usable in XDG_CONFIG_DIRS is as if unset", {"/h", "", "rel:"},
       {"/start", "/h/.config/quillox", "/etc/xdg/quillox", "/inst"}},
      {"a relative XDG_CONFIG_HOME falls back to the home folder", {"/h", "x", ""},
       {"/start", "/h/.config/quillox", "/etc/xdg/quillox", "/inst"}},
      {"no home at all: no user folder", {"", "", ""}, {"/start", "/etc/xdg/quillox", "/inst"}},
      {"a relative home is no home", {"h", "", ""}, {"/start", "/etc/xdg/quillox", "/inst"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(ConfigSearchFolders("/start", c.env, "/inst"), c.expected);
  }
  // With the prefix /usr the installed folder is /etc/xdg/quillox, and a start in
  // the user's folder is that folder too: each is looked in once.
  EXPECT_EQ(ConfigSearchFolders("/h/.config/quillox", {"/h", "", ""}, "/etc/xdg/quillox"),
            (Folders{"/h/.config/quillox", "/etc/xdg/quillox"}));
}

TEST(FindConfigFiles, TheInstalledFolderIsLastAndTheSignatureFollowsTheList) {
  TempTree tree;
  // With XDG_CONFIG_HOME empty, the user's folder comes from home, as home/.config/quillox.
  const ConfigEnvironment env{tree.Path("home"), "", tree.Path("sys")};
  const std::string start = tree.MakeDir("start"), user = tree.Path("home/.config/quillox"),
                    system = tree.Path("sys/quillox"), installed = tree.Path("inst");
  struct {
    const char* reason;
    Folders lists, signatures;
    // The folders expected to win. With the list in user and signatures in start and user, user
    // gives both, although start is searched first.
    std::string list, signature;  // "" : none found
  } cases[] = {
      {"only the installed folder has one", {installed}, {}, installed, ""},
      {"any other folder comes before it", {installed, system}, {installed}, system, installed},
      {"signature beside the list before the start folder's", {user}, {start, user}, user, user},
      {"a list of the start folder, a signature further down", {start, installed}, {system}, start, system},
      {"nothing anywhere", {}, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    for (const std::string& folder : {start, user, system, installed}) {
      // A file left from one case would be found in the next. Removing one that is not there, even
      // in a folder not yet made, returns false and does not throw.
      std::filesystem::remove(folder + "/quillox.ini");
      std::filesystem::remove(folder + "/signature.txt");
    }
    // Turns a full path into one below the root, as Write takes it; the 1 drops the slash.
    const auto below = [&](const std::string& folder) { return folder.substr(tree.Root().size() + 1); };
    for (const std::string& folder : c.lists) tree.Write(below(folder) + "/quillox.ini");
    for (const std::string& folder : c.signatures) tree.Write(below(folder) + "/signature.txt");
    const ConfigFiles found = FindConfigFiles(start, env, installed);
    // The whole list is reported, even when the first folder already had the file.
    EXPECT_EQ(found.searched, (Folders{start, user, system, installed}));
    // The flag is what tells a miss, as extensionList is filled either way.
    EXPECT_EQ(found.extensionListFound, !c.list.empty());
    EXPECT_EQ(found.extensionList, c.list.empty() ? "quillox.ini" : c.list + "/quillox.ini")
        << "none found opens the current folder's, for the usual message";
    // Unlike the list, a signature that is not found has no fallback name: the path stays empty.
    EXPECT_EQ(found.signature, c.signature.empty() ? "" : c.signature + "/signature.txt");
  }
}

}  // namespace
}  // namespace quillox
