/*
 * Serves byte-oriented reads and whole-block writes on a virtual device by turning them into block
 * commands of at most 32 blocks. device_read and device_write take the position from the
 * descriptor, call device_pread or device_pwrite, and move the position on by the bytes
 * transferred. That position lives in the open placeholder file, so duplicated descriptors share
 * it as they would on a real device.
 */
#include "blockio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "real.h"
#include "scsi.h"
#include "trace.h"

namespace vdrive_sg {
namespace {

constexpr uint32_t kBlock = 2048;
// At 2048 bytes a block this makes 64 KiB per command, which is also the size of the intermediate
// buffer in device_pread.
constexpr uint32_t kChunkBlocks = 32;

ssize_t fail(int err) {
    errno = err;
    return -1;
}

}  // namespace

ssize_t device_pread(const Device& d, int fd, void* buf, size_t n, off_t off) {
    (void)fd;
    if (!d.block) return fail(EINVAL);
    if (off < 0) return fail(EINVAL);
    if (n == 0) return 0;
    uint64_t blocks = 0;
    uint32_t block_len = kBlock;
    if (!read_capacity(d, blocks, block_len)) return fail(EIO);
    uint64_t size = blocks * kBlock;
    if (uint64_t(off) >= size) return 0;
    // Compared with the remainder, so no sum of off and n can overflow. With 10 blocks (20480
    // bytes), offset 20000 and n 1000 leave 480.
    if (n > size - uint64_t(off)) n = size_t(size - uint64_t(off));
    std::vector<uint8_t> tmp(kChunkBlocks * kBlock);
    size_t done = 0;
    while (done < n) {
        uint64_t pos = uint64_t(off) + done;
        uint32_t lba = uint32_t(pos / kBlock);
        size_t skip = size_t(pos % kBlock);
        size_t want = std::min(n - done, tmp.size() - skip);
        // Rounded up to cover a range that starts or ends inside a block: offset 2000 and n 100
        // give lba 0, skip 2000 and (2000 + 100 + 2047) / 2048 = 2 blocks.
        uint32_t count = uint32_t((skip + want + kBlock - 1) / kBlock);
        if (int err = read_blocks(d, lba, count, tmp.data())) {
            // Data already copied is returned as a short read; the error is reported only when
            // nothing was read.
            if (done) break;
            return fail(err);
        }
        std::memcpy(static_cast<uint8_t*>(buf) + done, tmp.data() + skip, want);
        done += want;
    }
    return ssize_t(done);
}

ssize_t device_pwrite(const Device& d, int fd, const void* buf, size_t n, off_t off) {
    if (!d.block) return fail(EINVAL);
    int fl = VSG_REAL(fcntl)(fd, F_GETFL);
    // The data goes to the drive and not through fd, so the kernel does not check the access mode
    // for us.
    if (fl >= 0 && (fl & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    if (off < 0 || off % kBlock || n % kBlock) return fail(EINVAL);
    size_t done = 0;
    while (done < n) {
        uint32_t lba = uint32_t((uint64_t(off) + done) / kBlock);
        // A write of 100 blocks goes out as 32, 32, 32 and 4.
        uint32_t count = uint32_t(std::min<size_t>((n - done) / kBlock, kChunkBlocks));
        if (int err = write_blocks(d, lba, count, static_cast<const uint8_t*>(buf) + done)) {
            if (done) break;
            return fail(err);
        }
        done += size_t(count) * kBlock;
    }
    return ssize_t(done);
}

ssize_t device_read(const Device& d, int fd, void* buf, size_t n) {
    if (!d.block) {
        trace("read on %s: the sg read/write interface is not served", d.path.c_str());
        return fail(EINVAL);
    }
    off_t pos = VSG_REAL(lseek)(fd, 0, SEEK_CUR);
    ssize_t got = device_pread(d, fd, buf, n, pos);
    if (got > 0) VSG_REAL(lseek)(fd, pos + got, SEEK_SET);
    return got;
}

ssize_t device_write(const Device& d, int fd, const void* buf, size_t n) {
    if (!d.block) {
        trace("write on %s: the sg read/write interface is not served", d.path.c_str());
        return fail(EINVAL);
    }
    off_t pos = VSG_REAL(lseek)(fd, 0, SEEK_CUR);
    ssize_t put = device_pwrite(d, fd, buf, n, pos);
    if (put > 0) VSG_REAL(lseek)(fd, pos + put, SEEK_SET);
    return put;
}

off_t device_lseek(const Device& d, int fd, off_t off, int whence) {
    if (!d.block) return off_t(fail(ESPIPE));
    if (whence == SEEK_END) {
        uint64_t blocks = 0;
        uint32_t block_len = kBlock;
        if (!read_capacity(d, blocks, block_len)) blocks = 0;
        // The placeholder's own length is not the medium's, so the end is computed: 1000 blocks
        // and off -2048 give 2045952. Without a readable capacity the end is 0.
        off = off_t(blocks * kBlock) + off;
        whence = SEEK_SET;
    }
    return VSG_REAL(lseek)(fd, off, whence);
}

}  // namespace vdrive_sg
