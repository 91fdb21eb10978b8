/*
 * Implements device contexts, fonts, brushes and bitmaps in the style of GDI on top of QPainter. A
 * CDC draws through painter_, which is either lent by AttachPainter, as CPaintDC does, or made by
 * BeginOnBitmap for a bitmap selected into a memory context. Without a painter the drawing calls
 * do nothing. Selected objects are held as plain pointers, so they must outlive their selection.
 * The stock objects and the default font are shared by all contexts.
 */
#include "platform/gdi.h"

#include "platform/wnd.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// ---- Colours ---------------------------------------------------------------------

namespace {

QColor QColorFromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF ColorRefFromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

struct SysColorRole {
  int index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Button face is the dialog's own face (Window), since that is what a control drawing
// "button-face" behind its text must blend with.
constexpr SysColorRole kSysColorRoles[] = {
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::WindowText},
    {COLOR_BTNFACE, QPalette::Active, QPalette::Window},
};

}  // namespace

// An index that the table does not list gives black.
COLORREF GetSysColor(int index) {
  const QPalette palette = QApplication::palette();
  for (const SysColorRole& entry : kSysColorRoles) {
    if (entry.index == index) return ColorRefFromQColor(palette.color(entry.group, entry.role));
  }
  return RGB(0, 0, 0);
}

// ---- Fonts -----------------------------------------------------------------------

void SetLogFontFaceName(LOGFONT& lf, std::string_view face) {
  // One byte is kept back for the closing zero. If the cut would land on a UTF-8 continuation
  // byte, n steps back to the character's first byte: with a limit of 31 and a three-byte
  // character at 30 to 32, n becomes 30 and the whole character goes.
  std::size_t n = std::min(face.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
  // Never leave half a multi-byte character at the cut.
  if (n < face.size()) {
    while (n > 0 && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(lf.lfFaceName, face.data(), n);
  // Zeroing the whole rest, not just one byte, leaves nothing of a longer former name behind.
  std::memset(lf.lfFaceName + n, 0, LF_FACESIZE - n);
}

int ScreenLogPixelsY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, 96 dots per inch keeps the point conversions usable.
  return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

LOGFONT LogFontFromQFont(const QFont& font) {
  LOGFONT lf;
  // QFont reports -1 here when its size was set in points; the other branch then converts.
  if (font.pixelSize() > 0) {
    lf.lfHeight = -font.pixelSize();
  } else {
    // A negative height means the em size, without internal leading. 10 points at 96 dpi is 13.33,
    // stored as -13.
    lf.lfHeight = -static_cast<LONG>(std::lround(font.pointSizeF() * ScreenLogPixelsY() / 72.0));
  }
  lf.lfWeight = font.weight();
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (font.styleStrategy() & QFont::NoAntialias) lf.lfQuality = NONANTIALIASED_QUALITY;
  SetLogFontFaceName(lf, ToBytes(font.family()));
  return lf;
}

LOGFONT LogFontFromHandle(HFONT font) { return LogFontFromQFont(font ? *font : QApplication::font()); }

QFont QFontFromLogFont(const LOGFONT& lf) {
  // Members left at zero keep the application font's value.
  QFont font = QApplication::font();
  // strnlen stops at the array's end, so a face name that fills it without a closing zero is still
  // read within bounds.
  const std::size_t faceLength = strnlen(lf.lfFaceName, LF_FACESIZE);
  if (faceLength > 0) font.setFamilies({ToQString(std::string_view(lf.lfFaceName, faceLength))});
  if (lf.lfHeight < 0) {
    // Widening before the minus sign matters: the lowest LONG has no positive counterpart and
    // would overflow. Sizes are capped at 0x7FFF, which is 32767.
    font.setPixelSize(static_cast<int>(std::min(-static_cast<long long>(lf.lfHeight), 0x7FFFLL)));
  } else if (lf.lfHeight > 0) {
    // A cell height: scale an em size until ascent + descent matches it.
    QFont probe = font;
    // Measures the font at 100 pixels and scales in proportion. If that cell is 118 high and 20 is
    // asked for, the em size is 20 * 100 / 118 = 16.9, so 17.
    probe.setPixelSize(100);
    const qreal cell = QFontMetricsF(probe).height();
    const long px = cell > 0 ? std::lround(std::min<qreal>(lf.lfHeight, 0x7FFF) * 100.0 / cell) : lf.lfHeight;
    font.setPixelSize(static_cast<int>(std::clamp<long>(px, 1, 0x7FFF)));
  }
  // Weight 0 gives Normal, whatever weight the application font has. Other values are held to 1 to
  // 1000, the range QFont accepts.
  font.setWeight(lf.lfWeight > 0 ? static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight, 1, 1000))
                                 : QFont::Normal);
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  if (lf.lfQuality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// ---- Objects ---------------------------------------------------------------------

BOOL CGdiObject::DeleteObject() {
  // Only the first call after a creation returns TRUE; on an object never created, or already
  // deleted, the answer is FALSE.
  if (!created_) return FALSE;
  created_ = false;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  color_ = color;
  created_ = true;
  return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return FALSE;
  // The description is kept beside the QFont because GetLogFont hands it back and TextOut takes
  // the escapement from it, which the QFont does not carry.
  lf_ = *lf;
  font_ = QFontFromLogFont(lf_);
  created_ = true;
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, const char* faceName) {
  LOGFONT lf;
  // The size is in tenths of a point, hence 720 instead of 72: 120 at 96 dpi gives 120 * 96 / 720
  // = 16, stored as -16.
  lf.lfHeight = -static_cast<LONG>(std::lround(pointSize * ScreenLogPixelsY() / 720.0));
  SetLogFontFaceName(lf, faceName ? std::string_view(faceName) : std::string_view());
  return CreateFontIndirect(&lf);
}

BOOL CFont::GetLogFont(LOGFONT* lf) const {
  if (!created_ || !lf) return FALSE;
  *lf = lf_;
  return TRUE;
}

BOOL CFont::DeleteObject() {
  font_ = QFont();
  lf_ = LOGFONT{};
  return CGdiObject::DeleteObject();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  // While the bitmap is selected, a painter may be open on image_, so the image must not be
  // replaced.
  if (selectedIn_) return FALSE;
  // As many pixels as the context's device has under that many logical ones, so an
  // off-screen picture stays sharp on a high-density screen.
  const QPainter* painter = dc ? dc->Painter() : nullptr;
  const qreal ratio = painter && painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // Rounded up so that the last partial pixel is covered: 101 wide at a ratio of 1.5 is 151.5, so
  // 152. At least one pixel each way keeps the image from being null, which BeginOnBitmap would
  // skip.
  image_ = QImage(std::max(static_cast<int>(std::ceil(width * ratio)), 1),
                  std::max(static_cast<int>(std::ceil(height * ratio)), 1), QImage::Format_RGB32);
  // With the ratio set on the image, painters on it go on using logical coordinates.
  image_.setDevicePixelRatio(ratio);
  image_.fill(Qt::black);
  created_ = true;
  return TRUE;
}

BOOL CBitmap::DeleteObject() {
  // As on the original system, a bitmap selected into a context cannot be deleted.
  if (selectedIn_) return FALSE;
  image_ = QImage();
  return CGdiObject::DeleteObject();
}

// ---- Device contexts -------------------------------------------------------------

namespace {

struct StockObjects {
  CBrush whiteBrush{RGB(255, 255, 255)};
  CPen blackPen{false};
  CPen nullPen{true};
};

const QColor kBackground(Qt::white);

StockObjects& Stock() {
  // Built on first use, so a context constructed during static initialisation still finds its
  // brush and pen ready.
  static StockObjects stock;
  return stock;
}

// The font a context starts with: the application font, made once per process.
CFont* DefaultFont() {
  // Made from the application font at the first call. A later change of that font does not reach
  // contexts that use this one.
  static CFont font;
  if (!font.GetSafeHandle()) {
    const LOGFONT lf = LogFontFromHandle(nullptr);
    font.CreateFontIndirect(&lf);
  }
  return &font;
}

QString NormalizeLineBreaks(QString text) {
  // The pair has to go first; otherwise "\r\n" would turn into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

int QtTextFlags(UINT format) {
  int flags = 0;
  if (format & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else if (format & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  } else {
    // Vertical placement applies to single lines only; wrapping is done beforehand
    // (WrapAtSpaces), since Qt would also break inside words such as web addresses.
    flags |= Qt::AlignTop;
  }
  // An ampersand marks the next letter as the mnemonic, as in every label.
  return flags | Qt::TextShowMnemonic;
}

// Word breaks as the program's texts expect them: only at spaces, a word wider than
// the box keeps a line of its own (and is clipped), and the spaces at a break go.
QString WrapAtSpaces(const QString& text, const QFontMetricsF& metrics, qreal width) {
  // Fills each line greedily. If "aa bb" fits but "aa bb cc" does not, the result is "aa bb", a
  // break, then "cc". Runs of spaces shrink to one and leading spaces vanish, since empty parts
  // are skipped. Existing line breaks stay.
  QString out;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    if (p > 0) out += QLatin1Char('\n');
    QString line;
    for (const QString& word : paragraphs[p].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      // The test for an empty line keeps an overlong first word from producing a blank line above
      // it.
      if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
        out += line + QLatin1Char('\n');
        line = word;
      } else {
        line = candidate;
      }
    }
    out += line;
  }
  return out;
}

// RECT excludes its right and bottom edges, while a QRect made from two points includes both,
// hence the - 1: 0 to 10 across becomes pixels 0 to 9, a width of 10.
QRect QRectFromRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

// A null font_ stands for DefaultFont, looked up when needed. brush_ and pen_ start non-null and
// SelectObject refuses null, which is why Rectangle uses them without a test.
CDC::CDC() : font_(nullptr), brush_(&Stock().whiteBrush), pen_(&Stock().blackPen) {}

CDC::~CDC() { DeleteDC(); }

BOOL CDC::CreateCompatibleDC(CDC* /*dc*/) {
  if (painter_) return FALSE;
  memory_ = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!memory_ && !painter_) return FALSE;
  if (memory_) {
    // Must run while bitmap_ is still set, since it clears the bitmap's selectedIn_ mark through
    // that pointer.
    EndOnBitmap();
    bitmap_ = nullptr;
    memory_ = false;
  } else {
    DetachPainter();
  }
  return TRUE;
}

// The painter stays the caller's: it must outlive its use here, and DetachPainter only forgets it.
void CDC::AttachPainter(QPainter* painter) {
  painter_ = painter;
  ApplyTransform();
}

void CDC::DetachPainter() { painter_ = nullptr; }

void CDC::BeginOnBitmap() {
  if (!bitmap_ || bitmap_->Image().isNull()) return;
  // This mark is what stops the bitmap from being deleted, recreated or selected into a second
  // context.
  bitmap_->selectedIn_ = this;
  ownPainter_ = std::make_unique<QPainter>(&bitmap_->Image());
  painter_ = ownPainter_.get();
  ApplyTransform();
}

void CDC::EndOnBitmap() {
  // The painter has to finish before the image can be replaced or painted on by another one.
  if (ownPainter_) ownPainter_->end();
  ownPainter_.reset();
  painter_ = nullptr;
  if (bitmap_) bitmap_->selectedIn_ = nullptr;
}

void CDC::ApplyTransform() {
  // Sets the transform rather than adding to it, so repeated calls do not pile up offsets.
  if (painter_) painter_->setWorldTransform(QTransform::fromTranslate(viewportOrg_.x(), viewportOrg_.y()));
}

int CDC::SetBkMode(int mode) {
  const int old = bkMode_;
  if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
  return old;
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }

UINT CDC::SetTextAlign(UINT align) { return std::exchange(textAlign_, align); }

CPoint CDC::SetViewportOrg(int x, int y) {
  const CPoint old(viewportOrg_.x(), viewportOrg_.y());
  viewportOrg_ = QPoint(x, y);
  ApplyTransform();
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font) return nullptr;
  // Returns the default font instead of null, so the usual pattern of selecting the old font back
  // works even for the first selection.
  CFont* old = font_ ? font_ : DefaultFont();
  font_ = font;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  return std::exchange(brush_, brush);
}

CPen* CDC::SelectObject(CPen* pen) {
  if (!pen) return nullptr;
  return std::exchange(pen_, pen);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Only a memory context holds a bitmap, and one bitmap sits in one context at a time.
  if (!memory_ || (bitmap && bitmap->selectedIn_ && bitmap->selectedIn_ != this)) return nullptr;
  CBitmap* old = bitmap_;
  // The old painter is closed before a new one opens. That holds even when the same bitmap is
  // selected again, as an image takes one painter at a time. Selecting null stops after this step
  // and frees the bitmap for deletion.
  EndOnBitmap();
  bitmap_ = bitmap;
  BeginOnBitmap();
  return old;
}

CGdiObject* CDC::SelectStockObject(int index) {
  return index == NULL_PEN ? SelectObject(&Stock().nullPen) : nullptr;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (!painter_ || !rect || !brush || !brush->GetSafeHandle()) return;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return;
  painter_->fillRect(QRectFromRect(*rect), QColorFromColorRef(brush->Color()));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  if (!painter_ || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
  painter_->fillRect(QRectFromRect(*rect), QColorFromColorRef(color));
}

void CDC::DrawFocusRect(LPCRECT rect) {
  if (!painter_ || !rect || rect->right - rect->left < 2 || rect->bottom - rect->top < 2) return;
  painter_->save();
  painter_->setPen(QPen(QColorFromColorRef(textColor_), 1, Qt::DotLine));
  painter_->setBrush(Qt::NoBrush);
  // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width, so the right
  // edge is right - 2: for 0 to 10, the dots run from pixel 0 to 9.
  painter_->drawRect(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 2, rect->bottom - 2)));
  painter_->restore();
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!painter_) return FALSE;
  // Corners may come in either order; sorting them first lets the size test below mean only
  // "nothing to draw", which still counts as success.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const bool outline = pen_->GetSafeHandle() && !pen_->IsNull();
  const bool fill = brush_->GetSafeHandle() != nullptr;
  if (!outline) {
    // The null pen leaves out the outline's pixels on the right and bottom too.
    --right;
    --bottom;
  }
  if (right <= left || bottom <= top) return TRUE;
  const QRect area(QPoint(left, top), QPoint(right - 1, bottom - 1));
  // Fills the whole area, edges included; the outline is then painted over it.
  if (fill) painter_->fillRect(area, QColorFromColorRef(brush_->Color()));
  if (outline) {
    // The black pen lies inside the shape, one pixel along each edge.
    painter_->fillRect(QRect(area.left(), area.top(), area.width(), 1), Qt::black);
    painter_->fillRect(QRect(area.left(), area.bottom(), area.width(), 1), Qt::black);
    painter_->fillRect(QRect(area.left(), area.top(), 1, area.height()), Qt::black);
    painter_->fillRect(QRect(area.right(), area.top(), 1, area.height()), Qt::black);
  }
  return TRUE;
}

QPen CDC::TextPen() const { return QPen(QColorFromColorRef(textColor_)); }

int CDC::DrawText(std::string_view text, LPRECT rect, UINT format) {
  if (!painter_ || !rect) return 0;
  const int flags = QtTextFlags(format);
  const QFont& font = (font_ ? font_ : DefaultFont())->QtFont();
  painter_->setFont(font);
  const QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  QString s = NormalizeLineBreaks(ToQString(text));
  // Wraps with the metrics of the font just given to the painter; another font's widths would put
  // the breaks in the wrong places.
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) s = WrapAtSpaces(s, QFontMetricsF(font), box.width());
  painter_->setPen(TextPen());
  if (bkMode_ == OPAQUE) {
    painter_->setBackgroundMode(Qt::OpaqueMode);
    painter_->setBackground(kBackground);
  } else {
    painter_->setBackgroundMode(Qt::TransparentMode);
  }
  QRect bounds;
  painter_->drawText(box, flags, s, &bounds);
  // Opaque mode would otherwise stay on in a painter that this context may only have borrowed.
  painter_->setBackgroundMode(Qt::TransparentMode);
  return bounds.height();
}

BOOL CDC::TextOut(int x, int y, std::string_view text) {
  if (!painter_) return FALSE;
  const CFont* selected = font_ ? font_ : DefaultFont();
  const QString s = ToQString(text);
  const QFont& font = selected->QtFont();
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(s);

  // TA_BASELINE may span several bits, so the whole mask is compared. With it, y is the baseline;
  // without it, y is the top of the text and the baseline lies one ascent lower.
  const qreal baseline = (textAlign_ & TA_BASELINE) == TA_BASELINE ? 0 : metrics.ascent();

  painter_->save();
  // The escapement turns the whole line about its reference point; it is counted
  // counter-clockwise, while the painter turns clockwise on screen.
  painter_->translate(x, y);
  // Escapement counts tenths of a degree: 900 becomes a rotation of -90, which makes the text run
  // upwards.
  painter_->rotate(-selected->LogFont().lfEscapement / 10.0);
  if (bkMode_ == OPAQUE) {
    // Painted after the rotation, so the white strip turns along with the text.
    painter_->fillRect(QRectF(0, baseline - metrics.ascent(), width, metrics.height()), kBackground);
  }
  painter_->setFont(font);
  painter_->setPen(TextPen());
  painter_->drawText(QPointF(0, baseline), s);
  painter_->restore();
  return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  // Plain copies from a memory context are all the program asks for.
  if (!painter_ || !src || rop != SRCCOPY || !src->bitmap_ || src->bitmap_->Image().isNull()) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  const QImage& image = src->bitmap_->Image();
  const qreal ratio = image.devicePixelRatio();
  // The source rectangle is in the image's own pixels: at a ratio of 2, a width of 50 from x 10
  // reads 100 pixels from 20. The source's viewport origin is added by hand, because the image is
  // read directly and not through its painter.
  const QRectF from((xSrc + src->viewportOrg_.x()) * ratio, (ySrc + src->viewportOrg_.y()) * ratio, width * ratio,
                    height * ratio);
  const QPainter::CompositionMode mode = painter_->compositionMode();
  // Source mode copies the pixels as they are instead of blending them with what is there.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  painter_->drawImage(QRectF(x, y, width, height), image, from);
  painter_->setCompositionMode(mode);
  return TRUE;
}

// ---- Paint context ---------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) {
  QWidget* widget = wnd ? wnd->Widget() : nullptr;
  if (!widget) return;
  widgetPainter_ = std::make_unique<QPainter>(widget);
  // Qt refuses a painter on a widget outside its paint event. The context then stays without one,
  // and its drawing calls have no effect.
  if (!widgetPainter_->isActive()) {
    widgetPainter_.reset();
    return;
  }
  AttachPainter(widgetPainter_.get());
}

CPaintDC::~CPaintDC() {
  // Forgets the painter before it ends. widgetPainter_ is destroyed before the base destructor
  // runs, and that one must not find a dangling painter_.
  DetachPainter();
  if (widgetPainter_) widgetPainter_->end();
}
