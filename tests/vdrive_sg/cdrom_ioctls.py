"""The cdrom driver's requests through the shim, against what the discs hold:
  cdrom_ioctls.py CD_DEVICE ISO AUDIO_LBA WAVE DVD_DEVICE
CD_DEVICE holds a mode 1 track of ISO at 0 and an audio track of WAVE at AUDIO_LBA, with the
catalogue number 0123456789012; DVD_DEVICE a pressed DVD-ROM. Prints one line per failed
check and exits 1 on any."""
import ctypes, errno, fcntl, os, struct, sys

CDROMSUBCHNL, CDROMREADMODE1, CDROMREADTOCHDR, CDROMREADTOCENTRY = 0x530B, 0x530D, 0x5305, 0x5306
CDROMREADAUDIO, CDROMREADRAW, CDROM_GET_MCN, DVD_READ_STRUCT = 0x530E, 0x5314, 0x5311, 0x5390
CDROM_LBA, CDROM_MSF, LEADOUT = 1, 2, 0xAA
failures = []

def check(ok, what):
    if not ok:
        failures.append(what)

def msf(lba):
    f = lba + 150
    return f // 4500, f // 75 % 60, f % 75

def tocentry(fd, track, fmt):
    b = bytearray(struct.pack("=BBBxiB3x", track, 0, fmt, 0, 0))
    fcntl.ioctl(fd, CDROMREADTOCENTRY, b)
    return b

def main():
    cd, iso, audio_lba, wave, dvd = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
    image = open(iso, "rb").read()
    samples = open(wave, "rb").read()[44:]
    fd = os.open(cd, os.O_RDONLY | os.O_NONBLOCK)

    hdr = bytearray(2)
    fcntl.ioctl(fd, CDROMREADTOCHDR, hdr)
    check(list(hdr) == [1, 2], "CDROMREADTOCHDR: tracks %s, not 1 to 2" % list(hdr))
    for track, lba, data in ((1, 0, True), (2, audio_lba, False)):
        e = tocentry(fd, track, CDROM_LBA)
        got = struct.unpack_from("=i", e, 4)[0]
        check(got == lba, "CDROMREADTOCENTRY %d (LBA): %d, not %d" % (track, got, lba))
        check(bool(e[1] >> 4 & 4) == data, "CDROMREADTOCENTRY %d: control %x" % (track, e[1] >> 4))
        check(e[8] == (1 if data else 0), "CDROMREADTOCENTRY %d: data mode %d" % (track, e[8]))
        e = tocentry(fd, track, CDROM_MSF)
        check(tuple(e[4:7]) == msf(lba), "CDROMREADTOCENTRY %d (MSF): %s" % (track, tuple(e[4:7])))
    try:
        tocentry(fd, 1, 7)
        check(False, "CDROMREADTOCENTRY of an unknown address format was taken")
    except OSError as x:
        check(x.errno == errno.EINVAL, "CDROMREADTOCENTRY, unknown format: %s" % x)

    b = bytearray(2352)
    b[0:3] = bytes(msf(16))
    fcntl.ioctl(fd, CDROMREADMODE1, b)
    check(b[:2048] == image[16 * 2048:17 * 2048], "CDROMREADMODE1 of block 16 differs from the image")
    b = bytearray(2352)
    b[0:3] = bytes(msf(16))
    fcntl.ioctl(fd, CDROMREADRAW, b)
    check(b[:12] == b"\0" + b"\xff" * 10 + b"\0", "CDROMREADRAW: no sync pattern")
    check(b[12:16] == bytes([0x00, 0x02, 0x16, 0x01]), "CDROMREADRAW: header %s" % b[12:16].hex())
    check(b[16:16 + 2048] == image[16 * 2048:17 * 2048], "CDROMREADRAW: user data differs")

    buf = ctypes.create_string_buffer(3 * 2352)
    ra = struct.pack("=iB3xi4xQ", audio_lba + 5, CDROM_LBA, 3, ctypes.addressof(buf))
    fcntl.ioctl(fd, CDROMREADAUDIO, bytearray(ra))
    check(buf.raw == samples[5 * 2352:8 * 2352], "CDROMREADAUDIO: blocks 5-7 differ from the WAVE")
    ra = struct.pack("=3sxB3xi4xQ", bytes(msf(audio_lba)), CDROM_MSF, 1, ctypes.addressof(buf))
    fcntl.ioctl(fd, CDROMREADAUDIO, bytearray(ra))
    check(buf.raw[:2352] == samples[:2352], "CDROMREADAUDIO (MSF): block 0 differs from the WAVE")
    for n in (0, 76):
        try:
            fcntl.ioctl(fd, CDROMREADAUDIO, bytearray(struct.pack("=iB3xi4xQ", audio_lba, CDROM_LBA, n, ctypes.addressof(buf))))
            check(False, "CDROMREADAUDIO of %d frames was taken" % n)
        except OSError as x:
            check(x.errno == errno.EINVAL, "CDROMREADAUDIO of %d frames: %s" % (n, x))

    mcn = bytearray(14)
    fcntl.ioctl(fd, CDROM_GET_MCN, mcn)
    check(bytes(mcn[:13]) == b"0123456789012", "CDROM_GET_MCN: %r" % bytes(mcn))
    q = bytearray(struct.pack("=B15x", CDROM_LBA))
    fcntl.ioctl(fd, CDROMSUBCHNL, q)
    check(q[0] == CDROM_LBA and q[1] in (0x11, 0x12, 0x13, 0x14, 0x15, 0x00),
          "CDROMSUBCHNL: format %d, audio status %#x" % (q[0], q[1]))

    s = bytearray(2060)  # a dvd_struct: type 0 (physical), layer 0
    try:
        fcntl.ioctl(fd, DVD_READ_STRUCT, s)
        check(False, "DVD_READ_STRUCT on a CD was answered")
    except OSError as x:
        check(x.errno == errno.EIO, "DVD_READ_STRUCT on a CD: %s, not EIO" % x)
    os.close(fd)

    fd = os.open(dvd, os.O_RDONLY | os.O_NONBLOCK)
    s = bytearray(2060)
    fcntl.ioctl(fd, DVD_READ_STRUCT, s)
    layer = s[4:24]
    start, end = struct.unpack_from("=II", layer, 8)
    check(layer[0] >> 4 == 0, "DVD_READ_STRUCT: book type %d, not 0 (DVD-ROM)" % (layer[0] >> 4))
    check(start == 0x30000, "DVD_READ_STRUCT: data starts at %#x, not 30000h" % start)
    check(end - start + 1 >= len(image) // 2048, "DVD_READ_STRUCT: data area ends at %#x" % end)
    s = bytearray(2060)
    s[0] = 1  # copyright
    fcntl.ioctl(fd, DVD_READ_STRUCT, s)
    check(s[2] == 0, "DVD_READ_STRUCT copyright: protection %d on a disc without" % s[2])
    s = bytearray(2060)
    s[0:2] = bytes([0, 4])  # physical, a layer beyond the driver's four
    try:
        fcntl.ioctl(fd, DVD_READ_STRUCT, s)
        check(False, "DVD_READ_STRUCT of layer 4 was taken")
    except OSError as x:
        check(x.errno == errno.EINVAL, "DVD_READ_STRUCT of layer 4: %s" % x)

    for f in failures:
        print(f)
    print("%d checks failed" % len(failures) if failures else "cdrom ioctls agree with the discs")
    return 1 if failures else 0

sys.exit(main())
