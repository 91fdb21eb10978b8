#pragma once
// The resource registry: dialog templates, strings and images by id. The layer knows
// no resource of the program; the program registers its own before it opens a dialog
// (see res/), and the layer looks them up here.
//
// Usage:
//   static const DialogItemTemplate kItems[] = {
//     {ControlClass::Button, IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 178, 7, 50, 14},
//   };
//   static const DialogTemplate kAbout{100, WS_POPUP | WS_CAPTION, 0, 235, 85, "About",
//                                      "MS Sans Serif", 8, kItems};
//   RegisterDialogTemplate(kAbout);
//   RegisterImage({ImageKind::Cursor, 130, ":/res/hand.png", 6, 0});
//
// Positions and sizes of templates are in dialog units (see dialog.h).

#include <QImage>

#include <span>

#include "platform/controls.h"
#include "platform/win_types.h"

struct DialogItemTemplate {
  ControlClass kind;
  int id;            // -1 for a control the program never addresses
  const char* text;  // for an icon static (SS_ICON) unused: see image
  DWORD style;       // WS_CHILD and WS_VISIBLE are implied
  DWORD exStyle;
  short x, y, cx, cy;
  UINT image = 0;    // icon id of an SS_ICON static
};

struct DialogTemplate {
  UINT id;
  DWORD style;
  DWORD exStyle;
  short cx, cy;
  const char* caption;
  const char* fontFace;
  int fontPoints;
  std::span<const DialogItemTemplate> items;  // template order, which is tab order
};

enum class ImageKind { Icon, Bitmap, Cursor };

struct ImageResource {
  ImageKind kind;
  UINT id;
  const char* path;  // a Qt resource path (":/...") or a file path
  int hotX = 0;      // cursors: the hot spot
  int hotY = 0;
};

// Registering an id again replaces the earlier entry. The tables must outlive their
// use (static data).
void RegisterDialogTemplate(const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(UINT id);

void RegisterString(UINT id, const char* text);
// False, and an empty text, when there is no such string.
BOOL LoadString(CString& text, UINT id);

void RegisterImage(const ImageResource& image);
const ImageResource* FindImage(ImageKind kind, UINT id);
// A null image when there is no such resource or it cannot be read. A bitmap's
// button-face grey (#C0C0C0), the face it was drawn on, comes out transparent, so
// the picture sits on whatever face the palette gives a button, a dark one too.
QImage LoadImageResource(ImageKind kind, UINT id);
// The icon made from icon resource `id`, kept for the life of the process; null
// when there is none.
HICON LoadIconResource(UINT id);
