/*
 * Serves the SCSI generic ioctls: SG_IO passes a caller's command to the drive, while the other
 * requests are answered from the device's address, constants or settings kept per descriptor.
 * Control enters at sg_ioctl, whose first switch applies to both kinds of node and whose second is
 * reached only by nodes that aren't block devices. Settings live in one table keyed by descriptor
 * number, created on first use and guarded by one mutex. forget_fd_state must run when a
 * descriptor number is released, or its next user inherits the old settings.
 */
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client.h"
#include "fd_state.h"
#include "ioctls.h"
#include "trace.h"

namespace vdrive_sg {
namespace {

constexpr int kSgVersion = 30536;  // what current kernels report
constexpr int kUserHz = 100;       // SG_SET_TIMEOUT counts in USER_HZ ticks
constexpr uint8_t kDriverSense = 0x08;
constexpr uint8_t kDidTimeOut = 0x03;

// The initial values are what a descriptor reports before it sets anything: 60 * 100 ticks is 60
// seconds. sg_io doesn't consult these settings; it takes its timeout from the request header.
struct FdState {
    int timeout_ticks = 60 * kUserHz;
    int reserved = 32768;
    int keep_orphan = 0;
    int command_q = 0;
};

// The mutex, like the table below, is created on first use and never destroyed. Calls made before
// static constructors have run or during process exit, such as a late close, therefore still find
// it usable.
std::mutex& state_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::unordered_map<int, FdState>& states() {
    static auto* s = new std::unordered_map<int, FdState>;
    return *s;
}

// Inserts a default entry if the descriptor has none. The caller must hold state_lock for as long
// as it uses the reference, because forget_fd_state may erase the entry.
FdState& state(int fd) {
    return states()[fd];
}

// The data of an SG_IO request: one buffer, or a scatter list gathered into one.
struct Transfer {
    uint8_t* direct = nullptr;
    std::vector<uint8_t> gathered;
    const sg_iovec_t* iov = nullptr;
    unsigned iov_count = 0;

    // A non-null `iov` marks a scatter list. The drive then works on the gathered copy instead of
    // the caller's buffer.
    uint8_t* data() { return iov ? gathered.data() : direct; }
};

int sg_io(const Device& d, sg_io_hdr_t* h) {
    if (!h) return ioctl_fail(EFAULT);
    if (h->interface_id != 'S') return ioctl_fail(ENOSYS);
    if (h->cmd_len < 6 || h->cmd_len > 16 || !h->cmdp) return ioctl_fail(EINVAL);
    // As the block layer does: the direction only matters when there is data to move.
    Dir dir = Dir::None;
    // With a zero length the direction isn't examined, so even an undefined value is accepted.
    if (h->dxfer_len > 0) {
        switch (h->dxfer_direction) {
            case SG_DXFER_NONE:
                break;
            case SG_DXFER_TO_DEV:
                dir = Dir::Out;
                break;
            case SG_DXFER_FROM_DEV:
            case SG_DXFER_TO_FROM_DEV:
            case -5:  // SG_DXFER_UNKNOWN, which the sg driver accepts too
                dir = Dir::In;
                break;
            default:
                return ioctl_fail(EINVAL);
        }
    }
    uint32_t len = dir == Dir::None ? 0 : h->dxfer_len;
    // Tested before the gathered buffer is allocated, so an excessive length fails here instead of
    // claiming the memory.
    if (len > kMaxPayload) return ioctl_fail(ENOMEM);
    Transfer t;
    if (h->iovec_count > 0) {
        t.iov = static_cast<const sg_iovec_t*>(h->dxferp);
        t.iov_count = h->iovec_count;
        t.gathered.assign(len, 0);
        if (dir == Dir::Out) {
            size_t off = 0;
            for (unsigned i = 0; i < t.iov_count && off < len; ++i) {
                // The last segment used may be cut short: 3000 bytes over two segments of 2048
                // take 2048 and then 952.
                size_t n = std::min<size_t>(t.iov[i].iov_len, len - off);
                std::memcpy(t.gathered.data() + off, t.iov[i].iov_base, n);
                off += n;
            }
        }
    } else {
        t.direct = static_cast<uint8_t*>(h->dxferp);
        // A null buffer is an error only when there are bytes to move.
        if (len && !t.direct) return ioctl_fail(EFAULT);
    }

    uint32_t timeout_ms = h->timeout ? h->timeout : 60000;
    ScsiResult r;
    // Only a failure to carry out the command makes the ioctl fail. An error status from the drive
    // or a timeout is reported in the header, with a return value of 0. A refused connection means
    // nothing to an SG_IO caller, so it becomes EIO.
    if (int err = execute(d.drive, h->cmdp, h->cmd_len, dir, t.data(), len, timeout_ms, r))
        return ioctl_fail(err == ECONNREFUSED ? EIO : err);

    if (t.iov && dir == Dir::In) {
        size_t off = 0;
        // Bounded by what arrived, not by len, so the caller's memory past a short read stays
        // untouched.
        for (unsigned i = 0; i < t.iov_count && off < r.transferred; ++i) {
            size_t n = std::min<size_t>(t.iov[i].iov_len, r.transferred - off);
            std::memcpy(t.iov[i].iov_base, t.gathered.data() + off, n);
            off += n;
        }
    }
    // After a timeout there is no SCSI status to report, so it is 0 and host_status carries the
    // failure.
    h->status = r.timed_out ? 0 : r.status;
    // The older form of the status drops the lowest bit: 02 becomes 01.
    h->masked_status = uint8_t((h->status >> 1) & 0x7F);
    h->msg_status = 0;
    h->host_status = r.timed_out ? kDidTimeOut : 0;
    h->driver_status = 0;
    h->sb_len_wr = 0;
    // Sense is returned only for a check condition and only if the caller gave a buffer for it. It
    // is cut to that buffer's size, and sb_len_wr tells how much was written.
    if (!r.timed_out && r.status == 0x02 && h->sbp && h->mx_sb_len > 0) {
        unsigned n = std::min<unsigned>(h->mx_sb_len, sizeof r.sense);
        std::memcpy(h->sbp, r.sense, n);
        h->sb_len_wr = uint8_t(n);
        h->driver_status = kDriverSense;
    }
    // The bytes asked for but not moved: 36 requested and 20 received leave 16. The minimum keeps
    // the unsigned subtraction from wrapping.
    h->resid = int(len - std::min(len, r.transferred));
    h->duration = r.duration_ms;
    h->info = (h->status || h->host_status || h->driver_status) ? SG_INFO_CHECK : SG_INFO_OK;
    if (tracing()) {
        trace("SG_IO %s cdb=%02x len=%u -> status=%02x sense=%x/%02x/%02x resid=%d", d.path.c_str(),
              h->cmdp[0], len, h->status, r.key(), r.asc(), r.ascq(), h->resid);
    }
    return 0;
}

// SCSI_IOCTL_GET_IDLUN packs the address as the kernel does.
struct IdLun {
    int dev_id;
    int host_unique_id;
};

}  // namespace

void forget_fd_state(int fd) {
    std::lock_guard lock(state_lock());
    states().erase(fd);
}

int sg_ioctl(const Device& d, int fd, unsigned long request, void* arg, bool& handled) {
    // Assumed true so that each case can simply return. Only the two exits for unserved requests
    // clear it.
    handled = true;
    int* iarg = static_cast<int*>(arg);
    switch (request) {
        case SG_IO:
            return sg_io(d, static_cast<sg_io_hdr_t*>(arg));
        case SG_GET_VERSION_NUM:
            if (!iarg) return ioctl_fail(EFAULT);
            *iarg = kSgVersion;
            return 0;
        case SCSI_IOCTL_GET_IDLUN: {
            auto* p = static_cast<IdLun*>(arg);
            if (!p) return ioctl_fail(EFAULT);
            // One byte each, from the lowest: id, lun, channel, host. Host 2, id 1 and zeros
            // elsewhere give 02000001 hex.
            p->dev_id = int((d.id & 0xff) | (d.lun & 0xff) << 8 | (d.channel & 0xff) << 16 |
                            (d.host & 0xff) << 24);
            p->host_unique_id = int(d.host);
            return 0;
        }
        case SCSI_IOCTL_GET_BUS_NUMBER:
            if (!iarg) return ioctl_fail(EFAULT);
            *iarg = int(d.host);
            return 0;
        case SG_EMULATED_HOST:
            if (!iarg) return ioctl_fail(EFAULT);
            *iarg = 0;
            return 0;
        case SG_GET_RESERVED_SIZE: {
            if (!iarg) return ioctl_fail(EFAULT);
            std::lock_guard lock(state_lock());
            *iarg = state(fd).reserved;
            return 0;
        }
        case SG_SET_RESERVED_SIZE: {
            if (!iarg) return ioctl_fail(EFAULT);
            if (*iarg < 0) return ioctl_fail(EINVAL);
            std::lock_guard lock(state_lock());
            // Larger requests are cut to 1 MiB without an error; SG_GET_RESERVED_SIZE shows the
            // value in force.
            state(fd).reserved = std::min(*iarg, 1 << 20);
            return 0;
        }
        case SG_SET_TIMEOUT: {
            if (!iarg) return ioctl_fail(EFAULT);
            if (*iarg < 0) return ioctl_fail(EIO);
            std::lock_guard lock(state_lock());
            state(fd).timeout_ticks = *iarg;
            return 0;
        }
        case SG_GET_TIMEOUT: {  // the result is the return value
            std::lock_guard lock(state_lock());
            return state(fd).timeout_ticks;
        }
        case SCSI_IOCTL_PROBE_HOST: {  // in: buffer length as int; out: host name
            if (!arg) return ioctl_fail(EFAULT);
            // Input and output share the same memory, so the length must be read before the name
            // overwrites it. A length of 4 yields "vdr" and a terminator, and 0 writes nothing.
            unsigned cap = unsigned(*iarg);
            static const char kName[] = "vdrive";
            if (cap > 0) {
                unsigned n = std::min<unsigned>(cap - 1, sizeof kName - 1);
                std::memcpy(arg, kName, n);
                static_cast<char*>(arg)[n] = 0;
            }
            // A positive result tells the caller that the host exists.
            return 1;
        }
        default:
            break;
    }
    // Block nodes stop here, leaving the request to the caller's next handler.
    if (d.block) {
        handled = false;
        return -1;
    }
    // Requests only the sg driver knows.
    switch (request) {
        case SG_GET_SCSI_ID: {
            auto* p = static_cast<sg_scsi_id*>(arg);
            if (!p) return ioctl_fail(EFAULT);
            std::memset(p, 0, sizeof *p);
            p->host_no = int(d.host);
            p->channel = int(d.channel);
            p->scsi_id = int(d.id);
            p->lun = int(d.lun);
            p->scsi_type = TYPE_ROM;
            p->h_cmd_per_lun = 1;
            p->d_queue_depth = 1;
            return 0;
        }
        case SG_GET_SG_TABLESIZE:
            if (!iarg) return ioctl_fail(EFAULT);
            *iarg = 128;
            return 0;
        case SG_GET_LOW_DMA:
        case SG_GET_NUM_WAITING:
        case SG_GET_PACK_ID:
            // No packet is ever waiting, which pack id -1 expresses; the other two answer 0.
            if (!iarg) return ioctl_fail(EFAULT);
            *iarg = request == SG_GET_PACK_ID ? -1 : 0;
            return 0;
        case SG_GET_COMMAND_Q:
        case SG_GET_KEEP_ORPHAN: {
            if (!iarg) return ioctl_fail(EFAULT);
            std::lock_guard lock(state_lock());
            *iarg = request == SG_GET_COMMAND_Q ? state(fd).command_q : state(fd).keep_orphan;
            return 0;
        }
        case SG_SET_COMMAND_Q:
        case SG_SET_KEEP_ORPHAN: {
            if (!iarg) return ioctl_fail(EFAULT);
            std::lock_guard lock(state_lock());
            (request == SG_SET_COMMAND_Q ? state(fd).command_q : state(fd).keep_orphan) = *iarg;
            return 0;
        }
        case SG_SET_FORCE_PACK_ID:
        case SG_SET_DEBUG:
        case SG_NEXT_CMD_LEN:
        case SG_SCSI_RESET:
            return 0;
        case SG_GET_REQUEST_TABLE:
            if (!arg) return ioctl_fail(EFAULT);
            // The caller must supply an array of SG_MAX_QUEUE entries, and all of them are
            // cleared.
            std::memset(arg, 0, sizeof(sg_req_info_t) * SG_MAX_QUEUE);
            return 0;
        default:
            handled = false;
            return -1;
    }
}

}  // namespace vdrive_sg
