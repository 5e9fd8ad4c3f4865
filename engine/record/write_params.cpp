/*
 * Turns a recording's settings into bits of the drive's mode pages. SenseModePage reads a page
 * into a ModePage, a setter changes single fields, and SelectModePage sends the same buffer back,
 * so untouched fields keep what the drive reported. CaseFor picks the recording case that
 * ApplyWriteSettings translates for page 5. The setters sense the page afresh instead of keeping a
 * copy, so they build on what the drive reports at that moment.
 */
#include "record/write_params.h"

#include <algorithm>
#include <cstring>

#include "device/drive_record.h"
#include "device/mmc_commands.h"
#include "record/input_stream.h"

namespace rv {

namespace {

// Clearing comes first, so the masks may be disjoint: clear 0x0D with set 0x02 leaves the low four
// bits at 2 whatever they held.
void SetBits(uint8_t& byte, uint8_t clear, uint8_t set) {
    byte = static_cast<uint8_t>((byte & ~clear) | set);
}

void SetBit(uint8_t& byte, int bit, bool on) {
    SetBits(byte, static_cast<uint8_t>(1u << bit), static_cast<uint8_t>(on ? 1u << bit : 0));
}

uint8_t MultiSession(uint32_t flags) {
    return (flags & kOpenMultiSession) ? 0xC0 : 0x00;
}

// The casts matter where char is signed: a 0xFF byte would otherwise compare as -1 and pass as
// text.
bool UsableText(const std::string& t) {
    return !t.empty() && static_cast<uint8_t>(t[0]) != 0 && static_cast<uint8_t>(t[0]) != 0xFF;
}

}  // namespace

// With an 8-byte block descriptor and a page length of 50 this gives 8 + 8 + 50 + 2 = 68.
uint16_t ModePage::ListLength() const {
    const uint32_t descriptors = static_cast<uint32_t>(data[6] << 8 | data[7]);
    return static_cast<uint16_t>(8 + descriptors + at(1) + 2);
}

Status SenseModePage(const Device& device, uint8_t code, ModePage* page) {
    // A reply shorter than the allocation then leaves zeros behind it, not bytes of an earlier
    // page.
    std::memset(page->data, 0, sizeof page->data);
    const Status s = mmc::ModeSense10(device, code, kModeSenseAllocation, page->data);
    if (Failed(s)) return s;
    const uint32_t descriptors = static_cast<uint32_t>(page->data[6] << 8 | page->data[7]);
    // A reply whose page would lie outside the buffer is no page at all.
    constexpr Status kNoPage = Status::kInvalidDiscFormat;
    // Checked before the page is touched: in 254 bytes, more than 244 bytes of descriptors leave
    // no room for the page's two header bytes.
    if (8 + descriptors + 2 > sizeof page->data) return kNoPage;
    page->offset = 8 + descriptors;
    if ((page->at(0) & 0x3F) != code) return kNoPage;
    if (page->offset + 2 + page->at(1) > sizeof page->data) return kNoPage;
    return Status::kOk;
}

Status SelectModePage(const Device& device, ModePage& page, uint32_t timeout_s) {
    page.data[0] = page.data[1] = 0;
    // SPC-3 7.4.5: the PS bit is reserved in MODE SELECT.
    page[0] = static_cast<uint8_t>(page[0] & 0x3F);
    return mmc::ModeSelect10(device, page.data, page.ListLength(), timeout_s);
}

// The medium is decided first, so the CD flags count only when it is none of the three DVD kinds;
// there raw wins over session at once.
RecordCase CaseFor(int32_t media_kind, uint32_t flags) {
    const bool dvd_minus =
        media_kind == kMediaDvdR || media_kind == kMediaDvdRw || media_kind == kMediaDvdRDl;
    if (dvd_minus) {
        if (!(flags & kOpenIncremental)) return RecordCase::DvdDiscAtOnce;
        return media_kind == kMediaDvdRDl ? RecordCase::DvdDoubleLayerJump
                                          : RecordCase::DvdIncremental;
    }
    if (flags & kOpenRaw) return RecordCase::CdRaw;
    if (flags & kOpenSao) return RecordCase::CdSessionAtOnce;
    return RecordCase::CdTrackAtOnce;
}

uint8_t SessionFormat(uint32_t f) {
    return (f & kOpenCdRom) ? 0x00 : (f & kOpenMode2) ? 0x20 : 0x10;
}

// DVD cases return from the switch, CD cases break to the shared tail. The underrun_protection
// setting is used only for DVD; on CD bit 6 of byte 2 stays as read, and
// SetBufferUnderrunProtection changes it.
void ApplyWriteSettings(const WriteSettings& w, ModePage& p) {
    const uint32_t f = w.session_flags;
    switch (w.kind) {
        case RecordCase::DvdDiscAtOnce:
        case RecordCase::DvdIncremental:
        case RecordCase::DvdDoubleLayerJump: {
            if (w.kind == RecordCase::DvdDiscAtOnce) SetBits(p[2], 0x0D, 0x02);
            if (w.kind == RecordCase::DvdIncremental) SetBits(p[2], 0x0F, 0x00);
            if (w.kind == RecordCase::DvdDoubleLayerJump) {
                SetBits(p[2], 0x0B, 0x04);
                SetBits(p[3], 0x0B, 0x04);
            } else {
                SetBits(p[3], 0x0A, 0x05);
            }
            SetBits(p[3], 0xC0, MultiSession(f));
            SetBits(p[4], 0x0F, 0x08);
            if (!(w.kind == RecordCase::DvdIncremental && w.dvd_rw)) SetBit(p[2], 4, w.test_write);
            SetBit(p[2], 6, w.underrun_protection);
            return;
        }
        case RecordCase::CdTrackAtOnce:
        case RecordCase::CdSessionAtOnce: {
            SetBits(p[2], 0x0F, w.kind == RecordCase::CdTrackAtOnce ? 0x01 : 0x02);
            if (w.data_mode == kDataAudio) {
                SetBits(p[3], 0x1F, w.pre_emphasis ? 0x01 : 0x00);
                SetBits(p[4], 0x0F, 0x00);
            } else {
                SetBits(p[3], 0x0B, 0x04);
                // Data block type 13 is mixed-form mode 2, 8 is mode 1 with 2048 user bytes.
                SetBits(p[4], 0x0F, w.data_mode == kDataMode2 ? 13 : 8);
            }
            SetBits(p[3], 0xC0, MultiSession(f));
            break;
        }
        case RecordCase::CdRaw:
            // Mask 0xAF spares bit 6, the underrun setting, and bit 4, which the shared tail
            // writes.
            SetBits(p[2], 0xAF, 0x03);
            SetBits(p[3], 0xCF, 0x00);
            SetBits(p[4], 0x0F, w.raw_pw ? 3 : 1);
            break;
    }
    // Every CD case: no fixed packets, the session format of the stream, test write.
    SetBit(p[3], 5, false);
    p[8] = SessionFormat(f);
    SetBit(p[2], 4, w.test_write);
}

Status SetWriteParameters(const Device& device, const WriteSettings& settings, uint32_t timeout_s) {
    ModePage page;
    if (const Status s = SenseModePage(device, kWriteParametersPage, &page); Failed(s)) return s;
    ApplyWriteSettings(settings, page);
    return SelectModePage(device, page, timeout_s);
}

void SetBufferUnderrunProtection(const Device& device, bool on) {
    ModePage page;
    Status s = SenseModePage(device, kWriteParametersPage, &page);
    if (Ok(s)) {
        SetBit(page[2], 6, on);
        s = SelectModePage(device, page, 25);
    }
    // A failed sense and a failed select both lead past this line, so a drive that does not report
    // page 5 gets the vendor page too.
    if (Ok(s)) return;
    // Drives of the MMC-1 era keep the setting in a vendor page.
    ModePage vendor;
    if (Failed(SenseModePage(device, kBufferVendorPage, &vendor))) return;
    SetBit(vendor[3], 0, on);
    SelectModePage(device, vendor, 25);
}

Status ClearTestWrite(const Device& device) {
    ModePage page;
    if (const Status s = SenseModePage(device, kWriteParametersPage, &page); Failed(s)) return s;
    SetBit(page[2], 4, false);
    return SelectModePage(device, page, 25);
}

void CalibratePower(const Device& device) {
    mmc::SendOpcInformation(device);
}

void SetCatalogueAndIsrc(const Device& device, const std::string& catalogue,
                         const std::string& isrc) {
    struct Field {
        const std::string& text;
        uint32_t at;
        size_t length;
    };
    // Each text has its own sense and select, so a refused catalogue number does not take the ISRC
    // with it. A failed sense ends both.
    for (const Field& f : {Field{catalogue, 16, 13}, Field{isrc, 32, 12}}) {
        if (!UsableText(f.text)) continue;
        ModePage page;
        if (Failed(SenseModePage(device, kWriteParametersPage, &page))) return;
        for (uint32_t i = 0; i < 16; ++i) page[f.at + i] = 0;
        page[f.at] = 0x80;  // MCVAL / TCVAL
        // Longer text is cut. A 12-digit catalogue number fills bytes 17 to 28, and byte 29 stays
        // zero from the clearing above.
        const size_t n = std::min(f.length, f.text.size());
        for (size_t i = 0; i < n; ++i)
            page[f.at + 1 + static_cast<uint32_t>(i)] = static_cast<uint8_t>(f.text[i]);
        SelectModePage(device, page, 25);
    }
}

}  // namespace rv
