// The Windows entry point of Brenk.exe.
#include <windows.h>

#include "startup_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return brenk::win::RunProgram(instance, command_line ? command_line : "");
}
