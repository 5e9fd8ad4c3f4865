// MMC-5 6.20 READ DVD STRUCTURE and 6.33 SEND DVD STRUCTURE.
#include <cctype>
#include <cstring>
#include <vector>

#include "command.h"

namespace vdrive {
namespace {

constexpr uint32_t kDataAreaStart = 0x030000;  // first physical sector of the data area

// DVD-R and DVD-RW media keep recording management data, a DVD-RW in restricted
// overwrite as well (MMC-5 6.22.3.1.8, 6.33.2.4: "DVD-R/-RW").
bool has_rma(const Layout& l) {
    return dvd_minus_sequential_profile(l.profile()) || l.profile() == kProfileDvdRwOverwrite;
}

bool has_layer_boundary(const Layout& l) {
    return l.kind() == MediaKind::DvdPlusR || l.kind() == MediaKind::DvdR || l.dual_layer();
}

bool dvd_plus(const Layout& l) {
    return dvd_plus_r(l.kind()) || l.kind() == MediaKind::DvdPlusRw;
}

// Physical sector numbers of an opposite track path disc: layer 0 counts up from the data area
// start; layer 1 counts on from the bitwise complement of layer 0's last sector, so a block
// and its partner at the same radius have complementary numbers.
uint32_t layer1_start_psn(const Layout& l) {
    return ~(kDataAreaStart + l.layer0() - 1) & 0xFFFFFF;
}

// Byte 2 of the physical format information: number of layers, track path, layer type.
uint8_t layer_structure(const Layout& l, uint8_t layer_type) {
    return uint8_t((l.dual_layer() ? 0x30 : 0x00) | layer_type);
}

// The physical format information a DVD+R/+RW carries in its pre-groove (ADIP; ECMA-349 and
// ECMA-337): category, structure, data zone, and the disc manufacturer and media type ids
// that drives look up their write strategies by (bytes 19-26 and 27-29).
std::vector<uint8_t> adip(const Layout& l) {
    const bool plus_r = dvd_plus_r(l.kind());
    std::vector<uint8_t> a(256, 0);
    a[0] = plus_r ? 0xA1 : 0x92;                      // disc category +R version 1, +RW version 2
    a[1] = 0x0F;                                      // 120 mm, maximum read rate not specified
    if (l.dual_layer()) a[0] = 0xE1;                  // +R DL version 1
    a[2] = layer_structure(l, plus_r ? 0x02 : 0x04);  // recordable / rewritable
    a[3] = 0x00;                                      // 0.267 um per bit, 0.74 um track pitch
    put24(&a[5], kDataAreaStart);
    // A double-layer disc's pre-groove gives the end of layer 0's data zone.
    put24(&a[9], kDataAreaStart + (l.dual_layer() ? l.layer0() : l.capacity()) - 1);
    const char* manufacturer = "VDRIVE\0\0";
    std::memcpy(&a[19], manufacturer, 8);
    std::memcpy(&a[27], l.dual_layer() ? "D01" : (plus_r ? "R01" : "W01"), 3);
    a[30] = 0x01;  // product revision
    a[31] = 0x20;  // bytes of physical format information in use
    return a;
}

}  // namespace

Sense read_dvd_structure(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    const uint8_t format = c.cdb[7];
    const uint16_t alloc = get16(c.cdb + 8);
    if ((c.cdb[1] & 0x0F) != 0) return sense::kInvalidField;  // only DVD structures
    if (l.medium().cd) return sense::kCannotReadIncompatible;
    const uint8_t layers = l.dual_layer() ? 2 : 1;
    if (c.cdb[6] >= layers && format < 0xC0) return sense::kInvalidField;
    Reply r;
    switch (format) {
        case 0x00:    // physical format information (each layer of an OTP disc carries it)
        case 0x10: {  // DVD-R DL: the same, as the lead-in's control data zone gives it
            if (format == 0x10 && l.kind() != MediaKind::DvdRDl) return sense::kInvalidField;
            r.u16(2050);
            r.u16(0);
            const bool rom = l.recording() == Recording::Pressed;
            r.u8(uint8_t(l.medium().book_type << 4 | 0x01));
            r.u8(0x02);  // 120 mm, 10.08 Mbps
            r.u8(layer_structure(l, rom ? 0x01 : (l.medium().erasable ? 0x04 : 0x02)));
            r.u8(0x00);
            r.u32(kDataAreaStart);
            uint32_t blocks = rom ? l.disc_end() : l.capacity();
            if (l.dual_layer()) {
                // Data area end on layer 1, then layer 0's last sector.
                r.u32(layer1_start_psn(l) + (l.capacity() - l.layer0()) - 1);
                r.u32(kDataAreaStart + l.layer0() - 1);
            } else {
                r.u32(kDataAreaStart + blocks - 1);
                r.u32(0);
            }
            r.u8(0);
            // DVD+R/+RW: the disc-specific bytes repeat the pre-groove's ids.
            std::vector<uint8_t> specific(2048 - 17, 0);
            if (dvd_plus(l)) {
                auto a = adip(l);
                std::copy(a.begin() + 17, a.begin() + 32, specific.begin());
            }
            r.bytes(specific.data(), specific.size());
            break;
        }
        case 0x01:  // copyright information: no protection, all regions
            r.u16(6);
            r.u16(0);
            r.zeros(4);
            break;
        case 0x0D: {  // recording management area data
            if (!has_rma(l)) return sense::kInvalidField;
            r.u16(2 + 4 + 2048);
            r.u16(0);
            r.u32(1);  // last recorded RMA sector
            Reply rmd;
            rmd.u16(0x0001);  // RMD format
            rmd.u8(uint8_t(l.status()));
            rmd.u8(0);
            const std::string& ts = l.dvd_timestamp();
            for (std::size_t i = 0; i < 14; ++i) rmd.u8(i < ts.size() ? uint8_t(ts[i]) : 0);
            rmd.zeros(2048 - rmd.size());
            r.bytes(rmd.data().data(), rmd.size());
            break;
        }
        case 0x11: {  // ADIP information
            if (!dvd_plus(l)) return sense::kInvalidField;
            auto a = adip(l);
            r.u16(uint32_t(a.size() + 2));
            r.u16(0);
            r.bytes(a.data(), a.size());
            break;
        }
        case 0x20:  // layer boundary information
            if (!has_layer_boundary(l)) return sense::kInvalidField;
            r.u16(10);
            r.u16(0);
            if (l.dual_layer()) {
                // INIT STATUS: set once layer 0's size can no longer be changed.
                r.u8(l.layer0_fixed() ? 0x80 : 0x00);
                r.zeros(3);
                r.u32(l.layer0());
            } else {
                r.u8(0x00);
                r.zeros(3);
                r.u32(l.capacity());
            }
            break;
        case 0x22:    // jump interval size: no regular interval jumps, 0
        case 0x23:    // manual layer jump address of the last reserved layer jump track
        case 0x24: {  // remapping address (the CDB address field picks the number, 0: last)
            if (l.kind() != MediaKind::DvdRDl) return sense::kInvalidField;
            r.u16(10);
            r.u16(0);
            uint16_t number = 0;
            uint32_t value = 0;
            if (format == 0x23) {
                for (const Track& t : l.tracks())
                    if (t.jumps()) value = t.start + t.l0_part - 1;
            } else if (format == 0x24 && !l.remaps().empty()) {
                const uint32_t wanted = get32(c.cdb + 2);
                for (const Layout::Remap& m : l.remaps())
                    if (wanted == 0 || m.number == wanted) number = m.number, value = m.address;
            }
            r.u16(number);
            r.u16(0);
            r.u32(value);
            break;
        }
        case 0xFF: {  // the structures this medium offers
            Reply list;
            auto add = [&list](uint8_t code, bool send, bool read, uint16_t len) {
                list.u8(code);
                list.u8(uint8_t((send ? 0x80 : 0) | (read ? 0x40 : 0)));
                list.u16(len);
            };
            add(0x00, false, true, 2052);
            add(0x01, false, true, 8);
            if (has_rma(l)) {
                add(0x0D, false, true, 2056);
                add(0x0F, true, false, 22);
            }
            if (l.kind() == MediaKind::DvdRDl) add(0x10, false, true, 2052);
            if (dvd_plus(l)) add(0x11, false, true, 260);
            if (has_layer_boundary(l)) add(0x20, l.dual_layer(), true, 12);
            if (l.kind() == MediaKind::DvdRDl) {
                add(0x22, false, true, 12);
                add(0x23, true, true, 12);
                add(0x24, true, true, 12);
            }
            add(0xFF, false, true, 0);
            r.u16(uint32_t(list.size() + 2));
            r.u16(0);
            r.bytes(list.data().data(), list.size());
            break;
        }
        default:
            return sense::kInvalidField;
    }
    c.send(r, alloc);
    return sense::kNone;
}

namespace {

// SEND DVD STRUCTURE 20h: layer 0's data area capacity (bytes 8-11 of a 12-byte list).
Sense send_layer_boundary(DriveState& st, Command& c, uint16_t n) {
    Layout& l = st.disc->layout();
    if (!l.dual_layer()) return sense::kInvalidField;
    const uint8_t* p = c.receive(n);
    if (!p || n < 12) return sense::kParameterLengthError;
    Sense s = l.set_layer0(get32(p + 8));
    if (s == sense::kNone) st.disc->mark_dirty();
    return s;
}

// SEND DVD STRUCTURE 23h (manual layer jump address) and 24h (remapping address, its number
// in bytes 4-5): DVD-R DL in layer jump mode; the value in bytes 8-11 of a 12-byte list.
Sense send_layer_jump(DriveState& st, Command& c, uint8_t format, uint16_t n) {
    Layout& l = st.disc->layout();
    if (l.kind() != MediaKind::DvdRDl) return sense::kInvalidField;
    const uint8_t* p = c.receive(n);
    if (!p || n < 12) return sense::kParameterLengthError;
    Sense s = format == 0x23 ? l.set_jump_address(get32(p + 8))
                             : l.add_remap(uint16_t(get16(p + 4)), get32(p + 8));
    if (s == sense::kNone) st.disc->mark_dirty();
    return s;
}

}  // namespace

Sense send_dvd_structure(DriveState& st, Command& c) {
    Layout& l = st.disc->layout();
    const uint8_t format = c.cdb[7];
    const uint16_t n = get16(c.cdb + 8);
    if (format == 0x20) return send_layer_boundary(st, c, n);
    if (format == 0x23 || format == 0x24) return send_layer_jump(st, c, format, n);
    if (format != 0x0F || !has_rma(l) || l.finalized()) return sense::kInvalidField;
    const uint8_t* p = c.receive(n);
    if (!p || n < 22) return sense::kParameterLengthError;
    std::string ts(reinterpret_cast<const char*>(p + 8), 14);
    for (char ch : ts)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return sense::kInvalidFieldInParameters;
    l.set_dvd_timestamp(ts);
    st.disc->mark_dirty();
    return sense::kNone;
}

}  // namespace vdrive
