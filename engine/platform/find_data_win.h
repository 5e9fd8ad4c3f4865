// The directory entry of what FindFirstFileA / FindNextFileA found (Windows only).
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace rv::os {

void FillEntry(const WIN32_FIND_DATAA& found, DirEntry* out);

}  // namespace rv::os
