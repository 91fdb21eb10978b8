#pragma once
// The pages of a run read and converted ahead on worker threads, and their bodies
// handed to the one writer in the set's order, so the import file, the statuses and
// the messages are the same for any number of workers. Each worker owns its reader,
// converter and text; the workers share nothing but the read-only tables.
//
// How far the workers may run ahead of the writer is bounded in converted bytes and
// in pages, so a writer held up (a modal box during the dialog's pump) stops them
// and memory does not grow with the set. Only the page the writer waits for may go
// past the byte bound, as its text leaves as soon as it arrives.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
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

  // With one worker, or one page, every page is read and converted on the calling
  // thread when it is written. The pages and the texts the views point into outlive
  // the pipeline.
  ChapterPipeline(std::vector<PageWork> pages, const PageSettings& settings, unsigned workers,
                  PipelineLimits limits = {});
  ~ChapterPipeline();
  ChapterPipeline(const ChapterPipeline&) = delete;
  ChapterPipeline& operator=(const ChapterPipeline&) = delete;

  // The next page's body into out. False, with reason in the system's words, when
  // the page could not be read. What stopped a worker (memory ran out) is thrown here.
  bool WriteNextBody(OutputSink& out, std::string& reason);

 private:
  struct Slot {
    std::deque<std::string> texts;  // converted, not yet taken by the writer
    bool done = false;
    bool read = false;
    bool handWaiting = false;  // its worker waits for room to hand text
    std::atomic<bool> ready{false};  // text or the end waits: read without the lock
    std::string reason;
  };

  void Stop();
  void Work();
  void WorkPages();
  bool Hand(std::size_t index, std::string text);
  void Finish(std::size_t index, std::string text, bool read, std::string& reason);
  void Place(std::unique_lock<std::mutex>& lock, std::size_t index, std::string text);
  void WakeWorkers();
  static void WaitBriefly(const Slot& slot);
  static constexpr int kSpins = 4000;
  Slot& SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

  const std::vector<PageWork> pages_;
  const PageSettings settings_;
  const PipelineLimits limits_;
  PageReader ownReader_;  // the calling thread's, when there are no workers

  std::mutex mutex_;
  std::condition_variable writerWake_;
  std::condition_variable workerWake_;
  std::vector<Slot> slots_;
  std::size_t head_ = 0;       // the page the writer takes next
  std::size_t next_ = 0;       // the page the next free worker takes
  std::size_t aheadBytes_ = 0;  // converted text waiting in the slots
  std::size_t roomWaiters_ = 0;   // workers waiting for a page to take
  std::size_t spaceWaiters_ = 0;  // workers waiting for room in the window
  bool stop_ = false;
  std::exception_ptr failure_;  // the first a worker could not go on from
  std::vector<std::jthread> workers_;
};

}  // namespace quillox
