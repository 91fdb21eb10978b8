// The link label on the offscreen platform: what it paints (grabbed and read pixel by
// pixel) and what it does with the mouse.

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <optional>

#include "gui_support/pinned_font.h"
#include "platform/interaction.h"
#include "ui/link_label.h"

// Checks a link label by the pixels it paints, the messages its parent gets and the addresses it
// asks to open. Most tests build a Host, which puts one label into a shown window, change the
// label through its setters and then grab an image or send a mouse click. RecordedInteraction
// catches the opening of addresses and the message boxes, so it has to exist before the click. The
// flashing tests send WM_TIMER themselves and need no waiting. The declaration below lets an
// optional colour travel through a QtTest data column.
Q_DECLARE_METATYPE(std::optional<COLORREF>)

namespace {

constexpr int kLabelId = 1007;
// The margin leaves room for the mouse to be in the window but off the label, and makes the
// parent's coordinates differ from the label's own.
constexpr QPoint kLabelPos(10, 10);
// Unlike the button face, so a pixel tells whether the parent or the label painted it.
const QColor kParentColour(0, 200, 0);

// The two types order their channels differently: RGB(255, 0, 0) is 0x0000FF as a COLORREF and
// becomes 0xFFFF0000 here. qRgb sets alpha to opaque, so results can be compared directly with the
// pixels of an opaque image.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Text is antialiased: the inside of a stem comes within a few steps of the pen.
bool Near(QRgb pixel, COLORREF colour) {
  // Per channel: for a wanted 255, a value of 247 still matches and 246 does not.
  constexpr int kTolerance = 8;
  return std::abs(qRed(pixel) - GetRValue(colour)) <= kTolerance &&
         std::abs(qGreen(pixel) - GetGValue(colour)) <= kTolerance &&
         std::abs(qBlue(pixel) - GetBValue(colour)) <= kTolerance;
}

// Counts with the tolerance of Near, so the palest edges of antialiased text are left out.
int CountColour(const QImage& image, COLORREF colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Near(image.pixel(x, y), colour);
  return n;
}

// The box around every pixel that differs from the background.
QRect InkBounds(const QImage& image, COLORREF background) {
  // Starts empty and stays so when the image is all background. The comparison is exact apart from
  // alpha, so even faint antialiased edges widen the box, which is why the tests allow a few
  // pixels.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (Rgb(background) & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

// The label's parent: records what reaches it.
class TestParent : public CWnd {
 public:
  // Both stay empty until their message arrives, so a test can also assert that nothing came.
  std::optional<NMHDR> notification;
  std::optional<CPoint> press;

 protected:
  // Reached through the message map, and only when the label lets the press through.
  void OnLButtonDown(UINT, CPoint point) { press = point; }
  // The program receives no notifications, so the layer's maps have no entry for
  // them; the test looks at the message itself.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Copied, because the header belongs to the sender and is only good while the message is
      // handled. A notification with another code or id leaves the field empty.
      if (header && header->code == CLinkLabel::kClickCode && header->idFrom == kLabelId) notification = *header;
      return 0;
    }
    // Everything else takes the normal way, which is how a press gets to OnLButtonDown.
    return CWnd::WindowProc(message, wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestParent, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A shown window with one label attached to its static control, as a dialog's
// data exchange attaches it.
struct Host {
  // Declared first and so destroyed last: the label and the parent object go while their widgets
  // still exist.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TestParent parent;
  CLinkLabel label;

  // With parentColour false the window keeps the application's palette, so a later change of that
  // palette can reach the label.
  Host(const char* text, DWORD style, int width, int height, bool parentColour = true) {
    if (parentColour) {
      QPalette palette = window->palette();
      palette.setColor(QPalette::Window, kParentColour);
      window->setPalette(palette);
      window->setAutoFillBackground(true);
    }
    // The margin is added on both sides: a label of 120 by 20 gets a window of 140 by 40.
    window->resize(width + 2 * kLabelPos.x(), height + 2 * kLabelPos.y());
    parent.SubclassWindow(window.get());
    QWidget* control =
        CreateControlWidget(ControlClass::Static, kLabelId, text, WS_CHILD | WS_VISIBLE | style, 0, window.get());
    control->setGeometry(QRect(kLabelPos, QSize(width, height)));
    label.SubclassWindow(control);
    // Shown once everything is attached. The mouse helpers need windowHandle(), which a top-level
    // widget has only after its native window is created.
    window->show();
  }

  QWidget* Widget() const { return label.GetSafeHwnd(); }
  // Renders the label's widget alone, whereas GrabParentArea renders the window and cuts out the
  // label's place, with whatever the parent paints beneath it.
  QImage Grab() const { return Widget()->grab().toImage(); }
  QImage GrabParentArea() const { return window->grab(Widget()->geometry()).toImage(); }
  QPoint Centre() const { return Widget()->geometry().center(); }
  // Sent to the window and not to the label, so Qt finds the widget under the point as it does for
  // a real mouse, and a press the label does not take can go on to the parent.
  void Click() const { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, Centre()); }
};

// Read at each call, since it follows the current palette.
COLORREF ButtonFace() { return GetSysColor(COLOR_BTNFACE); }

}  // namespace

class LinkLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void defaultLookIsWindowTextOnButtonFace() {
    Host host("HHHH", SS_LEFT, 120, 30);
    const QImage image = host.Grab();
    // The last pixel lies beyond the text, so it shows the bare background.
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), Rgb(ButtonFace()));
    QVERIFY(CountColour(image, GetSysColor(COLOR_WINDOWTEXT)) > 0);
    // Left-aligned from the top.
    const QRect ink = InkBounds(image, ButtonFace());
    // The few pixels allowed are for the blank space a font leaves beside and above its glyphs.
    QVERIFY2(ink.left() <= 2 && ink.top() <= 4, qPrintable(QStringLiteral("ink at %1,%2").arg(ink.left()).arg(ink.top())));
  }

  // Having a hover cursor is not enough: without link mode the label neither shows it nor opens
  // its text, and the press belongs to the parent.
  void mouseGoesToParentWithoutLinkMode() {
    RecordedInteraction seam;
    Host host("https://example.org/", SS_LEFT, 120, 20);
    host.label.SetHoverCursor(&handCursor_);
    // Starts in the margin, so the second move enters the label.
    QTest::mouseMove(host.window->windowHandle(), QPoint(1, 1));
    QTest::mouseMove(host.window->windowHandle(), host.Centre());
    host.Click();
    QVERIFY(host.parent.press.has_value());
    // The parent gets the point in its own coordinates: (69,19) here, where the label itself would
    // count (59,9).
    QCOMPARE(QPoint(host.parent.press->x, host.parent.press->y), host.Centre());
    QVERIFY(seam.opens.empty());
    QVERIFY(!host.Widget()->testAttribute(Qt::WA_SetCursor));
  }

  void notifyParentModeSendsTheCodeAndOpensNothing() {
    RecordedInteraction seam;
    Host host("https://example.org/", SS_LEFT, 120, 20);
    host.label.SetLinkMode(true, true);
    host.Click();
    QVERIFY(host.parent.notification.has_value());
    // Written as a number because WindowProc already compares with kClickCode: a changed constant
    // would pass there and is caught here.
    QCOMPARE(host.parent.notification->code, 33280u);
    QCOMPARE(host.parent.notification->idFrom, static_cast<UINT_PTR>(kLabelId));
    QCOMPARE(host.parent.notification->hwndFrom, host.Widget());
    QVERIFY(seam.opens.empty());
    QVERIFY2(!host.parent.press.has_value(), "a notifying label keeps the press to itself");
  }

  void linkModeShowsTheHoverCursorAndOpensTheText() {
    RecordedInteraction seam;
    Host host("https://example.org/", SS_LEFT, 120, 20);
    // The setters return the label, so calls can be chained.
    host.label.SetLinkMode(true, false).SetHoverCursor(&handCursor_);
    QTest::mouseMove(host.window->windowHandle(), QPoint(1, 1));
    QTest::mouseMove(host.window->windowHandle(), host.Centre());
    QCOMPARE(host.Widget()->cursor().shape(), Qt::PointingHandCursor);
    host.Click();
    QCOMPARE(seam.opens, std::vector<CString>{"https://example.org/"});
    QVERIFY(seam.boxes.empty());
  }

  void anOpenThatFailsSaysSoAndNamesTheAddress() {
    RecordedInteraction seam;
    // Set before the click, as the result is asked for during it.
    seam.openSucceeds = false;  // a machine with no web browser
    Host host("https://example.org/", SS_LEFT, 120, 20);
    host.label.SetLinkMode(true, false);
    host.Click();
    QCOMPARE(seam.opens, std::vector<CString>{"https://example.org/"});
    // Must hold before the box at index 0 is read below.
    QCOMPARE(seam.boxes.size(), std::size_t(1));
    QCOMPARE(seam.boxes[0].text, CString("This address could not be opened:\nhttps://example.org/"));
    QCOMPARE(seam.boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    QCOMPARE(seam.boxes[0].owner, host.Widget());
  }

  void gradientBands_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<int>("lastWidth");
    QTest::addColumn<COLORREF>("last");
    // There are as many bands as columns, at most 100. Band i of n lies i/n of the way to the end
    // colour, so the last one stops short of it: for i = 49 and n = 50 red is 255 - 249.9, cut to
    // 5, and blue is 249.
    QTest::newRow("narrower than 100: one band per column") << 50 << 50 << 1 << 1 << RGB(5, 0, 249);
    QTest::newRow("400 wide: 100 bands of 4") << 400 << 100 << 4 << 4 << RGB(2, 0, 252);
    // 250 / 100 gives bands of 2. The first 99 cover 198 columns and the last takes the other 52.
    QTest::newRow("uneven: the last band takes the rest") << 250 << 100 << 2 << 52 << RGB(2, 0, 252);
  }

  void gradientBands() {
    QFETCH(int, width);
    QFETCH(int, bands);
    QFETCH(int, firstWidth);
    QFETCH(int, lastWidth);
    QFETCH(COLORREF, last);
    // No text, so every pixel is background.
    Host host("", SS_LEFT, width, 20);
    host.label.SetBackground(RGB(255, 0, 0), RGB(0, 0, 255), true);
    const QImage image = host.Grab();

    QList<int> runs;
    for (int x = 0; x < width; ++x) {
      // A new run starts at each change of colour. Neighbouring bands differ by at least 2 in red
      // and blue, so no two of them merge and the number of runs is the number of bands.
      if (x == 0 || image.pixel(x, 0) != image.pixel(x - 1, 0)) runs.append(0);
      ++runs.last();
    }
    QCOMPARE(runs.size(), bands);
    QCOMPARE(runs.first(), firstWidth);
    QCOMPARE(runs.last(), lastWidth);
    QCOMPARE(image.pixel(0, 0), Rgb(RGB(255, 0, 0)));
    QCOMPARE(image.pixel(width - 1, 0), Rgb(last));
    // Every row carries the bands, the last one included.
    for (int x = 0; x < width; ++x) QCOMPARE(image.pixel(x, image.height() - 1), image.pixel(x, 0));
  }

  void gradientOnAnEmptyRectangleDrawsNothing() {
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, 10, 10);
    CBitmap* old = dc.SelectObject(&bitmap);
    // A known ground: any pixel the gradient touched would be missing from the count of 100 below.
    dc.FillSolidRect(CRect(0, 0, 10, 10), RGB(1, 2, 3));
    // One rectangle of width 0 and, next, one whose right edge lies left of its left edge, giving
    // a width of -6.
    DrawGradientFill(&dc, CRect(5, 0, 5, 10), RGB(255, 0, 0), RGB(0, 0, 255));
    DrawGradientFill(&dc, CRect(8, 0, 2, 10), RGB(255, 0, 0), RGB(0, 0, 255));
    // A bitmap must not be destroyed while a device context has it selected, and this one is
    // destroyed before dc.
    dc.SelectObject(old);
    QCOMPARE(CountColour(bitmap.Image(), RGB(1, 2, 3)), 100);
  }

  void plainBackgroundAfterGradient() {
    Host host("", SS_LEFT, 60, 20);
    host.label.SetBackground(RGB(255, 0, 0), RGB(0, 0, 255), true).SetBackground(RGB(0, 128, 0), 0, false);
    // All 1200 pixels have to be the new colour, so no band of the gradient is left.
    QCOMPARE(CountColour(host.Grab(), RGB(0, 128, 0)), 60 * 20);
  }

  void textFlashing_data() {
    QTest::addColumn<bool>("customBackground");
    QTest::addColumn<COLORREF>("offColour");
    QTest::newRow("custom background: the text vanishes into it") << true << RGB(255, 255, 0);
    QTest::newRow("no custom background: the text turns black") << false << RGB(0, 0, 0);
  }

  void textFlashing() {
    QFETCH(bool, customBackground);
    QFETCH(COLORREF, offColour);
    const COLORREF text = RGB(255, 0, 0);
    Host host("HHHHIIII", SS_LEFT, 120, 20);
    if (customBackground) host.label.SetBackground(RGB(255, 255, 0), 0, false);
    host.label.SetForeground(text).SetTextFlashing(true);

    // Flashing starts in the off phase: the text's own colour is gone at once, before the first
    // tick.
    QVERIFY(!host.label.FlashPhase());
    QImage image = host.Grab();
    QCOMPARE(CountColour(image, text), 0);
    // Tells something only without a custom background; with one, the off colour is the background
    // and is found anyway.
    if (!customBackground) QVERIFY(CountColour(image, offColour) > 0);

    // Timer 1 runs every 500 ms; each tick flips the phase and repaints.
    auto* timer = host.label.m_hWnd->findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 500);
    ::SendMessage(host.label.m_hWnd, WM_TIMER, 1, 0);
    QVERIFY(host.label.FlashPhase());
    QVERIFY(CountColour(host.Grab(), text) > 0);
    ::SendMessage(host.label.m_hWnd, WM_TIMER, 1, 0);
    QVERIFY(!host.label.FlashPhase());
    QCOMPARE(CountColour(host.Grab(), text), 0);

    // Stopping in the off phase gives the text back at once.
    host.label.SetTextFlashing(false);
    QCOMPARE(host.label.FlashMode(), 0);
    // The last tick left the label in the off phase, so the colour can only be back because
    // stopping restored it.
    QVERIFY(CountColour(host.GrabParentArea(), text) > 0);
  }

  void backgroundFlashingSwapsTheColours() {
    Host host("HHHH", SS_LEFT, 80, 20);
    host.label.SetBackground(RGB(255, 255, 0), 0, false).SetForeground(RGB(255, 0, 0)).SetBackgroundFlashing(true);
    QImage image = host.Grab();
    // In the first phase the ground takes the text's red and the text the ground's yellow. The
    // corner pixel of the 80 by 20 label is clear of the letters and shows the ground.
    QCOMPARE(image.pixel(79, 19), Rgb(RGB(255, 0, 0)));
    QVERIFY(CountColour(image, RGB(255, 255, 0)) > 0);
    ::SendMessage(host.label.m_hWnd, WM_TIMER, 1, 0);
    QVERIFY(host.label.FlashPhase());
    // One tick later the colours are the ones that were set.
    QCOMPARE(host.Grab().pixel(79, 19), Rgb(RGB(255, 255, 0)));
    host.label.SetBackgroundFlashing(false);
    QCOMPARE(host.GrabParentArea().pixel(79, 19), Rgb(RGB(255, 255, 0)));
  }

  void relief_data() {
    QTest::addColumn<bool>("lowerRight");
    QTest::addColumn<std::optional<COLORREF>>("colour");
    // An empty optional means SetReliefColor is not called, which leaves the label its default.
    QTest::newRow("default: white, one pixel up and left") << false << std::optional<COLORREF>();
    QTest::newRow("toward lower right: one pixel down and right") << true << std::optional<COLORREF>();
    QTest::newRow("own relief colour") << false << std::optional<COLORREF>(RGB(255, 0, 255));
  }

  void relief() {
    QFETCH(bool, lowerRight);
    QFETCH(std::optional<COLORREF>, colour);
    Host host("HHHH", SS_LEFT, 80, 20);
    host.label.SetForeground(RGB(0, 0, 0));
    // Taken before the relief is switched on, as a map of where the strokes are.
    const QImage plain = host.Grab();
    if (colour) host.label.SetReliefColor(*colour);
    host.label.SetRelief(true, lowerRight);
    const QImage relief = host.Grab();

    const COLORREF expected = colour.value_or(RGB(255, 255, 255));
    const int d = lowerRight ? 1 : -1;
    int checked = 0;
    // Leaves out a border of one pixel, so that x + d and y + d stay inside the image: x runs from
    // 1 to 78 and the shifted column from 0 to 79.
    for (int y = 1; y < plain.height() - 1; ++y) {
      for (int x = 1; x < plain.width() - 1; ++x) {
        if (!Near(plain.pixel(x, y), RGB(0, 0, 0))) continue;  // inside a stroke of the normal text
        // Every stroke pixel, moved one step diagonally, must carry the relief colour, even where
        // the moved pixel falls inside a stroke itself.
        QVERIFY2(Near(relief.pixel(x + d, y + d), expected), qPrintable(QStringLiteral("at %1,%2").arg(x + d).arg(y + d)));
        ++checked;
      }
    }
    // Without a single black pixel the loop would check nothing and still pass.
    QVERIFY(checked > 0);
  }

  void transparentShowsTheParent() {
    Host host("Hi", SS_LEFT, 80, 20);
    host.label.SetTransparent(true);
    // Needs the parent's rendering: a transparent label has no ground of its own to grab.
    QCOMPARE(host.GrabParentArea().pixel(79, 19), kParentColour.rgb());
    host.label.SetTransparent(false);
    QCOMPARE(host.GrabParentArea().pixel(79, 19), Rgb(ButtonFace()));
    // The transparent style stays: adding it again changes nothing.
    QCOMPARE(host.label.ModifyStyleEx(0, WS_EX_TRANSPARENT), FALSE);
  }

  void textFormats_data() {
    QTest::addColumn<DWORD>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::Alignment>("across");
    QTest::addColumn<Qt::Alignment>("down");
    QTest::newRow("centre image, one line: centred both ways")
        << DWORD{SS_CENTERIMAGE} << "Hi" << Qt::Alignment(Qt::AlignHCenter) << Qt::Alignment(Qt::AlignVCenter);
    QTest::newRow("centre image, two lines: centred across only")
        << DWORD{SS_CENTERIMAGE} << "Hi\r\nHo" << Qt::Alignment(Qt::AlignHCenter) << Qt::Alignment(Qt::AlignTop);
    QTest::newRow("centred") << DWORD{SS_CENTER} << "Hi" << Qt::Alignment(Qt::AlignHCenter)
                             << Qt::Alignment(Qt::AlignTop);
    QTest::newRow("right") << DWORD{SS_RIGHT} << "Hi" << Qt::Alignment(Qt::AlignRight) << Qt::Alignment(Qt::AlignTop);
    QTest::newRow("left without wrap")
        << DWORD{SS_LEFTNOWORDWRAP} << "Hi" << Qt::Alignment(Qt::AlignLeft) << Qt::Alignment(Qt::AlignTop);
  }

  void textFormats() {
    QFETCH(DWORD, style);
    QFETCH(QString, text);
    QFETCH(Qt::Alignment, across);
    QFETCH(Qt::Alignment, down);
    const int w = 200, h = 60;
    // The temporary byte array lives until the constructor has returned, so the pointer may be
    // passed but not kept beyond that.
    Host host(text.toUtf8().constData(), style, w, h);
    const QRect ink = InkBounds(host.Grab(), ButtonFace());
    // A label that painted no text would give an empty box, whose edges say nothing about
    // alignment.
    QVERIFY(!ink.isEmpty());
    const QString where = QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height());
    // For centred ink left + right + 1 equals the width: columns 95 to 104 give 200. The sum
    // counts a shift twice, so 3 allows one and a half pixels.
    if (across == Qt::AlignHCenter) QVERIFY2(std::abs(ink.left() + ink.right() + 1 - w) <= 3, qPrintable(where));
    if (across == Qt::AlignLeft) QVERIFY2(ink.left() <= 2, qPrintable(where));
    if (across == Qt::AlignRight) QVERIFY2(ink.right() >= w - 3, qPrintable(where));
    if (down == Qt::AlignVCenter) QVERIFY2(std::abs(ink.top() + ink.bottom() + 1 - h) <= 3, qPrintable(where));
    if (down == Qt::AlignTop) QVERIFY2(ink.top() <= 4, qPrintable(where));
  }

  void wordBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("words wrap at the space") << "Hello world" << 2;
    QTest::newRow("an address too wide keeps its line, clipped") << "https://example.org/a/b/c" << 1;
  }

  void wordBreaks() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    // 40 pixels are too narrow for either text on one line, and 60 leave height for a second.
    Host host(text.toUtf8().constData(), SS_LEFT, 40, 60);
    const int lineHeight = QFontMetrics(host.Widget()->font()).height();
    const QRect ink = InkBounds(host.Grab(), ButtonFace());
    // Counts lines by where the ink ends: with a line height of 15, a last row of 12 gives 1 and
    // one of 27 gives 2. It relies on the text starting at the top.
    QCOMPARE(ink.bottom() / lineHeight + 1, lines);
  }

  void rotatedTextRunsUpFromTheCentre() {
    Host host("HHHHHH", SS_LEFT, 100, 100);
    host.label.SetRotation(90, true);
    // lfEscapement is in tenths of a degree.
    QCOMPARE(host.label.FontDescription().lfEscapement, 900);
    const QRect ink = InkBounds(host.Grab(), ButtonFace());
    const QString where = QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height());
    // Text four times as tall as it is wide, or nearly so, can only run vertically; twice is
    // enough to tell. The next two checks place it: it ends at the middle row, reaches well above
    // it and stays near the middle column.
    QVERIFY2(ink.height() > 2 * ink.width(), qPrintable(where));
    QVERIFY2(ink.bottom() <= 51 && ink.top() < 40, qPrintable(where));
    QVERIFY2(ink.left() >= 35 && ink.right() <= 55, qPrintable(where));
  }

  void fontFollowsTheWindowAndTheSettings() {
    Host host("Hi", SS_LEFT, 60, 20);
    CLinkLabel& label = host.label;
    QCOMPARE(QString::fromUtf8(label.FontDescription().lfFaceName), host.Widget()->font().family());
    // Compares addresses: each setter must return the label itself and not a copy.
    QCOMPARE(&label.SetBold(true).SetItalic(true).SetUnderline(true), &label);
    QCOMPARE(label.FontDescription().lfWeight, FW_BOLD);
    QCOMPARE(label.FontDescription().lfItalic, BYTE{1});
    QCOMPARE(label.FontDescription().lfUnderline, BYTE{1});
    label.SetFaceName("An Implausibly Long Face Name Of Forty Chars", DEFAULT_CHARSET);
    // lfFaceName has room for 32 characters with the closing zero, so a longer name is cut to 31.
    QCOMPARE(QByteArray(label.FontDescription().lfFaceName), QByteArray("An Implausibly Long Face Name O"));
    label.SetPointSize(12);
    // A negative height asks for the size of the characters without the line's extra space. A
    // point is 1/72 inch: 12 points at 96 pixels an inch give -16.
    QCOMPARE(label.FontDescription().lfHeight, -qRound(12.0 * ScreenLogPixelsY() / 72));
  }

  void systemColourChangeRepaintsTheDefaultBackground() {
    const QPalette saved = QApplication::palette();
    // The parent follows the system's colours here, so the change reaches the label.
    Host host("Hi", SS_LEFT, 60, 20, false);
    // Remembered so the end of the test can show that only the background followed the change.
    const COLORREF text = host.label.TextColor();
    QPalette changed = saved;
    changed.setColor(QPalette::Window, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    // Qt hands the new palette to the widgets through the event loop.
    QTRY_COMPARE(host.Grab().pixel(59, 19), qRgb(10, 20, 30));
    QCOMPARE(host.label.TextColor(), text);
    // The palette belongs to the whole application, so the change would otherwise outlast this
    // test.
    QApplication::setPalette(saved);
  }

 private:
  // Labels are given its address; as a member of the test object it outlives every Host.
  QCursor handCursor_{Qt::PointingHandCursor};
};

QUILLOX_QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
