// vdrive-sgd: holds vdrive discs, one vdrive::Drive per configured device, and serves their
// SCSI commands over a Unix socket to the preload library (libvdrive-sg.so).
//
//   vdrive-sgd --dir STATE_DIR --drive /dev/sr0,/dev/sg0=DISC [--drive ...] [--log FILE]
//
//   vdrive-sgd --dir STATE_DIR --control eject|close|flush|load DRIVE [DISC]
//
// STATE_DIR receives the devices table, one placeholder file per device path and `socket`,
// a link to the socket in a private runtime folder (see runtime_dir.h). Runs in the
// foreground until SIGTERM or SIGINT; every disc is flushed on exit.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "../protocol.h"
#include "config.h"
#include "control.h"
#include "runtime_dir.h"
#include "server.h"
#include "sysfs_tree.h"

namespace {

int g_stop_pipe[2] = {-1, -1};

void on_signal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_stop_pipe[1], &c, 1);
}

// INQUIRY's vendor, product and revision fields, as the SCSI layer keeps them.
vdrive_sg::Identity identity(vdrive::Drive& d) {
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    vdrive::CommandResult r = d.execute(inquiry, sizeof inquiry, vdrive::Direction::In, data, 36);
    if (!r.good()) return {};
    auto field = [&](size_t at, size_t len) {
        return std::string(reinterpret_cast<const char*>(data) + at, len);
    };
    return {field(8, 8), field(16, 16), field(32, 4)};
}

// READ CAPACITY in 512-byte sectors, as the block device's size; 0 without a readable medium.
unsigned long long size_in_sectors(vdrive::Drive& d) {
    const uint8_t capacity[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t data[8] = {};
    vdrive::CommandResult r = d.execute(capacity, sizeof capacity, vdrive::Direction::In, data, 8);
    if (!r.good()) return 0;
    unsigned long long last =
        uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    return (last + 1) * 4;
}

int run(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--dir" && std::string(argv[3]) == "--control")
        return vdrive_sg::run_control(argv[2], argc - 4, argv + 4);
    std::string error;
    auto config = vdrive_sg::parse_args(argc, argv, error);
    if (!config) {
        std::fprintf(stderr, "vdrive-sgd: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::unique_ptr<vdrive::Drive>> drives;
    vdrive::DriveSettings settings;
    settings.power_on_attention = !config->no_power_on_attention;
    try {
        for (const auto& spec : config->drives) {
            drives.push_back(spec.disc.empty()
                                 ? std::make_unique<vdrive::Drive>(settings)
                                 : std::make_unique<vdrive::Drive>(spec.disc, settings));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vdrive-sgd: %s\n", e.what());
        return 1;
    }
    // The Linux sr driver probes each drive when it attaches (TEST UNIT READY until no unit
    // attention), so programs never see the power-on attention: neither do ours.
    for (auto& d : drives) {
        const uint8_t tur[6] = {0x00, 0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            vdrive::CommandResult r =
                d->execute(tur, sizeof tur, vdrive::Direction::None, nullptr, 0);
            if (r.good() || r.sense().key != 0x06) break;
        }
    }
    std::vector<vdrive_sg::Identity> ids;
    std::vector<unsigned long long> sizes;
    for (auto& d : drives) {
        ids.push_back(identity(*d));
        sizes.push_back(size_in_sectors(*d));
    }
    if (!vdrive_sg::write_state_dir(*config, error) ||
        !vdrive_sg::write_sysfs_tree(*config, ids, sizes, error)) {
        std::fprintf(stderr, "vdrive-sgd: %s\n", error.c_str());
        return 1;
    }
    if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    vdrive_sg::RuntimeDir runtime;
    vdrive_sg::Server server(std::move(drives), config->log_path);
    if (!runtime.create(error) || !server.listen(runtime.socket_path(), error) ||
        !runtime.link_from(config->dir, error)) {
        std::fprintf(stderr, "vdrive-sgd: %s\n", error.c_str());
        return 1;
    }
    {
        std::ofstream pid(config->dir + "/" + vdrive_sg::kPidName, std::ios::trunc);
        pid << ::getpid() << '\n';
    }
    server.run(g_stop_pipe[0]);
    server.stop();
    ::unlink((config->dir + "/" + vdrive_sg::kPidName).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vdrive-sgd: %s\n", e.what());
        return 1;
    }
}
