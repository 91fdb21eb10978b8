// A stand-in for the generated table: a few references, enough for the tests.
#include "engine/named_references.h"

#include <array>
#include <utility>

namespace quillox {

// Finds a reference by comparing the name, case and closing ';' included, with each row of a fixed
// table until one matches. The view returned points at a string literal, so it outlives the call.
std::string_view NamedReference(std::string_view name) {
  // NotNestedGreaterGreater stands for two characters: three bytes of UTF-8, then two.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kReferences = {{
      {"amp;", "&"},
      {"AMP;", "&"},
      {"lt;", "<"},
      {"gt;", ">"},
      {"quot;", "\""},
      {"nbsp;", "\xC2\xA0"},
      {"eacute;", "\xC3\xA9"},
      {"Tab;", "\t"},
      {"NewLine;", "\n"},
      {"rsquo;", "\xE2\x80\x99"},
      {"minus;", "\xE2\x88\x92"},
      {"rarr;", "\xE2\x86\x92"},
      {"hellip;", "\xE2\x80\xA6"},
      {"euro;", "\xE2\x82\xAC"},
      {"NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8"},
      {"CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      {"ClockwiseContourIntegral;", "\xE2\x88\xB2"},
      {"epsilon;", "\xCE\xB5"},
  }};
  for (const auto& [key, text] : kReferences) {
    if (key == name) return text;
  }
  // No row has empty text, so empty can only mean not found, as for "lt" without its ';'.
  return {};
}

}  // namespace quillox
