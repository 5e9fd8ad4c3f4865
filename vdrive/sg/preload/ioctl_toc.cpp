// The cdrom driver's requests for the disc's tables: CDROMREADTOCHDR and CDROMREADTOCENTRY
// (READ TOC, MMC-5 6.26, as sr_read_tochdr and sr_read_tocentry ask it: one 12-byte answer),
// CDROMSUBCHNL and CDROM_GET_MCN (READ SUB-CHANNEL, MMC-5 6.32), CDROMVOLREAD (the CD audio
// control mode page 0Eh).
#include <linux/cdrom.h>

#include <cerrno>
#include <cstring>

#include "ioctls.h"
#include "scsi.h"

namespace vdrive_sg {
namespace {

// Answers the CD table ioctls by sending one MMC command per request and unpacking fixed byte
// offsets of its answer into the caller's struct. toc_ioctl picks the handler by request code; the
// handler rejects a null argument with EFAULT, sends through sr_command and turns an error into -1
// with errno set. Answers land in a zeroed local buffer and reach the caller's struct only after
// the checks pass, so a failed request leaves it untouched. For track entries and positions, the
// caller's format field sets both the command's MSF bit and the decoding in set_addr.
bool known_format(uint8_t format) {
    return format == CDROM_MSF || format == CDROM_LBA;
}

// An address field of four bytes: MSF in the last three, or a big-endian LBA.
void set_addr(cdrom_addr& addr, uint8_t format, const uint8_t* p) {
    if (format == CDROM_MSF) {
        addr.msf.minute = p[1];
        addr.msf.second = p[2];
        addr.msf.frame = p[3];
    } else {
        addr.lba = int(be32(p));
    }
}

int read_tochdr(const Device& d, cdrom_tochdr* h) {
    if (!h) return ioctl_fail(EFAULT);
    uint8_t buf[12] = {};
    ScsiResult r;
    if (int err =
            sr_command(d, {0x43, 0, 0, 0, 0, 0, 0, 0, sizeof buf, 0}, Dir::In, buf, sizeof buf, r))
        return ioctl_fail(err);
    // Two length bytes, then the first and last track numbers. A shorter answer is an error, since
    // the zeroed buffer would otherwise report track 0.
    if (r.transferred < 4) return ioctl_fail(EIO);
    h->cdth_trk0 = buf[2];
    h->cdth_trk1 = buf[3];
    return 0;
}

int read_tocentry(const Device& d, cdrom_tocentry* e) {
    if (!e) return ioctl_fail(EFAULT);
    if (!known_format(e->cdte_format)) return ioctl_fail(EINVAL);
    uint8_t buf[12] = {};
    ScsiResult r;
    uint8_t msf = e->cdte_format == CDROM_MSF ? 0x02 : 0;
    if (int err = sr_command(d, {0x43, msf, 0, 0, 0, 0, e->cdte_track, 0, sizeof buf, 0}, Dir::In,
                             buf, sizeof buf, r))
        return ioctl_fail(err);
    // A 4-byte header and one 8-byte descriptor; the descriptor's address ends at buf[11], so all
    // 12 bytes are needed.
    if (r.transferred < 12) return ioctl_fail(EIO);
    // One byte holds both fields: 0x14 gives control 4 and ADR 1, and the data bit in control then
    // sets datamode to 1.
    e->cdte_ctrl = buf[5] & 0x0F;
    e->cdte_adr = buf[5] >> 4;
    e->cdte_datamode = (e->cdte_ctrl & CDROM_DATA_TRACK) ? 1 : 0;
    set_addr(e->cdte_addr, e->cdte_format, buf + 8);
    return 0;
}

// Sub-Q format 1 (current position) or 2 (media catalogue number).
int read_subchannel(const Device& d, uint8_t format, bool msf, uint8_t* buf, uint8_t len) {
    ScsiResult r;
    // Returns a positive errno, not -1, so callers must pass it through ioctl_fail. 0x40 asks for
    // the Q sub-channel data.
    return sr_command(d, {0x42, uint8_t(msf ? 0x02 : 0), 0x40, format, 0, 0, 0, 0, len, 0}, Dir::In,
                      buf, len, r);
}

int subchannel(const Device& d, cdrom_subchnl* q) {
    if (!q) return ioctl_fail(EFAULT);
    if (!known_format(q->cdsc_format)) return ioctl_fail(EINVAL);
    // A 4-byte header with the audio status in byte 1, then the position block: absolute address
    // at byte 8, relative address at 12.
    uint8_t buf[16] = {};
    if (int err = read_subchannel(d, 1, q->cdsc_format == CDROM_MSF, buf, sizeof buf))
        return ioctl_fail(err);
    q->cdsc_audiostatus = buf[1];
    q->cdsc_adr = buf[5] >> 4;
    q->cdsc_ctrl = buf[5] & 0x0F;
    q->cdsc_trk = buf[6];
    q->cdsc_ind = buf[7];
    set_addr(q->cdsc_absaddr, q->cdsc_format, buf + 8);
    set_addr(q->cdsc_reladdr, q->cdsc_format, buf + 12);
    return 0;
}

int get_mcn(const Device& d, cdrom_mcn* m) {
    if (!m) return ioctl_fail(EFAULT);
    uint8_t buf[24] = {};
    if (int err = read_subchannel(d, 2, false, buf, sizeof buf)) return ioctl_fail(err);
    // As the cdrom driver: the 13 digits whether or not MCVAL is set (all zero when not).
    std::memcpy(m->medium_catalog_number, buf + 9, sizeof m->medium_catalog_number - 1);
    m->medium_catalog_number[sizeof m->medium_catalog_number - 1] = 0;
    return 0;
}

int volume(const Device& d, cdrom_volctrl* v) {
    if (!v) return ioctl_fail(EFAULT);
    uint8_t buf[64] = {};
    ScsiResult r;
    if (int err = sr_command(d, {0x5A, 0x08, 0x0E, 0, 0, 0, 0, 0, sizeof buf, 0}, Dir::In, buf,
                             sizeof buf, r))
        return ioctl_fail(err);
    // The page follows the 8-byte mode header and any block descriptors, whose length is in bytes
    // 6 and 7. The command asks for none, but a drive that sends them is still read correctly.
    // With length 0, off is 8, the volumes are bytes 17, 19, 21 and 23, and 24 bytes must have
    // arrived.
    unsigned off = 8u + (unsigned(buf[6]) << 8 | buf[7]);
    if (off + 16 > r.transferred) return ioctl_fail(EIO);
    v->channel0 = buf[off + 9];
    v->channel1 = buf[off + 11];
    v->channel2 = buf[off + 13];
    v->channel3 = buf[off + 15];
    return 0;
}

}  // namespace

int toc_ioctl(const Device& d, unsigned long request, void* arg, bool& handled) {
    handled = d.block;
    if (!handled) return -1;
    switch (request) {
        case CDROMREADTOCHDR:
            return read_tochdr(d, static_cast<cdrom_tochdr*>(arg));
        case CDROMREADTOCENTRY:
            return read_tocentry(d, static_cast<cdrom_tocentry*>(arg));
        case CDROMSUBCHNL:
            return subchannel(d, static_cast<cdrom_subchnl*>(arg));
        case CDROM_GET_MCN:
            return get_mcn(d, static_cast<cdrom_mcn*>(arg));
        case CDROMVOLREAD:
            return volume(d, static_cast<cdrom_volctrl*>(arg));
        default:
            // Unlike a handler's failure, this -1 comes without errno being set; handled tells the
            // two apart.
            handled = false;
            return -1;
    }
}

}  // namespace vdrive_sg
