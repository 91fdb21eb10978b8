/*
 * Bytes that do not survive conversion to a QString and back are kept raw beside the shown text,
 * and count only while they still convert to exactly that text.
 */
#include "platform/text_bytes.h"

#include <QByteArray>
#include <QObject>

#include "platform/wnd.h"

namespace {

constexpr const char* kProperty = "quillox_bytes";

}  // namespace

QVariant BytesToKeep(std::string_view bytes) {
  if (ToBytes(ToQString(bytes)) == bytes) return {};
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string BytesOf(const QString& shown, const QVariant& kept, const QVariant& also) {
  for (const QVariant* v : {&kept, &also}) {
    if (!v->isValid()) continue;
    const QByteArray b = v->toByteArray();
    const std::string_view bytes(b.constData(), static_cast<std::size_t>(b.size()));
    if (ToQString(bytes) == shown) return std::string(bytes);
  }
  return ToBytes(shown);
}

// A null QVariant removes the dynamic property, so bytes left from an earlier text do not linger.
void KeepBytes(QObject* control, std::string_view bytes) { control->setProperty(kProperty, BytesToKeep(bytes)); }

QVariant KeptBytes(const QObject* control) { return control->property(kProperty); }
