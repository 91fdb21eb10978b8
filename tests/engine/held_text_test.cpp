// Texts held past what stays in memory: the bytes read back are the bytes given,
// whatever copies of the text do afterwards, and with no temporary file to be had too.

#include "engine/held_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <string>

namespace quillox {
namespace {

std::string Read(const HeldText& text, std::size_t from = 0) {
  std::string bytes;
  text.ForEachPart(from, [&](std::string_view part) {
    bytes += part;
    return true;
  });
  return bytes;
}

// Bytes that differ from their neighbours, so a part read from the wrong offset shows.
std::string Pattern(std::size_t size, char salt) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('!' + (k * 7 + salt) % 90);
  return bytes;
}

TEST(HeldText, ReadsBackWhatWentToTheFile) {
  const std::string bytes = Pattern(3 * HeldText::kMemoryBytes + 17, 1);
  HeldText text;
  for (std::size_t at = 0; at < bytes.size(); at += 1000)
    text.append(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
  EXPECT_FALSE(text.InMemory()) << "the text never reached the file";
  EXPECT_EQ(text.size(), bytes.size());
  EXPECT_TRUE(Read(text) == bytes);
  EXPECT_TRUE(Read(text, HeldText::kMemoryBytes + 3) == bytes.substr(HeldText::kMemoryBytes + 3))
      << "read from inside the file";
  EXPECT_TRUE(Read(text, bytes.size() - 5) == bytes.substr(bytes.size() - 5))
      << "read from the memory part";
}

TEST(HeldText, CopiesThatGoOnApartKeepTheirOwnBytes) {
  const std::string start = Pattern(2 * HeldText::kMemoryBytes, 2);
  const std::string first = Pattern(2 * HeldText::kMemoryBytes + 9, 3);
  const std::string second = Pattern(HeldText::kMemoryBytes + 4, 4);
  for (bool copyAddsFirst : {false, true}) {
    HeldText original;
    original.append(start.data(), start.size());
    HeldText copy = original;
    HeldText& earlier = copyAddsFirst ? copy : original;
    HeldText& later = copyAddsFirst ? original : copy;
    earlier.append(first.data(), first.size());
    later.append(second.data(), second.size());
    EXPECT_TRUE(Read(earlier) == start + first) << copyAddsFirst;
    EXPECT_TRUE(Read(later) == start + second) << copyAddsFirst;
  }
}

TEST(HeldText, ATextMovedFromIsEmpty) {
  HeldText text;
  text.append("<A HREF=X>", 10);
  HeldText moved = std::move(text);
  EXPECT_TRUE(Read(moved) == "<A HREF=X>");
  EXPECT_TRUE(text.empty() && Read(text).empty());
  text = std::move(moved);
  EXPECT_TRUE(Read(text) == "<A HREF=X>");
  EXPECT_TRUE(moved.empty());
}

TEST(HeldText, WithoutATemporaryFolderTheTextStaysInMemory) {
  const char* saved = std::getenv("TMPDIR");
  const std::string restore = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/nonexistent/quillox", 1);
  const std::string bytes = Pattern(2 * HeldText::kMemoryBytes + 1, 5);
  HeldText text;
  text.append(bytes.data(), bytes.size());
  if (saved != nullptr)
    ::setenv("TMPDIR", restore.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_TRUE(text.InMemory());
  EXPECT_TRUE(Read(text) == bytes);
}

// A filed part that cannot be read back must not go missing from the book without a
// word: the read throws, and the run ends with the reason. The file's descriptor is
// closed behind the text's back, as a failing disk would fail the read.
TEST(HeldText, AFiledPartThatCannotBeReadBackIsAnError) {
  const std::string bytes = Pattern(2 * HeldText::kMemoryBytes + 1, 9);
  HeldText text;
  text.append(bytes.data(), bytes.size());
  ASSERT_FALSE(text.InMemory());
  std::vector<int> files;  // every descriptor of a file that is already gone: the text's
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.ends_with(" (deleted)")) files.push_back(std::stoi(entry.path().filename()));
  }
  ASSERT_FALSE(files.empty());
  for (const int fd : files) ::close(fd);
  EXPECT_THROW(Read(text), std::system_error);
}

TEST(HeldText, OnlyTextsInMemoryAreComparedByTheirBytes) {
  HeldText a, b;
  a.append("<A HREF=X>", 10);
  b.append("<A HREF=X>", 10);
  EXPECT_TRUE(a.SameText(b));
  b.push_back('>');
  EXPECT_FALSE(a.SameText(b));
  const std::string longText = Pattern(2 * HeldText::kMemoryBytes, 6);
  HeldText c, d;
  c.append(longText.data(), longText.size());
  d.append(longText.data(), longText.size());
  EXPECT_FALSE(c.SameText(d)) << "texts in a file are taken as different without reading them";
}

}  // namespace
}  // namespace quillox
