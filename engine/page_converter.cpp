#include "engine/page_converter.h"

#include <cstdint>

#include "discovery/ascii_case.h"
#include "engine/byte_class.h"
#include "engine/byte_scan.h"
#include "engine/entity_table.h"
#include "engine/link_rewriter.h"
#include "engine/packed_key_table.h"
#include "engine/tag_table.h"
#include "engine/tag_text.h"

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

// One page's pass. Each handler takes the position of the byte that starts its
// construct and returns where the scan resumes.
class PageScan {
 public:
  PageScan(OutputSink& out, const char* page, std::size_t length, std::string_view relativePath,
           std::string_view sourceFolder, std::string_view sourceFolderName,
           const ConversionOptions& options)
      : out_(out),
        page_(page),
        length_(length),
        reformat_(options.reformat),
        links_(relativePath, sourceFolder, sourceFolderName, options.recurse) {}

  void Run() {
    if (!reformat_) {
      CopyUnformatted();
      return;
    }
    std::size_t i = 0;
    while (i < length_) {
      i = CopyRun(i);
      if (i == length_) break;
      const char c = page_[i];
      const std::uint8_t cls = ClassOf(c);
      if (cls & kTagOpen) {
        i = CollectTag(i);
        continue;
      }
      if ((cls & kAmpersand) && !inServerBlock_) {
        const std::size_t resume = HandleEntity(i);
        if (resume != i) {
          i = resume;
          continue;
        }
      }
      if ((cls & kCloserLead) && inServerBlock_ && i + 1 < length_ && page_[i + 1] == '>') {
        inServerBlock_ = false;
      }
      PlainText(c);
      ++i;
    }
  }

 private:
  bool Suppressed() const { return inScript_ || inTitle_; }

  // The bulk part of the plain-text rule: while the line has text, every byte up to the
  // next one that needs a decision is written unchanged; inside a script or the title
  // every such byte is dropped. Returns the first byte that needs the full rule.
  std::size_t CopyRun(std::size_t i) {
    if (!lineHasText_ && !Suppressed()) return i;
    const std::size_t start = i;
    i = inServerBlock_ ? SkipOrdinary<kRunStopServer>(page_, i, length_)
                       : SkipOrdinary<kRunStopReformat>(page_, i, length_);
    if (!Suppressed()) out_.Write(page_ + start, i - start);
    return i;
  }

  // Without reformatting only tabs and empty lines go, so the page is copied in runs
  // that end at a tab or a line feed.
  void CopyUnformatted() {
    std::size_t i = 0;
    while (i < length_) {
      if (lineHasText_) {
        const std::size_t start = i;
        i = SkipOrdinary<kRunStopPlain>(page_, i, length_);
        out_.Write(page_ + start, i - start);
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
  std::size_t SkipAfterConstruct(std::size_t i) const {
    if (i < length_ && page_[i] == '\r') ++i;
    if (i < length_ && page_[i] == '\f') ++i;
    return i;
  }

  std::size_t CollectTag(std::size_t i) {
    std::size_t stop = SkipOrdinary<kTagCollect>(page_, i + 1, length_);
    if (stop < length_ && page_[stop] == '>' && !inServerBlock_ && JudgedInPlace(i, stop + 1)) {
      return SkipAfterConstruct(stop + 1);
    }
    tag_.Clear();
    std::size_t start = i;  // the '<' goes in with the run that follows it
    bool opener = false;
    bool innerOpen = false;
    while (true) {
      tag_.AppendUpper(page_ + start, stop - start);
      i = stop;
      if (i == length_) break;
      const char c = page_[i++];
      if (c == '>') break;
      if (c == '\n') {
        tag_.Push(' ');
      } else if (c == '<') {
        tag_.Push(c);
        innerOpen = true;
      } else if (c == '?' || c == '%') {
        // Only the byte just added can complete an opener, so the tag text is never
        // searched again: a huge tag costs no more than its length.
        const bool completes = tag_.Back() == '<';
        tag_.Push(c);
        if (completes) {
          opener = true;
          inServerBlock_ = true;
          break;
        }
      }
      // Tabs, carriage returns and zero bytes are left out of the tag text.
      start = i;
      stop = SkipOrdinary<kTagCollect>(page_, i, length_);
    }
    if (!opener) tag_.Push('>');
    i = SkipAfterConstruct(i);
    TranslateTag(tag_.View(), innerOpen);
    return i;
  }

  // Most tags hold a single '<' and none of the bytes that collection leaves out or
  // rewrites, so their text is the page's own bytes up to the '>'. Unless the tag may
  // begin a script, the title or a link, it is judged there without being copied.
  // Returns false when the tag needs the full translation.
  bool JudgedInPlace(std::size_t begin, std::size_t end) {
    const std::size_t size = end - begin;
    switch (AsciiUpper(page_[begin + 1])) {
      case 'A': return false;
      case 'S': if (BeginsWith(begin, size, "<SCRIPT")) return false; break;
      case 'T': if (BeginsWith(begin, size, "<TITLE")) return false; break;
      default: break;
    }
    if (size > kLongestWholeTag) return true;  // removed: no entry is that long
    if (size <= kPackedKeyBytes && length_ - begin >= kPackedKeyBytes) {
      ApplyEntry(MatchPackedTag(PackUpperKey(page_ + begin, size), size));
      return true;
    }
    char upper[kLongestWholeTag];
    for (std::size_t k = 0; k < size; ++k) upper[k] = AsciiUpper(page_[begin + k]);
    ApplyEntry(MatchTag(std::string_view(upper, size)));
    return true;
  }

  bool BeginsWith(std::size_t begin, std::size_t size, std::string_view upperText) const {
    if (size < upperText.size()) return false;
    for (std::size_t k = 0; k < upperText.size(); ++k) {
      if (AsciiUpper(page_[begin + k]) != upperText[k]) return false;
    }
    return true;
  }

  void TranslateTag(std::string_view tag, bool innerOpen) {
    if (inServerBlock_) {
      if (!Suppressed()) Emit(tag);
      return;
    }
    // Each of the three tests looks for a text that begins with '<'. Collection noted
    // whether any '<' follows the first, so usually only the start is looked at.
    bool script = false;
    bool link = false;
    bool title = false;
    const std::size_t last = innerOpen ? tag.size() : 1;
    for (std::size_t lt = 0; lt < last; ++lt) {
      if (tag[lt] != '<') continue;
      // The tag ends in '>' here, so the byte after any '<' exists.
      switch (tag[lt + 1]) {
        case 'S': script = script || tag.substr(lt).starts_with("<SCRIPT"); break;
        case 'A': link = true; break;
        case 'T': title = title || tag.substr(lt).starts_with("<TITLE"); break;
        default: break;
      }
    }
    if (script) inScript_ = true;
    if (link && !Suppressed() && tag.find("HREF") != std::string_view::npos) {
      links_.WriteReference(out_, tag);
      lineHasText_ = true;
    }
    if (title) inTitle_ = true;
    ApplyEntry(MatchTag(tag));
  }

  // The entries compared whole: a passing tag is written, and the two end tags close
  // what they end, written or not.
  void ApplyEntry(const TagEntry* entry) {
    if (entry == nullptr) return;
    if (!Suppressed()) Emit(entry->use == TagUse::LineBreak ? std::string_view("\n") : entry->text);
    if (entry->use == TagUse::ScriptEnd) inScript_ = false;
    if (entry->use == TagUse::TitleEnd) inTitle_ = false;
  }

  // Returns i itself when the '&' begins no entity and is to be taken as text. The
  // window is eight bytes, so the entity text and its ';' always fit in one packed key.
  std::size_t HandleEntity(std::size_t i) {
    const std::size_t windowEnd =
        length_ - i > EntityRow::kLongestForm ? i + EntityRow::kLongestForm : length_;
    std::size_t terminator = i + 1;
    while (terminator < windowEnd && page_[terminator] != ';' && page_[terminator] != ' ' &&
           page_[terminator] != '\r') {
      ++terminator;
    }
    if (terminator == windowEnd) return i;

    std::uint64_t key = 0;
    std::size_t size = 0;
    for (std::size_t k = i; k < terminator; ++k) {
      if (page_[k] != '\t' && page_[k] != '\0') key |= PackedByte(page_[k], size++);
    }
    key |= PackedByte(';', size++);
    if (!Suppressed()) {
      const int byte = LookupPackedEntity(key, size);
      if (byte >= 0) {
        out_.Put(static_cast<char>(byte));
        lineHasText_ = true;
      }
    }
    return SkipAfterConstruct(terminator + 1);
  }

  OutputSink& out_;
  const char* const page_;
  const std::size_t length_;
  const bool reformat_;
  LinkRewriter links_;

  bool inScript_ = false;
  bool inTitle_ = false;
  bool inServerBlock_ = false;
  bool lineHasText_ = false;
  TagText tag_;
};

}  // namespace

void ConvertPage(OutputSink& out, const char* page, std::size_t length,
                 std::string_view relativePath, std::string_view sourceFolder,
                 std::string_view sourceFolderName, const ConversionOptions& options) {
  PageScan(out, page, length, relativePath, sourceFolder, sourceFolderName, options).Run();
}

void NormalizeName(std::string& text) {
  // Written without branches so the loop runs many bytes at a time.
  for (char& c : text) c = c == '\\' ? '/' : (c == ' ' ? '-' : c);
}

}  // namespace quillox
