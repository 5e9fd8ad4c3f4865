/*
 * Deletes and rebuilds a directory tree that imitates /sys for the configured drives.
 * write_sysfs_tree walks the drives, writes the attributes of each SCSI device, then hands the
 * drive's distinct nodes to write_block or write_generic, which add the node's own directory and
 * the links that lead to it. The output passes through one Writer, which remembers the first
 * failure and lets the rest of the run go on, so success is judged once at the end.
 */
#include "sysfs_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "../protocol.h"

namespace vdrive_sg {
namespace {

// Takes paths relative to root_, without a leading slash. The calls return nothing, so the caller
// looks at error() after the last one.
class Writer {
  public:
    explicit Writer(std::string root) : root_(std::move(root)) {}

    // Directories on the way are made as needed.
    void dir(const std::string& rel) {
        // Only the last component of root_ is made here, so the directory above it must already
        // exist.
        std::string path = root_;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail(path);
        size_t start = 0;
        // Makes one level per turn: block/sr0 gives block, then block/sr0. EEXIST counts as
        // success because many files share the same parents.
        while (start < rel.size()) {
            size_t slash = rel.find('/', start);
            if (slash == std::string::npos) slash = rel.size();
            path += "/" + rel.substr(start, slash - start);
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail(path);
            start = slash + 1;
        }
    }
    // Replaces the whole content of the file. The chmod at the end gives mode 0644 whatever the
    // umask is.
    void file(const std::string& rel, const std::string& text) {
        dir(parent(rel));
        std::string path = root_ + "/" + rel;
        std::ofstream out(path, std::ios::trunc);
        out << text;
        // Buffered text may reach the disk only at the close, so the stream is tested after it; an
        // earlier test could miss a full disk.
        out.close();
        if (!out) fail(path);
        ::chmod(path.c_str(), 0644);
    }
    // symlink does not overwrite, so an existing entry is unlinked first. The target is stored as
    // given and need not exist yet.
    void link(const std::string& rel, const std::string& target) {
        dir(parent(rel));
        std::string path = root_ + "/" + rel;
        ::unlink(path.c_str());
        if (::symlink(target.c_str(), path.c_str()) != 0) fail(path);
    }
    const std::string& error() const { return error_; }

  private:
    static std::string parent(const std::string& rel) {
        size_t slash = rel.find_last_of('/');
        return slash == std::string::npos ? std::string() : rel.substr(0, slash);
    }
    // Reads errno, so it must run straight after the failing operation. Later errors do not
    // replace the first one.
    void fail(const std::string& path) {
        if (error_.empty()) error_ = "cannot write " + path + ": " + std::strerror(errno);
    }

    std::string root_;
    std::string error_;
};

// The relative link from directory `from` to `to`, both relative to the sys root.
std::string relative(const std::string& from, const std::string& to) {
    // Climbs one level for each slash in `from` and one more for its last component: from
    // dev/block, which has one slash, the target block/sr0 becomes ../../block/sr0.
    std::string up;
    for (char c : from)
        if (c == '/') up += "../";
    return up + "../" + to;
}

// The real directory lies under the SCSI device; block, class/block and dev/block only get links
// to it. Major 11 has to match the st_rdev that fill_stat reports, so that a lookup of
// dev/block/11:0 after a stat of sr0 lands here.
void write_block(Writer& w, const std::string& scsi, unsigned minor, unsigned long long size) {
    std::string name = "sr" + std::to_string(minor);
    std::string dir = scsi + "/block/" + name;
    std::string dev = "11:" + std::to_string(minor);
    w.file(dir + "/dev", dev + "\n");
    w.file(dir + "/size", std::to_string(size) + "\n");
    w.file(dir + "/removable", "1\n");
    w.file(dir + "/ro", "0\n");
    w.file(dir + "/range", "1\n");
    w.file(dir + "/ext_range", "1\n");
    w.file(dir + "/hidden", "0\n");
    w.file(dir + "/capability", "119\n");
    w.file(dir + "/alignment_offset", "0\n");
    w.file(dir + "/discard_alignment", "0\n");
    w.file(dir + "/events", "media_change eject_request\n");
    w.file(dir + "/inflight", "       0        0\n");
    w.file(dir + "/stat",
           "       0        0        0        0        0        0        0        0"
           "        0        0        0\n");
    w.file(dir + "/uevent",
           "MAJOR=11\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + name + "\nDEVTYPE=disk\n");
    for (const char* q :
         {"logical_block_size", "physical_block_size", "hw_sector_size", "minimum_io_size"})
        w.file(dir + "/queue/" + q, "2048\n");
    w.file(dir + "/queue/optimal_io_size", "0\n");
    w.file(dir + "/queue/rotational", "1\n");
    w.file(dir + "/queue/read_ahead_kb", "128\n");
    w.file(dir + "/queue/max_sectors_kb", "128\n");
    w.file(dir + "/queue/discard_granularity", "0\n");
    w.file(dir + "/queue/discard_max_bytes", "0\n");
    w.file(dir + "/queue/zoned", "none\n");
    w.file(dir + "/queue/scheduler", "[none] mq-deadline\n");
    w.dir(dir + "/holders");
    w.dir(dir + "/slaves");
    // Three levels up from 0:0:0:0/block/sr0 is the directory that holds 0:0:0:0, so the device's
    // own name is appended to come back down to it.
    w.link(dir + "/device", "../../../" + scsi.substr(scsi.find_last_of('/') + 1));
    // class/block may not exist at this point; the link made in it below creates it.
    w.link(dir + "/subsystem", relative(dir, "class/block"));
    w.link("block/" + name, relative("block", dir));
    w.link("class/block/" + name, relative("class/block", dir));
    w.link("dev/block/" + dev, relative("dev/block", dir));
}

// Same scheme as write_block, for a character node with major 21. The extra `generic` link sits in
// the SCSI device's directory, so with several sg nodes on one drive the last one written holds
// it.
void write_generic(Writer& w, const std::string& scsi, unsigned minor) {
    std::string name = "sg" + std::to_string(minor);
    std::string dir = scsi + "/scsi_generic/" + name;
    std::string dev = "21:" + std::to_string(minor);
    w.file(dir + "/dev", dev + "\n");
    w.file(dir + "/uevent",
           "MAJOR=21\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + name + "\n");
    w.link(dir + "/device", "../../../" + scsi.substr(scsi.find_last_of('/') + 1));
    w.link(dir + "/subsystem", relative(dir, "class/scsi_generic"));
    w.link(scsi + "/generic", "scsi_generic/" + name);
    w.link("class/scsi_generic/" + name, relative("class/scsi_generic", dir));
    w.link("dev/char/" + dev, relative("dev/char", dir));
}

}  // namespace

// ids and size_blocks are indexed by drive number, so both need at least as many entries as
// config.drives.
bool write_sysfs_tree(const Config& config, const std::vector<Identity>& ids,
                      const std::vector<unsigned long long>& size_blocks, std::string& error) {
    std::string root = config.dir + "/" + kSysName;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);  // a tree of an earlier daemon's devices
    Writer w(root);
    // The driver links below point here and no file is written inside it, so it has to be made
    // explicitly.
    w.dir("bus/scsi/drivers/sr");
    for (size_t d = 0; d < config.drives.size(); ++d) {
        // host d, channel 0, target 0, lun 0: the address SCSI_IOCTL_GET_IDLUN reports.
        std::string h = std::to_string(d);
        // extras_of in the preload library builds the same name from Device::host, so the two must
        // agree.
        std::string hctl = h + ":0:0:0";
        std::string scsi = std::string(kSysDevices) + "/host" + h + "/target" + h + ":0:0/" + hctl;
        const Identity& id = ids[d];
        w.file(scsi + "/vendor", id.vendor + "\n");
        w.file(scsi + "/model", id.model + "\n");
        w.file(scsi + "/rev", id.rev + "\n");
        w.file(scsi + "/type", "5\n");
        w.file(scsi + "/scsi_level", "6\n");
        w.file(scsi + "/state", "running\n");
        w.file(scsi + "/device_blocked", "0\n");
        w.file(scsi + "/queue_depth", "1\n");
        w.file(scsi + "/uevent", "DEVTYPE=scsi_device\nDRIVER=sr\nMODALIAS=scsi:t-0x05\n");
        w.link(scsi + "/subsystem", relative(scsi, "bus/scsi"));
        w.link(scsi + "/driver", relative(scsi, "bus/scsi/drivers/sr"));
        w.link("bus/scsi/devices/" + hctl, relative("bus/scsi/devices", scsi));
        // Several paths may name one node. The key is kind and minor, so sr0 and sg0 count as two,
        // while a second path to sr0 is skipped.
        std::set<std::pair<bool, unsigned>> done;
        for (const auto& p : config.drives[d].paths) {
            if (!done.insert({p.block, p.minor}).second) continue;
            if (p.block)
                write_block(w, scsi, p.minor, size_blocks[d]);
            else
                write_generic(w, scsi, p.minor);
        }
    }
    error = w.error();
    return error.empty();
}

}  // namespace vdrive_sg
