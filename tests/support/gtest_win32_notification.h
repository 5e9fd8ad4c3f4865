// Forced into every GoogleTest translation unit of the Windows build. GoogleTest's
// Notification needs std::mutex, which MinGW's win32 thread model does not offer; this
// one stands in for it on a Win32 event. The kernel32 declarations match <windows.h>'s,
// so files that include it as well still compile.
#pragma once

#ifdef __cplusplus
struct _SECURITY_ATTRIBUTES;
extern "C" {
__declspec(dllimport) void* __stdcall CreateEventA(_SECURITY_ATTRIBUTES*, int, int, const char*);
__declspec(dllimport) int __stdcall SetEvent(void*);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void*, unsigned long);
__declspec(dllimport) int __stdcall CloseHandle(void*);
}

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, 1, 0, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, 0xFFFFFFFFul); }

private:
    void* event_;
};

}  // namespace internal
}  // namespace testing
#endif
