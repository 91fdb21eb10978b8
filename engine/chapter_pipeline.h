#pragma once
// The pages of a run read and converted ahead on worker threads, and their bodies
// handed to the one writer in the set's order, so the import file, the statuses and
// the messages are the same for any number of workers. Each worker owns its reader,
// converter and text; the workers share nothing but the read-only tables.
//
// A page larger than a read buffer is split: its pieces are converted apart by
// whichever workers are free, and the writer puts them together, converting again
// any piece whose start the one pass would not have reached (see page_reader.h).
//
// What the run holds is bounded whatever the pages do:
//  - memory: a conversion ahead of the writer starts only while the texts waiting
//    leave room for its share of the window (the window over the workers), and one
//    whose text outgrows that share is given up: the writer converts that page (or
//    piece) itself, straight into the file. What is held is at most the window and
//    a share a worker;
//  - descriptors: a page is open only while it is read and converted, so at most one
//    a thread; a split page is reopened for each piece and checked to be the file
//    first opened. Each worker has a descriptor table of its own where the system
//    allows it, copied from the run's when it starts. A full table is waited out
//    while another thread of the run holds a page open, and is the run's end only
//    when none does;
//  - threads: a worker that runs out of memory hands its work to the writer and
//    stops, and the others carry on; with no worker left the writer does everything.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/small_thread.h"
#include "engine/output_sink.h"
#include "engine/page_reader.h"
#include "engine/thread_annotations.h"

namespace quillox {

struct PageWork {
  const std::string* openPath;   // as listed: what is opened
  std::string_view relativePath;  // the stored path below the source folder
};

// How far the workers may run ahead of the writer: the window bounds the converted
// bytes, the pages ahead only the slots kept for them. Under load (8 busy processes
// beside the run, 15 cores), 4,096 pages ahead took 0.214 s on the Rust manual and
// 0.272 s on 100,000 small pages where 256 took 0.225 s and 0.293 s.
struct PipelineLimits {
  std::size_t windowBytes = std::size_t{16} << 20;
  std::size_t pagesAhead = 4096;
  // How far ahead of the writer a worker takes pages several at a time.
  std::size_t batchAhead = 256;
};

// Thrown by WriteNextBody when a page cannot be opened because the open-file table
// is full and the run holds nothing it could close: errno (EMFILE or ENFILE).
struct DescriptorsExhausted {
  int error;
};

class ChapterPipeline {
 public:
  // The machine's cores that other tasks leave idle, at least 8 and at most 10 (at
  // most the cores): beyond that the writer and the disk set the pace.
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
  // the page could not be read (out then holds what was read before the failure).
  // Memory that runs out on the calling thread is thrown here, as std::bad_alloc.
  bool WriteNextBody(OutputSink& out, std::string& reason);

  // The workers started and not yet stopped.
  std::size_t Workers() const;

 private:
  friend struct PipelinePeer;  // the tests' look at when the workers rest
  struct Piece;
  struct SplitPage;
  struct Slot;
  struct Job;
  // What a job gave: a whole page's text, or a piece's with how it was converted.
  struct Result {
    std::string text;
    bool read = true;
    std::string reason;
    PieceText converted;
  };

  std::size_t UsefulWorkers(unsigned workers) const;
  PageContext ContextOf(std::size_t index) const;

  // A worker's round: take a job under the lock, do it without, hand it in under it.
  void Work() EXCLUDES(mutex_);
  bool NothingLeft() const REQUIRES(mutex_);
  bool PiecesToTake() const REQUIRES(mutex_);  // a split page has pieces no thread took
  bool Fits() const REQUIRES(mutex_);
  bool TakeJob(Job& job) REQUIRES(mutex_);
  bool TakeJobs(std::vector<Job>& jobs) REQUIRES(mutex_);
  void ConvertBatch(PageReader& reader, OutputSink& text, std::vector<Job>& jobs, std::vector<Result>& results,
                    std::size_t& done) EXCLUDES(mutex_);
  Result DoJob(PageReader& reader, OutputSink& text, Job& job, std::size_t bound) EXCLUDES(mutex_);
  void HandIn(Job& job, Result& result) REQUIRES(mutex_);
  void GiveBack(Job& job) REQUIRES(mutex_);
  void GiveBackAll(std::vector<Job>& jobs) EXCLUDES(mutex_);  // those still held
  void Finished(bool threadDone = true) REQUIRES(mutex_);
  void WakeWorkers() REQUIRES(mutex_);
  void WakeAllWorkers() REQUIRES(mutex_);
  void AddSplit(const std::shared_ptr<SplitPage>& split) REQUIRES(mutex_);

  // The writer's side.
  bool WriteSplitBody(SplitPage& split, OutputSink& out, std::string& reason) REQUIRES(mutex_);
  bool ConvertOnWriter(std::size_t index, OutputSink& out, std::string& reason) EXCLUDES(mutex_);

  std::unique_ptr<RegularFile> OpenPage(std::size_t index, std::string& reason) EXCLUDES(mutex_);
  std::unique_ptr<RegularFile> ReopenPiece(const SplitPage& split, std::string& reason) EXCLUDES(mutex_);

  Slot& SlotOf(std::size_t index) REQUIRES(mutex_);

  const std::vector<PageWork> pages_;
  const PageSettings settings_;
  const PipelineLimits limits_;
  std::size_t share_ = 0;  // how large the text of one conversion ahead may grow
  std::size_t handInBytes_ = 0;  // what a batch's converted texts reach before they are handed in
  PageReader ownReader_;   // the calling thread's

  mutable Mutex mutex_;
  std::condition_variable writerWake_;
  std::condition_variable workerWake_;
  std::condition_variable closed_;  // a job was done: a full descriptor table may have room
  std::vector<Slot> slots_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<SplitPage>> splits_ GUARDED_BY(mutex_);  // in set order, not yet written
  std::size_t head_ GUARDED_BY(mutex_) = 0;        // the page the writer writes next
  std::size_t next_ GUARDED_BY(mutex_) = 0;        // the first page no thread has taken
  std::size_t aheadBytes_ GUARDED_BY(mutex_) = 0;  // converted texts waiting for the writer
  std::size_t busy_ GUARDED_BY(mutex_) = 0;       // threads doing a job: each may hold a page open
  std::size_t finished_ GUARDED_BY(mutex_) = 0;   // jobs done so far
  std::size_t descriptorWaiters_ GUARDED_BY(mutex_) = 0;  // threads waiting for a page to close
  std::size_t idleWorkers_ GUARDED_BY(mutex_) = 0;  // asleep for a job and not yet woken
  std::size_t liveWorkers_ GUARDED_BY(mutex_) = 0;
  bool writerWaiting_ GUARDED_BY(mutex_) = false;
  bool stop_ GUARDED_BY(mutex_) = false;
  bool allStarted_ GUARDED_BY(mutex_) = false;  // every worker that could start has
  std::size_t ownTables_ GUARDED_BY(mutex_) = 0;  // workers past making their descriptor table
  std::vector<std::unique_ptr<SmallThread>> workers_;
  // Bodies the writer took under one lock with the one it wanted, written by the
  // calls that follow without taking it again.
  struct Collected {
    std::string text;
    bool read;
    std::string reason;
    std::size_t size;  // of the text, counted in the window until it is written
  };
  std::vector<Collected> collected_;
  std::size_t collectedAt_ = 0;


};

}  // namespace quillox
