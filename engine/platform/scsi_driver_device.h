// A kernel driver device reached through control requests: the seam between the
// engine's driver protocols (portable) and DeviceIoControl with overlapped completion
// (Windows). Tests and the in-process virtual recorders implement it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rv::os {

enum class ControlResult {
    Completed,  // done at once, or pending and signalled within the wait
    TimedOut,   // pending and not signalled within the wait
    Failed,     // neither completed nor pending
};

class DriverDevice {
  public:
    virtual ~DriverDevice() = default;
    // Sends control request `code` with overlapped completion on a manual-reset event of
    // its own, and waits up to `wait_ms` (kInfinite: for ever) when it is pending.
    // `data` is the buffer that a request block in `in` addresses; it is passed beside
    // the block because a 32-bit address field cannot carry a 64-bit pointer. The driver
    // may write into `in` (the request block carries its completion code and sense).
    virtual ControlResult control(uint32_t code, void* in, size_t in_len, void* out, size_t out_len,
                                  void* data, uint32_t wait_ms) = 0;
    // True for the engine's own recorders served in this process: they answer every
    // command at once and have no mechanism that needs time to settle.
    virtual bool in_process() const { return false; }
};

// Opens a driver device ("\\.\RvWDMDevice0", ...) for reading and writing, shared for
// reading, with overlapped completion; null when it cannot be opened. The helper
// driver's device ("\\.\RvHelper") is served in-process by virtual recorders when
// RVKIT_VDRIVES names discs; where the system has no such drivers (POSIX) nothing else
// opens.
std::unique_ptr<DriverDevice> OpenScsiDriver(const char* path);

}  // namespace rv::os
