// The operating-system code and text the engine reports and checks transports against.
#pragma once

#include <string>

#include "platform/platform.h"

namespace rv {

// Family code of POSIX systems: above every Windows code, so pass-through (2000 and
// higher) fits and the 9x driver (1100 and lower) does not.
inline constexpr int kPosixOsCode = 3000;

// Maps a version to its code and text; false for an unknown platform.
bool MapOsVersion(const os::VersionInfo& v, int* code, std::string* text);

// The running system's code and text: 0, or 21 on an unknown platform.
int QueryOsVersion(int* code, std::string* text);

}  // namespace rv
