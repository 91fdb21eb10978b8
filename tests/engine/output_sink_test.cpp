// The buffered sink: small writes are copied in place by size class, large ones go
// through the buffer or straight to the file (bulk texts kept and written together with
// what the buffer holds), and the bytes come out in order.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/output_sink.h"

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

}  // namespace
}  // namespace quillox
