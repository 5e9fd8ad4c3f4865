"""A front end asking for DVD-R disc at once on a disc that already holds a session, through
SG_IO on /dev/sg0: page 05 write type 2 is taken, then RESERVE TRACK and WRITE at the next
writable address must be refused with ILLEGAL MODE FOR THIS TRACK (5/64/00), as real drives
refuse them, and incremental writing must still be offered. Prints one line per step."""
import ctypes, fcntl, os, struct, sys

SG_IO = 0x2285
NONE, TO_DEV, FROM_DEV = -1, -2, -3
HDR = "iiBBHIPPPIIiPBBBBHHiII"  # struct sg_io_hdr


def command(fd, cdb, direction=NONE, data=b"", length=0):
    cdb_buf = ctypes.create_string_buffer(bytes(cdb), len(cdb))
    sense = ctypes.create_string_buffer(32)
    n = len(data) if direction == TO_DEV else length
    buf = ctypes.create_string_buffer(bytes(data), max(n, 1))
    hdr = bytearray(struct.pack(HDR, ord("S"), direction, len(cdb), 32, 0, n,
                                ctypes.addressof(buf) if n else 0, ctypes.addressof(cdb_buf),
                                ctypes.addressof(sense), 30000, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0))
    fcntl.ioctl(fd, SG_IO, hdr, True)
    fields = struct.unpack(HDR, hdr)
    status, sb_len = fields[13], fields[16]
    key = (sense.raw[2] & 0x0F, sense.raw[12], sense.raw[13]) if status and sb_len else None
    return status, key, buf.raw[:n]


def sense_text(key):
    return "GOOD" if key is None else "%X/%02X/%02X" % key


def main():
    fd = os.open("/dev/sg0", os.O_RDWR | os.O_NONBLOCK)
    for _ in range(4):  # past unit attentions
        if command(fd, [0x00, 0, 0, 0, 0, 0])[0] == 0:
            break
    status, key, page = command(fd, [0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, 60, 0], FROM_DEV, length=60)
    if status:
        print("MODE SENSE page 05:", sense_text(key))
        return 1
    page = bytearray(page)
    page[0:2] = b"\0\0"
    page[8] &= 0x3F
    page[10] = (page[10] & 0xE0) | 0x02  # write type 2: disc at once
    page[11] = page[11] & 0xF0            # multi-session 00b
    page[12] = 8                          # data block type: mode 1
    status, key, _ = command(fd, [0x55, 0x10, 0, 0, 0, 0, 0, 0, len(page), 0], TO_DEV, page)
    print("MODE SELECT write type 2:", sense_text(key))
    failed = status != 0
    status, key, _ = command(fd, [0x53, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0])
    print("RESERVE TRACK 1000:", sense_text(key))
    failed |= key != (5, 0x64, 0)
    _, _, info = command(fd, [0x52, 1, 0, 0, 0, 0xFF, 0, 0, 28, 0], FROM_DEV, length=28)
    nwa = struct.unpack(">I", info[12:16])[0]
    cdb = [0x2A, 0] + list(struct.pack(">I", nwa)) + [0, 0, 16, 0]
    status, key, _ = command(fd, cdb, TO_DEV, bytes(16 * 2048))
    print("WRITE at %d:" % nwa, sense_text(key))
    failed |= key != (5, 0x64, 0)
    page[10] &= 0xF0  # back to incremental
    page[11] = (page[11] & 0x0F) | 0xC0
    status, key, _ = command(fd, [0x55, 0x10, 0, 0, 0, 0, 0, 0, len(page), 0], TO_DEV, page)
    print("MODE SELECT write type 0:", sense_text(key))
    failed |= status != 0
    return 1 if failed else 0


sys.exit(main())
