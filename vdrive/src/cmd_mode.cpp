// MMC-5 7 mode pages: 01 (read/write error recovery), 05 (write parameters), 2A
// (capabilities, MMC-1/2 or MMC-3 layout), vendor 30; SPC-3 6.9-6.12 MODE SENSE/SELECT.
#include <algorithm>
#include <vector>

#include "command.h"

namespace vdrive {
namespace {

enum class PageControl : uint8_t { Current = 0, Changeable = 1, Default = 2, Saved = 3 };

std::vector<uint8_t> page_2a(const DriveState& st) {
    Reply r;
    const bool mmc3 = st.settings.capabilities_layout == CapabilitiesLayout::Mmc3;
    const auto wr = write_speeds(st);
    const auto rd = read_speeds(st);
    std::vector<uint32_t> descriptors = wr;
    if (descriptors.empty() && !is_reader(st)) {
        for (uint16_t x : st.settings.cd_write_speeds) descriptors.push_back(cd_speed_kbs(x));
        std::sort(descriptors.rbegin(), descriptors.rend());
    }
    const uint32_t max_write = descriptors.empty() ? 0 : descriptors.front();
    r.u8(0x2A);
    r.u8(uint8_t(mmc3 ? 30 + 4 * descriptors.size() : 0x14));
    r.u8(0x3F);                         // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
    r.u8(is_reader(st) ? 0x00 : 0x37);  // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
    // What the drive does with CDs, whatever medium is loaded: PLAY AUDIO; reading XA form 1
    // and 2 and multi-session discs; READ CD of CD-DA blocks (an accurate stream), the raw P-W
    // and R-W sub-channel, C2 error pointers, the ISRC and media catalogue number in the Q
    // channel (READ SUB-CHANNEL).
    r.u8(0x71);  // audio play, mode 2 form 1 and 2, multi-session
    r.u8(0x7F);  // CD-DA, accurate, R-W, R-W de-interleaved, C2 pointers, ISRC, UPC
    r.u8(uint8_t(0x29 | (st.prevent_removal ? 0x02 : 0)));  // tray, eject, lock (state)
    r.u8(0x00);
    r.u16(rd.empty() ? 0 : rd.front());  // maximum read speed
    r.u16(0);                            // volume levels
    r.u16(std::min<uint32_t>(st.settings.buffer_size / 1024, 0xFFFF));
    r.u16(st.read_speed);
    r.u8(0);
    r.u8(0);
    r.u16(max_write);
    r.u16(st.write_speed);
    if (!mmc3) return r.data();
    r.u16(0);  // copy management revision
    r.u16(0);
    r.u8(0);
    r.u8(0);  // CLV
    r.u16(st.write_speed);
    r.u16(uint32_t(descriptors.size()));
    for (uint32_t s : descriptors) {
        r.u8(0);
        r.u8(0);
        r.u16(s);
    }
    return r.data();
}

std::vector<uint8_t> page_bytes(const DriveState& st, uint8_t code, PageControl pc) {
    std::vector<uint8_t> p;
    switch (code) {
        case 0x01:
            p.assign(st.page01.begin(), st.page01.end());
            if (pc == PageControl::Default) {
                p.assign(p.size(), 0);
                p[0] = 0x01, p[1] = 0x0A, p[3] = 0x10, p[8] = 0x10;
            } else if (pc == PageControl::Changeable) {
                std::fill(p.begin() + 2, p.end(), 0);
                p[2] = p[3] = p[8] = p[10] = p[11] = 0xFF;
            }
            break;
        case 0x05: {
            if (is_reader(st)) return {};  // a reader has no write parameters
            p.assign(st.page05.page.begin(), st.page05.page.end());
            if (pc == PageControl::Default) {
                DriveState fresh;
                reset_write_parameters(fresh);
                p.assign(fresh.page05.page.begin(), fresh.page05.page.end());
            } else if (pc == PageControl::Changeable) {
                std::fill(p.begin() + 2, p.end(), 0xFF);
                p[2] = 0x7F;
                p[4] = 0x0F;
                p[6] = 0;
                p[7] = 0x3F;
                p[9] = 0;
            }
            break;
        }
        case 0x2A:
            p = page_2a(st);
            if (pc == PageControl::Changeable) std::fill(p.begin() + 2, p.end(), 0);
            break;
        case 0x30:
            if (!st.settings.vendor_page_30 || is_reader(st)) return {};
            p.assign(st.page30.begin(), st.page30.end());
            if (pc == PageControl::Changeable) {
                std::fill(p.begin() + 2, p.end(), 0);
                p[2] = 0x01;  // buffer underrun protection enable
            } else if (pc == PageControl::Default) {
                p[2] = 0;
            }
            break;
        default:
            return {};
    }
    return p;
}

constexpr uint8_t kPages[] = {0x01, 0x05, 0x2A, 0x30};

bool valid_block_length(const DriveState& st, uint32_t len) {
    if (len == kUserBlock) return true;
    return medium_is_cd(st) && (len == 2336 || len == 2352);
}

}  // namespace

Sense mode_sense(DriveState& st, Command& c) {
    const bool ten = c.cdb[0] == 0x5A;
    const bool dbd = c.cdb[1] & 0x08;
    const auto pc = PageControl(c.cdb[2] >> 6);
    const uint8_t code = c.cdb[2] & 0x3F;
    if (c.cdb[3] != 0 && !(code == 0x3F && c.cdb[3] == 0xFF)) return sense::kInvalidField;
    if (pc == PageControl::Saved) return sense::kSavingNotSupported;
    std::vector<uint8_t> pages;
    if (code == 0x3F) {
        for (uint8_t p : kPages) {
            auto b = page_bytes(st, p, pc);
            pages.insert(pages.end(), b.begin(), b.end());
        }
    } else {
        pages = page_bytes(st, code, pc);
        if (pages.empty()) return sense::kInvalidField;
    }
    Reply r;
    const uint32_t header = ten ? 8 : 4;
    const uint32_t bd = dbd ? 0 : 8;
    const uint32_t total = header + bd + uint32_t(pages.size());
    const bool write_protect = st.disc && st.disc->layout().recording() == Recording::Pressed;
    if (ten) {
        r.u16(total - 2);
        r.u8(0);
        r.u8(write_protect ? 0x80 : 0);
        r.u16(0);
        r.u16(bd);
    } else {
        r.u8(uint8_t(total - 1));
        r.u8(0);
        r.u8(write_protect ? 0x80 : 0);
        r.u8(uint8_t(bd));
    }
    if (bd) {
        r.u8(0);
        r.u24(0);
        r.u8(0);
        r.u24(pc == PageControl::Changeable ? 0xFFFFFF : st.block_length);
    }
    r.bytes(pages.data(), pages.size());
    c.send(r, ten ? get16(c.cdb + 7) : c.cdb[4]);
    return sense::kNone;
}

void follow_write_type(DriveState& st) {
    if (!st.disc || st.disc->layout().kind() != MediaKind::DvdRDl) return;
    Layout& l = st.disc->layout();
    const bool jump = st.page05.write_type() == 4;
    if (l.layer_jump() != jump && l.set_layer_jump(jump)) st.disc->mark_dirty();
}

Sense validate_write_parameters(const DriveState& st, const WriteParameters& p) {
    if (p.multisession() == 2) return sense::kInvalidFieldInParameters;
    if (!st.disc) {
        if (p.write_type() > 3 || p.data_block_type() > 13) return sense::kInvalidFieldInParameters;
        return sense::kNone;
    }
    const Layout& l = st.disc->layout();
    if (p.test_write() && !(l.medium().test_write && l.recording() == Recording::Sequential))
        return sense::kInvalidFieldInParameters;
    if (l.medium().cd) {
        // Track at once with the CD-ROM data block types 8 to 13 (MMC-5 7.5.4.11); session
        // at once takes its data forms from the cue sheet (the block type is not used); raw
        // writing sends 2352-byte blocks with P-Q (type 1) or P-W (types 2, 3) sub-channel.
        const uint8_t dbt = p.data_block_type();
        switch (p.write_type()) {
            case 1:
                if (dbt < 8 || dbt > 13) return sense::kInvalidFieldInParameters;
                if ((p.track_mode() & 0x0C) != 0x04) return sense::kInvalidFieldInParameters;
                break;
            case 2:
                if (dbt > 3 && (dbt < 8 || dbt > 13)) return sense::kInvalidFieldInParameters;
                break;
            case 3:
                if (dbt < 1 || dbt > 3) return sense::kInvalidFieldInParameters;
                break;
            default:
                return sense::kInvalidFieldInParameters;
        }
        uint8_t sf = p.session_format();
        if (sf != 0x00 && sf != 0x10 && sf != 0x20) return sense::kInvalidFieldInParameters;
        return sense::kNone;
    }
    if (l.kind() == MediaKind::DvdRDl) {
        // Incremental, disc at once, or layer jump (write type 4, DVD-R DL only). A blank disc
        // takes any of them (write type 4 puts it in layer jump mode); once recording has
        // begun the disc keeps the mode it was recorded in.
        const uint8_t wt = p.write_type();
        if (wt != 0 && wt != 2 && wt != 4) return sense::kInvalidFieldInParameters;
        if (l.status() != DiscStatus::Blank && (wt == 4) != l.layer_jump())
            return sense::kInvalidFieldInParameters;
        if (p.data_block_type() != 8) return sense::kInvalidFieldInParameters;
    } else if (dvd_minus_sequential_profile(l.profile())) {
        if (p.write_type() != 0 && p.write_type() != 2) return sense::kInvalidFieldInParameters;
        if (p.data_block_type() != 8) return sense::kInvalidFieldInParameters;
    }
    // DVD+R, DVD+RW, DVD-RAM, restricted overwrite: the page does not apply and is ignored.
    return sense::kNone;
}

Sense mode_select(DriveState& st, Command& c) {
    const bool ten = c.cdb[0] == 0x55;
    if (!(c.cdb[1] & 0x10)) return sense::kInvalidField;  // PF: page format required
    if (c.cdb[1] & 0x01) return sense::kInvalidField;     // SP: nothing can be saved
    const uint32_t n = ten ? get16(c.cdb + 7) : c.cdb[4];
    if (n == 0) return sense::kNone;
    const uint8_t* p = c.receive(n);
    if (!p) return sense::kInvalidField;
    const uint32_t header = ten ? 8 : 4;
    if (n < header) return sense::kParameterLengthError;
    const uint32_t bd_len = ten ? get16(p + 6) : p[3];
    if (header + bd_len > n) return sense::kParameterLengthError;
    if (bd_len != 0 && bd_len != 8) return sense::kInvalidFieldInParameters;

    uint32_t block_length = st.block_length;
    if (bd_len == 8) {
        block_length = get24(p + header + 5);
        if (!valid_block_length(st, block_length)) return sense::kInvalidFieldInParameters;
    }
    // Check every page before changing anything.
    std::array<uint8_t, 12> page01 = st.page01;
    WriteParameters page05 = st.page05;
    std::array<uint8_t, 8> page30 = st.page30;
    uint32_t pos = header + bd_len;
    while (pos < n) {
        if (n - pos < 2) return sense::kParameterLengthError;
        const uint8_t code = p[pos] & 0x3F;
        const uint32_t len = 2u + p[pos + 1];
        if (pos + len > n) return sense::kParameterLengthError;
        std::vector<uint8_t> cur = page_bytes(st, code, PageControl::Current);
        std::vector<uint8_t> mask = page_bytes(st, code, PageControl::Changeable);
        if (cur.empty()) return sense::kInvalidFieldInParameters;
        // Page 05 may come in its MMC-4 length (0x36) with vendor bytes at the end.
        bool long05 = code == 0x05 && len == 0x36 + 2;
        if (len != cur.size() && !long05) return sense::kInvalidFieldInParameters;
        for (std::size_t i = 2; i < cur.size(); ++i)
            if ((p[pos + i] ^ cur[i]) & ~mask[i]) return sense::kInvalidFieldInParameters;
        switch (code) {
            case 0x01:
                std::copy(p + pos, p + pos + page01.size(), page01.begin());
                break;
            case 0x05:
                std::copy(p + pos, p + pos + page05.page.size(), page05.page.begin());
                page05.page[0] = 0x05;
                page05.page[1] = 0x32;
                break;
            case 0x30:
                std::copy(p + pos, p + pos + page30.size(), page30.begin());
                break;
            default:
                break;  // 2A: nothing changeable, already checked equal
        }
        pos += len;
    }
    page01[0] &= 0x3F;
    page30[0] &= 0x3F;
    Sense s = validate_write_parameters(st, page05);
    if (s != sense::kNone) return s;
    if (page05.test_write() != st.page05.test_write()) st.simulation.reset();
    if (page05.write_type() != st.page05.write_type()) {
        st.sao.reset();  // a cue sheet and a raw recording belong to their write type
        st.raw.reset();
    }
    st.page01 = page01;
    st.page05 = page05;
    st.page30 = page30;
    st.block_length = block_length;
    follow_write_type(st);
    return sense::kNone;
}

}  // namespace vdrive
