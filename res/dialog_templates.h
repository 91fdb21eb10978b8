#pragma once
// The program's dialog templates, in dialog units.

#include "platform/resources.h"

const DialogTemplate& MainDialogTemplate();   // 102
const DialogTemplate& AboutDialogTemplate();  // 100
