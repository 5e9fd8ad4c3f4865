// The cdrom driver's sector reads: CDROMREADMODE1, CDROMREADMODE2, CDROMREADRAW (one sector
// at an MSF address, its data in the same buffer) and CDROMREADAUDIO (up to 75 CD-DA
// sectors), each one READ CD (MMC-5 6.19) as cdrom_read_block builds it.
#include <linux/cdrom.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ioctls.h"
#include "scsi.h"

namespace vdrive_sg {
namespace {

// Expected sector type (bits 4-2 of byte 1): 0 any, 1 CD-DA, 2 mode 1. The fields of byte 9
// follow from the block size, as the cdrom driver picks them.
int read_cd(const Device& d, int lba, uint32_t count, uint8_t type, uint32_t block_size,
            uint8_t* out) {
    uint8_t fields = block_size == CD_FRAMESIZE_RAW0  ? 0x58
                     : block_size == CD_FRAMESIZE_RAW ? 0xF8
                                                      : 0x10;
    auto a = uint32_t(lba);
    ScsiResult r;
    int err = sr_command(
        d,
        {0xBE, uint8_t(type << 2), uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
         uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), fields, 0, 0},
        Dir::In, out, count * block_size, r);
    if (err) return err;
    return r.transferred == count * block_size ? 0 : EIO;
}

int msf_lba(const cdrom_msf0& m) {
    return (m.minute * CD_SECS + m.second) * CD_FRAMES + m.frame - CD_MSF_OFFSET;
}

// The request's MSF address sits at the start of the buffer the sector is read into.
int read_one(const Device& d, void* arg, uint8_t type, uint32_t block_size) {
    if (!arg) return ioctl_fail(EFAULT);
    cdrom_msf msf;
    std::memcpy(&msf, arg, sizeof msf);
    int lba = msf_lba({msf.cdmsf_min0, msf.cdmsf_sec0, msf.cdmsf_frame0});
    if (lba < 0) return ioctl_fail(EINVAL);
    std::vector<uint8_t> buf(block_size);
    if (int err = read_cd(d, lba, 1, type, block_size, buf.data())) return ioctl_fail(err);
    std::memcpy(arg, buf.data(), block_size);
    return 0;
}

int read_audio(const Device& d, cdrom_read_audio* ra) {
    if (!ra || !ra->buf) return ioctl_fail(EFAULT);
    int lba;
    if (ra->addr_format == CDROM_MSF)
        lba = msf_lba(ra->addr.msf);
    else if (ra->addr_format == CDROM_LBA)
        lba = ra->addr.lba;
    else
        return ioctl_fail(EINVAL);
    if (lba < 0 || ra->nframes <= 0 || ra->nframes > CD_FRAMES) return ioctl_fail(EINVAL);
    std::vector<uint8_t> buf(size_t(ra->nframes) * CD_FRAMESIZE_RAW);
    if (int err = read_cd(d, lba, uint32_t(ra->nframes), 1, CD_FRAMESIZE_RAW, buf.data()))
        return ioctl_fail(err);
    std::memcpy(ra->buf, buf.data(), buf.size());
    return 0;
}

}  // namespace

int cdread_ioctl(const Device& d, unsigned long request, void* arg, bool& handled) {
    handled = d.block;
    if (!handled) return -1;
    switch (request) {
        case CDROMREADMODE1:
            return read_one(d, arg, 2, CD_FRAMESIZE);
        case CDROMREADMODE2:
            return read_one(d, arg, 0, CD_FRAMESIZE_RAW0);
        case CDROMREADRAW:
            return read_one(d, arg, 0, CD_FRAMESIZE_RAW);
        case CDROMREADAUDIO:
            return read_audio(d, static_cast<cdrom_read_audio*>(arg));
        default:
            handled = false;
            return -1;
    }
}

}  // namespace vdrive_sg
