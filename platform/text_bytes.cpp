#include "platform/text_bytes.h"

#include <QByteArray>
#include <QObject>

#include <algorithm>
#include <vector>

#include "platform/wnd.h"

namespace {

constexpr const char* kProperty = "quillox_bytes";

}  // namespace

QVariant BytesToKeep(std::string_view bytes) {
  if (ToBytes(ToQString(bytes)) == bytes) return {};
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {

struct Piece {
  std::size_t bytes;  // its length in the kept bytes
  QString text;       // how it shows
};

// The bytes cut into pieces that each show on their own: a well-formed UTF-8
// sequence, or one stray byte. Empty when the pieces do not show as the whole does.
std::vector<Piece> Pieces(std::string_view bytes) {
  std::vector<Piece> pieces;
  QString joined;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    n = std::min(n, bytes.size() - at);
    std::string_view piece = bytes.substr(at, n);
    if (n > 1 && ToBytes(ToQString(piece)) != piece) piece = bytes.substr(at, 1);
    pieces.push_back({piece.size(), ToQString(piece)});
    joined += pieces.back().text;
    at += piece.size();
  }
  if (joined != ToQString(bytes)) pieces.clear();
  return pieces;
}

// A text the user edited: the pieces of the kept bytes that still show unchanged at
// its start and at its end keep their bytes, and only what lies between is read as
// shown; so typing after a name that is not UTF-8 keeps the name.
std::string Spliced(const QString& shown, std::string_view kept) {
  const std::vector<Piece> pieces = Pieces(kept);
  std::size_t front = 0, frontChars = 0, frontBytes = 0;
  while (front < pieces.size() && shown.mid(static_cast<qsizetype>(frontChars)).startsWith(pieces[front].text)) {
    frontChars += static_cast<std::size_t>(pieces[front].text.size());
    frontBytes += pieces[front].bytes;
    ++front;
  }
  std::size_t back = pieces.size(), backChars = 0, backBytes = 0;
  while (back > front) {
    const Piece& p = pieces[back - 1];
    const auto size = static_cast<std::size_t>(p.text.size());
    if (frontChars + backChars + size > static_cast<std::size_t>(shown.size())) break;
    if (!shown.left(shown.size() - static_cast<qsizetype>(backChars)).endsWith(p.text)) break;
    backChars += size;
    backBytes += p.bytes;
    --back;
  }
  const QString middle =
      shown.mid(static_cast<qsizetype>(frontChars), shown.size() - static_cast<qsizetype>(frontChars + backChars));
  std::string out(kept.substr(0, frontBytes));
  out += ToBytes(middle);
  out += kept.substr(kept.size() - backBytes);
  return out;
}

}  // namespace

std::string BytesOf(const QString& shown, const QVariant& kept, const QVariant& also) {
  for (const QVariant* v : {&kept, &also}) {
    if (!v->isValid()) continue;
    const QByteArray b = v->toByteArray();
    const std::string_view bytes(b.constData(), static_cast<std::size_t>(b.size()));
    if (ToQString(bytes) == shown) return std::string(bytes);
  }
  for (const QVariant* v : {&kept, &also}) {
    if (!v->isValid()) continue;
    const QByteArray b = v->toByteArray();
    return Spliced(shown, std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
  }
  return ToBytes(shown);
}

// A null QVariant removes the dynamic property, so bytes left from an earlier text do not linger.
void KeepBytes(QObject* control, std::string_view bytes) { control->setProperty(kProperty, BytesToKeep(bytes)); }

QVariant KeptBytes(const QObject* control) { return control->property(kProperty); }
