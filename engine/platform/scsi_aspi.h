// ASPI for Win32: the request blocks (SRBs) of the ASPI interface and the library that
// carries them, loaded at run time ("WNASPI32.DLL" with GetASPI32SupportInfo and
// SendASPI32Command).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rv::os {

// SRB command codes and status values (ASPI for Win32).
inline constexpr uint8_t kSrbHaInquiry = 0;
inline constexpr uint8_t kSrbExecScsiCmd = 2;
inline constexpr uint8_t kSrbAbort = 3;
inline constexpr uint8_t kSrbPending = 0;
inline constexpr uint8_t kSrbComplete = 1;
// SRB_Flags: direction bits and event notification.
inline constexpr uint8_t kSrbDirIn = 0x08;
inline constexpr uint8_t kSrbDirOut = 0x10;
inline constexpr uint8_t kSrbEventNotify = 0x40;
inline constexpr uint8_t kAspiSenseLength = 24;

#pragma pack(push, 1)
struct SrbHeader {
    uint8_t command;
    uint8_t status;
    uint8_t host;
    uint8_t flags;
    uint32_t reserved;
};

struct SrbHaInquiry {
    SrbHeader header;
    uint8_t adapter_count;
    uint8_t host_scsi_id;
    uint8_t manager_id[16];
    uint8_t identifier[16];
    uint8_t unique[16];
    uint16_t reserved;
};

struct SrbExecScsiCmd {
    SrbHeader header;
    uint8_t target;
    uint8_t lun;
    uint16_t reserved1;
    uint32_t buffer_length;
    void* buffer;
    uint8_t sense_length;
    uint8_t cdb_length;
    uint8_t host_status;
    uint8_t target_status;
    void* post_proc;  // the event signalled on completion (kSrbEventNotify)
    void* reserved2;
    uint8_t reserved3[16];
    uint8_t cdb[16];
    uint8_t sense[kAspiSenseLength + 2];
};

struct SrbAbort {
    SrbHeader header;
    void* to_abort;
};
#pragma pack(pop)

// The 32-bit layout of ASPI for Win32.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SrbHaInquiry) == 60);
static_assert(offsetof(SrbExecScsiCmd, cdb) == 48);
static_assert(sizeof(SrbAbort) == 12);
#endif

class AspiLibrary {
  public:
    virtual ~AspiLibrary() = default;
    // GetASPI32SupportInfo: the low byte is the number of host adapters.
    virtual uint32_t SupportInfo() = 0;
    // SendASPI32Command with one SRB; its status byte tells how it went.
    virtual uint32_t SendCommand(void* srb) = 0;
};

// Loads the library and its two entry points; null when it does not load or lacks one.
std::unique_ptr<AspiLibrary> LoadAspiLibrary(const char* name);

}  // namespace rv::os
