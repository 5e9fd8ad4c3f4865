// Speeds: MMC-5 6.37 SET CD SPEED, 6.39 SET STREAMING, 6.7 GET PERFORMANCE.
#include "command.h"

namespace vdrive {
namespace {

// The fastest supported speed not above the request (or the slowest), as drives round.
uint32_t pick(const std::vector<uint32_t>& speeds, uint32_t requested) {
    // An empty list gives 0, which set_cd_speed then stores as the selected speed.
    if (speeds.empty()) return 0;
    // Relies on the list being fastest first, so the first match is the largest that fits. With
    // speeds 1764 and 705, a request for 1000 gives 705, and so does 100, through the fallback to
    // the slowest.
    for (uint32_t s : speeds)
        if (s <= requested) return s;
    return speeds.back();
}

bool supported(const std::vector<uint32_t>& speeds, uint32_t s) {
    for (uint32_t x : speeds)
        if (x == s) return true;
    return false;
}

// A pressed disc ends where its recorded data ends, other media at their full capacity. Without a
// disc, or with an end of 0, the result is 0 rather than a wrapped 0xFFFFFFFF.
uint32_t last_lba(const DriveState& st) {
    if (!st.disc) return 0;
    const Layout& l = st.disc->layout();
    uint32_t end = l.recording() == Recording::Pressed ? l.disc_end() : l.capacity();
    return end > 0 ? end - 1 : 0;
}

}  // namespace

Sense set_cd_speed(DriveState& st, Command& c) {
    const uint16_t rd = get16(c.cdb + 2);
    const uint16_t wr = get16(c.cdb + 4);
    st.read_speed = pick(read_speeds(st), rd);
    st.write_speed = pick(write_speeds(st), wr);
    return sense::kNone;
}

Sense set_streaming(DriveState& st, Command& c) {
    if (c.cdb[8] != 0) return sense::kInvalidField;  // only the performance descriptor
    const uint16_t n = get16(c.cdb + 9);
    if (n == 0) return sense::kNone;
    const uint8_t* p = c.receive(n);
    if (!p) return sense::kInvalidField;
    // The write time at offset 24 is the last field read below, so 28 bytes are the minimum.
    if (n < 28) return sense::kParameterLengthError;
    if (p[0] & 0x04) {  // RDD: restore the drive's defaults
        reset_speeds(st);
        return sense::kNone;
    }
    const bool exact = p[0] & 0x02;
    if (get32(p + 4) > get32(p + 8)) return sense::kInvalidFieldInParameters;
    const uint32_t read_time = get32(p + 16), write_time = get32(p + 24);
    // Sizes in kB over times in ms: kB/s.
    uint32_t rd = read_time ? uint32_t(uint64_t(get32(p + 12)) * 1000 / read_time) : 0;
    uint32_t wr = write_time ? uint32_t(uint64_t(get32(p + 20)) * 1000 / write_time) : 0;
    auto rs = read_speeds(st), ws = write_speeds(st);
    // Both directions are checked before either is stored, so a refused request leaves both speeds
    // unchanged. A rate of 0, from a zero size or time, selects nothing.
    if (exact && ((rd && !supported(rs, rd)) || (wr && !supported(ws, wr))))
        return sense::kInvalidFieldInParameters;
    if (rd) st.read_speed = pick(rs, rd);
    if (wr) st.write_speed = pick(ws, wr);
    return sense::kNone;
}

Sense get_performance(DriveState& st, Command& c) {
    const uint8_t type = c.cdb[10];
    const uint16_t max = get16(c.cdb + 8);
    Reply r;
    r.u32(0);
    if (type == 0x00) {
        const bool write = c.cdb[1] & 0x04;
        if (write && write_speeds(st).empty()) return sense::kInvalidField;
        r.u8(write ? 0x02 : 0x00);
        r.zeros(3);
        if (max > 0) {
            uint32_t speed = write ? st.write_speed : st.read_speed;
            r.u32(0);
            r.u32(speed);
            r.u32(last_lba(st));
            r.u32(speed);
        }
    } else if (type == 0x03) {
        r.zeros(4);
        auto rs = read_speeds(st);
        uint16_t n = 0;
        for (uint32_t s : write_speeds(st)) {
            // The CDB limits the number of descriptors, not bytes, so the loop stops after `max`
            // of them.
            if (n++ >= max) break;
            r.u8(0);
            r.zeros(3);
            r.u32(last_lba(st));
            r.u32(rs.empty() ? 0 : rs.front());
            r.u32(s);
        }
    } else {
        return sense::kInvalidField;
    }
    // The length excludes its own four bytes: an 8-byte header and one 16-byte descriptor give 20.
    put32(r.at(0), uint32_t(r.size() - 4));
    c.send(r, 0xFFFFFFFF);
    return sense::kNone;
}

}  // namespace vdrive
