// SCSI pass-through on Windows: IOCTL_SCSI_PASS_THROUGH_DIRECT on each CD-ROM drive
// letter's own device "\\.\X:".
#include <windows.h>
// After windows.h, which they build on.
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>

#include "platform/scsi_passthrough.h"

namespace rv::os {

namespace {

// The request as the port driver takes it: the structure, then the sense buffer.
struct PassThroughBlock {
    // Must come first: the sense offset passed in the request is counted from the start of this
    // structure.
    SCSI_PASS_THROUGH_DIRECT sptd;
    // Moves the sense buffer from offset 44 to 48, a multiple of 8.
    ULONG filler;
    UCHAR sense[32];
};
// 44 bytes is the size with 4-byte pointers, so this file builds only for 32-bit targets. The
// block is then 44 + 4 + 32 = 80 bytes.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(offsetof(PassThroughBlock, sense) == 48);
static_assert(sizeof(PassThroughBlock) == 80);

// CreateFile reports failure as -1, while the port's interface uses 0 for no handle.
intptr_t HandleOf(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<intptr_t>(h);
}
HANDLE Native(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// `name` is "D:" style and becomes "\\.\D:". Access 0 still allows querying the device. Without
// FILE_FLAG_OVERLAPPED each request on the handle blocks until it is done, which lets the calls
// below pass no OVERLAPPED.
HANDLE OpenDrive(const char* name, DWORD access) {
    char path[16];
    std::snprintf(path, sizeof path, "\\\\.\\%s", name);
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Keeps no state: handles from OpenDrives() and Reopen() belong to the caller, who gives each one
// back through Close().
class SptiPort : public PassThroughPort {
  public:
    std::vector<PassThroughDrive> OpenDrives() override {
        std::vector<PassThroughDrive> drives;
        for (char letter = 'D'; letter <= 'Z'; ++letter) {
            const char root[4] = {letter, ':', '\\', 0};
            if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
            const char name[3] = {letter, ':', 0};
            HANDLE attribute = OpenDrive(name, 0);
            if (attribute == INVALID_HANDLE_VALUE) continue;
            HANDLE command = OpenDrive(name, GENERIC_READ | GENERIC_WRITE);
            if (command == INVALID_HANDLE_VALUE) {
                // The drive is left out, so its first handle must not stay open.
                CloseHandle(attribute);
                continue;
            }
            PassThroughDrive d;
            d.name = name;
            SCSI_ADDRESS address{};
            DWORD got = 0;
            if (DeviceIoControl(command, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address,
                                sizeof address, &got, nullptr)) {
                d.host = address.PortNumber;
                d.target = address.TargetId;
                d.lun = address.Lun;
            } else {
                // Without an address the letter's code stands in as host, for example 68 for "D:",
                // with target and lun 0, so such drives still differ from each other.
                d.host = letter;
            }
            IO_SCSI_CAPABILITIES caps{};
            if (DeviceIoControl(command, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &caps,
                                sizeof caps, &got, nullptr)) {
                // If the query fails the mask stays 0, which asks for no alignment.
                d.alignment_mask = caps.AlignmentMask;
            }
            d.attribute_handle = HandleOf(attribute);
            d.command_handle = HandleOf(command);
            drives.push_back(d);
        }
        return drives;
    }

    bool Send(intptr_t command_handle, const PassThroughRequest& r,
              PassThroughReply* reply) override {
        // Zeroed, so the sense bytes read as zero when the driver returns none.
        PassThroughBlock b{};
        b.sptd.Length = sizeof b.sptd;
        b.sptd.PathId = r.host;
        b.sptd.TargetId = r.target;
        b.sptd.Lun = r.lun;
        b.sptd.CdbLength = r.cdb_length;
        // 24 bytes, what the reply can hold; the block's own 32 leave room to spare.
        b.sptd.SenseInfoLength = sizeof reply->sense;
        b.sptd.DataIn = r.data_in;
        b.sptd.DataTransferLength = r.length;
        b.sptd.TimeOutValue = r.timeout_s;
        // The driver transfers straight to or from this buffer, so it has to meet the drive's
        // alignment mask and stay valid until the call returns.
        b.sptd.DataBuffer = r.data;
        b.sptd.SenseInfoOffset = offsetof(PassThroughBlock, sense);
        // Cdb has 16 bytes; the limit keeps a longer length from writing past it.
        std::memcpy(b.sptd.Cdb, r.cdb, r.cdb_length > 16 ? 16 : r.cdb_length);
        DWORD got = 0;
        // The same block serves as input and output: status and sense come back in it. On failure
        // `reply` is left untouched.
        if (!DeviceIoControl(Native(command_handle), IOCTL_SCSI_PASS_THROUGH_DIRECT, &b, sizeof b,
                             &b, sizeof b, &got, nullptr)) {
            return false;
        }
        reply->scsi_status = b.sptd.ScsiStatus;
        std::memcpy(reply->sense, b.sense, sizeof reply->sense);
        // True means only that the request went through. A command the drive rejected also ends
        // here, with its status, such as 2 for CHECK CONDITION, in `scsi_status`.
        return true;
    }

    bool MediaChangeControl(intptr_t attribute_handle, bool prevent) override {
        // The control code takes a single byte: 1 turns media-change notification off, 0 turns it
        // on again.
        BYTE input = prevent ? 1 : 0;
        DWORD got = 0;
        return DeviceIoControl(Native(attribute_handle), IOCTL_STORAGE_MCN_CONTROL, &input,
                               sizeof input, nullptr, 0, &got, nullptr) != 0;
    }

    // `exclusive` changes nothing here: the handle is opened with read and write sharing either
    // way.
    intptr_t Reopen(const char* name, bool /*exclusive*/) override {
        return HandleOf(OpenDrive(name, GENERIC_READ | GENERIC_WRITE));
    }

    void Close(intptr_t handle) override {
        if (handle != kNoHandle) CloseHandle(Native(handle));
    }
};

}  // namespace

std::unique_ptr<PassThroughPort> OpenPassThroughPort() {
    return std::make_unique<SptiPort>();
}

}  // namespace rv::os
