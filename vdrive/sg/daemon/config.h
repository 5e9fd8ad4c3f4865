// What vdrive-sgd serves: its state directory and, per drive, the device paths that stand for
// it and the disc it starts with. Written to the state directory for the preload library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vdrive_sg {

struct DevicePath {
    std::string path;   // /dev/sr0, /dev/sg0, ...
    bool block = true;  // sr (block, major 11) or sg (character, major 21)
    unsigned minor = 0;
};

struct DriveSpec {
    std::vector<DevicePath> paths;
    std::string disc;  // empty: the drive starts without a medium
};

struct Config {
    std::string dir;
    std::string log_path;  // command log, one line per command; empty: none
    bool no_power_on_attention = false;
    std::vector<DriveSpec> drives;
};

// Parses the command line; on error returns nothing and sets `error`.
std::optional<Config> parse_args(int argc, char** argv, std::string& error);

// Creates the placeholder files and the devices table in the state directory.
bool write_state_dir(const Config& config, std::string& error);

}  // namespace vdrive_sg
