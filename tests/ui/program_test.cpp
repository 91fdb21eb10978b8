// The quillox program as started from a shell: the options it answers without a
// window, and a clear failure where there is no display to open one on.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "gui_support/pinned_font.h"
#include "quillox_version.h"

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void optionsAnswerWithoutAWindow_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << "--help" << "Usage: quillox [--help | --version]";
    QTest::newRow("-h") << "-h" << "Usage: quillox [--help | --version]";
    QTest::newRow("--version") << "--version" << "Quillox Version " QUILLOX_VERSION;
  }

  void optionsAnswerWithoutAWindow() {
    QFETCH(QString, option);
    QFETCH(QString, firstLine);
    QProcess run;
    // No display at all: a window would fail, so only the answer can pass.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(QUILLOX_PROGRAM), {option});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()).section('\n', 0, 0), firstLine);
  }

  // Qt's own reaction is an abort (status 134) and a paragraph about plugins.
  void noDisplayIsAPlainFailure_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("says");
    QTest::newRow("none named") << "" << "quillox: no display to open the window on";
    QTest::newRow("one that is not there") << ":97" << "quillox: cannot open a window: ";
  }

  void noDisplayIsAPlainFailure() {
    QFETCH(QString, display);
    QFETCH(QString, says);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (!display.isEmpty()) env.insert("DISPLAY", display);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(QUILLOX_PROGRAM), {});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(err.contains(says), qPrintable(err));
  }

  // The menu icon at each size the theme asks for, drawn at that size (a corner
  // transparent, not the 32 by 32 bitmap scaled), beside the scalable picture.
  void iconsAtEveryThemeSize() {
    const QString root = QStringLiteral(QUILLOX_SOURCE_DIR "/data/icons/");
    QVERIFY(QFile(root + "quillox.svg").open(QIODevice::ReadOnly));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      const QImage icon(root + QStringLiteral("hicolor/%1x%1/apps/quillox.png").arg(size));
      QCOMPARE(icon.size(), QSize(size, size));
      QVERIFY(icon.hasAlphaChannel());
      QCOMPARE(qAlpha(icon.pixel(size - 1, 0)), 0);
    }
  }
};

QUILLOX_QTEST_MAIN(ProgramTest)
#include "program_test.moc"
