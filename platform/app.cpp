#include "platform/app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dialog.h"
#include "platform/interaction.h"

namespace {

CWinApp* g_app = nullptr;
int g_exitCode = 0;

const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Watches the whole program's events, so the pump can tell whether anything was
// waiting, and receives quit messages.
class PumpMonitor : public QObject {
 public:
  PumpMonitor() { QCoreApplication::instance()->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent*) override {
    if (watched != this) ++delivered;
    return false;
  }

  bool event(QEvent* e) override {
    if (e->type() != kQuitEvent) return QObject::event(e);
    if (pumping) {
      quitMet = true;
      return true;
    }
    // A modal loop met it: every running modal dialog ends, innermost first.
    const auto stack = CDialog::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->EndDialog(-1);
    return true;
  }

  long long delivered = 0;
  long long lastPump = 0;
  bool pumping = false;
  bool quitMet = false;
  bool spell = false;  // within a run of PeekMessage/PumpMessage calls
};

PumpMonitor* Monitor() {
  static PumpMonitor* monitor = [] {
    auto* m = new PumpMonitor;
    qAddPostRoutine([] { delete Monitor(); });
    return m;
  }();
  return monitor;
}

}  // namespace

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() { return QApplication::exec(); }

int CWinApp::ExitInstance() { return g_exitCode; }

BOOL CWinApp::PumpMessage() {
  PumpMonitor* m = Monitor();
  m->delivered = 0;
  m->pumping = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  m->pumping = false;
  m->lastPump = m->delivered;
  if (m->quitMet) {
    m->quitMet = false;
    return FALSE;
  }
  return TRUE;
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return TRUE;
  }
  return FALSE;
}

void CWinApp::OnHelp() { MessageBeep(MB_OK); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

BOOL PeekMessage() {
  PumpMonitor* m = Monitor();
  // Qt cannot be asked whether events wait without dispatching them, so the first
  // look of a spell says yes, and later looks say yes while the last pump found
  // something to dispatch.
  if (!m->spell) {
    m->spell = true;
    return TRUE;
  }
  if (m->lastPump > 0) return TRUE;
  m->spell = false;
  return FALSE;
}

void PostQuitMessage(int exitCode) {
  g_exitCode = exitCode;
  QCoreApplication::postEvent(Monitor(), new QEvent(kQuitEvent));
}

void PumpWaitingMessages(CWinApp& app) {
  while (PeekMessage()) {
    if (!app.PumpMessage()) {
      PostQuitMessage(0);
      Monitor()->spell = false;
      break;
    }
  }
  for (LONG idle = 0; app.OnIdle(idle); ++idle) {
  }
}

namespace {

const char* g_programName = "quillox";

// Qt ends the process with an abort when it finds no display to open windows on; a
// person (or a script) should read why, and see the status of a plain failure.
void NoDisplay(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s: %s\n", g_programName, qPrintable(text));
    return;
  }
  std::fprintf(stderr, "%s: cannot open a window: %s\n", g_programName, qPrintable(text));
  std::_Exit(1);
}

bool DisplayNamed() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int AfxWinMain(int& argc, char** argv) {
  std::unique_ptr<QApplication> own;
  if (!QCoreApplication::instance()) {
    if (argc > 0 && argv[0]) {
      const char* slash = std::strrchr(argv[0], '/');
      g_programName = slash ? slash + 1 : argv[0];
    }
    if (!DisplayNamed()) {
      std::fprintf(stderr, "%s: no display to open the window on (DISPLAY is not set)\n", g_programName);
      return 1;
    }
    const QtMessageHandler previous = qInstallMessageHandler(NoDisplay);
    own = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
  }
  // The program ends when its application object says so, not when a window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  Monitor();
  if (app->InitInstance()) app->Run();
  return app->ExitInstance();
}
