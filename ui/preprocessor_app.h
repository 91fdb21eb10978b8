#pragma once
// The application object: it only shows the main dialog, and the program ends
// when that dialog does.

#include "platform/app.h"

class CPreprocessorApp : public CWinApp {
 public:
  CPreprocessorApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
