// rvvxd.vxd: a stand-in for the engine's Windows 9x driver, serving vdrive recorders. Under
// Wine in Windows 98 SE mode a CreateFile of "\\.\RvVXD" loads a library of this name (beside
// the program or on the library path) and every DeviceIoControl whose code has a zero high
// word goes to its export "DeviceIoControl", in the calling process. Wine calls that export
// without the handle: (code, in, in size, out, out size, bytes returned, overlapped), stdcall.
//
// The recorders are the disc files named in VDRIVE_VXD_DISCS ("a.vd;b.vd"; a file that cannot
// be opened gives an empty drive): host 0, one target each (LUN 0), drive letters from E: on.
// An overlapped "execute" is answered pending (reply 0x103, ERROR_IO_PENDING) and runs on a
// worker thread, which writes the completion code and sense into the caller's request block
// and then signals the request's event; without an overlapped event it runs at once.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "disc_list.h"
#include "request_worker.h"
#include "rvvxd.h"
#include "vdrive/drive.h"

namespace vdrive::vxd {
namespace {

constexpr char kFirstLetter = 'E';
constexpr std::size_t kMaxDrives = 'Z' - kFirstLetter + 1;
constexpr uint32_t kDefaultTimeoutS = 30;
constexpr DWORD kStatusSuccess = 0;
constexpr DWORD kStatusPending = 0x103;

class Host {
  public:
    Host() : drives_(win::open_disc_list("VDRIVE_VXD_DISCS", kMaxDrives)) {
        InitializeCriticalSection(&lock_);
        exclusive_.assign(drives_.size(), false);
    }
    ~Host() { DeleteCriticalSection(&lock_); }

    BOOL list(void* out, DWORD out_len, DWORD* got) {
        if (!out || out_len < kListEntrySize) return fail(ERROR_INSUFFICIENT_BUFFER);
        auto* p = static_cast<uint8_t*>(out);
        std::memset(p, 0, out_len);
        std::size_t at = 0;
        for (std::size_t i = 0; i < drives_.size() && at + 2 * kListEntrySize <= out_len; ++i) {
            p[at + 0] = 0;           // host
            p[at + 1] = uint8_t(i);  // target
            p[at + 2] = 0;           // LUN
            p[at + 3] = 0;
            p[at + 4] = uint8_t(kFirstLetter + i);
            at += kListEntrySize;
        }
        p[at] = kListEnd;
        at += kListEntrySize;
        if (got) *got = DWORD(at);
        return TRUE;
    }

    BOOL exclusive(bool on, const void* in, DWORD in_len, DWORD* got) {
        if (!in || in_len < 3) return fail(ERROR_INVALID_PARAMETER);
        const auto* address = static_cast<const uint8_t*>(in);
        const int index = drive_index(address);
        if (index < 0) return fail(ERROR_FILE_NOT_FOUND);
        EnterCriticalSection(&lock_);
        exclusive_[std::size_t(index)] = on;
        LeaveCriticalSection(&lock_);
        if (!on) {
            // Released by its user: the disc file is brought up to date, as a drive's cache
            // is flushed when it goes idle.
            try {
                drives_[std::size_t(index)]->flush();
            } catch (const std::exception&) {
            }
        }
        if (got) *got = 0;
        return TRUE;
    }

    BOOL execute(void* in, DWORD in_len, void* out, DWORD out_len, DWORD* got,
                 OVERLAPPED* overlapped) {
        if (!in || in_len < kBlockSize) return fail(ERROR_INVALID_PARAMETER);
        auto* block = static_cast<uint8_t*>(in);
        auto* reply = out_len >= 4 ? static_cast<uint8_t*>(out) : nullptr;
        if (got) *got = reply ? 4 : 0;
        if (!overlapped || !event_of(overlapped)) {
            const uint32_t completion = run(block);
            if (reply) put_le32(reply, completion);
            return TRUE;
        }
        if (reply) put_le32(reply, kReplyPending);
        overlapped->Internal = kStatusPending;
        overlapped->InternalHigh = 0;
        ResetEvent(event_of(overlapped));
        worker_.post(overlapped, [this, block, overlapped] {
            run(block);
            overlapped->InternalHigh = 4;
            overlapped->Internal = kStatusSuccess;
            SetEvent(event_of(overlapped));
        });
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }

  private:
    static BOOL fail(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    // The low bit of an overlapped event only tells the system not to post a completion.
    static HANDLE event_of(OVERLAPPED* overlapped) {
        return reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(overlapped->hEvent) &
                                        ~ULONG_PTR(1));
    }

    int drive_index(const uint8_t* address) const {
        if (address[kHost] != 0 || address[kLun] != 0) return -1;
        if (address[kTarget] >= drives_.size()) return -1;
        return address[kTarget];
    }

    // Runs one request block and writes its completion code and sense into it.
    uint32_t run(uint8_t* block) {
        uint32_t completion = kCompletionFailed;
        std::memset(block + kSense, 0, kSenseSize);
        const int index = drive_index(block);
        const uint8_t cdb_len = block[kCdbLength];
        const uint32_t len = get_le32(block + kDataLength);
        auto* buf = reinterpret_cast<uint8_t*>(uintptr_t(get_le32(block + kDataAddress)));
        Direction dir = Direction::None;
        if (len != 0 && block[kDirection] == kDataIn) dir = Direction::In;
        if (len != 0 && block[kDirection] == kDataOut) dir = Direction::Out;
        const uint32_t timeout_ms = get_le32(block + kTimeoutMs);
        const uint32_t timeout_s = timeout_ms == 0 ? kDefaultTimeoutS : (timeout_ms + 999) / 1000;
        if (index >= 0 && cdb_len >= 1 && cdb_len <= kMaxCdb && (dir == Direction::None || buf)) {
            const CommandResult r = drives_[std::size_t(index)]->execute(
                block + kCdb, cdb_len, dir, buf, dir == Direction::None ? 0 : len, timeout_s);
            if (r.timed_out) {
                completion = kCompletionTimedOut;
            } else if (r.status == kStatusGood) {
                completion = kCompletionGood;
            } else {
                std::memcpy(block + kSense, r.sense_data.data(),
                            std::min(kSenseSize, r.sense_data.size()));
            }
        }
        put_le32(block + kCompletion, completion);
        return completion;
    }

    std::vector<std::unique_ptr<Drive>> drives_;
    std::vector<bool> exclusive_;
    CRITICAL_SECTION lock_;  // guards exclusive_
    win::RequestWorker worker_;
};

Host& host() {
    static Host h;  // made on first use, not in DllMain
    return h;
}

}  // namespace
}  // namespace vdrive::vxd

using namespace vdrive::vxd;

// Exported as "DeviceIoControl" (see rvvxd.def).
extern "C" BOOL WINAPI VxdDeviceIoControl(DWORD code, LPVOID in, DWORD in_len, LPVOID out,
                                          DWORD out_len, LPDWORD got, LPOVERLAPPED overlapped) {
    try {
        switch (code) {
            case 0:  // the open notification a 9x driver receives
                if (got) *got = 0;
                return TRUE;
            case kListDevices:
                return host().list(out, out_len, got);
            case kExecute:
                return host().execute(in, in_len, out, out_len, got, overlapped);
            case kExclusiveOn:
                return host().exclusive(true, in, in_len, got);
            case kExclusiveOff:
                return host().exclusive(false, in, in_len, got);
            default:
                SetLastError(ERROR_INVALID_FUNCTION);
                return FALSE;
        }
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}
