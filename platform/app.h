#pragma once
// The application object and the message pump.
//
// Usage:
//   class CMyApp : public CWinApp {
//    public:
//     BOOL InitInstance() override { CMyDlg dlg; m_pMainWnd = &dlg; dlg.DoModal(); return FALSE; }
//   };
//   CMyApp theApp;                                   // the one object, made before main
//   int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
//
// Pumping waiting messages (what a long command does between steps):
//   while (PeekMessage())
//     if (!AfxGetApp()->PumpMessage()) { PostQuitMessage(0); break; }
//   for (LONG idle = 0; AfxGetApp()->OnIdle(idle); ++idle) {}
// PumpWaitingMessages(app) does exactly that.
//
// PeekMessage removes nothing; PumpMessage dispatches what is waiting and reports
// false when it met a quit message. A quit message met by a modal loop instead
// ends every running modal dialog with -1, and AfxWinMain then returns its code.

#include "platform/wnd.h"

class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance();
  // The application's own loop, for an InitInstance that returns TRUE.
  virtual int Run();
  virtual int ExitInstance();
  virtual BOOL PumpMessage();
  // Idle work with a count that starts at 0 for each idle spell; TRUE while there
  // is more to do. The base releases objects whose deletion was deferred.
  virtual BOOL OnIdle(LONG count);

  // The standard Help command's handler. There is no help file here; the request
  // is answered with a beep.
  void OnHelp();
  // No-ops here: hosting and the 3-D look are what Qt's widgets always have.
  BOOL Enable3dControlsStatic() { return TRUE; }

  CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();

// Whether a message may be waiting; removes nothing.
BOOL PeekMessage();
void PostQuitMessage(int exitCode);
// Dispatches the waiting messages and runs idle work, with the quit rule above.
void PumpWaitingMessages(CWinApp& app);

// Makes the QApplication when there is none yet, then runs the application
// object: InitInstance, and Run only when it returned TRUE; then ExitInstance.
int AfxWinMain(int& argc, char** argv);
