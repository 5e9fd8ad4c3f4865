// SCSI pass-through on Linux: SG_IO on the system's CD/DVD devices (/dev/sr0, /dev/sr1,
// ...). Drive names follow the Windows form so the rest of the engine and the wizard see
// one kind of name: /dev/srN is "D:" + N, stable as long as the kernel's numbering is.
// RVKIT_SG_DEVICES (':' separated paths) replaces the scan, e.g. for virtual recorders.
#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/scsi_passthrough.h"

namespace rv::os {

namespace {

constexpr int kMaxDrives = 23;  // D: to Z:

// Handles are descriptors + 1, so that 0 stays "no handle".
intptr_t HandleOf(int fd) {
    return fd < 0 ? kNoHandle : intptr_t(fd) + 1;
}
int FdOf(intptr_t handle) {
    return static_cast<int>(handle - 1);
}

std::vector<std::string> DevicePaths() {
    std::vector<std::string> paths;
    const std::string listed = GetEnv("RVKIT_SG_DEVICES");
    if (!listed.empty()) {
        size_t start = 0;
        while (start <= listed.size() && paths.size() < kMaxDrives) {
            size_t end = listed.find(':', start);
            if (end == std::string::npos) end = listed.size();
            paths.push_back(listed.substr(start, end - start));
            start = end + 1;
        }
        return paths;
    }
    for (int i = 0; i < kMaxDrives; ++i) paths.push_back("/dev/sr" + std::to_string(i));
    return paths;
}

class SgPort : public PassThroughPort {
  public:
    std::vector<PassThroughDrive> OpenDrives() override {
        std::vector<PassThroughDrive> drives;
        paths_.clear();
        const std::vector<std::string> paths = DevicePaths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i].empty()) continue;
            const int attribute = ::open(paths[i].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (attribute < 0) continue;
            const int command = ::open(paths[i].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (command < 0) {
                ::close(attribute);
                continue;
            }
            PassThroughDrive d;
            const char letter = static_cast<char>('D' + i);
            d.name = std::string(1, letter) + ":";
            // SCSI_IOCTL_GET_IDLUN: id | lun << 8 | channel << 16 | host << 24.
            int idlun[2] = {0, 0};
            if (::ioctl(command, SCSI_IOCTL_GET_IDLUN, idlun) == 0) {
                d.host = (idlun[0] >> 24) & 0xFF;
                d.target = idlun[0] & 0xFF;
                d.lun = (idlun[0] >> 8) & 0xFF;
            } else {
                d.host = letter;
            }
            // The sg driver copies through its own buffers: no alignment asked.
            d.alignment_mask = 0;
            d.attribute_handle = HandleOf(attribute);
            d.command_handle = HandleOf(command);
            paths_[d.name] = paths[i];
            drives.push_back(d);
        }
        return drives;
    }

    bool Send(intptr_t command_handle, const PassThroughRequest& request,
              PassThroughReply* reply) override {
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = request.data_in == kPassDataIn    ? SG_DXFER_FROM_DEV
                             : request.data_in == kPassDataOut ? SG_DXFER_TO_DEV
                                                               : SG_DXFER_NONE;
        if (!request.data || request.length == 0) io.dxfer_direction = SG_DXFER_NONE;
        uint8_t cdb[16] = {};
        std::memcpy(cdb, request.cdb, std::min<size_t>(request.cdb_length, sizeof cdb));
        io.cmdp = cdb;
        io.cmd_len = request.cdb_length;
        io.mx_sb_len = sizeof reply->sense;
        io.sbp = reply->sense;
        io.dxferp = request.data;
        io.dxfer_len = io.dxfer_direction == SG_DXFER_NONE ? 0 : request.length;
        io.timeout = request.timeout_s * 1000u;
        if (::ioctl(FdOf(command_handle), SG_IO, &io) != 0) return false;
        // DID_TIME_OUT: the command did not complete in time.
        constexpr unsigned kDidTimeOut = 0x03;
        if (io.host_status == kDidTimeOut) return false;
        reply->scsi_status = io.status;
        if (reply->scsi_status == 0 && (io.host_status != 0 || (io.driver_status & 0x0F) != 0)) {
            // The adapter failed the command without a SCSI status: report it as CHECK
            // CONDITION with whatever sense came back.
            reply->scsi_status = 0x02;
        }
        return true;
    }

    bool MediaChangeControl(intptr_t attribute_handle, bool /*prevent*/) override {
        // Linux has no media-change notification to switch; exclusive use is the
        // exclusive open of Reopen.
        return attribute_handle != kNoHandle;
    }

    intptr_t Reopen(const char* name, bool exclusive) override {
        auto it = paths_.find(name);
        if (it == paths_.end()) return kNoHandle;
        const int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0);
        return HandleOf(::open(it->second.c_str(), flags));
    }

    void Close(intptr_t handle) override {
        if (handle != kNoHandle) ::close(FdOf(handle));
    }

  private:
    std::map<std::string, std::string> paths_;
};

}  // namespace

std::unique_ptr<PassThroughPort> OpenPassThroughPort() {
    return std::make_unique<SgPort>();
}

}  // namespace rv::os
