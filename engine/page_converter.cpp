#include "engine/page_converter.h"

#include <algorithm>

#include "discovery/ascii_case.h"
#include "engine/book_encoder.h"
#include "engine/book_names.h"
#include "engine/byte_class.h"
#include "engine/byte_scan.h"
#include "engine/character_reference.h"
#include "engine/entity_table.h"
#include "engine/packed_key_table.h"
#include "engine/tag_table.h"

namespace quillox {

namespace {

// Bytes that end a run of plain text copied in one write while the line has text.
constexpr std::uint8_t kRunStopReformat = kTagOpen | kAmpersand | kTab | kLineFeed;
// Inside a server block an '&' is text, but a closer has to be watched for.
constexpr std::uint8_t kRunStopServer = kTagOpen | kTab | kLineFeed | kCloserLead;
// Without reformatting only tabs and line ends are filtered.
constexpr std::uint8_t kRunStopPlain = kTab | kLineFeed;
// Bytes that break a run of tag bytes appended in one go: those left out or rewritten,
// those that may complete an opener, and a '<' that may begin one of the tests.
constexpr std::uint8_t kTagCollect =
    kTagClose | kTab | kCarriage | kLineFeed | kZero | kCloserLead | kTagOpen;

bool EndsEntity(char c) { return c == ';' || c == ' ' || c == '\r'; }

using Pending = PageConverter::Pending;
using State = PageConverter::State;
static_assert(State::kEntityWindow == EntityRow::kLongestForm, "the window is the longest form");
static_assert(State::kEntityWindow <= kPackedKeyBytes, "a kept entity's text fits one packed key");

// One piece's pass over a copy of the carried flags; Save hands them back.
class PageScan {
 public:
  // In a windows-1252 book out holds the body's UTF-8 until it is encoded into book,
  // which a link reference goes to directly; book is null otherwise.
  PageScan(State& state, LinkRewriter& links, OutputSink& out, OutputSink* book = nullptr)
      : out_(out),
        book_(book),
        links_(links),
        tag_(state.tag),
        entity_(state.entity),
        entitySize_(state.entitySize),
        notes_(state.notes),
        inSet_(state.charset != BookCharset::Keep),
        entityWindow_(inSet_ ? State::kReferenceWindow : State::kEntityWindow),
        reformat_(state.reformat),
        inScript_(state.inScript),
        inTitle_(state.inTitle),
        inServerBlock_(state.inServerBlock),
        lineHasText_(state.lineHasText),
        pending_(state.pending) {}

  void Save(State& state) const {
    state.entitySize = entitySize_;
    state.notes = notes_;
    state.inScript = inScript_;
    state.inTitle = inTitle_;
    state.inServerBlock = inServerBlock_;
    state.lineHasText = lineHasText_;
    state.pending = pending_;
  }

  // The page's end: declining an entity scans its bytes again, which may leave a tag
  // or another entity open, so each is settled in turn.
  void Finish() {
    while (pending_ != Pending::None) {
      const Pending pending = pending_;
      pending_ = Pending::None;
      if (pending == Pending::Tag) {
        EndTag();
      } else if (pending == Pending::Entity) {
        DeclineHeld(entitySize_);
      }
    }
  }

  // Scans one piece. It also scans the bytes of a declined entity, in the middle of a
  // piece, so the piece being scanned is kept and given back.
  void Scan(const char* bytes, std::size_t count) {
    const char* const outerPage = page_;
    const std::size_t outerLength = length_;
    page_ = bytes;
    length_ = count;
    if (!reformat_) {
      CopyUnformatted();
    } else {
      // Only a piece's end leaves something pending, but what is picked up may leave
      // the next thing: a declined entity's bytes are scanned again.
      std::size_t i = 0;
      while (pending_ != Pending::None && i < length_) i = Resume(i);
      while (i < length_) {
        i = CopyRun(i);
        if (i == length_) break;
        const char c = page_[i];
        const std::uint8_t cls = ClassOf(c);
        if (cls & kTagOpen) {
          i = StartTag(i);
          continue;
        }
        if ((cls & kAmpersand) && !inServerBlock_) {
          const std::size_t resume = StartEntity(i);
          if (resume != i) {
            i = resume;
            continue;
          }
        }
        if ((cls & kCloserLead) && inServerBlock_) {
          if (i + 1 == length_) {
            pending_ = Pending::CloserLead;
          } else if (IsServerCloser(c, page_[i + 1])) {
            inServerBlock_ = false;
          }
        }
        PlainText(c);
        ++i;
      }
    }
    page_ = outerPage;
    length_ = outerLength;
  }

 private:
  bool Suppressed() const { return inScript_ || inTitle_; }

  // Picks up what the last piece left open, at byte i of this one.
  std::size_t Resume(std::size_t i) {
    const Pending pending = pending_;
    pending_ = Pending::None;
    switch (pending) {
      case Pending::None:
        return i;
      case Pending::Tag:
        return CollectTag(i, SkipOrdinary<kTagCollect>(page_, i, length_));
      case Pending::Entity:
        return ContinueEntity(i);
      case Pending::SkipCarriage:
        return SkipAfterConstruct(i);
      case Pending::SkipFormFeed:
        return page_[i] == '\f' ? i + 1 : i;
      case Pending::CloserLead:
        // The lead was plain text already; the '>' is too, and the block is closed.
        if (page_[i] == '>') inServerBlock_ = false;
        return i;
    }
    return i;
  }

  // The bulk part of the plain-text rule: while the line has text, every byte up to the
  // next one that needs a decision is written unchanged; inside a script or the title
  // every such byte is dropped. Returns the first byte that needs the full rule.
  std::size_t CopyRun(std::size_t i) {
    if (!lineHasText_ && !Suppressed()) return i;
    if (Suppressed()) {
      return inServerBlock_ ? SkipOrdinary<kRunStopServer>(page_, i, length_)
                            : SkipOrdinary<kRunStopReformat>(page_, i, length_);
    }
    return inServerBlock_ ? CopyToSink<kRunStopServer>(i) : CopyToSink<kRunStopReformat>(i);
  }

  // The bytes from i up to the next whose class meets Mask, written in one go.
  // Returns that byte's position.
  template <std::uint8_t Mask>
  std::size_t CopyToSink(std::size_t i) {
    const std::size_t stop = SkipOrdinary<Mask>(page_, i, length_);
    out_.Write(page_ + i, stop - i);
    return stop;
  }

  // Without reformatting only tabs and empty lines go, so the page is copied in runs
  // that end at a tab or a line feed.
  void CopyUnformatted() {
    std::size_t i = 0;
    while (i < length_) {
      if (lineHasText_) {
        i = CopyToSink<kRunStopPlain>(i);
        if (i == length_) break;
      }
      PlainText(page_[i++]);
    }
  }

  void PlainText(char c) {
    if (Suppressed() || c == '\t') return;
    if (lineHasText_) {
      out_.Put(c);
      if (c == '\n') lineHasText_ = false;
    } else if (c != '\n' && c != '\r') {
      out_.Put(c);
      lineHasText_ = true;
    }
  }

  void Emit(std::string_view text) {
    out_.Write(text);
    lineHasText_ = true;
  }

  // Skips a carriage return and then a form feed, the padding some editors leave
  // after a tag or an entity.
  std::size_t SkipAfterConstruct(std::size_t i) {
    if (i == length_) {
      pending_ = Pending::SkipCarriage;
      return i;
    }
    if (page_[i] == '\r' && ++i == length_) {
      pending_ = Pending::SkipFormFeed;
      return i;
    }
    return page_[i] == '\f' ? i + 1 : i;
  }

  std::size_t StartTag(std::size_t i) {
    const std::size_t stop = SkipOrdinary<kTagCollect>(page_, i + 1, length_);
    if (stop < length_ && page_[stop] == '>' && !inServerBlock_) {
      JudgeInPlace(std::string_view(page_ + i, stop + 1 - i));
      return SkipAfterConstruct(stop + 1);
    }
    using Text = OpenTag::Text;
    tag_.Begin(Suppressed() ? Text::Dropped : inServerBlock_ ? Text::Streamed : Text::Kept);
    return CollectTag(i, stop);  // the '<' goes in with the run that follows it
  }

  // Takes tag bytes from start on; [start, stop) holds none that collection leaves out
  // or rewrites. Returns where the scan resumes.
  std::size_t CollectTag(std::size_t start, std::size_t stop) {
    while (true) {
      TakeTagBytes(page_ + start, stop - start);
      std::size_t i = stop;
      if (i == length_) {
        pending_ = Pending::Tag;
        return i;
      }
      const char c = page_[i++];
      if (c == '>') {
        EndTag();
        return SkipAfterConstruct(i);
      }
      if (c == '\n') {
        TakeTagBytes(" ", 1);
      } else if (c == '<') {
        TakeTagBytes(&c, 1);
      } else if (c == '?' || c == '%') {
        // Only the byte just taken can complete an opener, so the tag is never
        // searched again: a huge tag costs no more than its length.
        const bool completes = CompletesServerOpener(tag_.Last(), c);
        TakeTagBytes(&c, 1);
        if (completes) {
          inServerBlock_ = true;
          TranslateTag();
          return SkipAfterConstruct(i);
        }
      }
      // Tabs, carriage returns and zero bytes are left out of the tag text.
      start = i;
      stop = SkipOrdinary<kTagCollect>(page_, i, length_);
    }
  }

  // Page bytes of the tag, upper-cased on their way in; inside a server block they are
  // written as they come, since nothing after them can change that they are.
  void TakeTagBytes(const char* bytes, std::size_t count) {
    char upper[1024];
    while (count > 0) {
      const std::size_t part = count < sizeof upper ? count : sizeof upper;
      for (std::size_t k = 0; k < part; ++k) upper[k] = AsciiUpper(bytes[k]);
      tag_.Take(upper, part);
      if (tag_.TextUse() == OpenTag::Text::Streamed) Emit(std::string_view(upper, part));
      bytes += part;
      count -= part;
    }
  }

  // The tag's '>', found or added at the page's end.
  void EndTag() {
    TakeTagBytes(">", 1);
    TranslateTag();
  }

  // Most tags hold a single '<' and none of the bytes that collection leaves out or
  // rewrites, so their text is the page's own bytes up to the '>', upper-cased. Such a
  // tag is judged there without being copied, a link among them. Its one '<' is its
  // first byte, so an opening can stand only at its start.
  // Whole run over the Rust manual, one worker: 0.70 s against 1.12 s collecting every tag.
  void JudgeInPlace(std::string_view tag) {
    switch (OpeningAtStart(tag.data(), tag.size())) {
      case Opening::Script:
        inScript_ = true;
        break;
      case Opening::Link:
        if (!Suppressed()) WriteLink(tag);
        break;
      case Opening::Title:
        inTitle_ = true;
        break;
      case Opening::None:
        break;
    }
    if (tag.size() > kLongestWholeTag) return;  // no entry is that long
    if (tag.size() <= kPackedKeyBytes) {
      ApplyEntry(MatchPackedTag(PackUpperKey(tag.data(), tag.size()), tag.size()));
      return;
    }
    char upper[kLongestWholeTag];
    for (std::size_t k = 0; k < tag.size(); ++k) upper[k] = AsciiUpper(tag[k]);
    ApplyEntry(MatchTag(std::string_view(upper, tag.size())));
  }

  void TranslateTag() {
    if (inServerBlock_) {
      // A streamed tag is written already. A kept one is this tag's opener's: its
      // text is written as collected.
      if (tag_.TextUse() == OpenTag::Text::Kept) {
        tag_.Held().ForEachPart(0, [&](std::string_view part) {
          Emit(part);
          return true;
        });
      }
      return;
    }
    if (tag_.BeginsScript()) inScript_ = true;
    if (!Suppressed() && tag_.HasLinkOpening()) WriteLink(tag_.Held());
    if (tag_.BeginsTitle()) inTitle_ = true;
    ApplyEntry(tag_.Entry());
  }

  // The tag whole, or as collected when it was not judged in place.
  template <typename Tag>
  void WriteLink(const Tag& tag) {
    if (book_ == nullptr) {
      if (links_.WriteReference(out_, tag)) lineHasText_ = true;
      return;
    }
    // The address is a name: written whole in windows-1252 or kept in UTF-8, so the
    // text before it is encoded first.
    WriteWindows1252(*book_, out_.TakeText());
    if (links_.WriteReference(out_, tag)) {
      lineHasText_ = true;
      WriteBookName(*book_, out_.TakeText(), BookCharset::Windows1252);
    }
  }

  // The entries compared whole: a passing tag is written, and the two end tags close
  // what they end, written or not.
  void ApplyEntry(const TagEntry* entry) {
    if (entry == nullptr) return;
    if (!Suppressed()) Emit(entry->use == TagUse::LineBreak ? std::string_view("\n") : entry->text);
    if (entry->use == TagUse::ScriptEnd) inScript_ = false;
    if (entry->use == TagUse::TitleEnd) inTitle_ = false;
  }

  // The entity functions. An entity's window is the '&' and the bytes after it, 8 in
  // all in keep and 33 in a book in one set; the first ';', space or carriage return
  // in it ends the entity. Its bytes are gathered as they are taken, so a window cut
  // by a piece's end waits whole for the next piece.

  // An '&' at i. Returns i itself when it begins no entity and is text.
  std::size_t StartEntity(std::size_t i) {
    entity_[0] = '&';
    entitySize_ = 1;
    return TakeEntity(i + 1, 0);
  }

  // The window of an entity begun in an earlier piece goes on at byte i.
  std::size_t ContinueEntity(std::size_t i) { return TakeEntity(i, entitySize_); }

  // Takes window bytes from i on; `held` of them came from earlier pieces. Declined,
  // the '&' is text and so is each byte after it: the held ones are scanned here, and
  // the scan goes on with this piece's from where the entity's began in it (the '&'
  // itself when it is in this piece, which the caller then takes as text).
  std::size_t TakeEntity(std::size_t i, std::size_t held) {
    const std::size_t from = held == 0 ? i - 1 : i;
    for (; i < length_ && entitySize_ < entityWindow_; ++i) {
      if (EndsEntity(page_[i])) {
        DecodeEntity();
        entitySize_ = 0;
        return SkipAfterConstruct(i + 1);
      }
      entity_[entitySize_++] = page_[i];
    }
    if (entitySize_ < entityWindow_) {
      pending_ = Pending::Entity;  // the next piece decides
      return length_;
    }
    if (held == 0) {
      entitySize_ = 0;
      return from;
    }
    DeclineHeld(held);
    return from;
  }

  // The gathered text, tabs and zero bytes left out, ';' put last: a form of the entity
  // table in keep, a reference otherwise. Nothing is looked up inside a script or the
  // title.
  void DecodeEntity() {
    if (Suppressed()) return;
    char text[State::kReferenceWindow + 1];
    std::size_t size = 0;
    for (std::size_t k = 0; k < entitySize_; ++k) {
      if (entity_[k] != '\t' && entity_[k] != '\0') text[size++] = entity_[k];
    }
    text[size++] = ';';
    const std::string_view entity(text, size);
    if (inSet_) {
      char scratch[4];
      const std::string_view characters = ReferenceCharacters(entity, scratch);
      if (!characters.empty()) Emit(characters);
      return;
    }
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < size; ++k) key |= PackedByte(text[k], k);
    const int byte = LookupPackedEntity(key, size);
    // The notes: a byte a UTF-8 page gets wrong, or a numeric reference (one spelt as
    // a book in one set reads them) that keep has no byte for.
    if (byte >= 0) {
      out_.Put(static_cast<char>(byte));
      lineHasText_ = true;
      if (byte >= 0x80) ++notes_;
    } else if (NumericReference(entity) >= 0) {
      ++notes_;
    }
  }

  // The '&' of a declined entity is text after all, and the bytes held after it (held
  // in all) are scanned as page bytes, ahead of the rest of the piece.
  void DeclineHeld(std::size_t held) {
    char bytes[State::kReferenceWindow];
    std::copy(entity_ + 1, entity_ + held, bytes);
    entitySize_ = 0;
    PlainText('&');
    Scan(bytes, held - 1);
  }

  OutputSink& out_;
  OutputSink* const book_;
  LinkRewriter& links_;
  OpenTag& tag_;
  char* const entity_;
  std::size_t entitySize_;
  std::size_t notes_;
  const bool inSet_;  // decoded text, written in one character set
  const std::size_t entityWindow_;
  const bool reformat_;
  bool inScript_;
  bool inTitle_;
  bool inServerBlock_;
  bool lineHasText_;
  Pending pending_;
  // The bytes being scanned: the piece, or for a moment a declined entity's.
  const char* page_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace

void PageConverter::Begin(const PageContext& page, bool reformat) {
  state_.reformat = reformat;
  state_.charset = page.charset;
  state_.inScript = false;
  state_.inTitle = false;
  state_.inServerBlock = false;
  state_.lineHasText = false;
  state_.pending = Pending::None;
  state_.tag.Begin(OpenTag::Text::Dropped);
  state_.entitySize = 0;
  state_.notes = 0;
  if (page.charset != BookCharset::Keep) decoder_.Begin(state_.decoding, page.encoding);
  links_.Begin(page);
}

void PageConverter::Feed(OutputSink& out, const char* bytes, std::size_t count) {
  if (state_.charset == BookCharset::Keep) {
    PageScan scan(state_, links_, out);
    scan.Scan(bytes, count);
    scan.Save(state_);
    return;
  }
  // A piece is decoded a part at a time, so the decoded text (up to three bytes for
  // one) and a windows-1252 body's text stay a few hundred kilobytes whatever the piece.
  constexpr std::size_t kPart = std::size_t{64} << 10;
  for (std::size_t done = 0; done < count;) {
    const std::size_t part = std::min(kPart, count - done);
    ScanDecoded(out, decoder_.Decode(state_.decoding, bytes + done, part, decoded_), false);
    done += part;
  }
}

void PageConverter::Finish(OutputSink& out) {
  if (state_.charset == BookCharset::Keep) {
    PageScan scan(state_, links_, out);
    scan.Finish();
    scan.Save(state_);
    return;
  }
  ScanDecoded(out, decoder_.Finish(state_.decoding, decoded_), true);
}

// The rules over a piece's decoded text; a windows-1252 body is encoded as the last
// step, after them.
void PageConverter::ScanDecoded(OutputSink& out, std::size_t decoded, bool end) {
  const bool encode = state_.charset == BookCharset::Windows1252;
  if (encode && text_ == nullptr) text_ = std::make_unique<OutputSink>();
  PageScan scan(state_, links_, encode ? *text_ : out, encode ? &out : nullptr);
  scan.Scan(decoded_.data(), decoded);
  if (end) scan.Finish();
  scan.Save(state_);
  if (encode) WriteWindows1252(out, text_->TakeText());
}

bool SameCarry(const State& a, const State& b) {
  if (a.reformat != b.reformat || a.charset != b.charset || a.inScript != b.inScript ||
      a.inTitle != b.inTitle || a.inServerBlock != b.inServerBlock ||
      a.lineHasText != b.lineHasText || a.pending != b.pending) {
    return false;
  }
  if (a.charset != BookCharset::Keep &&
      (!TextDecoder::Comparable(a.decoding.encoding) || !(a.decoding == b.decoding))) {
    return false;
  }
  if (a.pending == Pending::Tag) return a.tag.SameAs(b.tag);
  if (a.pending == Pending::Entity) {
    return std::string_view(a.entity, a.entitySize) == std::string_view(b.entity, b.entitySize);
  }
  return true;
}

void ConvertPage(OutputSink& out, const char* bytes, std::size_t count, const PageContext& page,
                 bool reformat) {
  PageConverter converter;
  converter.Begin(page, reformat);
  converter.Feed(out, bytes, count);
  converter.Finish(out);
}

void NormalizeName(std::string& text) {
  // Written without branches so the loop runs many bytes at a time.
  for (char& c : text) c = c == '\\' ? '/' : (c == ' ' ? '-' : c);
}

}  // namespace quillox
