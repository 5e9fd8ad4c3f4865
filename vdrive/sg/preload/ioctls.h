// ioctl requests on a virtual device, answered as the Linux sg, sr and cdrom drivers do.
// Each returns the ioctl's result (-1 with errno on failure); `handled` is false for
// requests the family does not know.
#pragma once

#include <cerrno>
#include <cstdint>

#include "devices.h"

namespace vdrive_sg {

// Helpers of the families: an ioctl's failure, and big-endian fields of command answers.
inline int ioctl_fail(int err) {
    errno = err;
    return -1;
}
inline uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// SG_IO, the sg driver's own requests and the SCSI_IOCTL_* ones (sg and sr alike).
int sg_ioctl(const Device& d, int fd, unsigned long request, void* arg, bool& handled);
// CDROM_* and the block-device requests (sr only).
int cdrom_ioctl(const Device& d, int fd, unsigned long request, void* arg, bool& handled);
// The disc's tables: TOC header and entries, sub-channel, catalogue number (sr only).
int toc_ioctl(const Device& d, unsigned long request, void* arg, bool& handled);
// Sector reads by READ CD: CDROMREADMODE1/MODE2/RAW and CDROMREADAUDIO (sr only).
int cdread_ioctl(const Device& d, unsigned long request, void* arg, bool& handled);
// DVD_READ_STRUCT (sr only).
int dvd_ioctl(const Device& d, unsigned long request, void* arg, bool& handled);

}  // namespace vdrive_sg
