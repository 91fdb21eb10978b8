#pragma once
// GUI tests measure pixels and text extents, so every test process draws with one
// known font (DejaVu Sans, installed by the setup script) whatever the machine has.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QtTest>

namespace quillox::testing {

inline void PinTestFont() {
  const int id = QFontDatabase::addApplicationFont(
      QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QString family = QStringLiteral("DejaVu Sans");
  if (id >= 0) family = QFontDatabase::applicationFontFamilies(id).value(0, family);
  QFont font(family);
  font.setPixelSize(11);
  QApplication::setFont(font);
}

}  // namespace quillox::testing

// Like QTEST_MAIN, with the font pinned before any widget exists.
#define QUILLOX_QTEST_MAIN(TestClass)                 \
  int main(int argc, char** argv) {                   \
    QApplication app(argc, argv);                     \
    quillox::testing::PinTestFont();                  \
    TestClass test;                                   \
    return QTest::qExec(&test, argc, argv);           \
  }
