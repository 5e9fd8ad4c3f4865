"""Checks of the device shim itself, run under LD_PRELOAD with /dev/sr0 and /dev/sg0 served:
node types, descriptors recognised by what they are (dup, /dev/fd, fork and exec), listings."""
import fcntl, os, stat, struct, subprocess, sys

SG_GET_VERSION_NUM = 0x2282
SCSI_IOCTL_GET_IDLUN = 0x5382

def version(fd):
    return struct.unpack("i", fcntl.ioctl(fd, SG_GET_VERSION_NUM, b"\0" * 4))[0]

def main():
    if len(sys.argv) > 1:  # child: an inherited descriptor still is the device
        fd = int(sys.argv[1])
        assert version(fd) >= 30000
        return 0
    sr, sg = os.stat("/dev/sr0"), os.stat("/dev/sg0")
    assert stat.S_ISBLK(sr.st_mode) and os.major(sr.st_rdev) == 11, "sr0 not block 11"
    assert stat.S_ISCHR(sg.st_mode) and os.major(sg.st_rdev) == 21, "sg0 not char 21"
    fd = os.open("/dev/sr0", os.O_RDONLY | os.O_NONBLOCK)
    assert stat.S_ISBLK(os.fstat(fd).st_mode), "fstat of an sr0 fd"
    assert version(fd) >= 30000
    dup = os.dup(fd)
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 50)
    os.close(fd)
    assert version(dup) >= 30000 and version(high) >= 30000, "dup'd fds"
    assert stat.S_ISBLK(os.stat("/dev/fd/%d" % dup).st_mode), "/dev/fd/N of the device"
    idlun = struct.unpack("ii", fcntl.ioctl(dup, SCSI_IOCTL_GET_IDLUN, b"\0" * 8))
    assert idlun[0] >> 24 == 0
    os.set_inheritable(dup, True)
    subprocess.run([sys.executable, __file__, str(dup)], check=True, close_fds=False)
    pid = os.fork()
    if pid == 0:
        os._exit(0 if version(dup) >= 30000 else 1)
    assert os.waitpid(pid, 0)[1] == 0, "fd after fork"
    assert "sr0" in os.listdir("/dev") and "sg0" in os.listdir("/dev"), "/dev listing"
    if os.path.isdir("/sys/block"):
        assert "sr0" in os.listdir("/sys/block"), "/sys/block listing"
    print("shim checks passed")
    return 0

sys.exit(main())
