// Driver devices on Windows: DeviceIoControl with overlapped completion on an event of
// each request's own. The helper driver's device is served in-process by virtual recorders
// when RVKIT_VDRIVES names discs.
#include <windows.h>

#include <cstring>

#include "platform/scsi_driver_device.h"
#include "platform/scsi_vdrive_helper.h"

namespace rv::os {

namespace {

constexpr uint32_t kPendingReply = 0x103;
// After a request is cancelled, how long the driver may take to let go of it.
constexpr DWORD kCancelGraceMs = 5000;

class Win32Driver : public DriverDevice {
  public:
    explicit Win32Driver(HANDLE device) : device_(device) {}
    ~Win32Driver() override { CloseHandle(device_); }

    // `data` is not needed: in a 32-bit process the request block's address field
    // carries the buffer itself.
    ControlResult control(uint32_t code, void* in, size_t in_len, void* out, size_t out_len,
                          void* /*data*/, uint32_t wait_ms) override {
        // The OVERLAPPED outlives a request that is never let go (see below).
        auto* ov = new (std::nothrow) OVERLAPPED{};
        if (!ov) return ControlResult::Failed;
        ov->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!ov->hEvent) {
            delete ov;
            return ControlResult::Failed;
        }
        DWORD got = 0;
        const BOOL done = DeviceIoControl(device_, code, in, static_cast<DWORD>(in_len), out,
                                          static_cast<DWORD>(out_len), &got, ov);
        ControlResult result = ControlResult::Completed;
        if (!done) {
            uint32_t reply = 0;
            if (out && out_len == 4) std::memcpy(&reply, out, 4);
            const bool pending = GetLastError() == ERROR_IO_PENDING || reply == kPendingReply;
            if (!pending) {
                result = ControlResult::Failed;
            } else if (WaitForSingleObject(ov->hEvent, wait_ms) != WAIT_OBJECT_0) {
                CancelIo(device_);
                if (WaitForSingleObject(ov->hEvent, kCancelGraceMs) != WAIT_OBJECT_0) {
                    // The driver still holds the request: leave it its OVERLAPPED.
                    return ControlResult::TimedOut;
                }
                result = ControlResult::TimedOut;
            }
        }
        CloseHandle(ov->hEvent);
        delete ov;
        return result;
    }

  private:
    HANDLE device_;
};

}  // namespace

std::unique_ptr<DriverDevice> OpenScsiDriver(const char* path) {
    if (path && std::strcmp(path, "\\\\.\\RvHelper") == 0) {
        if (auto helper = OpenHelperFromEnvironment()) return helper;
    }
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32Driver>(h);
}

}  // namespace rv::os
