// The Write Parameters mode page (MMC-5 7.5) as the record thread sets it for each
// recording case, the buffer underrun protection setting with its vendor page fallback,
// power calibration, and the catalogue number and ISRC of track-at-once CDs.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "device/device.h"

namespace rv {

inline constexpr uint16_t kModeSenseAllocation = 254;
inline constexpr uint8_t kWriteParametersPage = 0x05;
inline constexpr uint8_t kBufferVendorPage = 0x30;

// MODE SENSE(10) data of one page: header, block descriptors, then the page.
struct ModePage {
    uint8_t data[kModeSenseAllocation] = {};
    uint32_t offset = 8;  // where the page starts

    uint8_t& operator[](uint32_t n) { return data[offset + n]; }
    uint8_t at(uint32_t n) const { return offset + n < sizeof data ? data[offset + n] : 0; }
    // MODE SELECT parameter list length: 8 + block descriptor length + page length + 2.
    uint16_t ListLength() const;
};

// Reads page `code` (current values; allocation 254, 8 s).
Status SenseModePage(const Device& device, uint8_t code, ModePage* page);
// Sends the page back with MODE SELECT(10), the mode data length zeroed.
Status SelectModePage(const Device& device, ModePage& page, uint32_t timeout_s);

enum class RecordCase {
    DvdDiscAtOnce,       // DVD-R, DVD-R DL, DVD-RW
    DvdIncremental,      // DVD-R, DVD-RW with 0x0010
    DvdDoubleLayerJump,  // DVD-R DL with 0x0010
    CdTrackAtOnce,       // 0x0001
    CdSessionAtOnce,     // 0x0002
    CdRaw,               // 0x0004
};

struct WriteSettings {
    RecordCase kind = RecordCase::CdTrackAtOnce;
    uint32_t session_flags = 0;
    int32_t data_mode = 0x4000;  // track data mode: 0x2000 audio, 0x4000, 0x8000
    bool pre_emphasis = false;
    bool test_write = false;           // option 0x01
    bool underrun_protection = false;  // option 0x04
    bool raw_pw = true;                // raw: P-W sub-channel (else P-Q)
    bool dvd_rw = false;               // the test write bit of DVD-RW incremental stays
};

// The case of a medium and a session's flags.
RecordCase CaseFor(int32_t media_kind, uint32_t session_flags);

// The CD session format of a stream's flags: 00h CD-ROM (0x1000), 20h CD-ROM XA (0x2000),
// else 10h.
uint8_t SessionFormat(uint32_t session_flags);

// Changes the fields of a page that `settings` decide (all others stay as read).
void ApplyWriteSettings(const WriteSettings& settings, ModePage& page);

// Reads page 5, applies the settings and selects it (40 s for DVD-R, 25 s otherwise).
Status SetWriteParameters(const Device& device, const WriteSettings& settings, uint32_t timeout_s);

// CD: buffer underrun protection on or off in page 5; when the drive refuses that, in
// bit 0 of byte 3 of vendor page 0x30. No status: the recording goes on either way.
void SetBufferUnderrunProtection(const Device& device, bool on);

// Clears the Test Write bit of page 5 again.
Status ClearTestWrite(const Device& device);

// Power calibration before raw writing; the drive's answer is ignored.
void CalibratePower(const Device& device);

// Track at once: the media catalogue number (13 digits) and the track's ISRC (12
// characters) in page 5; empty texts (first byte 0 or 0xFF) are skipped.
void SetCatalogueAndIsrc(const Device& device, const std::string& catalogue,
                         const std::string& isrc);

}  // namespace rv
