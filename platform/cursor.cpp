/*
 * Builds Qt cursors from image resources on first request and keeps them, and puts a cursor on
 * whichever widget CWnd names as the current target.
 */
#include "platform/cursor.h"

#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <memory>

#include "platform/resources.h"
#include "platform/wnd.h"

HCURSOR LoadCursorResource(UINT id) {
  // Made once per id: callers keep the handle without owning it.
  static std::map<UINT, std::unique_ptr<QCursor>> cursors;
  auto found = cursors.find(id);
  if (found != cursors.end()) return found->second.get();
  const ImageResource* resource = FindImage(ImageKind::Cursor, id);
  const QImage image = LoadImageResource(ImageKind::Cursor, id);
  // A failure is not stored, so a later call with the same id tries again.
  if (!resource || image.isNull()) return nullptr;
  auto cursor = std::make_unique<QCursor>(QPixmap::fromImage(image), resource->hotX, resource->hotY);
  HCURSOR handle = cursor.get();
  cursors.emplace(id, std::move(cursor));
  return handle;
}

HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR current = nullptr;
  const HCURSOR previous = current;
  // Recorded even without a target, so the next call still returns it as the previous cursor.
  current = cursor;
  if (QWidget* target = CWnd::CursorTarget()) {
    if (cursor) {
      target->setCursor(*cursor);
    } else {
      target->unsetCursor();
    }
  }
  return previous;
}
