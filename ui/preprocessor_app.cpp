#include "ui/preprocessor_app.h"

#include "res/resources.h"
#include "ui/preprocessor_dlg.h"

BEGIN_MESSAGE_MAP(CPreprocessorApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CPreprocessorApp::CPreprocessorApp() = default;

BOOL CPreprocessorApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();
  // The dialog's constructor already loads its icon, so the resources come first.
  RegisterResources();

  CPreprocessorDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The dialog lives on this stack frame; nothing may reach it through the
  // application once it is gone.
  m_pMainWnd = nullptr;
  return FALSE;
}
