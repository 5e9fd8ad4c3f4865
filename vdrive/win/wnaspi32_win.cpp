// WNASPI32.DLL: an ASPI for Win32 layer whose one host adapter holds vdrive recorders, one
// target each (LUN 0), on the disc files named in VDRIVE_ASPI_DISCS ("a.vd;b.vd"; a file that
// cannot be opened gives an empty drive). SC_EXEC_SCSI_CMD runs on a worker thread as a real
// ASPI layer runs it: the call returns SS_PENDING, completion is seen by polling SRB_Status,
// by the event (SRB_EVENT_NOTIFY) or through the post routine (SRB_POSTING).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "aspi.h"
#include "disc_list.h"
#include "request_worker.h"
#include "vdrive/drive.h"

namespace vdrive::aspi {
namespace {

constexpr BYTE kHostId = 7;
constexpr BYTE kMaxTargets = 8;
constexpr DWORD kMaxTransfer = 1024 * 1024;

class Adapter {
  public:
    Adapter() : drives_(win::open_disc_list("VDRIVE_ASPI_DISCS", kMaxTargets)) {}

    std::size_t targets() const { return drives_.size(); }

    DWORD inquiry(SrbHaInquiry& s) {
        if (s.h.SRB_HaId != 0) return s.h.SRB_Status = kInvalidHa;
        s.HA_Count = 1;
        s.HA_SCSI_ID = kHostId;
        fill(s.HA_ManagerId, "ASPI for WIN32");
        fill(s.HA_Identifier, "VDRIVE");
        std::memset(s.HA_Unique, 0, sizeof s.HA_Unique);
        s.HA_Unique[2] = 0x02;  // residual byte count supported
        s.HA_Unique[3] = kMaxTargets;
        std::memcpy(&s.HA_Unique[4], &kMaxTransfer, 4);
        return s.h.SRB_Status = kComp;
    }

    DWORD device_type(SrbGDevBlock& s) {
        if (s.h.SRB_HaId != 0) return s.h.SRB_Status = kInvalidHa;
        if (s.SRB_Target >= targets() || s.SRB_Lun != 0) return s.h.SRB_Status = kNoDevice;
        s.SRB_DeviceType = 0x05;  // CD/DVD device
        return s.h.SRB_Status = kComp;
    }

    DWORD execute(SrbExecScsiCmd& s) {
        if (s.h.SRB_HaId != 0) return s.h.SRB_Status = kInvalidHa;
        if (s.SRB_Target >= targets() || s.SRB_Lun != 0) return s.h.SRB_Status = kNoDevice;
        if (s.SRB_CDBLen == 0 || s.SRB_CDBLen > 16 || (s.h.SRB_Flags & 0x18) == 0x18 ||
            (s.SRB_BufLen > 0 && !s.SRB_BufPointer))
            return s.h.SRB_Status = kInvalidSrb;
        s.h.SRB_Status = kPending;
        worker_.post(&s, [this, &s] { run(s); });
        return kPending;
    }

    // Only a request still waiting can be withdrawn; one already running completes.
    DWORD abort(SrbAbort& s) {
        if (s.h.SRB_HaId != 0) return s.h.SRB_Status = kInvalidHa;
        if (!worker_.withdraw(s.SRB_ToAbort)) return s.h.SRB_Status = kAbortFail;
        complete(*static_cast<SrbExecScsiCmd*>(s.SRB_ToAbort), kAborted);
        return s.h.SRB_Status = kComp;
    }

    DWORD reset(SrbBusDeviceReset& s) {
        if (s.h.SRB_HaId != 0) return s.h.SRB_Status = kInvalidHa;
        if (s.SRB_Target >= targets() || s.SRB_Lun != 0) return s.h.SRB_Status = kNoDevice;
        s.SRB_HaStat = kHaOk;
        s.SRB_TargStat = 0;
        s.h.SRB_Status = kComp;
        notify(s.h.SRB_Flags, s.SRB_PostProc, &s);
        return kComp;
    }

  private:
    static void fill(BYTE (&field)[16], const char* text) {
        std::memset(field, 0, sizeof field);
        std::memcpy(field, text, std::strlen(text));
    }

    static void notify(BYTE flags, void* post, void* srb) {
        if (!post) return;
        if (flags & kEventNotify)
            SetEvent(static_cast<HANDLE>(post));
        else if (flags & kPosting)
            reinterpret_cast<PostProc>(post)(srb);
    }

    static void complete(SrbExecScsiCmd& s, BYTE status) {
        s.h.SRB_Status = status;
        notify(s.h.SRB_Flags, s.SRB_PostProc, &s);
    }

    void run(SrbExecScsiCmd& s) {
        Direction dir = Direction::None;
        if (s.h.SRB_Flags & kDirIn) dir = Direction::In;
        if (s.h.SRB_Flags & kDirOut) dir = Direction::Out;
        if (dir == Direction::None && s.SRB_BufLen > 0) dir = Direction::In;  // by the command
        const uint32_t len = dir == Direction::None ? 0 : s.SRB_BufLen;
        CommandResult r =
            drives_[s.SRB_Target]->execute(s.CDBByte, s.SRB_CDBLen, dir, s.SRB_BufPointer, len);
        s.SRB_TargStat = r.status;
        s.SRB_HaStat = r.timed_out ? kHaCommandTimeout : kHaOk;
        if (s.h.SRB_Flags & kEnableResidualCount) s.SRB_BufLen = r.residual;
        BYTE status = kComp;
        if (r.timed_out) {
            status = kErr;
        } else if (r.status != kStatusGood) {
            status = kErr;
            std::memcpy(s.SenseArea, r.sense_data.data(),
                        std::min<std::size_t>(s.SRB_SenseLen, r.sense_data.size()));
        }
        complete(s, status);
    }

    std::vector<std::unique_ptr<Drive>> drives_;
    win::RequestWorker worker_;
};

Adapter& adapter() {
    static Adapter a;  // made on first use, not in DllMain
    return a;
}

}  // namespace
}  // namespace vdrive::aspi

using namespace vdrive::aspi;

extern "C" __declspec(dllexport) DWORD __cdecl GetASPI32SupportInfo() {
    try {
        const std::size_t n = adapter().targets();
        return n == 0 ? DWORD(kNoAdapters) << 8 : DWORD(kComp) << 8 | 1;
    } catch (...) {
        return DWORD(kNoAdapters) << 8;
    }
}

extern "C" __declspec(dllexport) DWORD __cdecl SendASPI32Command(void* srb) {
    if (!srb) return kInvalidSrb;
    try {
        auto* h = static_cast<SrbHeader*>(srb);
        switch (h->SRB_Cmd) {
            case kHaInquiry:
                return adapter().inquiry(*static_cast<SrbHaInquiry*>(srb));
            case kGetDevType:
                return adapter().device_type(*static_cast<SrbGDevBlock*>(srb));
            case kExecScsiCmd:
                return adapter().execute(*static_cast<SrbExecScsiCmd*>(srb));
            case kAbortSrb:
                return adapter().abort(*static_cast<SrbAbort*>(srb));
            case kResetDev:
                return adapter().reset(*static_cast<SrbBusDeviceReset*>(srb));
            default:
                return h->SRB_Status = kInvalidCmd;
        }
    } catch (...) {
        return kInvalidSrb;
    }
}
