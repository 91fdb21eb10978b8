#pragma once
// A slow, literal page converter to fuzz the real one against: the whole page at
// once, one byte at a time, no runs copied in bulk, no packed keys, every table
// compared row by row, link targets from the literal forms of reference_links.h.
// Everything is written straight from the rules of the pass (engine/page_converter.h),
// asking the tag table's named tests, so a fast path of the real converter, or a cut
// between pieces, that parts from them shows as a different body. In a book in one
// character set the page is decoded whole first and the body encoded whole last
// (reference_charset.h); the context's names are given in UTF-8.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/ascii_case.h"
#include "engine/entity_table.h"
#include "engine/page_converter.h"
#include "engine/tag_table.h"
#include "fuzz/reference_charset.h"
#include "fuzz/reference_links.h"

namespace quillox::fuzzing {

class ReferenceConverter {
 public:
  ReferenceConverter(std::string_view page, const PageContext& context, bool reformat)
      : inSet_(context.charset != BookCharset::Keep),
        decoded_(inSet_ ? DecodeLiterally(page, context.encoding) : std::string()),
        page_(inSet_ ? std::string_view(decoded_) : page),
        context_(context),
        reformat_(reformat) {}

  std::string Convert() {
    Scan();
    if (context_.charset != BookCharset::Windows1252) return out_;
    // The link addresses are names; the text between them is encoded by character.
    std::string book;
    std::size_t at = 0;
    for (const auto& [start, end] : names_) {
      book += ToWindows1252(std::string_view(out_).substr(at, start - at), false);
      book += ToWindows1252(std::string_view(out_).substr(start, end - start), true);
      at = end;
    }
    return book + ToWindows1252(std::string_view(out_).substr(at), false);
  }

 private:
  void Scan() {
    std::size_t i = 0;
    while (i < page_.size()) {
      const char c = page_[i];
      if (reformat_ && c == '<') {
        i = Tag(i);
        continue;
      }
      if (reformat_ && c == '&' && !inServerBlock_) {
        const std::size_t resume = Entity(i);
        if (resume != kDeclined) {
          i = resume;
          continue;
        }
      }
      if (inServerBlock_ && i + 1 < page_.size() && IsServerCloser(c, page_[i + 1])) {
        inServerBlock_ = false;
      }
      Plain(c);
      ++i;
    }
  }

  static constexpr std::size_t kDeclined = std::string_view::npos;

  bool Suppressed() const { return inScript_ || inTitle_; }

  // Line ends are dropped until the line has text, so blank lines vanish: "a\r\n\r\n\tb" becomes
  // "a\r\nb".
  void Plain(char c) {
    if (Suppressed() || c == '\t') return;
    if (lineHasText_) {
      out_ += c;
      if (c == '\n') lineHasText_ = false;
    } else if (c != '\n' && c != '\r') {
      out_ += c;
      lineHasText_ = true;
    }
  }

  std::size_t SkipCarriageReturnThenFormFeed(std::size_t j) const {
    if (j < page_.size() && page_[j] == '\r') ++j;
    if (j < page_.size() && page_[j] == '\f') ++j;
    return j;
  }

  std::size_t Tag(std::size_t i) {
    std::string tag;
    bool opener = false;
    std::size_t j = i;
    while (j < page_.size()) {
      char c = page_[j++];
      if (c == '>') break;
      if (c == '\t' || c == '\r' || c == '\0') continue;
      if (c == '\n') c = ' ';
      tag += c;
      const std::size_t n = tag.size();
      // The pair is tested on the bytes collected, so a tab dropped between the two does not hide
      // an opener.
      if (n >= 2 && CompletesServerOpener(tag[n - 2], tag[n - 1])) {
        opener = true;
        inServerBlock_ = true;
        break;
      }
    }
    if (!opener) tag += '>';
    j = SkipCarriageReturnThenFormFeed(j);
    UpperInPlace(tag);
    Translate(tag);
    return j;
  }

  void Translate(const std::string& tag) {
    if (inServerBlock_) {
      if (!Suppressed()) Write(tag);
      return;
    }
    const TagEntry* marked = nullptr;
    for (const TagEntry& entry : TagTable) {
      if (entry.use == TagUse::ScriptTest) {
        if (BeginsScript(tag)) inScript_ = true;
      } else if (entry.use == TagUse::LinkTest) {
        if (IsLink(tag) && !Suppressed()) {
          const std::size_t start = out_.size();
          Write("<A:" + LinkTarget(tag, context_) + ">");
          names_.emplace_back(start, out_.size());
        }
      } else if (entry.use == TagUse::TitleTest) {
        if (BeginsTitle(tag)) inTitle_ = true;
      } else if (tag == entry.text) {
        marked = &entry;
        break;
      }
    }
    if (marked != nullptr && !Suppressed()) {
      Write(marked->use == TagUse::LineBreak ? std::string_view("\n") : marked->text);
    }
    if (marked != nullptr && marked->use == TagUse::ScriptEnd) inScript_ = false;
    if (marked != nullptr && marked->use == TagUse::TitleEnd) inTitle_ = false;
  }

  std::size_t Entity(std::size_t i) {
    std::size_t terminator = kDeclined;
    // The '&' and 7 bytes after it in keep, and 32 in a book in one set.
    const std::size_t window = inSet_ ? 33 : 8;
    for (std::size_t k = i + 1; k < i + window && k < page_.size(); ++k) {
      if (page_[k] == ';' || page_[k] == ' ' || page_[k] == '\r') {
        terminator = k;
        break;
      }
    }
    if (terminator == kDeclined) return kDeclined;
    std::string text;
    for (std::size_t k = i; k < terminator; ++k) {
      if (page_[k] != '\t' && page_[k] != '\0') text += page_[k];
    }
    text += ';';
    if (!Suppressed() && inSet_) {
      const std::string characters = ReferenceLiterally(text);
      if (!characters.empty()) Write(characters);
    } else if (!Suppressed()) {
      for (const EntityRow& row : EntityTable) {
        if (text == row.Named() || text == row.Numeric()) {
          out_ += static_cast<char>(row.Byte());
          lineHasText_ = true;
          break;
        }
      }
    }
    return SkipCarriageReturnThenFormFeed(terminator + 1);
  }

  // Even a "\n" written here marks the line as having text, so a line end following it in the page
  // is kept.
  void Write(std::string_view text) {
    out_ += text;
    lineHasText_ = true;
  }

  const bool inSet_;
  const std::string decoded_;
  const std::string_view page_;
  const PageContext context_;
  const bool reformat_;
  bool inScript_ = false;
  bool inTitle_ = false;
  bool inServerBlock_ = false;
  bool lineHasText_ = false;
  std::string out_;
  std::vector<std::pair<std::size_t, std::size_t>> names_;  // the link addresses in out_
};

}  // namespace quillox::fuzzing
