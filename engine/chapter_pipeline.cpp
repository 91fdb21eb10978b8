#include "engine/chapter_pipeline.h"

// The locking rules. One mutex, mutex_, guards every field that more than one thread
// touches: the slots (a page's state and text), the split pages and their pieces,
// head_, next_, the window's count, the counts of busy, idle, live and waiting
// threads. There are no atomics, so nothing is published outside the lock and no
// count is ever raised and taken back without it: a thread takes a job and hands in
// its result in one critical section each, and reads and converts between them
// without the lock, on what the job gave it alone (its reader, its text, the path).
//  - A job is taken under the lock (its slot or piece marked taken) before the work
//    starts, so no other thread takes it, and its result is put in under the lock,
//    so the writer sees all of it or nothing.
//  - Every wait is on a condition variable with the lock held and its condition
//    tested under it; whoever changes the condition does so under the lock and then
//    notifies: the writer waits for its page (writerWake_, notified by whoever hands
//    in the writer's page or piece, or gives up), workers for a job (workerWake_,
//    notified when the writer frees room or pages ahead, when a page is split, and
//    at the end), a thread that met a full descriptor table for another to finish
//    its job (closed_). No wake can fall between a test and a sleep.
//  - Nothing a thread waits for depends on a thread that waits for it: workers wait
//    only for the writer or for other workers to finish jobs already under way, and
//    the writer never waits for a job no live worker holds, since it does any job
//    still untaken or given back itself.
// Measured and left out (100,000 small pages and the Rust manual, medians of 21-31
// interleaved runs): taking and handing in pages without the lock, and the writer
// spinning before it sleeps, each changed a whole run by under 4%.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

namespace quillox {

namespace {

// How the allocator serves the workers.
//  - Every thread that allocates may get a malloc arena of its own, and each arena
//    takes 64 MiB of address space: eight workers could take half a gigabyte under a
//    `ulimit -v`. With such a limit all threads share the main arena; without one the
//    arenas cost address space only, and glibc's own bound (eight a core) stays.
//  - Without a limit on memory, each arena keeps 4 MiB beyond what it needs at its top,
//    so the texts of 128 KiB and more (a big page's pieces, a manual's long pages)
//    come from the arena instead of a mapping of their own each: every such mapping
//    cost its page faults, and its unmapping a flush of every core running a worker.
//    A worker's first pieces took 2-4 ms instead of 0.5-1 ms, and the writer waited
//    for them. Medians of 15 (10 workers): the Boost manual 0.0230 s to 0.0201 s, the
//    2,000 pages 0.0454 s to 0.0401 s, one 64 MiB page 0.0198 s to 0.0174 s; the Rust
//    manual and 100,000 small pages the same. Under a limit the larger steps could
//    fail where smaller ones would not, so it is left as it is.
void TuneMalloc() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct rlimit space;
    struct rlimit data;
    const bool spaceLimited = ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
    const bool dataLimited = ::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
    if (spaceLimited) ::mallopt(M_ARENA_MAX, 1);
    if (!spaceLimited && !dataLimited) ::mallopt(M_TOP_PAD, 4 << 20);
  });
}

bool SameFile(const RegularFile& file, const FileIdentity& identity, std::uint64_t length,
              const timespec& modified) {
  return file.Identity() == identity && file.Length() == length &&
         file.Modified().tv_sec == modified.tv_sec && file.Modified().tv_nsec == modified.tv_nsec;
}

}  // namespace

struct ChapterPipeline::Piece {
  enum class State : std::uint8_t { Open, Taken, Done, ForWriter };
  State state = State::Open;
  PieceText converted;
  std::string text;
};

// A page split into pieces, known by what it was when first opened: each piece is
// read through a descriptor of its own, and a file found changed is not read on.
struct ChapterPipeline::SplitPage {
  SplitPage(std::size_t page, const RegularFile& file)
      : index(page),
        identity(file.Identity()),
        length(file.Length()),
        modified(file.Modified()),
        pieces(PageReader::PieceCount(file.Length())) {}
  std::size_t index;
  FileIdentity identity;
  std::uint64_t length;
  timespec modified;
  std::vector<Piece> pieces;
  std::size_t taken = 0;  // pieces [0, taken) have a thread
  bool over = false;      // the writer is through with the page
};

// Small pages cost the pipeline more in locking than in converting: over 100,000
// pages of about 1 KB, one lock a page for the writer and two for a worker kept the
// writer asleep on the mutex and in the allocator's arena locks. So the writer takes
// every converted body that follows the one it wants, up to kCollected of them and
// kCollectedBytes, under one lock (0.200 s to 0.156 s), and a worker far enough
// ahead of the writer (the limits' batchAhead) takes kBatchPages pages at once and
// hands them in whenever their texts pass kBatchBytes (0.156 s to 0.123 s).
constexpr std::size_t kCollected = 64;
constexpr std::size_t kCollectedBytes = 64 << 10;
constexpr std::size_t kBatchPages = 16;
constexpr std::size_t kBatchBytes = 64 << 10;

struct ChapterPipeline::Slot {
  // Written: the writer converted it itself, straight into the file. Collected: the
  // writer has its body, and the page still counts as ahead of it until written.
  enum class State : std::uint8_t { Open, Taken, Ready, ForWriter, Split, Written, Collected };
  State state = State::Open;
  std::string text;  // a whole page's body, converted
  bool read = false;
  std::string reason;
  std::shared_ptr<SplitPage> split;
};

// A page, or one piece of a split page, taken by one thread.
struct ChapterPipeline::Job {
  std::size_t index = 0;
  std::shared_ptr<SplitPage> split;
  std::size_t piece = 0;
  bool held = false;  // taken and not yet handed in
  bool last = true;   // the last of its thread's batch: handing it in ends the thread's job
};

namespace {

// Tasks that are runnable now, other than the calling thread: the first number of
// /proc/loadavg's fourth field ("running/total"); none when it cannot be read.
unsigned RunnableElsewhere() {
  std::FILE* file = std::fopen("/proc/loadavg", "re");
  if (file == nullptr) return 0;
  unsigned running = 0;
  const bool read = std::fscanf(file, "%*s %*s %*s %u/", &running) == 1;
  std::fclose(file);
  return read && running > 0 ? running - 1 : 0;
}

}  // namespace

// The cores no other task is running on, at least 8 and at most 10 (never more than
// the cores). On 15 cores, quiet, 10 workers beside 8 took the Rust manual from
// 0.140 s to 0.113 s and 100,000 small pages from 0.130 s to 0.120 s, left the Boost
// manual and one 64 MiB page as they were and the 2,000 pages 0.042 s to 0.045 s;
// more than 10 cost most trees more than they gained. Beside 8 busy processes 10
// workers were the worst (Rust 0.171 s, 8 took 0.156 s, 7 0.150 s), and beside 15
// fewer than 8 lost the run its share of the machine (Rust: 4 took 0.434 s, 8 0.293 s).
unsigned ChapterPipeline::DefaultWorkers() {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const unsigned busy = RunnableElsewhere();
  const unsigned idle = cores > busy ? cores - busy : 0;
  return std::clamp(idle, std::min(cores, 8u), std::min(cores, 10u));
}

ChapterPipeline::ChapterPipeline(std::vector<PageWork> pages, const PageSettings& settings,
                                 unsigned workers, PipelineLimits limits)
    : pages_(std::move(pages)), settings_(settings), limits_(limits) {
  const std::size_t wanted = UsefulWorkers(workers);
  if (wanted == 0) return;
  share_ = std::max<std::size_t>(limits_.windowBytes / wanted, 1);
  handInBytes_ = std::min(kBatchBytes, share_ / 2);
  collected_.reserve(kCollected);  // so that taking bodies under the lock never allocates
  {
    MutexLock lock(mutex_);
    slots_.resize(std::clamp<std::size_t>(limits_.pagesAhead, 1, std::max<std::size_t>(pages_.size(), 1)));
  }
  TuneMalloc();
  // The workers that can be started do the run; with none, the calling thread does.
  // Room for them all comes first: a worker started and then not kept would never
  // be told to stop.
  try {
    workers_.reserve(wanted);
  } catch (const std::bad_alloc&) {
    return;
  }
  while (workers_.size() < wanted) {
    {
      MutexLock lock(mutex_);
      ++liveWorkers_;
    }
    try {
      workers_.push_back(std::make_unique<SmallThread>([this] {
        // A table of descriptors of its own: every open and close of a shared table
        // takes the table's one lock, and over 100,000 small pages a fifth of the run
        // was spent waiting for it (0.201 s to 0.169 s, system time 0.96 s to 0.52 s).
        // A worker opens and closes its pages itself and passes no descriptor on;
        // where the call is refused (a sandbox), the table stays shared.
        ::unshare(CLONE_FILES);
        {
          MutexLock lock(mutex_);
          ++ownTables_;
        }
        writerWake_.notify_one();
        Work();
      }));
    } catch (const std::exception&) {  // no thread (system_error) or no memory for one
      MutexLock lock(mutex_);
      --liveWorkers_;
      break;
    }
  }
  // Only now do the workers begin: a thread started while the others fault in their
  // first memory took 100-250 us instead of 30 (each new stack waits for the address
  // space's lock they hold), and the writer reached its first page 0.8-2.5 ms late.
  // Medians of 21: the Boost manual 0.0220 s to 0.0211 s, one 64 MiB page 0.0168 s
  // to 0.0142 s, the 2,000 pages 0.0400 s to 0.0350 s. And only once each has its own
  // table: a table is a copy of this one as it is when the worker makes it, and a
  // worker that got to it late kept a copy of the page the writer had open for the
  // whole run.
  {
    MutexLock lock(mutex_);
    while (ownTables_ < workers_.size()) lock.Wait(writerWake_);
    allStarted_ = true;
  }
  workerWake_.notify_all();
}

ChapterPipeline::~ChapterPipeline() {
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  workerWake_.notify_all();
  closed_.notify_all();
  workers_.clear();
}

std::size_t ChapterPipeline::Workers() const { return workers_.size(); }

// No more workers than pieces to convert: a thread that would only hand over the one
// small page of a run still costs a stack and a memory arena, which a run under a
// tight memory limit cannot spare. Only a set smaller than the workers is looked at.
std::size_t ChapterPipeline::UsefulWorkers(unsigned workers) const {
  if (workers <= 1) return 0;
  if (pages_.size() >= workers) return workers;
  std::size_t pieces = 0;
  for (const PageWork& page : pages_) {
    struct stat info;
    const bool file = ::stat(page.openPath->c_str(), &info) == 0 && S_ISREG(info.st_mode);
    pieces += file ? PageReader::PieceCount(static_cast<std::uint64_t>(info.st_size)) : 1;
  }
  return pieces <= 1 ? 0 : std::min<std::size_t>(workers, pieces);
}

PageContext ChapterPipeline::ContextOf(std::size_t index) const {
  return {pages_[index].relativePath, settings_.folderText, settings_.folderName, settings_.recurse,
          settings_.charset, Encoding::Windows1252, settings_.mixedPages};
}

ChapterPipeline::Slot& ChapterPipeline::SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

// Null, with reason, when the page cannot be opened as a regular file. A full
// descriptor table is the run's own doing while another of its threads has a page
// open: that thread closes it when its job is done, and the open is tried again.
std::unique_ptr<RegularFile> ChapterPipeline::OpenPage(std::size_t index, std::string& reason) {
  for (;;) {
    auto file = std::make_unique<RegularFile>(*pages_[index].openPath);
    if (file->IsOpen()) return file;
    const int failure = file->Failure();
    if (failure != EMFILE && failure != ENFILE) {
      reason = FailureText(failure);
      return nullptr;
    }
    MutexLock lock(mutex_);
    // This thread is busy; the others that are busy and not waiting here hold pages.
    if (busy_ <= descriptorWaiters_ + 1) throw DescriptorsExhausted{failure};
    const std::size_t seen = finished_;
    ++descriptorWaiters_;
    while (finished_ == seen && !stop_) lock.Wait(closed_);
    --descriptorWaiters_;
    if (stop_) throw DescriptorsExhausted{failure};
  }
}

// A piece is read through a descriptor of its own; the file must still be the one
// the page was split from, or the pieces would not make one page.
std::unique_ptr<RegularFile> ChapterPipeline::ReopenPiece(const SplitPage& split, std::string& reason) {
  std::unique_ptr<RegularFile> file = OpenPage(split.index, reason);
  if (file == nullptr || SameFile(*file, split.identity, split.length, split.modified)) return file;
  reason = "it changed while it was read";
  return nullptr;
}

// A job is done; with threadDone, the thread holds no page any more (a batch's
// earlier jobs leave it busy with the rest).
void ChapterPipeline::Finished(bool threadDone) {
  if (threadDone) --busy_;
  ++finished_;
  if (descriptorWaiters_ > 0) closed_.notify_all();
}

// Every page is taken and no thread holds one that could still be split: a worker
// ends here rather than sleep until the pipeline goes. Their waking and ending took
// 1-1.4 ms after the book was written on the 2,000 pages, with 10 workers; medians
// of 21 side by side: the 2,000 pages 0.0408 s to 0.0376 s, the Boost manual 0.0184 s
// to 0.0179 s, the rest the same.
bool ChapterPipeline::NothingLeft() const { return next_ == pages_.size() && busy_ == 0 && !PiecesToTake(); }

bool ChapterPipeline::PiecesToTake() const {
  return std::any_of(splits_.begin(), splits_.end(), [](const auto& s) { return s->taken < s->pieces.size(); });
}

// Room in the window for one more text of a full share. The texts under way are not
// counted: each is bounded by its share (the window over the workers), so what is
// held is at most the window and a share a worker; counting them too left the workers
// a window less for the texts.
bool ChapterPipeline::Fits() const { return aheadBytes_ == 0 || aheadBytes_ + share_ <= limits_.windowBytes; }

// A piece of a page already split comes before a new page: the earlier page is
// wanted first.
bool ChapterPipeline::TakeJob(Job& job) {
  if (!Fits()) return false;
  job = {};
  for (const std::shared_ptr<SplitPage>& split : splits_) {
    if (split->taken == split->pieces.size()) continue;
    job.split = split;
    job.index = split->index;
    job.piece = split->taken++;
    split->pieces[job.piece].state = Piece::State::Taken;
    break;
  }
  if (job.split == nullptr) {
    if (next_ == pages_.size() || next_ - head_ >= slots_.size()) return false;
    job.index = next_++;
    SlotOf(job.index).state = Slot::State::Taken;
  }
  job.held = true;
  ++busy_;
  return true;
}

void ChapterPipeline::Work() {
  {
    MutexLock lock(mutex_);
    while (!allStarted_ && !stop_) lock.Wait(workerWake_);
  }
  std::vector<Job> jobs;
  try {
    jobs.reserve(kBatchPages);
    std::vector<Result> results;
    results.reserve(kBatchPages);
    PageReader reader;
    OutputSink text;
    MutexLock lock(mutex_);
    for (;;) {
      if (stop_) break;
      if (!TakeJobs(jobs)) {
        if (NothingLeft()) break;
        ++idleWorkers_;
        lock.Wait(workerWake_);
        continue;
      }
      lock.Unlock();
      std::size_t done = 0;
      ConvertBatch(reader, text, jobs, results, done);
      lock.Lock();
      for (Result& result : results) HandIn(jobs[done++], result);
      results.clear();
      jobs.clear();
      if (NothingLeft()) WakeAllWorkers();
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out on this thread: its jobs go to the writer, which converts them
    // straight into the file, and the other workers go on without this one.
    GiveBackAll(jobs);
  } catch (const DescriptorsExhausted&) {
    GiveBackAll(jobs);
  }
  MutexLock lock(mutex_);
  --liveWorkers_;
  writerWake_.notify_one();
}

// Converts the jobs taken in order, without the lock. Jobs [done, done + results)
// are converted and not yet handed in; they are handed in once their texts pass a
// small size, and the last ones are left to the caller. The batch was let in for one
// share of the window, so its texts together stay within it: once they pass half of
// it, the rest is let in again as a new job would be, or else goes to the writer.
void ChapterPipeline::ConvertBatch(PageReader& reader, OutputSink& text, std::vector<Job>& jobs,
                                   std::vector<Result>& results, std::size_t& done) {
  std::size_t bytes = 0;
  std::size_t spent = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    results.push_back(DoJob(reader, text, jobs[i], share_ - spent));
    bytes += results.back().text.size();
    spent += results.back().text.size();
    if (i + 1 == jobs.size()) return;
    const bool full = spent >= share_ / 2;
    if (!full && bytes < handInBytes_) continue;
    MutexLock lock(mutex_);
    for (Result& result : results) HandIn(jobs[done++], result);
    results.clear();
    bytes = 0;
    if (!full) continue;
    spent = 0;
    if (stop_ || !Fits()) {
      while (done < jobs.size()) GiveBack(jobs[done++]);
      return;
    }
  }
}

// One job as TakeJob gives it, and when it is a page far enough ahead of the writer
// that it will not wait for them, the pages after it too. The thread counts once as
// busy for the batch, through its last job.
bool ChapterPipeline::TakeJobs(std::vector<Job>& jobs) {
  jobs.clear();
  Job job;
  if (!TakeJob(job)) return false;
  jobs.push_back(std::move(job));
  if (jobs.front().split == nullptr && next_ - head_ >= limits_.batchAhead) {
    while (jobs.size() < kBatchPages && next_ < pages_.size() && next_ - head_ < slots_.size()) {
      Job& more = jobs.emplace_back();
      more.index = next_++;
      more.held = true;
      SlotOf(more.index).state = Slot::State::Taken;
    }
  }
  for (Job& taken : jobs) taken.last = false;
  jobs.back().last = true;
  return true;
}

// Reads and converts the job without the lock. A page found to be larger than one
// piece is split first, under the lock, so that other workers start on its pieces
// while this one converts the first.
ChapterPipeline::Result ChapterPipeline::DoJob(PageReader& reader, OutputSink& text, Job& job,
                                               std::size_t bound) {
  Result result;
  std::unique_ptr<RegularFile> file;
  if (job.split == nullptr) {
    file = OpenPage(job.index, result.reason);
    if (file == nullptr) {
      result.read = false;
      return result;
    }
    if (PageReader::PieceCount(file->Length()) > 1) {
      auto split = std::make_shared<SplitPage>(job.index, *file);
      split->taken = 1;
      split->pieces[0].state = Piece::State::Taken;
      MutexLock lock(mutex_);
      AddSplit(split);
      job.split = std::move(split);
      job.piece = 0;
      if (job.index == head_ && writerWaiting_) writerWake_.notify_one();
    }
  } else {
    file = ReopenPiece(*job.split, result.converted.reason);
    if (file == nullptr) {
      result.converted.read = false;
      return result;
    }
  }
  if (job.split == nullptr) {
    reader.ConvertApart(*file, ContextOf(job.index), settings_.reformat, 0, text, result.converted, bound);
    if (!result.converted.outgrew && result.converted.read) reader.Finish(file.get(), ContextOf(job.index), text);
    result.read = result.converted.read;
    result.reason.swap(result.converted.reason);
  } else {
    reader.ConvertApart(*file, ContextOf(job.index), settings_.reformat, job.piece, text, result.converted, bound);
    if (HoldsFile(result.converted.from) || HoldsFile(result.converted.carry)) {
      // A state that holds a descriptor of this thread's table cannot go to the
      // writer, whose table is another: the writer converts the piece itself, as
      // one that outgrew its share, and the states are let go here.
      result.converted = {};
      result.converted.outgrew = true;
    }
  }
  result.text = text.TakeText();
  return result;
}

// In the set's order, so the earliest page's pieces are taken first.
void ChapterPipeline::AddSplit(const std::shared_ptr<SplitPage>& split) {
  auto at = std::find_if(splits_.begin(), splits_.end(), [&](const auto& s) { return s->index > split->index; });
  splits_.insert(at, split);
  Slot& slot = SlotOf(split->index);
  slot.split = split;
  slot.state = Slot::State::Split;
  WakeAllWorkers();
}

// The job's result into its slot or piece, its share of the window given back and
// its text counted instead. A text that outgrew its share is thrown away: the writer
// converts that page or piece itself.
void ChapterPipeline::HandIn(Job& job, Result& result) {
  job.held = false;
  Finished(job.last);
  if (job.split != nullptr) {
    SplitPage& split = *job.split;
    Piece& piece = split.pieces[job.piece];
    if (!split.over) {
      if (result.converted.outgrew) {
        piece.state = Piece::State::ForWriter;
      } else {
        aheadBytes_ += result.text.size();
        piece.text = std::move(result.text);
        piece.converted = std::move(result.converted);
        piece.state = Piece::State::Done;
      }
    }
  } else {
    Slot& slot = SlotOf(job.index);
    if (result.converted.outgrew) {
      slot.state = Slot::State::ForWriter;
    } else {
      aheadBytes_ += result.text.size();
      slot.text = std::move(result.text);
      slot.read = result.read;
      slot.reason = std::move(result.reason);
      slot.state = Slot::State::Ready;
    }
  }
  if (job.index == head_ && writerWaiting_) writerWake_.notify_one();
  job.split.reset();
}

void ChapterPipeline::GiveBackAll(std::vector<Job>& jobs) {
  MutexLock lock(mutex_);
  for (Job& job : jobs) {
    if (job.held) GiveBack(job);
  }
}

// A job the thread cannot finish: the writer does it.
void ChapterPipeline::GiveBack(Job& job) {
  job.held = false;
  Finished(job.last);
  if (job.split != nullptr) {
    job.split->pieces[job.piece].state = Piece::State::ForWriter;
  } else {
    SlotOf(job.index).state = Slot::State::ForWriter;
  }
  job.split.reset();
}

// Workers are woken once half the pages ahead are free or a piece is waiting, and
// only when one would find a job: waking every waiting worker for each page written
// took 2.03 s over 100,000 small pages where this takes 1.34 s (8 workers).
void ChapterPipeline::WakeWorkers() {
  if (idleWorkers_ == 0 || !Fits()) return;
  const bool pages = next_ < pages_.size() && next_ - head_ <= slots_.size() / 2;
  if (pages || PiecesToTake()) WakeAllWorkers();
}

// Every worker that sleeps for a job wakes; they count themselves again if they
// find none. Counting them out here, not when each gets the lock back, keeps the
// writer from waking them again for every page it writes before they do: that was
// 26,801 wakes for 3,223 sleeps over 100,000 small pages.
void ChapterPipeline::WakeAllWorkers() {
  if (idleWorkers_ == 0) return;
  idleWorkers_ = 0;
  workerWake_.notify_all();
}

bool ChapterPipeline::ConvertOnWriter(std::size_t index, OutputSink& out, std::string& reason) {
  const std::unique_ptr<RegularFile> file = OpenPage(index, reason);
  return file != nullptr && ownReader_.Convert(*file, ContextOf(index), settings_.reformat, out, reason);
}

bool ChapterPipeline::WriteNextBody(OutputSink& out, std::string& reason) {
  if (collectedAt_ < collected_.size()) {
    Collected& body = collected_[collectedAt_++];
    reason.swap(body.reason);
    out.WriteBulk(std::move(body.text));
    return body.read;
  }
  MutexLock lock(mutex_);
  // The bodies taken before counted in the window until written.
  for (const Collected& body : collected_) {
    SlotOf(head_++).state = Slot::State::Open;
    aheadBytes_ -= body.size;
  }
  collected_.clear();
  collectedAt_ = 0;
  const std::size_t index = head_;
  if (workers_.empty()) {
    ++head_;
    lock.Unlock();
    return ConvertOnWriter(index, out, reason);
  }
  Slot& slot = SlotOf(index);
  if (slot.state == Slot::State::Open) {
    // No worker has got to it: the writer takes it rather than wait, and lets the
    // workers help with it when it turns out to be split.
    ++next_;
    ++busy_;
    lock.Unlock();
    std::unique_ptr<RegularFile> file = OpenPage(index, reason);
    std::shared_ptr<SplitPage> split;
    bool read = false;
    if (file != nullptr && PageReader::PieceCount(file->Length()) > 1) {
      split = std::make_shared<SplitPage>(index, *file);
    } else {
      read = file != nullptr && ownReader_.Convert(*file, ContextOf(index), settings_.reformat, out, reason);
    }
    file.reset();
    lock.Lock();
    Finished();
    if (split != nullptr) {
      AddSplit(split);
    } else {
      slot.read = read;
      slot.state = Slot::State::Written;
    }
  }
  while (slot.state == Slot::State::Taken) {
    writerWaiting_ = true;
    lock.Wait(writerWake_);
    writerWaiting_ = false;
  }
  bool read = slot.read;
  std::string text;
  if (slot.state == Slot::State::Split) {
    const std::shared_ptr<SplitPage> split = std::move(slot.split);
    read = WriteSplitBody(*split, out, reason);
  } else if (slot.state == Slot::State::Ready) {
    reason.swap(slot.reason);
    slot.reason.clear();
    text.swap(slot.text);
    aheadBytes_ -= text.size();
  } else if (slot.state == Slot::State::ForWriter) {
    ++busy_;
    lock.Unlock();
    read = ConvertOnWriter(index, out, reason);
    lock.Lock();
    Finished();
  }
  slot.state = Slot::State::Open;
  slot.read = false;
  ++head_;
  std::size_t bytes = 0;
  for (std::size_t at = head_; at < next_ && collected_.size() < kCollected; ++at) {
    Slot& ready = SlotOf(at);
    if (ready.state != Slot::State::Ready || bytes + ready.text.size() > kCollectedBytes) break;
    const std::size_t size = ready.text.size();
    bytes += size;
    collected_.push_back({std::move(ready.text), ready.read, std::move(ready.reason), size});
    ready.text = {};
    ready.reason.clear();
    ready.read = false;
    ready.state = Slot::State::Collected;
  }
  WakeWorkers();
  lock.Unlock();
  out.WriteBulk(std::move(text));
  return read;
}

// The pieces in order, each checked against the state the one before left; a piece
// no worker took, or one given back, the writer converts itself.
bool ChapterPipeline::WriteSplitBody(SplitPage& split, OutputSink& out, std::string& reason) {
  const PageContext context = ContextOf(split.index);
  if (context.charset == BookCharset::Keep) {
    ownReader_.Begin(nullptr, context, settings_.reformat);
  } else {
    // The page's encoding is found from the page, opened again for it; the writer
    // counts as busy while it holds it, as for a piece.
    ++busy_;
    {
      MutexUnlock unlocked(mutex_);
      std::string ignored;  // a page that cannot be opened fails at its first piece
      const std::unique_ptr<RegularFile> file = ReopenPiece(split, ignored);
      ownReader_.Begin(file.get(), context, settings_.reformat);
    }
    Finished();
  }
  bool read = true;
  std::size_t k = 0;
  for (; k < split.pieces.size(); ++k) {
    Piece& piece = split.pieces[k];
    if (k == split.taken) {
      ++split.taken;
      piece.state = Piece::State::ForWriter;
    }
    while (piece.state == Piece::State::Taken) {
      writerWaiting_ = true;
      mutex_.Wait(writerWake_);
      writerWaiting_ = false;
    }
    PieceText converted = std::move(piece.converted);
    std::string text = std::move(piece.text);
    const bool apart = piece.state == Piece::State::Done;
    aheadBytes_ -= text.size();
    piece.state = Piece::State::Open;
    WakeWorkers();
    ++busy_;
    {
      MutexUnlock unlocked(mutex_);
      if (apart && converted.read && ownReader_.TakeUp(converted)) {
        out.WriteBulk(std::move(text));
      } else {
        converted = {};
        const std::unique_ptr<RegularFile> file = ReopenPiece(split, converted.reason);
        converted.read = file != nullptr;
        if (file != nullptr) ownReader_.Continue(*file, k, out, converted);
      }
    }
    Finished();
    if (!converted.read) {
      reason.swap(converted.reason);
      read = false;
      break;
    }
    if (converted.last) break;
  }
  if (read) {
    ++busy_;
    {
      MutexUnlock unlocked(mutex_);
      std::string ignored;  // a page gone by now leaves the note uncounted
      const std::unique_ptr<RegularFile> file =
          ownReader_.NoteWantsThePage(context) ? ReopenPiece(split, ignored) : nullptr;
      ownReader_.Finish(file.get(), context, out);
    }
    Finished();
  }
  // What workers still convert of the page is thrown away when they hand it in.
  split.over = true;
  split.taken = split.pieces.size();
  for (Piece& piece : split.pieces) {
    if (piece.state == Piece::State::Done) aheadBytes_ -= piece.text.size();
    piece.text = {};
  }
  std::erase_if(splits_, [&](const auto& s) { return s.get() == &split; });
  return read;
}

}  // namespace quillox
