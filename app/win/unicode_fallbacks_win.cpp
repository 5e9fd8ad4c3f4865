// The compiler's run-time (thread locks of libgcc, the unwinder's frame registration, the
// C library's printf helpers) imports three wide-character functions that Windows 98 SE
// exports only as stubs failing with ERROR_CALL_NOT_IMPLEMENTED. The program carries its
// own entries for them instead, which pass the call to the ANSI function every Windows
// has; so the program imports nothing Windows 98 SE lacks.
//
// The linker takes these import slots before the system library's, because the program's
// objects come first. No Windows header here: the slots' names are the import symbols
// themselves, which a declaration from <windows.h> would clash with.

extern "C" {

using Bool = int;
using Handle = void*;
using Dword = unsigned long;

__declspec(dllimport) Handle
    __stdcall CreateSemaphoreA(void* attributes, long initial, long maximum, const char* name);
__declspec(dllimport) Handle __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) Handle __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned code_page, Dword flags,
                                                        const wchar_t* wide, int wide_length,
                                                        char* text, int length,
                                                        const char* default_char,
                                                        Bool* used_default);
__declspec(dllimport) void __stdcall SetLastError(Dword error);

}  // extern "C"

namespace {

constexpr Dword kErrorFilenameTooLong = 206;
constexpr int kPathLength = 260;

// A wide name in the ANSI code page; false when it does not fit.
bool ToAnsi(const wchar_t* wide, char (&text)[kPathLength]) {
    if (WideCharToMultiByte(0, 0, wide, -1, text, kPathLength, nullptr, nullptr) > 0) return true;
    SetLastError(kErrorFilenameTooLong);
    return false;
}

Handle __stdcall CreateSemaphoreAnsi(void* attributes, long initial, long maximum,
                                     const wchar_t* name) {
    if (!name) return CreateSemaphoreA(attributes, initial, maximum, nullptr);
    char text[kPathLength];
    return ToAnsi(name, text) ? CreateSemaphoreA(attributes, initial, maximum, text) : nullptr;
}

Handle __stdcall GetModuleHandleAnsi(const wchar_t* name) {
    if (!name) return GetModuleHandleA(nullptr);
    char text[kPathLength];
    return ToAnsi(name, text) ? GetModuleHandleA(text) : nullptr;
}

Handle __stdcall LoadLibraryAnsi(const wchar_t* name) {
    char text[kPathLength];
    return name && ToAnsi(name, text) ? LoadLibraryA(text) : nullptr;
}

}  // namespace

// The import slots (i686 names: "__imp_" + the decorated stdcall name).
extern "C" {
extern void* const brenk_slot_create_semaphore __asm__("__imp__CreateSemaphoreW@16");
extern void* const brenk_slot_get_module_handle __asm__("__imp__GetModuleHandleW@4");
extern void* const brenk_slot_load_library __asm__("__imp__LoadLibraryW@4");
void* const brenk_slot_create_semaphore = reinterpret_cast<void*>(&CreateSemaphoreAnsi);
void* const brenk_slot_get_module_handle = reinterpret_cast<void*>(&GetModuleHandleAnsi);
void* const brenk_slot_load_library = reinterpret_cast<void*>(&LoadLibraryAnsi);
}
