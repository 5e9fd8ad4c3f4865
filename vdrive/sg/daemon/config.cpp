/*
 * Turns the daemon's command line into a Config and publishes that Config as a text table in the
 * state directory. parse_args walks the words once and hands each --drive value to parse_drive,
 * which splits it and classifies its device paths; a drive's position in Config::drives is its
 * number from then on. write_state_dir expects a Config that parse_args accepted, and creates the
 * node files before the table that names them is renamed into place.
 */
#include "config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>

#include "../protocol.h"

namespace vdrive_sg {
namespace {

// /dev/sgN is the generic (character) device; anything else is a CD-ROM block device.
DevicePath classify(const std::string& path, unsigned fallback_minor) {
    DevicePath d;
    d.path = path;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // base name.
    std::string base = path.substr(path.find_last_of('/') + 1);
    d.block = base.rfind("sg", 0) != 0;
    size_t digits = base.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(base[digits - 1]))) --digits;
    // /dev/sr1 has the base sr1 and gets minor 1; /dev/cdrom ends in no digit and takes the
    // fallback.
    d.minor = digits < base.size() ? unsigned(std::stoul(base.substr(digits))) : fallback_minor;
    return d;
}

bool parse_drive(const std::string& arg, unsigned index, DriveSpec& spec) {
    // The first '=' splits the argument, so a disc name may contain '=' but a device path may not.
    // Without one, eq is npos and the whole argument is paths.
    size_t eq = arg.find('=');
    std::string paths = arg.substr(0, eq);
    if (eq != std::string::npos) spec.disc = arg.substr(eq + 1);
    size_t start = 0;
    // The <= matters: for "/dev/sr0," start reaches 9, the length, and the empty last piece is
    // still examined and rejected.
    while (start <= paths.size()) {
        size_t comma = paths.find(',', start);
        std::string p =
            paths.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (p.empty() || p[0] != '/') return false;
        spec.paths.push_back(classify(p, index));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !spec.paths.empty();
}

}  // namespace

std::optional<Config> parse_args(int argc, char** argv, std::string& error) {
    Config c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the word after the flag and advances i, so the loop does not read it again as a
        // flag; gives nothing when the flag is the last word.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--dir") {
            auto v = value();
            if (!v) break;
            c.dir = *v;
        } else if (a == "--log") {
            auto v = value();
            if (!v) break;
            c.log_path = *v;
        } else if (a == "--no-power-on-attention") {
            c.no_power_on_attention = true;
        } else if (a == "--drive") {
            auto v = value();
            DriveSpec spec;
            // The count before push_back is the new drive's number, which also serves as the minor
            // for its paths that end in no digits.
            if (!v || !parse_drive(*v, unsigned(c.drives.size()), spec)) {
                error = "bad --drive (PATH[,PATH...][=DISC]): " + (v ? *v : std::string());
                return std::nullopt;
            }
            c.drives.push_back(spec);
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (c.dir.empty() || c.drives.empty()) {
        error = "need --dir DIR and at least one --drive";
        return std::nullopt;
    }
    return c;
}

bool write_state_dir(const Config& config, std::string& error) {
    ::mkdir(config.dir.c_str(), 0755);
    // The mkdir result is not examined because the directory may already exist; if it could not be
    // made, opening the table's temporary file fails instead.
    std::string table = config.dir + "/" + kDevicesName;
    std::string tmp = table + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    for (size_t d = 0; d < config.drives.size(); ++d) {
        const auto& spec = config.drives[d];
        for (size_t k = 0; k < spec.paths.size(); ++k) {
            const auto& p = spec.paths[k];
            // A regular file per device path: the fds the library hands out are fds of this
            // file, so dup, fork and exec keep them, and fstat's identity names the device.
            std::string node = config.dir + "/node-" + std::to_string(d) + "-" + std::to_string(k);
            // An existing node file is opened as it is, neither truncated nor replaced, so it
            // keeps its identity across restarts. The fchmod is needed because the umask cuts down
            // the mode given to open.
            int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                error = "cannot create " + node + ": " + std::strerror(errno);
                return false;
            }
            ::fchmod(fd, 0666);
            ::close(fd);
            // path kind drive minor host channel id lun node
            out << p.path << ' ' << (p.block ? "sr" : "sg") << ' ' << d << ' ' << p.minor << ' '
                << d << " 0 0 0 " << node << '\n';
        }
    }
    out.close();
    // Testing the stream after close also catches errors that show only when buffered text is
    // written out. The rename replaces the old table in one step, so a reader finds either the old
    // or the complete new one.
    if (!out || ::rename(tmp.c_str(), table.c_str()) != 0) {
        error = "cannot write " + table;
        return false;
    }
    return true;
}

}  // namespace vdrive_sg
