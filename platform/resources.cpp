/*
 * Holds id-keyed tables that registration fills and lookups read, with a cache of icons built on
 * first request. Each table is a static inside its function, so it exists by the first call, even
 * one made while other statics are still being set up. Templates are kept as pointers and images
 * as paths, which are decoded anew on each load.
 */
#include "platform/resources.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

#include <map>
#include <memory>
#include <utility>

namespace {

std::map<UINT, const DialogTemplate*>& Templates() {
  static std::map<UINT, const DialogTemplate*> templates;
  return templates;
}

std::map<UINT, CString>& Strings() {
  static std::map<UINT, CString> strings;
  return strings;
}

std::map<std::pair<ImageKind, UINT>, ImageResource>& Images() {
  static std::map<std::pair<ImageKind, UINT>, ImageResource> images;
  return images;
}

// Never destroyed with the other statics: a QIcon must go while the application
// still exists, so a routine run by the application's destructor empties the map.
std::map<UINT, std::unique_ptr<QIcon>>& Icons() {
  static auto* icons = [] {
    qAddPostRoutine([] { Icons().clear(); });
    return new std::map<UINT, std::unique_ptr<QIcon>>;
  }();
  return *icons;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialog) { Templates()[dialog.id] = &dialog; }

const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : it->second;
}

void RegisterString(UINT id, const char* text) { Strings()[id] = text ? text : ""; }

BOOL LoadString(CString& text, UINT id) {
  auto it = Strings().find(id);
  if (it == Strings().end()) {
    text.clear();
    return FALSE;
  }
  text = it->second;
  return TRUE;
}

void RegisterImage(const ImageResource& image) {
  Images()[{image.kind, image.id}] = image;
  // The cached icon came from the earlier path, so it is dropped and the next LoadIconResource
  // builds a new one; a handle given out before for this id ends here.
  if (image.kind == ImageKind::Icon) Icons().erase(image.id);
}

const ImageResource* FindImage(ImageKind kind, UINT id) {
  auto it = Images().find({kind, id});
  return it == Images().end() ? nullptr : &it->second;
}

QImage LoadImageResource(ImageKind kind, UINT id) {
  const ImageResource* r = FindImage(kind, id);
  if (!r || !r->path) return QImage();
  QImage image(QString::fromUtf8(r->path));
  if (kind != ImageKind::Bitmap || image.isNull()) return image;
  // One 32-bit value per pixel is what the cast below relies on. Only fully opaque grey matches,
  // and 0 has alpha 0.
  image = image.convertToFormat(QImage::Format_ARGB32);
  constexpr QRgb kButtonFace = 0xFFC0C0C0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] == kButtonFace) line[x] = 0;
  }
  return image;
}

HICON LoadIconResource(UINT id) {
  auto& icons = Icons();
  if (auto it = icons.find(id); it != icons.end()) return it->second.get();
  const QImage image = LoadImageResource(ImageKind::Icon, id);
  // A failed load is not cached, so a later call tries again.
  if (image.isNull()) return nullptr;
  auto icon = std::make_unique<QIcon>(QPixmap::fromImage(image));
  HICON handle = icon.get();
  icons[id] = std::move(icon);
  return handle;
}
