#pragma once
// The pages of a run read and converted ahead on worker threads, and their bodies
// handed to the one writer in the set's order, so the import file, the statuses and
// the messages are the same for any number of workers. Each worker owns its reader,
// converter and text; the workers share nothing but the read-only tables.
//
// A page larger than a read buffer is split: its pieces are converted apart by
// whichever workers are free, and the writer puts them together, converting again
// any piece whose start the one pass would not have reached (see page_reader.h).
// Measured on one 64 MiB page: 0.10 s with 8 workers, against 0.33 s in one pass.
//
// How far the workers may run ahead of the writer is bounded in converted bytes and
// in pages, so a writer held up (a modal box during the dialog's pump) stops them
// and memory does not grow with the set. Only the page the writer waits for may go
// past the byte bound, as its text leaves as soon as it arrives; the writer converts
// a piece of that page itself rather than wait for a worker to take it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/output_sink.h"
#include "engine/page_reader.h"

namespace quillox {

struct PageWork {
  const std::string* openPath;   // as listed: what is opened
  std::string_view relativePath;  // the stored path below the source folder
};

struct PipelineLimits {
  std::size_t windowBytes = std::size_t{16} << 20;
  std::size_t pagesAhead = 256;
};

class ChapterPipeline {
 public:
  // The machine's cores, at most 8: beyond that the writer and the disk set the pace.
  static unsigned DefaultWorkers();

  // With one worker, or a single piece of work (one page of at most a read buffer),
  // every page is read and converted on the calling thread when it is written. The
  // pages and the texts the views point into outlive the pipeline.
  ChapterPipeline(std::vector<PageWork> pages, const PageSettings& settings, unsigned workers,
                  PipelineLimits limits = {});
  ~ChapterPipeline();
  ChapterPipeline(const ChapterPipeline&) = delete;
  ChapterPipeline& operator=(const ChapterPipeline&) = delete;

  // The next page's body into out. False, with reason in the system's words, when
  // the page could not be read. What stopped a worker (memory ran out) is thrown here.
  bool WriteNextBody(OutputSink& out, std::string& reason);

 private:
  // A page split into pieces. Pieces are taken in order, by workers up to a bound
  // ahead of the writer and by the writer itself when it gets to one not taken yet.
  struct SplitPage {
    SplitPage(std::size_t page, std::unique_ptr<RegularFile> opened);
    std::size_t index;  // in the set
    std::unique_ptr<RegularFile> file;
    struct Piece {
      PieceText converted;
      std::string text;
      bool done = false;
    };
    std::vector<Piece> pieces;
    std::size_t taken = 1;    // piece 0 is its opener's
    std::size_t written = 0;  // pieces the writer is through with
    bool over = false;        // the writer is through with the page
  };

  // A whole page's text is put in its slot without the lock, and ready published
  // last; a split page is put in under the lock.
  struct Slot {
    std::string text;  // a whole page's body, converted
    bool read = false;
    bool handWaiting = false;  // its worker waits for room to hand the text
    std::shared_ptr<SplitPage> split;
    std::atomic<bool> ready{false};  // the text or the split is there
    std::string reason;
  };

  std::size_t UsefulWorkers(unsigned workers) const;
  void Stop();
  void Work();
  void WorkPages();
  void ConvertSplitPiece(PageReader& reader, OutputSink& text, SplitPage& split, std::size_t piece);
  bool WriteSplitBody(std::unique_lock<std::mutex>& lock, SplitPage& split, OutputSink& out,
                      std::string& reason);
  std::shared_ptr<SplitPage> SplitWithPieceToTake() const;
  PageContext ContextOf(std::size_t index) const;
  std::unique_ptr<RegularFile> OpenPage(std::size_t index, std::string& reason) const;
  bool TakePage(std::size_t& index);
  bool Room(std::size_t index, std::size_t bytes);
  void Hand(std::size_t index, std::string text, bool read, std::string& reason);
  void WakeWorkers();
  static void WaitBriefly(const Slot& slot);
  static constexpr int kSpins = 4000;
  Slot& SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

  const std::vector<PageWork> pages_;
  const PageSettings settings_;
  const PipelineLimits limits_;
  PageReader ownReader_;  // the calling thread's: every page when there are no workers

  std::mutex mutex_;
  std::condition_variable writerWake_;
  std::condition_variable workerWake_;
  std::vector<Slot> slots_;
  std::vector<std::shared_ptr<SplitPage>> splits_;  // the pages split and not yet written
  // A worker takes and hands a whole page through these without the lock; the writer
  // changes head_ under it, so a worker waiting for a page or for room sees it move.
  std::atomic<std::size_t> head_ = 0;        // the page the writer takes next
  std::atomic<std::size_t> next_ = 0;        // the page the next free worker takes
  std::atomic<std::size_t> aheadBytes_ = 0;  // converted text waiting for the writer
  std::atomic<bool> writerWaiting_ = false;  // asleep until its page is ready
  std::atomic<std::size_t> splitCount_ = 0;  // splits_.size(): while not 0, pages are taken under the lock
  std::atomic<bool> stop_ = false;
  std::size_t idleWorkers_ = 0;   // workers waiting for a page or a piece to take
  std::size_t spaceWaiters_ = 0;  // workers waiting for room in the window
  std::exception_ptr failure_;  // the first a worker could not go on from
  std::vector<std::jthread> workers_;
};

}  // namespace quillox
