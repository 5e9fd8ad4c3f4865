// Small questions to the drive shared by the recognition steps: READ DISC INFORMATION
// taken apart, and whether a feature is current.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "device/device.h"

namespace rv {

struct DiscInformation {
    uint8_t raw[34];
    int disc_status() const { return raw[2] & 0x03; }
    int last_session_state() const { return (raw[2] >> 2) & 0x03; }
    bool erasable() const { return (raw[2] & 0x10) != 0; }
    int sessions() const { return raw[4]; }
    int first_track_in_last_session() const { return raw[5]; }
    int last_track_in_last_session() const { return raw[6]; }
};

// MMC-5 6.22 READ DISC INFORMATION, allocation 34, 35 s.
Status ReadDiscInfo(const Device& device, DiscInformation* out);

// MMC-5 5.2 GET CONFIGURATION for one feature (RT = 10b, allocation 2048): current when the
// data length exceeds 4, the descriptor is the one asked for and its Current bit is set.
bool FeatureCurrent(const Device& device, uint16_t feature, uint32_t timeout_s = 8);
// The same request's reply: false when the command failed or the data length is 4 or
// less. `byte` receives response byte `n` (0 beyond the reply).
bool FeatureByte(const Device& device, uint16_t feature, uint32_t timeout_s, uint32_t n,
                 uint8_t* byte);

// MMC-5 6.6 the current profile (GET CONFIGURATION RT = 01b from feature 0); -1 when the
// command fails or the data length is 4 or less.
int CurrentProfile(const Device& device);

// MMC-5 6.24.3.2: a DVD-RW in restricted overwrite whose last session a quick format (15h)
// or quick grow (13h) left in the intermediate state: the Current/Maximum Capacity
// Descriptor is of type 11b and no quick grow (13h) is offered. Such a disc grows by
// writing at its formatted end until CLOSE SESSION ends the state. False when the drive
// does not answer.
bool DvdRwIntermediate(const Device& device);

}  // namespace rv
