// The About box, shown modally on the offscreen platform and driven while its loop runs.

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <functional>

#include "gui_support/pinned_font.h"
#include "platform/cursor.h"
#include "platform/interaction.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "ui/about_dlg.h"
#include "quillox_version.h"

namespace {

// Runs `inspect` once the box is up, then, if it is still up, ends it with IDOK;
// returns DoModal's code.
INT_PTR WhileShown(CAboutDlg& dlg, const std::function<void()>& inspect) {
  // Queued before DoModal, which blocks until the box closes. Capturing by reference works because
  // the lambda runs inside that call, while this function's arguments are still alive.
  QTimer::singleShot(0, [&] {
    // Ends the box from a destructor, so it also closes when a failed check returns early from the
    // lambda; otherwise DoModal would keep waiting. The visibility test keeps a code that
    // `inspect` has already caused, such as IDCANCEL from Esc.
    struct Close {
      CAboutDlg& dlg;
      ~Close() {
        if (dlg.GetSafeHwnd() && dlg.GetSafeHwnd()->isVisible()) dlg.EndDialog(IDOK);
      }
    } close{dlg};
    QVERIFY(QTest::qWaitForWindowExposed(dlg.GetSafeHwnd()));
    inspect();
  });
  return dlg.DoModal();
}

// The box's link label, found as any control is: by its id.
CLinkLabel* LinkOf(CAboutDlg& dlg) { return static_cast<CLinkLabel*>(dlg.GetDlgItem(IDC_LINK)); }

// Allows for slight blending at edges: (40, 40, 230) counts as blue, while a half-blended (128,
// 128, 255) does not.
bool NearBlue(QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 60 && qGreen(p) <= 60; }

// The longest run of blue pixels on any row: the underline spans the text.
int LongestBlueRun(const QImage& image) {
  int best = 0;
  for (int y = 0; y < image.height(); ++y) {
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
      // A pixel of another colour resets the run. A row with three blue pixels, a gap and two more
      // therefore gives 3, not 5.
      run = NearBlue(image.pixel(x, y)) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

}  // namespace

class AboutDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before the other slots, so the resources are registered by the time a dialog or cursor is
  // loaded.
  void initTestCase() { RegisterResources(); }

  void showsItsCaptionVersionAndABlueUnderlinedLink() {
    CAboutDlg dlg;
    QString caption;
    QStringList texts;
    QImage link;
    LOGFONT font{};
    Qt::WindowFlags flags;
    bool fixedSize = false;
    CLinkLabel* label = nullptr;
    const INT_PTR result = WhileShown(dlg, [&] {
      label = LinkOf(dlg);
      caption = dlg.GetSafeHwnd()->windowTitle();
      flags = dlg.GetSafeHwnd()->windowHandle()->flags();
      fixedSize = dlg.GetSafeHwnd()->minimumSize() == dlg.GetSafeHwnd()->maximumSize();
      for (const QLabel* label : dlg.GetSafeHwnd()->findChildren<QLabel*>()) texts << label->text();
      link = label->GetSafeHwnd()->grab().toImage();
      font = label->FontDescription();
      // The picture in docs/ is this very window.
      dlg.GetSafeHwnd()->grab().save(QStringLiteral(QUILLOX_BINARY_DIR "/about_box.png"));
    });
    QCOMPARE(result, INT_PTR{IDOK});
    QCOMPARE(caption, QStringLiteral("About Quillox - LX Pre-processor"));
    // The template's frame: a close box only, no sizing border.
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(fixedSize);
    QVERIFY2(texts.contains(QStringLiteral("Quillox Version " QUILLOX_VERSION)), qPrintable(texts.join('|')));
    QCOMPARE(label->TextColor(), RGB(0, 0, 255));
    QCOMPARE(font.lfUnderline, BYTE{1});
    // In the dialog's own font.
    QCOMPARE(font.lfWeight, LogFontFromQFont(QApplication::font()).lfWeight);
    QVERIFY2(LongestBlueRun(link) >= link.width() / 2, qPrintable(QString::number(LongestBlueRun(link))));
  }

  void closes_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("expected");
    QTest::newRow("the OK button") << false << IDOK;
    QTest::newRow("Esc") << true << IDCANCEL;
  }

  void closes() {
    QFETCH(bool, escape);
    QFETCH(int, expected);
    CAboutDlg dlg;
    const INT_PTR result = WhileShown(dlg, [&] {
      QWidget* window = dlg.GetSafeHwnd();
      if (escape) {
        QTest::keyClick(window, Qt::Key_Escape);
      } else {
        QWidget* ok = dlg.GetDlgItem(IDOK)->GetSafeHwnd();
        // The click goes to the native window, so its position must be in window coordinates. The
        // button's geometry() is relative to its parent, unlike its rect().
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, ok->geometry().center());
      }
    });
    QCOMPARE(result, INT_PTR{expected});
  }

  void showsTheHandAndOpensTheAddressWhenClicked() {
    RecordedInteraction seam;
    CAboutDlg dlg;
    QCursor shown;
    HCURSOR hover = nullptr;
    WhileShown(dlg, [&] {
      hover = LinkOf(dlg)->HoverCursor();
      QWidget* label = LinkOf(dlg)->GetSafeHwnd();
      QWindow* window = dlg.GetSafeHwnd()->windowHandle();
      const QPoint centre = label->mapTo(dlg.GetSafeHwnd(), label->rect().center());
      QTest::mouseMove(window, QPoint(2, 2));
      QTest::mouseMove(window, centre);
      shown = label->cursor();
      QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    });
    const HCURSOR hand = LoadCursorResource(IDC_HAND);
    QVERIFY(hand);
    QCOMPARE(hover, hand);
    QCOMPARE(shown.hotSpot(), QPoint(6, 0));
    QCOMPARE(shown.pixmap().toImage(), hand->pixmap().toImage());
    QCOMPARE(seam.opens, std::vector<CString>{"quillox.example"});
  }

  // In a dark palette pure blue is barely legible: the link takes a blue that stands
  // out from the face by the contrast text needs (4.5 to 1).
  void inADarkPaletteTheLinkIsAReadableBlue() {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) dark.setColor(role, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    CAboutDlg dlg;
    COLORREF text = 0;
    WhileShown(dlg, [&] { text = LinkOf(dlg)->TextColor(); });
    QApplication::setPalette(before);
    const auto luminance = [](int r, int g, int b) {
      const auto channel = [](int c) {
        const double s = c / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const double link = luminance(GetRValue(text), GetGValue(text), GetBValue(text));
    const double face = luminance(0x30, 0x30, 0x30);
    QVERIFY2((link + 0.05) / (face + 0.05) >= 4.5, qPrintable(QString::number(text, 16)));
    QVERIFY(GetBValue(text) > GetRValue(text) && GetBValue(text) > GetGValue(text));  // still blue
  }

  // The address is reached with Tab from the OK button and opens with Enter or Space.
  void theKeyboardReachesTheLinkAndOpensIt_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }

  void theKeyboardReachesTheLinkAndOpensIt() {
    QFETCH(int, key);
    RecordedInteraction seam;
    CAboutDlg dlg;
    bool focused = false, stillOpen = false;
    WhileShown(dlg, [&] {
      QWidget* window = dlg.GetSafeHwnd();
      QApplication::setActiveWindow(window);
      QVERIFY(QTest::qWaitForWindowActive(window));
      QCOMPARE(QApplication::focusWidget(), dlg.GetDlgItem(IDOK)->GetSafeHwnd());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      focused = QApplication::focusWidget() == LinkOf(dlg)->GetSafeHwnd();
      if (focused) QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
      stillOpen = window->isVisible();  // Enter on the link is not the OK button's
    });
    QVERIFY(focused);
    QVERIFY(stillOpen);
    QCOMPARE(seam.opens, std::vector<CString>{"quillox.example"});
  }
};

QUILLOX_QTEST_MAIN(AboutDlgTest)
#include "about_dlg_test.moc"
