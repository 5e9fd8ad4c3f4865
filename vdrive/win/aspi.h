// The ASPI for Win32 interface as applications see it: SCSI request blocks (byte-packed, as
// in the interface's wnaspi32.h) and their codes.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vdrive::aspi {

// SRB_Cmd
inline constexpr BYTE kHaInquiry = 0x00;
inline constexpr BYTE kGetDevType = 0x01;
inline constexpr BYTE kExecScsiCmd = 0x02;
inline constexpr BYTE kAbortSrb = 0x03;
inline constexpr BYTE kResetDev = 0x04;

// SRB_Status
inline constexpr BYTE kPending = 0x00;
inline constexpr BYTE kComp = 0x01;
inline constexpr BYTE kAborted = 0x02;
inline constexpr BYTE kAbortFail = 0x03;
inline constexpr BYTE kErr = 0x04;
inline constexpr BYTE kInvalidCmd = 0x80;
inline constexpr BYTE kInvalidHa = 0x81;
inline constexpr BYTE kNoDevice = 0x82;
inline constexpr BYTE kInvalidSrb = 0xE0;
inline constexpr BYTE kNoAdapters = 0xE8;

// SRB_Flags
inline constexpr BYTE kPosting = 0x01;
inline constexpr BYTE kEnableResidualCount = 0x04;
inline constexpr BYTE kDirIn = 0x08;
inline constexpr BYTE kDirOut = 0x10;
inline constexpr BYTE kEventNotify = 0x40;

// SRB_HaStat
inline constexpr BYTE kHaOk = 0x00;
inline constexpr BYTE kHaCommandTimeout = 0x0B;
inline constexpr BYTE kHaDataOverrun = 0x12;

inline constexpr int kSenseLen = 14;

#pragma pack(push, 1)
struct SrbHeader {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
};

struct SrbHaInquiry {
    SrbHeader h;
    BYTE HA_Count;
    BYTE HA_SCSI_ID;
    BYTE HA_ManagerId[16];
    BYTE HA_Identifier[16];
    BYTE HA_Unique[16];
    WORD HA_Rsvd1;
};

struct SrbGDevBlock {
    SrbHeader h;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    BYTE SRB_DeviceType;
    BYTE SRB_Rsvd1;
};

struct SrbExecScsiCmd {
    SrbHeader h;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    WORD SRB_Rsvd1;
    DWORD SRB_BufLen;
    BYTE* SRB_BufPointer;
    BYTE SRB_SenseLen;
    BYTE SRB_CDBLen;
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    void* SRB_PostProc;  // post routine (SRB_POSTING) or event handle (SRB_EVENT_NOTIFY)
    BYTE SRB_Rsvd2[20];
    BYTE CDBByte[16];
    BYTE SenseArea[kSenseLen + 2];
};

struct SrbAbort {
    SrbHeader h;
    void* SRB_ToAbort;
};

struct SrbBusDeviceReset {
    SrbHeader h;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    BYTE SRB_Rsvd1[12];
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    void* SRB_PostProc;
    BYTE SRB_Rsvd2[36];
};
#pragma pack(pop)

static_assert(sizeof(SrbExecScsiCmd) == 80, "ASPI exec SRB layout");
static_assert(sizeof(SrbHaInquiry) == 60, "ASPI host adapter inquiry SRB layout");

using PostProc = void(__cdecl*)(void* srb);

}  // namespace vdrive::aspi
