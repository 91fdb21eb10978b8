#pragma once
// Drawing services of the window layer: colours, fonts described by LOGFONT, solid
// brushes, pens, bitmaps and device contexts, all on QPainter and QImage.
//
// A device context keeps its own drawing state (selected objects, text colour,
// background mode, text alignment, viewport origin) and applies it to the painter at
// each drawing call, so the objects selected into it may be released or re-created
// without the painter ever holding a stale value.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win_types.h"

class QWidget;
class CWnd;

// ---- Colours ---------------------------------------------------------------------

// 0x00bbggrr: red in the lowest byte, as the program writes its colour constants.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// System colour indices the program reads; their values come from the application
// palette, so a style or palette change is what "the system colours changed" means.
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;

// The colour of a system element; black for an index the layer does not know.
COLORREF GetSysColor(int index);

// ---- Fonts -----------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;  // face name bytes, terminator included

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr BYTE DEFAULT_CHARSET = 1;

constexpr BYTE NONANTIALIASED_QUALITY = 3;

// Heights follow the usual rule: negative is the character (em) height in pixels,
// positive the cell height (ascent + descent), zero the default size. Escapement
// and orientation are in tenths of a degree, counter-clockwise.
struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;  // any weight: the normal one
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = DEFAULT_CHARSET;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;  // the default quality
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};

// Copies a face name into lfFaceName, cut to LF_FACESIZE - 1 bytes (never inside a
// UTF-8 sequence) and terminated.
void SetLogFontFaceName(LOGFONT& lf, std::string_view face);

// The description of a Qt font, as a window would report it.
LOGFONT LogFontFromQFont(const QFont& font);
// The description of a window's font (WM_GETFONT); for no font, the one dialogs
// default to, the application's.
LOGFONT LogFontFromHandle(HFONT font);
// The Qt font a description stands for (the character set has no meaning to Qt, and
// the width is the font's own: no font of the program asks for another).
QFont QFontFromLogFont(const LOGFONT& lf);

// Pixels per logical inch of the screen, the reference device of point sizes.
int ScreenLogPixelsY();

// ---- Objects ---------------------------------------------------------------------

class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject() = default;

  // Null until the object is created, and again after DeleteObject.
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  virtual BOOL DeleteObject();

 protected:
  bool created_ = false;
};

// The stock object for SelectStockObject: a context starts with a white brush and a
// black pen one pixel wide, and the program only ever asks for the null pen.
constexpr int NULL_PEN = 8;

// One of the two stock pens; the program makes none of its own.
class CPen : public CGdiObject {
 public:
  explicit CPen(bool null) : null_(null) { created_ = true; }
  bool IsNull() const { return null_; }

 private:
  bool null_;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);

  COLORREF Color() const { return color_; }

 private:
  COLORREF color_ = 0;
};

class CDC;

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf);
  // pointSize in tenths of a point, on the screen: every reference device here is the
  // screen, as memory contexts are made compatible with it and nothing prints.
  BOOL CreatePointFont(int pointSize, const char* faceName);
  // The description the font was made from. False for a font not created.
  BOOL GetLogFont(LOGFONT* lf) const;
  BOOL DeleteObject() override;

  const QFont& QtFont() const { return font_; }
  const LOGFONT& LogFont() const { return lf_; }

 private:
  LOGFONT lf_{};
  QFont font_;
};

class CBitmap : public CGdiObject {
 public:
  // Content is undefined until drawn, as on the original system; here it is black.
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL DeleteObject() override;

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  friend class CDC;
  QImage image_;
  CDC* selectedIn_ = nullptr;
};

// ---- Device contexts -------------------------------------------------------------

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Text alignment: the reference point is the top left unless it is the baseline's left.
constexpr UINT TA_BASELINE = 24;

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;

constexpr DWORD SRCCOPY = 0x00CC0020;

class CDC {
 public:
  CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // A memory context; it draws once a bitmap is selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // An opaque context fills behind its text in white, the one background colour the
  // program leaves it.
  int SetBkMode(int mode);
  COLORREF SetTextColor(COLORREF color);
  UINT SetTextAlign(UINT align);
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }

  // Each returns the object selected before, to be selected back.
  CFont* SelectObject(CFont* font);
  CBrush* SelectObject(CBrush* brush);
  CPen* SelectObject(CPen* pen);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectStockObject(int index);

  void FillRect(LPCRECT rect, CBrush* brush);
  void FillSolidRect(LPCRECT rect, COLORREF color);
  // Outline in the pen, inside the rectangle; interior in the brush. Right and bottom
  // edges are excluded, and with the null pen the shape is one pixel smaller still.
  BOOL Rectangle(int left, int top, int right, int bottom);
  // The dotted frame that shows where the keyboard focus is, inside the rectangle.
  void DrawFocusRect(LPCRECT rect);
  // Text as bytes in the local 8-bit encoding. Returns the height of the text drawn.
  int DrawText(std::string_view text, LPRECT rect, UINT format);
  BOOL TextOut(int x, int y, std::string_view text);
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);

  // The painter in use, or null when the context has nowhere to draw.
  QPainter* Painter() const { return painter_; }

 protected:
  // For contexts that draw on a painter they do not own (paint contexts).
  void AttachPainter(QPainter* painter);
  void DetachPainter();

 private:
  void ApplyTransform();
  void BeginOnBitmap();
  void EndOnBitmap();
  QPen TextPen() const;

  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> ownPainter_;  // a memory context's painter on its bitmap
  bool memory_ = false;

  CFont* font_;
  CBrush* brush_;
  CPen* pen_;
  CBitmap* bitmap_ = nullptr;

  int bkMode_ = OPAQUE;
  COLORREF textColor_ = RGB(0, 0, 0);
  UINT textAlign_ = 0;
  QPoint viewportOrg_;
};

// Opened only inside a window's paint handling, where Qt lets us paint its widget.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;

 private:
  std::unique_ptr<QPainter> widgetPainter_;
};
