// The program's start: the preparation both roles share, the launcher and wizard roles,
// and the exit path.
#pragma once

#include <windows.h>

namespace brenk::win {

// Runs the program for its command line (the text after the program's name); returns 0.
int RunProgram(HINSTANCE instance, const char* command_line);

}  // namespace brenk::win
