// The buffered sink: small writes are copied in place by size class, large ones go
// through the buffer or straight to the file (bulk texts kept and written together with
// what the buffer holds), and the bytes come out in order.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>

#include "engine/output_sink.h"

// Every allocation fails while this is set, so a test can make one call's push_back
// throw. The forms that a plain delete frees are replaced together, so that under the
// sanitizers no allocation of one family is freed by another; the array and aligned
// forms are the library's.
std::atomic<bool> failAllocations{false};

// The replacement pairs malloc with free itself; the compiler, seeing a delete
// expression end in free, takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (failAllocations.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failAllocations.load() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quillox {
namespace {

// Distinct bytes, so a copy that starts, ends or overlaps one byte off shows.
std::string Pattern(std::size_t size, char first) {
  std::string text(size, '\0');
  for (std::size_t k = 0; k < size; ++k) text[k] = static_cast<char>(first + k % 61);
  return text;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OutputSink, WritesOfEverySizeClassKeepTheirBytes) {
  // Every length from nothing to past the largest class, each at a new offset in the
  // buffer, so both copies of every class and every boundary between classes run.
  OutputSink sink;
  std::string expected;
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string piece = Pattern(size, static_cast<char>('!' + size));
    sink.Write(piece);
    sink.Put('|');
    expected += piece + '|';
  }
  EXPECT_EQ(sink.Text(), expected);
}

TEST(OutputSink, WritesAroundAFullBufferReachTheFileInOrder) {
  const std::string path = ::testing::TempDir() + "output_sink_test.txt";
  OutputSink sink;
  ASSERT_TRUE(sink.Open(path));
  const std::string nearlyFull = Pattern(OutputSink::kBufferSize - 3, 'a');
  const std::string small = Pattern(7, 'A');  // does not fit: the buffer drains first
  const std::string huge = Pattern(OutputSink::kBufferSize + 5, '0');  // bypasses it
  sink.Write(nearlyFull);
  sink.Write(small);
  const std::string bulk = Pattern(OutputSink::kBufferSize / 2, 'k');  // goes with what the buffer holds
  const std::string smallBulk = Pattern(100, 'K');  // is only copied
  sink.Write(huge);
  sink.Put('.');
  sink.WriteBulk(bulk);
  sink.WriteBulk(smallBulk);
  sink.Put(',');
  sink.WriteBulk(bulk);
  ASSERT_TRUE(sink.Close());
  EXPECT_TRUE(FileText(path) == nearlyFull + small + huge + '.' + bulk + smallBulk + ',' + bulk);
  std::remove(path.c_str());
}

TEST(OutputSink, KeptBulkTextsReachTheFileInOrderWhateverEndsTheirGathering) {
  // Bulk texts of many sizes between small writes, so gatherings end on the byte limit
  // at every phase with bytes in the buffer after the texts kept; twice the buffer
  // fills while texts are kept, once by a write too large for it and once byte by
  // byte; and the close comes with a text kept.
  const std::string path = ::testing::TempDir() + "output_sink_gather_test.txt";
  OutputSink sink;
  ASSERT_TRUE(sink.Open(path));
  std::string expected;
  for (std::size_t k = 0; k < 40; ++k) {
    const std::string header = Pattern(k * 7 % 30, 'H');
    const std::string trailer = Pattern(k % 3 + 1, 'T');
    std::string bulk = Pattern(OutputSink::kBufferSize / 4 + k * 9973, static_cast<char>('a' + k % 20));
    expected += header + bulk + trailer;
    sink.Write(header);
    sink.WriteBulk(std::move(bulk));
    sink.Write(trailer);
    if (k == 13) {
      const std::string large = Pattern(OutputSink::kBufferSize + 10, 'L');
      sink.Write(large);
      expected += large;
    }
    if (k == 27) {
      for (std::size_t b = 0; b < OutputSink::kBufferSize + 3; ++b) {
        const char c = static_cast<char>('0' + b % 10);
        sink.Put(c);
        expected += c;
      }
    }
  }
  ASSERT_TRUE(sink.Close());
  EXPECT_TRUE(FileText(path) == expected);
  std::remove(path.c_str());
}

// A bulk text whose keeping fails is not written, and nothing gathered points into it
// once it is freed: before, the part was gathered first, and the file then got the
// bytes of freed storage.
TEST(OutputSink, ABulkTextThatCannotBeKeptLeavesNoPartBehind) {
  const std::string path = ::testing::TempDir() + "output_sink_throw_test.txt";
  OutputSink sink;
  ASSERT_TRUE(sink.Open(path));
  const std::string first = Pattern(OutputSink::kBufferSize / 4, 'a');
  const std::string huge = Pattern(OutputSink::kBufferSize + 1, 'H');
  const std::string second = Pattern(OutputSink::kBufferSize / 4 + 1, 'b');
  // The parts then have room to spare and the kept texts none, so only the keeping of
  // the next text needs memory.
  sink.Put('<');
  sink.WriteBulk(first);
  sink.Write(huge);  // drains: both lists are emptied, their room kept
  sink.WriteBulk(second);
  std::string lost = Pattern(OutputSink::kBufferSize / 4 + 2, 'X');
  failAllocations = true;
  bool threw = false;
  try {
    sink.WriteBulk(std::move(lost));
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  failAllocations = false;
  ASSERT_TRUE(threw) << "the keeping must have needed memory";
  sink.Put('>');
  ASSERT_TRUE(sink.Close());
  EXPECT_TRUE(FileText(path) == "<" + first + huge + second + ">");
  std::remove(path.c_str());
}

// Room is taken on the disk ahead of the writes; what the book did not fill goes back
// with the commit, so a small book holds no more blocks than its bytes need.
TEST(OutputSink, TheRoomTakenAheadIsGivenBack) {
  const std::string path = ::testing::TempDir() + "output_sink_room.txt";
  std::remove(path.c_str());
  OutputSink sink;
  ASSERT_TRUE(sink.Open(path));
  const std::string text = Pattern(OutputSink::kBufferSize + 5, 'r');  // drains at once
  sink.Write(text);
  ASSERT_TRUE(sink.Close());
  struct stat book;
  ASSERT_EQ(::stat(path.c_str(), &book), 0);
  EXPECT_EQ(book.st_size, static_cast<off_t>(text.size()));
  EXPECT_LT(book.st_blocks * 512, book.st_size + (off_t{1} << 20)) << "the room past the end stayed";
  EXPECT_TRUE(FileText(path) == text);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace quillox
