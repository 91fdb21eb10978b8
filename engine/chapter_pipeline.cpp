#include "engine/chapter_pipeline.h"

#include <algorithm>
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
  const std::size_t wanted = workers <= 1 ? 0 : std::min<std::size_t>(workers, pages_.size());
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The workers that could be started do the run; with none, the calling thread does.
  }
}

ChapterPipeline::~ChapterPipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  workerWake_.notify_all();
  workers_.clear();
}

void ChapterPipeline::Work() {
  PageReader reader;
  OutputSink text;
  std::string reason;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && next_ < pages_.size() && next_ - head_ >= slots_.size()) {
      ++waiting_;
      workerWake_.wait(lock);
      --waiting_;
    }
    if (stop_ || next_ >= pages_.size()) return;
    const std::size_t index = next_++;
    lock.unlock();
    const PageWork& page = pages_[index];
    reason.clear();
    const bool read = reader.Convert(*page.openPath, page.relativePath, settings_, text,
                                     [&] { return Hand(index, text.TakeText()); }, reason);
    if (!read) text.TakeText();  // what an abandoned page left is not its body
    lock.lock();
    Slot& slot = SlotOf(index);
    slot.done = true;
    slot.read = read;
    slot.reason = reason;
    if (index == head_) writerWake_.notify_one();
  }
}

bool ChapterPipeline::Hand(std::size_t index, std::string text) {
  std::unique_lock lock(mutex_);
  while (!stop_ && index != head_ && aheadBytes_ + text.size() > limits_.windowBytes) {
    ++waiting_;
    workerWake_.wait(lock);
    --waiting_;
  }
  if (stop_) return false;
  if (text.empty()) return true;
  aheadBytes_ += text.size();
  SlotOf(index).texts.push_back(std::move(text));
  if (index == head_) writerWake_.notify_one();
  return true;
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
  std::deque<std::string> taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    writerWake_.wait(lock, [&] { return !slot.texts.empty() || slot.done; });
    const bool done = slot.done;
    taken.swap(slot.texts);
    std::size_t bytes = 0;
    for (const std::string& text : taken) bytes += text.size();
    aheadBytes_ -= bytes;
    if (bytes > 0 && waiting_ > 0) workerWake_.notify_all();
    if (!taken.empty()) {
      lock.unlock();
      for (const std::string& text : taken) out.Write(text);
      taken.clear();
      lock.lock();
    }
    if (done) break;  // nothing is handed for a page once it is done
  }
  const bool read = slot.read;
  reason = std::move(slot.reason);
  slot.done = false;
  slot.read = false;
  slot.reason.clear();
  ++head_;
  if (waiting_ > 0) workerWake_.notify_all();
  return read;
}

}  // namespace quillox
