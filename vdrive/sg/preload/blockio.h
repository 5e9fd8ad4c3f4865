// read/write/lseek on a virtual device's descriptor: the sr driver's block interface in
// 2048-byte blocks (READ(10)/WRITE(10)); the sg driver's read/write interface is not served.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "devices.h"

namespace vdrive_sg {

ssize_t device_pread(const Device& d, int fd, void* buf, size_t n, off_t off);
ssize_t device_pwrite(const Device& d, int fd, const void* buf, size_t n, off_t off);
ssize_t device_read(const Device& d, int fd, void* buf, size_t n);
ssize_t device_write(const Device& d, int fd, const void* buf, size_t n);
off_t device_lseek(const Device& d, int fd, off_t off, int whence);

}  // namespace vdrive_sg
