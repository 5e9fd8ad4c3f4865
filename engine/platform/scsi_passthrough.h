// The operating system's SCSI pass-through to CD/DVD drives: IOCTL_SCSI_PASS_THROUGH_DIRECT
// on Windows, SG_IO on Linux. The portable route logic (bounce buffer, statuses) sits above.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rv::os {

inline constexpr intptr_t kNoHandle = 0;

// One CD/DVD drive the system lists, opened twice: for attribute access and for commands.
struct PassThroughDrive {
    std::string name;  // "D:" style, unique and stable for the engine session
    int32_t host = 0;
    int32_t target = 0;
    int32_t lun = 0;
    uint32_t alignment_mask = 0;
    intptr_t attribute_handle = kNoHandle;
    intptr_t command_handle = kNoHandle;
};

// Direction values of the pass-through request (DataIn of SCSI_PASS_THROUGH_DIRECT).
inline constexpr uint8_t kPassDataOut = 0;
inline constexpr uint8_t kPassDataIn = 1;
inline constexpr uint8_t kPassNoData = 2;

struct PassThroughRequest {
    uint8_t host = 0, target = 0, lun = 0;
    const uint8_t* cdb = nullptr;
    uint8_t cdb_length = 0;
    uint8_t data_in = kPassNoData;
    void* data = nullptr;  // aligned buffer, null without data
    uint32_t length = 0;
    uint32_t timeout_s = 0;
};

struct PassThroughReply {
    uint8_t scsi_status = 0;
    uint8_t sense[24] = {};
};

class PassThroughPort {
  public:
    virtual ~PassThroughPort() = default;
    // Opens every CD/DVD drive of the system, in name order. Drives that cannot be opened
    // both ways are left out.
    virtual std::vector<PassThroughDrive> OpenDrives() = 0;
    // Sends one request and waits for it to return; false when the request itself failed.
    virtual bool Send(intptr_t command_handle, const PassThroughRequest& request,
                      PassThroughReply* reply) = 0;
    // Takes the drive away from the system's media-change handling (prevent) or gives it
    // back, through the attribute handle.
    virtual bool MediaChangeControl(intptr_t attribute_handle, bool prevent) = 0;
    // Opens the drive `name` again for reading and writing; kNoHandle on failure.
    virtual intptr_t Reopen(const char* name, bool exclusive) = 0;
    virtual void Close(intptr_t handle) = 0;
};

std::unique_ptr<PassThroughPort> OpenPassThroughPort();

}  // namespace rv::os
