#include "engine/chapter_pipeline.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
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
  const std::size_t wanted = UsefulWorkers(workers);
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

PageContext ChapterPipeline::ContextOf(std::size_t index) const {
  return {pages_[index].relativePath, settings_.folderText, settings_.folderName, settings_.recurse,
          settings_.charset, Encoding::Windows1252, settings_.mixedPages};
}

// Null, with reason, when the page cannot be opened as a regular file.
std::unique_ptr<RegularFile> ChapterPipeline::OpenPage(std::size_t index, std::string& reason) const {
  auto file = std::make_unique<RegularFile>(*pages_[index].openPath);
  if (file->IsOpen()) return file;
  reason = FailureText(file->Failure());
  return nullptr;
}

// A free worker takes a piece of a split page before a new page: the earlier page is
// wanted first. Past the page the writer is at, a piece waits for room in the window.
std::shared_ptr<ChapterPipeline::SplitPage> ChapterPipeline::SplitWithPieceToTake() const {
  const std::size_t piecesAhead = std::max<std::size_t>(limits_.windowBytes / PageReader::kPieceSize, 1);
  for (const std::shared_ptr<SplitPage>& split : splits_) {
    if (split->taken == split->pieces.size() || split->taken >= split->written + piecesAhead) continue;
    if (split->index != head_ && aheadBytes_ + PageReader::kPieceSize > limits_.windowBytes) continue;
    return split;
  }
  return nullptr;
}

// The next page when one may be read ahead.
bool ChapterPipeline::TakePage(std::size_t& index) {
  std::size_t next = next_;
  while (next < pages_.size() && next - head_ < slots_.size()) {
    if (next_.compare_exchange_weak(next, next + 1)) {
      index = next;
      return true;
    }
  }
  return false;
}

// A page is taken and handed over without the lock while no page is split and the
// window has room: a lock taken twice a page by eight workers was most of a run over
// 100,000 small pages (0.63 s where this takes 0.45 s, medians of 11 interleaved runs).
void ChapterPipeline::WorkPages() {
  PageReader reader;
  OutputSink text;
  for (;;) {
    std::shared_ptr<SplitPage> split;
    std::size_t index = 0;
    if (stop_) return;
    if (splitCount_ != 0 || !TakePage(index)) {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (stop_) return;
        if ((split = SplitWithPieceToTake()) != nullptr) {
          index = split->taken++;
          break;
        }
        if (TakePage(index)) break;
        ++idleWorkers_;
        workerWake_.wait(lock);
        --idleWorkers_;
      }
    }
    if (split != nullptr) {
      ConvertSplitPiece(reader, text, *split, index);
      continue;
    }
    std::string reason;
    std::unique_ptr<RegularFile> file = OpenPage(index, reason);
    if (file == nullptr) {
      Hand(index, std::string(), false, reason);
    } else if (PageReader::PieceCount(file->Length()) == 1) {
      const bool read = reader.Convert(*file, ContextOf(index), settings_.reformat, text, reason);
      Hand(index, text.TakeText(), read, reason);
    } else {
      split = std::make_shared<SplitPage>(index, std::move(file));
      {
        std::lock_guard lock(mutex_);
        // In the set's order, so the earliest page's pieces are taken first.
        auto at = std::find_if(splits_.begin(), splits_.end(), [&](const auto& s) { return s->index > index; });
        splits_.insert(at, split);
        splitCount_ = splits_.size();
        Slot& slot = SlotOf(index);
        slot.split = split;
        slot.ready.store(true, std::memory_order_release);
        if (index == head_) writerWake_.notify_one();
        if (idleWorkers_ > 0) workerWake_.notify_all();
      }
      ConvertSplitPiece(reader, text, *split, 0);
    }
  }
}

ChapterPipeline::SplitPage::SplitPage(std::size_t page, std::unique_ptr<RegularFile> opened)
    : index(page),
      file(std::move(opened)),
      pieces(PageReader::PieceCount(file->Length())) {}

void ChapterPipeline::ConvertSplitPiece(PageReader& reader, OutputSink& text, SplitPage& split,
                                        std::size_t piece) {
  PieceText converted;
  reader.ConvertApart(*split.file, ContextOf(split.index), settings_.reformat, piece, text, converted);
  std::string body = text.TakeText();
  std::lock_guard lock(mutex_);
  if (split.over) return;  // the writer is through with the page
  aheadBytes_ += body.size();
  split.pieces[piece] = {std::move(converted), std::move(body), true};
  if (split.index == head_) writerWake_.notify_one();
}

// Counts bytes of a page's text into the window if they fit, or if the writer waits
// for that very page, whose text leaves as soon as it arrives. The writer only ever
// moves on from the page it waits for, so a page that is the head stays it.
bool ChapterPipeline::Room(std::size_t index, std::size_t bytes) {
  if (aheadBytes_.fetch_add(bytes) + bytes <= limits_.windowBytes || index == head_) return true;
  aheadBytes_ -= bytes;
  return false;
}

// A sleeping writer is woken under the lock, so the wake cannot fall between its test
// and its sleep.
void ChapterPipeline::Hand(std::size_t index, std::string text, bool read, std::string& reason) {
  Slot& slot = SlotOf(index);
  if (!Room(index, text.size())) {
    std::unique_lock lock(mutex_);
    ++spaceWaiters_;
    slot.handWaiting = true;
    workerWake_.wait(lock, [&] { return stop_ || Room(index, text.size()); });
    slot.handWaiting = false;
    --spaceWaiters_;
    if (stop_) return;
  }
  slot.text = std::move(text);
  slot.read = read;
  slot.reason.swap(reason);
  slot.ready.store(true);
  if (writerWaiting_) {
    std::lock_guard lock(mutex_);
    writerWake_.notify_one();
  }
}

// Workers are woken once half the pages ahead or half the window is free again, and
// the worker of the page the writer turned to at once: waking every waiting worker
// for each page written took 2.03 s over 100,000 small pages where this takes 1.34 s
// (medians of 7 interleaved runs, 8 workers).
void ChapterPipeline::WakeWorkers() {
  const bool work = idleWorkers_ > 0 && ((next_ < pages_.size() && next_ - head_ <= slots_.size() / 2) ||
                                         SplitWithPieceToTake() != nullptr);
  const bool space = spaceWaiters_ > 0 &&
                     (aheadBytes_ <= limits_.windowBytes / 2 || SlotOf(head_).handWaiting);
  if (work || space) workerWake_.notify_all();
}

bool ChapterPipeline::WriteNextBody(OutputSink& out, std::string& reason) {
  const std::size_t index = head_;
  if (workers_.empty()) {
    ++head_;
    const std::unique_ptr<RegularFile> file = OpenPage(index, reason);
    return file != nullptr && ownReader_.Convert(*file, ContextOf(index), settings_.reformat, out, reason);
  }

  Slot& slot = SlotOf(index);
  WaitBriefly(slot);
  std::unique_lock lock(mutex_);
  if (!slot.ready) {
    writerWaiting_ = true;
    writerWake_.wait(lock, [&] { return slot.ready || failure_; });
    writerWaiting_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  bool read;
  std::string text;
  if (slot.split != nullptr) {
    const std::shared_ptr<SplitPage> split = std::move(slot.split);
    read = WriteSplitBody(lock, *split, out, reason);
  } else {
    read = slot.read;
    reason.swap(slot.reason);
    slot.reason.clear();
    text.swap(slot.text);
    aheadBytes_ -= text.size();
  }
  slot.read = false;
  slot.ready.store(false, std::memory_order_relaxed);
  ++head_;
  WakeWorkers();
  lock.unlock();
  out.WriteBulk(std::move(text));
  if (index + 1 == pages_.size()) {
    // A worker that ran out of memory after the last page it took still means the
    // machine did: the run says so rather than end as if nothing happened.
    Stop();
    if (failure_) std::rethrow_exception(failure_);
  }
  return read;
}

// The pieces in order, each checked against the state the one before left. Called
// and left with the lock held.
bool ChapterPipeline::WriteSplitBody(std::unique_lock<std::mutex>& lock, SplitPage& split,
                                     OutputSink& out, std::string& reason) {
  ownReader_.Begin(*split.file, ContextOf(split.index), settings_.reformat);
  bool read = true;
  for (std::size_t k = 0; k < split.pieces.size(); ++k) {
    PieceText piece;
    std::string text;
    const bool mine = k == split.taken;
    if (mine) {
      ++split.taken;
    } else {
      writerWake_.wait(lock, [&] { return split.pieces[k].done || failure_; });
      if (failure_) std::rethrow_exception(failure_);
      piece = std::move(split.pieces[k].converted);
      text.swap(split.pieces[k].text);
      aheadBytes_ -= text.size();
    }
    split.written = k + 1;
    WakeWorkers();
    lock.unlock();
    if (!mine && piece.read && ownReader_.TakeUp(piece)) {
      out.WriteBulk(std::move(text));
    } else {
      ownReader_.Continue(*split.file, k, out, piece);
    }
    lock.lock();
    if (!piece.read) {
      reason.swap(piece.reason);
      read = false;
      break;
    }
    if (piece.last) break;
  }
  if (read) {
    lock.unlock();
    ownReader_.Finish(*split.file, ContextOf(split.index), out);
    lock.lock();
  }
  // What workers still convert of the page is thrown away.
  split.over = true;
  split.taken = split.pieces.size();
  for (std::size_t k = split.written; k < split.pieces.size(); ++k) {
    if (split.pieces[k].done) aheadBytes_ -= split.pieces[k].text.size();
  }
  std::erase_if(splits_, [&](const auto& s) { return s.get() == &split; });
  splitCount_ = splits_.size();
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
