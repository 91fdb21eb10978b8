#pragma once
// A slow, literal page converter to fuzz the real one against: one byte at a time,
// no runs copied in bulk, no packed keys, every table compared row by row. Link
// targets come from LinkTarget, which the link fuzzer checks on its own; everything
// else here is written straight from the rules of the pass, so a fast path of the
// real converter that parts from them shows as a different body.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "discovery/ascii_case.h"
#include "engine/conversion_options.h"
#include "engine/entity_table.h"
#include "engine/link_rewriter.h"

namespace quillox::fuzzing {

class ReferenceConverter {
 public:
  ReferenceConverter(std::string_view page, std::string_view relativePath,
                     std::string_view sourceFolder, std::string_view sourceFolderName,
                     const ConversionOptions& options)
      : page_(page),
        relativePath_(relativePath),
        sourceFolder_(sourceFolder),
        sourceFolderName_(sourceFolderName),
        reformat_(options.reformat),
        recurse_(options.recurse) {}

  std::string Convert() {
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
      if (inServerBlock_ && (c == '?' || c == '%') && i + 1 < page_.size() && page_[i + 1] == '>') {
        inServerBlock_ = false;
      }
      Plain(c);
      ++i;
    }
    return out_;
  }

 private:
  static constexpr std::size_t kDeclined = std::string_view::npos;
  static constexpr std::array<std::string_view, 22> kTags = {
      "<B>",      "</B>", "<BR>",    "<U>",      "</U>", "<I>",  "</I>", "<LI>",
      "</LI>",    "<OL>", "</OL>",   "<HR>",     "<SCRIPT>", "</SCRIPT>", "<A HREF>", "</A>",
      "<TITLE>", "</TITLE>", "<?", "?>", "<%", "%>"};

  bool Suppressed() const { return inScript_ || inTitle_; }
  static bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
  }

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
      if (n >= 2 && tag[n - 2] == '<' && (tag[n - 1] == '?' || tag[n - 1] == '%')) {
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
    int marked = -1;
    for (int entry = 0; entry < static_cast<int>(kTags.size()); ++entry) {
      if (entry == 12) {
        if (Has(tag, "<SCRIPT")) inScript_ = true;
      } else if (entry == 14) {
        if (Has(tag, "<A") && Has(tag, "HREF") && !Suppressed()) {
          Write("<A:" + LinkTarget(tag, relativePath_, sourceFolder_, sourceFolderName_, recurse_) +
                ">");
        }
      } else if (entry == 16) {
        if (Has(tag, "<TITLE")) inTitle_ = true;
      } else if (tag == kTags[entry]) {
        marked = entry;
        break;
      }
    }
    if (marked >= 0 && !Suppressed()) Write(marked == 2 ? std::string_view("\n") : kTags[marked]);
    if (tag == "</SCRIPT>") inScript_ = false;
    if (tag == "</TITLE>") inTitle_ = false;
  }

  std::size_t Entity(std::size_t i) {
    std::size_t terminator = kDeclined;
    for (std::size_t k = i + 1; k < i + 8 && k < page_.size(); ++k) {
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
    if (!Suppressed()) {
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

  void Write(std::string_view text) {
    out_ += text;
    lineHasText_ = true;
  }

  const std::string_view page_;
  const std::string_view relativePath_;
  const std::string_view sourceFolder_;
  const std::string_view sourceFolderName_;
  const bool reformat_;
  const bool recurse_;
  bool inScript_ = false;
  bool inTitle_ = false;
  bool inServerBlock_ = false;
  bool lineHasText_ = false;
  std::string out_;
};

}  // namespace quillox::fuzzing
