#include "engine/chapter_pipeline.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace quillox {

unsigned ChapterPipeline::DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

ChapterPipeline::ChapterPipeline(std::vector<PageWork> pages, const PageSettings& settings,
                                 unsigned workers, PipelineLimits limits)
    : pages_(std::move(pages)),
      settings_(settings),
      limits_(limits),
      slots_(std::max<std::size_t>(limits.pagesAhead, 1)) {
  // A single page gains nothing from a worker: it would only be handed over.
  std::size_t wanted = std::min<std::size_t>(workers, pages_.size());
  if (wanted <= 1) wanted = 0;
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The workers that could be started do the run; with none, the calling thread does.
  } catch (...) {
    Stop();
    throw;
  }
}

ChapterPipeline::~ChapterPipeline() { Stop(); }

void ChapterPipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  workerWake_.notify_all();
  workers_.clear();
}

// What a worker cannot go on from (memory ran out) reaches the writer, which throws
// it on the calling thread, where the go command answers it.
void ChapterPipeline::Work() {
  try {
    WorkPages();
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    writerWake_.notify_one();
  }
}

void ChapterPipeline::WorkPages() {
  PageReader reader;
  OutputSink text;
  std::string reason;
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      while (!stop_ && next_ < pages_.size() && next_ - head_ >= slots_.size()) {
        ++roomWaiters_;
        workerWake_.wait(lock);
        --roomWaiters_;
      }
      if (stop_ || next_ >= pages_.size()) return;
      index = next_++;
    }
    const PageWork& page = pages_[index];
    reason.clear();
    const bool read = reader.Convert(*page.openPath, page.relativePath, settings_, text,
                                     [&] { return Hand(index, text.TakeText()); }, reason);
    Finish(index, text.TakeText(), read, reason);
  }
}

bool ChapterPipeline::Hand(std::size_t index, std::string text) {
  std::unique_lock lock(mutex_);
  Place(lock, index, std::move(text));
  return !stop_;
}

// Waits for room in the window unless the writer waits for this very page, whose
// text leaves as soon as it arrives.
void ChapterPipeline::Place(std::unique_lock<std::mutex>& lock, std::size_t index, std::string text) {
  Slot& slot = SlotOf(index);
  while (!stop_ && index != head_ && aheadBytes_ + text.size() > limits_.windowBytes) {
    ++spaceWaiters_;
    slot.handWaiting = true;
    workerWake_.wait(lock);
    slot.handWaiting = false;
    --spaceWaiters_;
  }
  if (stop_ || text.empty()) return;
  aheadBytes_ += text.size();
  slot.texts.push_back(std::move(text));
  slot.ready.store(true, std::memory_order_release);
  if (index == head_) writerWake_.notify_one();
}

// The last piece goes with the page's end, so a page of one piece costs one lock.
void ChapterPipeline::Finish(std::size_t index, std::string text, bool read, std::string& reason) {
  std::unique_lock lock(mutex_);
  Place(lock, index, std::move(text));
  Slot& slot = SlotOf(index);
  slot.done = true;
  slot.ready.store(true, std::memory_order_release);
  slot.read = read;
  slot.reason.swap(reason);
  if (index == head_) writerWake_.notify_one();
}

// Workers are woken once half the pages ahead or half the window is free again, and
// the worker of the page the writer turned to at once: waking every waiting worker
// for each page written took 2.03 s over 100,000 small pages where this takes 1.34 s
// (medians of 7 interleaved runs, 8 workers).
void ChapterPipeline::WakeWorkers() {
  const bool room = roomWaiters_ > 0 && next_ - head_ <= slots_.size() / 2;
  const bool space = spaceWaiters_ > 0 &&
                     (aheadBytes_ <= limits_.windowBytes / 2 || SlotOf(head_).handWaiting);
  if (room || space) workerWake_.notify_all();
}

bool ChapterPipeline::WriteNextBody(OutputSink& out, std::string& reason) {
  const std::size_t index = head_;
  if (workers_.empty()) {
    ++head_;
    const PageWork& page = pages_[index];
    reason.clear();
    return ownReader_.Convert(*page.openPath, page.relativePath, settings_, out, {}, reason);
  }

  Slot& slot = SlotOf(index);
  WaitBriefly(slot);
  std::deque<std::string> taken;
  bool read = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    writerWake_.wait(lock, [&] { return !slot.texts.empty() || slot.done || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    const bool done = slot.done;
    taken.swap(slot.texts);
    slot.ready.store(false, std::memory_order_relaxed);
    for (const std::string& text : taken) aheadBytes_ -= text.size();
    if (done) {
      read = slot.read;
      reason.swap(slot.reason);
      slot.reason.clear();
      slot.done = false;
      slot.read = false;
      ++head_;
    }
    WakeWorkers();
    lock.unlock();
    for (const std::string& text : taken) out.Write(text);
    taken.clear();
    if (done) break;  // nothing is handed for a page once it is done
    lock.lock();
  }
  if (index + 1 == pages_.size()) {
    // A worker that ran out of memory after the last page it took still means the
    // machine did: the run says so rather than end as if nothing happened.
    Stop();
    if (failure_) std::rethrow_exception(failure_);
  }
  return read;
}

// Sleeping on the lock and being woken costs two system calls and a switch on each
// side, more than a small page takes to convert: over 100,000 small pages the writer
// slept once per page. A short spin first finds most pages ready.
void ChapterPipeline::WaitBriefly(const Slot& slot) {
  for (int spin = 0; spin < kSpins && !slot.ready.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace quillox
