// quillox: the whole tool in its one dialog window.

#include "platform/app.h"
#include "ui/preprocessor_app.h"

CPreprocessorApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
