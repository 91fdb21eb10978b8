// Opening folders for the walk: a subfolder is opened by its name in its parent's
// descriptor and never through a link, so a folder swapped for a link between its
// listing and its opening does not take the walk out of the tree.

#include "discovery/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

TEST(Folder, ASubfolderSwappedForALinkAfterItsListingIsNotEntered) {
  testing::TempTree tree;
  tree.Write("s/sub/inner.htm");
  tree.Write("outside/secret.htm");
  Folder root;
  ASSERT_TRUE(root.Open(tree.Path("s")));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(root.List(entries));
  ASSERT_EQ(entries.size(), 1u) << "no . or ..";
  EXPECT_EQ(entries[0].name, "sub");
  EXPECT_EQ(entries[0].kind, EntryKind::Folder);

  ASSERT_EQ(std::rename(tree.Path("s/sub").c_str(), tree.Path("s/moved").c_str()), 0);
  tree.Link(tree.Path("outside"), "s/sub");
  Folder below;
  EXPECT_FALSE(below.OpenBelow(root, "sub"));
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  EXPECT_TRUE(below.OpenBelow(root, "moved")) << "a real folder still opens";
}

TEST(Folder, TheSourceFolderMayBeALinkTheUserGave) {
  testing::TempTree tree;
  tree.Write("real/page.htm");
  tree.Link(tree.Path("real"), "alias");
  Folder root;
  EXPECT_TRUE(root.Open(tree.Path("alias")));
  Folder file;
  EXPECT_FALSE(file.Open(tree.Path("real/page.htm")));
  EXPECT_EQ(errno, ENOTDIR) << "a page is told apart from a folder that is missing";
}

}  // namespace
}  // namespace quillox
