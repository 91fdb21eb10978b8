// Seconds of one go command in the real dialog, driven as a person would: the dialog
// shown, the folder and the output typed in, the go button pressed; message boxes
// are answered through the interaction seam. bench/run_bench.sh times quillox-cli on
// the same folder beside it. Run it in a folder that holds quillox.ini.
// Usage: dialog_run_bench FOLDER OUTPUT

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "platform/interaction.h"
#include "res/resources.h"
#include "res/resource_ids.h"
#include "ui/preprocessor_app.h"
#include "ui/preprocessor_dlg.h"

CPreprocessorApp theApp;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialog_run_bench FOLDER OUTPUT\n");
    return 2;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterResources();
  RecordedInteraction seam;
  CPreprocessorDlg dlg;
  double seconds = -1;
  QTimer::singleShot(0, [&] {
    // A person presses the button in a window that is on the screen and painted; its
    // first exposure and paint (fonts, the X server's first round trips) are no part
    // of the run.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    dlg.SetDlgItemText(IDC_SOURCE_FOLDER, argv[1]);
    dlg.SetDlgItemText(IDC_OUTPUT_FILE, argv[2]);
    auto* go = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_GO)->Widget());
    QElapsedTimer timer;
    timer.start();
    go->click();
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    dlg.EndDialog(IDOK);
  });
  theApp.m_pMainWnd = &dlg;
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  if (seconds < 0 || seam.boxes.empty()) return 1;
  std::printf("%.3f\n", seconds);
  return 0;
}
