/*
 * Answers the cdrom and block-layer ioctls of nodes whose `block` flag is set, partly from fixed
 * values and partly by sending SCSI commands to the drive. Control enters at cdrom_ioctl, which
 * clears `handled` for other nodes and unknown requests so that the caller can try another
 * handler. Status and capability requests give their answer as the return value, while block-layer
 * queries store it through `arg`. Disc status builds on drive status, and ejecting unlocks the
 * door before it moves the tray.
 */
#include <linux/cdrom.h>
#include <linux/fs.h>

#include <cerrno>
#include <cstring>

#include "client.h"
#include "ioctls.h"
#include "scsi.h"
#include "trace.h"

namespace vdrive_sg {
namespace {

// An ioctl whose answer is one value of type T at `arg`.
template <typename T>
int put(void* arg, T value) {
    if (!arg) return ioctl_fail(EFAULT);
    *static_cast<T*>(arg) = value;
    return 0;
}

// CDROM_DRIVE_STATUS as sr_drive_status works it out from TEST UNIT READY.
int drive_status(const Device& d) {
    ScsiResult r;
    // The return value is itself the status, so a command that could not be carried out is
    // reported as CDS_NO_INFO rather than as an errno.
    if (test_unit_ready(d, r) != 0) return CDS_NO_INFO;
    if (r.good()) return CDS_DISC_OK;
    // Sense key 2 is "not ready". With code 3A there is no medium, and qualifier 02 adds that the
    // tray is open, so 02/3A/01 gives CDS_NO_DISC. Code 04 means the unit itself is not ready yet.
    if (r.key() == 0x02 && r.asc() == 0x3A) return r.ascq() == 0x02 ? CDS_TRAY_OPEN : CDS_NO_DISC;
    if (r.key() == 0x02 && r.asc() == 0x04) return CDS_DRIVE_NOT_READY;
    return CDS_NO_INFO;
}

// CDROM_DISC_STATUS from the TOC's track types, as the cdrom driver counts them.
int disc_status(const Device& d) {
    int st = drive_status(d);
    // Just these two answers end the check early. CDS_DRIVE_NOT_READY and CDS_NO_INFO still go on
    // to the TOC read, whose failure yields CDS_NO_INFO.
    if (st == CDS_NO_DISC || st == CDS_TRAY_OPEN) return CDS_NO_DISC;
    // Room for the 4-byte header and 100 descriptors of 8 bytes: 99 tracks and the lead-out.
    uint8_t toc[804] = {};
    ScsiResult r;
    if (scsi(d, {0x43, 0, 0, 0, 0, 0, 1, uint8_t(sizeof toc >> 8), uint8_t(sizeof toc & 0xff), 0},
             Dir::In, toc, sizeof toc, r) != 0 ||
        !r.good() || r.transferred < 4) {
        return CDS_NO_INFO;
    }
    // The length field doesn't count its own two bytes. One track plus lead-out gives 18, so len
    // is 20 and descriptors start at 4 and 12. The minimum keeps the walk within the bytes
    // received.
    unsigned len = std::min<unsigned>(be16(toc) + 2u, r.transferred);
    int audio = 0, data = 0;
    for (unsigned off = 4; off + 8 <= len; off += 8) {
        // AA is the lead-out, which would otherwise be counted as a track.
        if (toc[off + 2] == 0xAA) continue;
        if (toc[off + 1] & 0x04)
            ++data;
        else
            ++audio;
    }
    if (audio == 0 && data == 0) return CDS_NO_INFO;
    if (audio && data) return CDS_MIXED;
    return data ? CDS_DATA_1 : CDS_AUDIO;
}

// CDROM_GET_CAPABILITY from mode page 2A, as the sr driver fills the cdrom mask.
int capability(const Device& d) {
    // These bits are granted whatever the drive says, and they are the whole answer when the mode
    // page can't be read.
    int mask = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
               CDC_MCN | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
               CDC_GENERIC_PACKET;
    uint8_t page[64] = {};
    ScsiResult r;
    if (scsi(d, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, sizeof page, 0}, Dir::In, page, sizeof page, r) !=
            0 ||
        !r.good() || r.transferred < 8 + 6) {
        return mask;
    }
    // The page follows the 8-byte header and any block descriptors. The command asks for none, but
    // the length at bytes 6-7 is honoured anyway: 0 puts the page at offset 8, and 8 puts it at
    // 16.
    const uint8_t* p = page + 8 + be16(page + 6);
    if (p + 4 > page + r.transferred) return mask;
    if (p[3] & 0x01) mask |= CDC_CD_R;
    if (p[3] & 0x02) mask |= CDC_CD_RW;
    if (p[2] & 0x08) mask |= CDC_DVD;
    if (p[3] & 0x10) mask |= CDC_DVD_R;
    if (p[3] & 0x20) mask |= CDC_DVD_RAM | CDC_RAM;
    return mask;
}

// `bits` is byte 4 of START STOP UNIT: 2 ejects, 3 loads and starts. A unit attention (key 6)
// reports an earlier event and is cleared by being reported, so the command is sent again, up to
// four times in all.
bool start_stop(const Device& d, uint8_t bits) {
    ScsiResult r;
    for (int i = 0; i < 4; ++i) {
        if (scsi(d, {0x1B, 0, 0, 0, bits, 0}, Dir::None, nullptr, 0, r) != 0) return false;
        if (r.good() || r.key() != 0x06) break;
    }
    return r.good();
}

bool lock_door(const Device& d, bool lock) {
    ScsiResult r;
    for (int i = 0; i < 4; ++i) {
        if (scsi(d, {0x1E, 0, 0, 0, uint8_t(lock ? 1 : 0), 0}, Dir::None, nullptr, 0, r) != 0)
            return false;
        if (r.good() || r.key() != 0x06) break;
    }
    return r.good();
}

int send_packet(const Device& d, cdrom_generic_command* c) {
    if (!c) return ioctl_fail(EFAULT);
    // Any direction other than read or write is sent as a command without data.
    Dir dir = c->data_direction == CGC_DATA_WRITE  ? Dir::Out
              : c->data_direction == CGC_DATA_READ ? Dir::In
                                                   : Dir::None;
    ScsiResult r;
    // The command's length follows from its group code, as the cdrom driver takes it.
    unsigned group = c->cmd[0] >> 5;
    // The group is the top three bits of the opcode: 12 is group 0 and takes 6 bytes, 43 is group
    // 2 and takes 10, AD is group 5 and takes 12.
    unsigned cdb_len = group == 0 ? 6 : group <= 2 ? 10 : 12;
    int err = execute(d.drive, c->cmd, cdb_len, dir, c->buffer, c->buffer ? c->buflen : 0,
                      c->timeout ? unsigned(c->timeout) : kDefaultTimeoutMs, r);
    if (err) return ioctl_fail(EIO);
    // Status and sense are stored before the result is decided, so the caller can read them even
    // when the ioctl returns -1.
    c->stat = r.status;
    if (c->sense) {
        // Cleared first so that sense from an earlier command can't be mistaken for this one's.
        std::memset(c->sense, 0, sizeof *c->sense);
        if (r.status == 0x02)
            std::memcpy(c->sense, r.sense, std::min(sizeof *c->sense, sizeof r.sense));
    }
    if (r.timed_out) return ioctl_fail(ETIMEDOUT);
    return r.status == 0 ? 0 : ioctl_fail(EIO);
}

// CDROMMULTISESSION: the last session's first track, from TOC format 1.
int multisession(const Device& d, cdrom_multisession* ms) {
    if (!ms) return ioctl_fail(EFAULT);
    uint8_t toc[12] = {};
    ScsiResult r;
    // Twelve bytes hold the 4-byte header and a single descriptor, whose start address lies at
    // bytes 8-11.
    if (scsi(d, {0x43, 0, 1, 0, 0, 0, 0, 0, sizeof toc, 0}, Dir::In, toc, sizeof toc, r) != 0 ||
        !r.good() || r.transferred < 12) {
        return ioctl_fail(EIO);
    }
    uint32_t lba = be32(toc + 8);
    ms->xa_flag = toc[2] != toc[3] ? 1 : 0;  // more than one session
    if (ms->addr_format == CDROM_MSF) {
        // MSF addresses run 150 frames (two seconds) ahead of LBA, with 75 frames a second and
        // 4500 a minute. LBA 11250 becomes 11400, which is 02:32:00.
        uint32_t f = lba + 150;
        ms->addr.msf.minute = uint8_t(f / 4500);
        ms->addr.msf.second = uint8_t(f / 75 % 60);
        ms->addr.msf.frame = uint8_t(f % 75);
    } else {
        // Any format other than MSF is answered as LBA, and the field is rewritten to say so.
        ms->addr_format = CDROM_LBA;
        ms->addr.lba = int(lba);
    }
    return 0;
}

}  // namespace

int cdrom_ioctl(const Device& d, int fd, unsigned long request, void* arg, bool& handled) {
    (void)fd;
    handled = true;
    if (!d.block) {
        handled = false;
        return -1;
    }
    switch (request) {
        case CDROM_DRIVE_STATUS:
            return drive_status(d);
        case CDROM_DISC_STATUS:
            return disc_status(d);
        case CDROM_GET_CAPABILITY:
            return capability(d);
        case CDROM_MEDIA_CHANGED:
            return 0;
        case CDROMEJECT:
            // A locked drive refuses to eject, so the lock is released first. Its result is
            // ignored because the eject decides the outcome.
            lock_door(d, false);
            return start_stop(d, 0x02) ? 0 : ioctl_fail(EIO);
        case CDROMCLOSETRAY:
            return start_stop(d, 0x03) ? 0 : ioctl_fail(EIO);
        case CDROM_LOCKDOOR:
            // Here `arg` is the flag itself, not a pointer to it.
            return lock_door(d, reinterpret_cast<uintptr_t>(arg) != 0) ? 0 : ioctl_fail(EIO);
        case CDROM_SEND_PACKET:
            return send_packet(d, static_cast<cdrom_generic_command*>(arg));
        case CDROMMULTISESSION:
            return multisession(d, static_cast<cdrom_multisession*>(arg));
        case CDROM_SELECT_SPEED:
        case CDROMRESET:
        case CDROMSTART:
        case CDROMSTOP:
            return 0;
        case CDROM_SET_OPTIONS:
        case CDROM_CLEAR_OPTIONS:
            return CDO_AUTO_CLOSE | CDO_USE_FFLAGS | CDO_LOCK;
        case BLKFLSBUF:
        case BLKRRPART:
            return 0;
        case BLKROGET:
            return put<int>(arg, 0);
        case BLKSSZGET:
        case BLKBSZGET:
            return put<int>(arg, 2048);
        // The block layer's queue limits, as it reports them for an sr device: 2048-byte
        // blocks, 128 KiB read-ahead and requests, nothing to discard, rotating.
        case BLKPBSZGET:
        case BLKIOMIN:
            return put<unsigned>(arg, 2048);
        case BLKIOOPT:
        case BLKDISCARDZEROES:
            return put<unsigned>(arg, 0);
        case BLKALIGNOFF:
            return put<int>(arg, 0);
        case BLKRAGET:
        case BLKFRAGET:
            // The template type fixes how many bytes are written and must match the caller's
            // variable: long here, unsigned short for BLKSECTGET. The count is in 512-byte
            // sectors, so 256 is 128 KiB.
            return put<long>(arg, 256);
        case BLKSECTGET:
            return put<unsigned short>(arg, 256);
        case BLKROTATIONAL:
            return put<unsigned short>(arg, 1);
        case BLKGETSIZE:
        case BLKGETSIZE64: {
            if (!arg) return ioctl_fail(EFAULT);
            uint64_t blocks = 0;
            uint32_t block_len = 2048;
            // An unreadable capacity is reported as size 0 with success, not as an error.
            if (!read_capacity(d, blocks, block_len)) blocks = 0;
            // BLKGETSIZE64 returns this byte count and BLKGETSIZE the number of 512-byte sectors:
            // 1000 blocks of 2048 give 2048000 and 4000.
            uint64_t bytes = blocks * block_len;
            if (request == BLKGETSIZE64)
                *static_cast<uint64_t*>(arg) = bytes;
            else
                *static_cast<unsigned long*>(arg) = bytes / 512;
            return 0;
        }
        default:
            handled = false;
            return -1;
    }
}

}  // namespace vdrive_sg
