// DVD_READ_STRUCT: READ DVD STRUCTURE (MMC-5 6.22) for the structures the cdrom driver knows
// (physical format of one layer, copyright, disc key, BCA, manufacturing information), its
// answer placed in the dvd_struct as dvd_read_struct places it.
#include <linux/cdrom.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ioctls.h"
#include "scsi.h"

namespace vdrive_sg {
namespace {

// The size of `buf` becomes the allocation length, so callers size it as the 4-byte header plus
// the payload they want. The result is 0 or an errno value, which callers turn into the ioctl's
// failure. The AGID fills the top two bits of byte 10, so 1 is sent as 40 hex.
int read_structure(const Device& d, uint8_t layer, uint8_t format, uint8_t agid,
                   std::vector<uint8_t>& buf) {
    auto len = uint16_t(buf.size());
    ScsiResult r;
    int err = sr_command(d,
                         {0xAD, 0, 0, 0, 0, 0, layer, format, uint8_t(len >> 8), uint8_t(len),
                          uint8_t(agid << 6), 0},
                         Dir::In, buf.data(), len, r);
    if (err) return err;
    // Only the header is required. Payload bytes the drive didn't send keep the zeros the vector
    // was created with.
    return r.transferred >= 4 ? 0 : EIO;
}

int physical(const Device& d, dvd_physical& s) {
    // Must come before layer_num is used as an index into s.layer below.
    if (s.layer_num >= DVD_LAYERS) return ioctl_fail(EINVAL);
    // The last payload byte used is b[16], hence 17 after the header.
    std::vector<uint8_t> buf(4 + 17);
    if (int err = read_structure(d, s.layer_num, DVD_STRUCT_PHYSICAL, 0, buf))
        return ioctl_fail(err);
    const uint8_t* b = buf.data() + 4;
    dvd_layer& l = s.layer[s.layer_num];
    std::memset(&l, 0, sizeof l);
    l.book_version = b[0] & 0x0F;
    l.book_type = b[0] >> 4;
    l.min_rate = b[1] & 0x0F;
    l.disc_size = b[1] >> 4;
    // Byte 2 packs three fields: 31 hex gives layer type 1, track path 1 and nlayers 1.
    l.layer_type = b[2] & 0x0F;
    l.track_path = (b[2] >> 4) & 1;
    l.nlayers = (b[2] >> 5) & 3;
    l.track_density = b[3] & 0x0F;
    l.linear_density = b[3] >> 4;
    // Sector numbers are 24 bits wide in 4-byte slots, so each read skips the slot's first byte.
    l.start_sector = be24(b + 5);
    l.end_sector = be24(b + 9);
    l.end_sector_l0 = be24(b + 13);
    l.bca = b[16] >> 7;
    return 0;
}

int copyright(const Device& d, dvd_copyright& s) {
    std::vector<uint8_t> buf(8);
    if (int err = read_structure(d, s.layer_num, DVD_STRUCT_COPYRIGHT, 0, buf))
        return ioctl_fail(err);
    s.cpst = buf[4];
    s.rmi = buf[5];
    return 0;
}

int disckey(const Device& d, dvd_disckey& s) {
    std::vector<uint8_t> buf(4 + sizeof s.value);
    if (int err = read_structure(d, 0, DVD_STRUCT_DISCKEY, uint8_t(s.agid), buf))
        return ioctl_fail(err);
    std::memcpy(s.value, buf.data() + 4, sizeof s.value);
    return 0;
}

int bca(const Device& d, dvd_bca& s) {
    std::vector<uint8_t> buf(4 + sizeof s.value);
    if (int err = read_structure(d, 0, DVD_STRUCT_BCA, 0, buf)) return ioctl_fail(err);
    s.len = buf[0] << 8 | buf[1];
    // The length comes from the drive and is checked before it sizes the copy.
    if (s.len < 12 || s.len > int(sizeof s.value)) return ioctl_fail(EIO);
    std::memcpy(s.value, buf.data() + 4, size_t(s.len));
    return 0;
}

int manufact(const Device& d, dvd_manufact& s) {
    std::vector<uint8_t> buf(4 + sizeof s.value);
    if (int err = read_structure(d, s.layer_num, DVD_STRUCT_MANUFACT, 0, buf))
        return ioctl_fail(err);
    s.len = buf[0] << 8 | buf[1];
    // An oversized length is cut rather than refused, unlike in bca: 2050 becomes 2048, the size
    // of the array.
    if (s.len > int(sizeof s.value)) s.len = int(sizeof s.value);
    std::memcpy(s.value, buf.data() + 4, size_t(s.len));
    return 0;
}

}  // namespace

int dvd_ioctl(const Device& d, unsigned long request, void* arg, bool& handled) {
    // `handled` stays true for each DVD_READ_STRUCT on a block node, so EINVAL for an unknown type
    // is final.
    handled = d.block && request == DVD_READ_STRUCT;
    if (!handled) return -1;
    auto* s = static_cast<dvd_struct*>(arg);
    if (!s) return ioctl_fail(EFAULT);
    // The type selects which member of the dvd_struct union holds the inputs and receives the
    // answer.
    switch (s->type) {
        case DVD_STRUCT_PHYSICAL:
            return physical(d, s->physical);
        case DVD_STRUCT_COPYRIGHT:
            return copyright(d, s->copyright);
        case DVD_STRUCT_DISCKEY:
            return disckey(d, s->disckey);
        case DVD_STRUCT_BCA:
            return bca(d, s->bca);
        case DVD_STRUCT_MANUFACT:
            return manufact(d, s->manufact);
        default:
            return ioctl_fail(EINVAL);
    }
}

}  // namespace vdrive_sg
