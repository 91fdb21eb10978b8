#include "res/resources.h"

#include <QtGlobal>

#include "platform/resources.h"
#include "res/dialog_templates.h"

void RegisterResources() {
  // The images are compiled into this library; a static library needs telling.
  Q_INIT_RESOURCE(images);
  RegisterDialogTemplate(MainDialogTemplate());
  RegisterDialogTemplate(AboutDialogTemplate());
  RegisterString(IDS_ABOUTBOX, "&About Quillox...");
  RegisterImage({ImageKind::Icon, IDR_MAINFRAME, ":/res/app_icon.xpm"});
  RegisterImage({ImageKind::Bitmap, IDB_BROWSE, ":/res/browse_folder.xpm"});
  RegisterImage({ImageKind::Cursor, IDC_HAND, ":/res/hand_cursor.xpm", 6, 0});
}
