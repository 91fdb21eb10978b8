#pragma once
// The program's resources: dialog templates 102 (main) and 100 (About), string 101,
// icon 128, bitmap 150 and cursor 130. RegisterResources hands them to the window
// layer's registry; call it once before the first dialog opens (start-up does).

#include "res/resource_ids.h"

void RegisterResources();
