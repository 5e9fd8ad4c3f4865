// MMC-5 6.6 GET CONFIGURATION: profiles and features, Current bits following the medium.
#include <functional>
#include <span>

#include "command.h"

namespace vdrive {
namespace {

// The profiles a DVD recorder of this model plays, most capable first.
constexpr uint16_t kProfiles[] = {
    kProfileDvdPlusRDl,     kProfileDvdRDlJump, kProfileDvdRDlSequential,
    kProfileDvdPlusR,       kProfileDvdPlusRw,  kProfileDvdRwSequential,
    kProfileDvdRwOverwrite, kProfileDvdRam,     kProfileDvdR,
    kProfileDvdRom,         kProfileCdRw,       kProfileCdR,
    kProfileCdRom};
// A DVD-ROM reader's: every DVD medium reads as a DVD-ROM, every CD as a CD-ROM.
constexpr uint16_t kReaderProfiles[] = {kProfileDvdRom, kProfileCdRom};

// The features that only a recorder has.
bool write_feature(uint16_t code) {
    switch (code) {
        case 0x0020:  // random writable
        case 0x0021:  // incremental streaming writable
        case 0x0023:  // formattable
        case 0x0024:  // hardware defect management
        case 0x0026:  // restricted overwrite
        case 0x0027:  // CD-RW CAV write
        case 0x0028:  // MRW
        case 0x002A:  // DVD+RW
        case 0x002B:  // DVD+R
        case 0x002D:  // CD track at once
        case 0x002E:  // CD mastering
        case 0x002F:  // DVD-R/-RW write
        case 0x0033:  // layer jump recording
        case 0x003B:  // DVD+R DL
            return true;
        default:
            return false;
    }
}

struct Medium {
    bool present = false;
    uint16_t profile = 0;
    bool cd = false;
    Recording recording = Recording::Pressed;
    bool writable = false;  // not finalized / not pressed
    bool minimal_blank = false;
};

struct Feature {
    uint16_t code;
    uint8_t version;
    bool persistent;
    std::function<bool(const Medium&)> current;
    std::function<void(const DriveState&, const Medium&, Reply&)> body;
};

void no_body(const DriveState&, const Medium&, Reply&) {}

const std::vector<Feature>& features() {
    static const std::vector<Feature> kFeatures = {
        {0x0000, 0, true, [](const Medium&) { return true; },
         [](const DriveState& st, const Medium& m, Reply& r) {
             const auto profiles = st.settings.kind == DriveKind::DvdRomReader
                                       ? std::span<const uint16_t>(kReaderProfiles)
                                       : std::span<const uint16_t>(kProfiles);
             for (uint16_t p : profiles) {
                 r.u16(p);
                 r.u8(m.present && m.profile == p ? 0x01 : 0x00);
                 r.u8(0);
             }
         }},
        {0x0001, 2, true, [](const Medium&) { return true; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u32(2);    // ATAPI
             r.u8(0x03);  // DBE, INQ2
             r.zeros(3);
         }},
        {0x0002, 1, true, [](const Medium&) { return true; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x02);  // OCEvent, polling only
             r.zeros(3);
         }},
        {0x0003, 0, true, [](const Medium&) { return true; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x29);  // tray, eject, lock
             r.zeros(3);
         }},
        {0x0010, 0, false, [](const Medium& m) { return m.present; },
         [](const DriveState&, const Medium& m, Reply& r) {
             r.u32(kUserBlock);
             r.u16(m.cd ? 1 : kDvdEccBlock);
             r.u8(0x01);  // PP
             r.u8(0);
         }},
        {0x001D, 0, false, [](const Medium& m) { return m.present && m.cd; }, no_body},
        {0x001E, 2, false, [](const Medium& m) { return m.present && m.cd; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x03);  // CD-Text (READ TOC format 5), C2 error pointers
             r.zeros(3);
         }},
        {0x001F, 1, false, [](const Medium& m) { return m.present && !m.cd; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x01);  // MULTI110
             r.u8(0);
             r.u8(0x01);  // Dual-R: reads DVD-R DL
             r.u8(0);
         }},
        {0x0020, 0, false, [](const Medium& m) { return m.present && m.profile == kProfileDvdRam; },
         [](const DriveState& st, const Medium& m, Reply& r) {
             uint32_t last = m.present && st.disc ? st.disc->layout().capacity() - 1 : 0;
             r.u32(last);
             r.u32(kUserBlock);
             r.u16(kDvdEccBlock);
             r.u8(0x01);
             r.u8(0);
         }},
        {0x0021, 1, false,
         [](const Medium& m) {
             return m.present && m.recording == Recording::Sequential && m.writable &&
                    m.profile != kProfileDvdPlusR && m.profile != kProfileDvdPlusRDl &&
                    m.profile != kProfileDvdRDlJump && !m.minimal_blank;
         },
         [](const DriveState&, const Medium& m, Reply& r) {
             // Data block types: CD 8..13, DVD 8 only.
             r.u16(!m.present || m.cd ? 0x3F00 : 0x0100);
             r.u8(0x00);
             r.u8(1);  // one link size
             r.u8(!m.present || m.cd ? 7 : 16);
             r.zeros(3);
         }},
        {0x0023, 0, false,
         [](const Medium& m) {
             return m.present &&
                    (m.profile == kProfileDvdPlusRw || m.profile == kProfileDvdRam ||
                     m.profile == kProfileDvdRwOverwrite || m.profile == kProfileDvdRwSequential);
         },
         [](const DriveState&, const Medium&, Reply& r) { r.zeros(4); }},
        {0x0024, 0, false, [](const Medium& m) { return m.present && m.profile == kProfileDvdRam; },
         [](const DriveState&, const Medium&, Reply& r) { r.zeros(4); }},
        {0x0026, 0, false,
         [](const Medium& m) { return m.present && m.profile == kProfileDvdRwOverwrite; }, no_body},
        {0x0027, 0, false, [](const Medium& m) { return m.present && m.profile == kProfileCdRw; },
         [](const DriveState&, const Medium&, Reply& r) { r.zeros(4); }},
        {0x0028, 1, false, [](const Medium&) { return false; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x01);  // reads MRW-formatted CD-RW
             r.zeros(3);
         }},
        {0x002A, 1, false,
         [](const Medium& m) { return m.present && m.profile == kProfileDvdPlusRw; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x01);  // Write
             r.u8(0x00);
             r.zeros(2);
         }},
        {0x002B, 0, false,
         [](const Medium& m) {
             return m.present && (m.profile == kProfileDvdPlusR || m.profile == kProfileDvdPlusRDl);
         },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x01);
             r.zeros(3);
         }},
        {0x002D, 2, false,
         [](const Medium& m) {
             return m.present && (m.profile == kProfileCdR || m.profile == kProfileCdRw) &&
                    m.writable;
         },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x06);  // Test Write, CD-RW
             r.u8(0);
             r.u16(0x3F00);  // data types 8..13
         }},
        {0x002E, 1, false,
         [](const Medium& m) {
             return m.present && (m.profile == kProfileCdR || m.profile == kProfileCdRw) &&
                    m.writable;
         },
         [](const DriveState&, const Medium&, Reply& r) {
             // Session at once, raw, raw multi-session, Test Write, CD-RW; no R-W sub-channel
             // recording; the longest cue sheet taken.
             r.u8(0x3E);
             r.u24(kMaxCueSheet);
         }},
        {0x002F, 1, false,
         [](const Medium& m) {
             return m.present && dvd_minus_sequential_profile(m.profile) && m.writable;
         },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x0E);  // RDL (DVD-R DL), Test Write, DVD-RW
             r.zeros(3);
         }},
        // MMC-5 5.3.26 Layer Jump Recording: DVD-R DL recorded in layer jump mode.
        {0x0033, 0, false,
         [](const Medium& m) { return m.present && m.profile == kProfileDvdRDlJump && m.writable; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.zeros(3);
             r.u8(1);  // number of link sizes
             r.u8(kLayerJumpLinkSize);
             r.zeros(3);
         }},
        // MMC-5 5.3.28 DVD+R Dual Layer: reads it, and writes it.
        {0x003B, 0, false,
         [](const Medium& m) { return m.present && m.profile == kProfileDvdPlusRDl; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x01);  // Write
             r.zeros(3);
         }},
        {0x0100, 0, true, [](const Medium&) { return true; }, no_body},
        // MMC-3 5.3.36 CD External Audio Play: PLAY AUDIO, PAUSE/RESUME, STOP PLAY/SCAN and READ
        // SUB-CHANNEL; no volume control (as page 2A says), no SCAN.
        {0x0103, 0, false, [](const Medium& m) { return m.present && m.cd; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0x00);
             r.u8(0);
             r.u16(0);  // volume levels
         }},
        {0x0105, 1, true, [](const Medium&) { return true; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.u8(0);
             r.u8(0);
             r.u16(0);
         }},
        {0x0106, 0, false, [](const Medium&) { return false; },
         [](const DriveState&, const Medium&, Reply& r) {
             r.zeros(3);
             r.u8(0x01);  // CSS version
         }},
        {0x0107, 3, false, [](const Medium& m) { return m.present; },
         [](const DriveState& st, const Medium&, Reply& r) {
             // RBCB, SCS, MP2A, WSPD, SW; a reader only SET CD SPEED.
             r.u8(is_reader(st) ? 0x08 : 0x1F);
             r.zeros(3);
         }},
        {0x0108, 0, true, [](const Medium&) { return true; },
         [](const DriveState&, const Medium&, Reply& r) {
             for (char ch : std::string("VD000001")) r.u8(uint8_t(ch));
         }},
    };
    return kFeatures;
}

Medium describe(const DriveState& st) {
    Medium m;
    if (!st.disc) return m;
    const Layout& l = st.disc->layout();
    m.present = true;
    m.profile = l.profile();
    if (is_reader(st)) m.profile = l.medium().cd ? kProfileCdRom : kProfileDvdRom;
    m.cd = l.medium().cd;
    m.recording = l.recording();
    m.writable = m.recording != Recording::Pressed && !l.finalized();
    m.minimal_blank = l.minimally_blanked();
    return m;
}

}  // namespace

Sense get_configuration(DriveState& st, Command& c) {
    const uint8_t rt = c.cdb[1] & 0x03;
    const uint16_t start = get16(c.cdb + 2);
    if (rt == 3) return sense::kInvalidField;
    const Medium m = describe(st);
    Reply r;
    r.u32(0);
    r.u16(0);
    r.u16(m.present ? m.profile : 0);
    for (const Feature& f : features()) {
        if (is_reader(st) && write_feature(f.code)) continue;
        if (rt == 2 ? f.code != start : f.code < start) continue;
        bool current = f.current(m);
        if (rt == 1 && !current) continue;
        Reply body;
        f.body(st, m, body);
        r.u16(f.code);
        r.u8(uint8_t(f.version << 2 | (f.persistent ? 0x02 : 0) | (current ? 0x01 : 0)));
        r.u8(uint8_t(body.size()));
        r.bytes(body.data().data(), body.size());
    }
    put32(r.at(0), uint32_t(r.size() - 4));
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

}  // namespace vdrive
