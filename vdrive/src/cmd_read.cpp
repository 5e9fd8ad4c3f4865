// Reading: MMC-5 6.15/6.16 READ(10)/(12), 6.19 READ CD and the CD READ HEADER.
#include <algorithm>
#include <vector>

#include "cd_sector.h"
#include "command.h"
#include "subchannel.h"

namespace vdrive {
namespace {

// Answers the block reads, READ CD and the CD header query. Each command has the whole requested
// range classified by the layout before it reads the disc, so an unrecorded or out-of-range block
// fails the command early. Blocks come from the disc as a body plus a kind byte, and CD sectors
// are rebuilt from these when more than the user data is wanted. Plain reads fill the host buffer
// directly in batches, while the other two collect a reply and send it at the end.
Sense check_readable(const Layout& l, uint32_t lba, uint32_t count) {
    // Summed in 64 bits so that lba + i below cannot wrap: 0xFFFFFFF0 plus 0x10 blocks is refused.
    if (uint64_t(lba) + count > 0xFFFFFFFFull) return sense::kLbaOutOfRange;
    for (uint32_t i = 0; i < count; ++i) {
        switch (l.classify(lba + i)) {
            case BlockClass::Recorded:
                break;
            case BlockClass::Unrecorded:
                return sense::kUnrecoveredRead;
            case BlockClass::Beyond:
                return sense::kLbaOutOfRange;
        }
    }
    return sense::kNone;
}

bool track_is_audio(const Layout& l, uint32_t lba) {
    const Track* t = l.track_at(lba);
    return t && t->audio();
}

}  // namespace

// The block length chosen by MODE SELECT decides what a CD sector yields here: 2048 gives user
// data, 2336 all after the header, 2352 the whole sector.
Sense read_blocks(DriveState& st, Command& c) {
    const uint32_t lba = get32(c.cdb + 2);
    const uint32_t count = c.cdb[0] == 0x28 ? get16(c.cdb + 7) : get32(c.cdb + 6);
    // Zero blocks is a success, even on an unformatted disc, because this comes before the other
    // checks.
    if (count == 0) return sense::kNone;
    Disc& disc = *st.disc;
    const Layout& l = disc.layout();
    if (l.recording() == Recording::Overwrite && !l.formatted()) return sense::kNotFormatted;
    Sense s = check_readable(l, lba, count);
    if (s != sense::kNone) return s;
    const uint32_t bl = st.block_length;
    const uint64_t total = uint64_t(count) * bl;
    if (total > c.len || !c.buf) return sense::kInvalidField;  // the buffer cannot take it

    // Bounds the working memory for long reads: 300 blocks are read as 128, 128 and 44.
    constexpr uint32_t kBatch = 128;
    std::vector<uint8_t> kinds(std::min(count, kBatch));
    std::vector<uint8_t> bodies;
    const bool cd = l.medium().cd;
    if (cd) bodies.resize(std::size_t(std::min(count, kBatch)) * kCdBody);
    uint8_t* out = c.buf;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(kBatch, count - done);
        if (!cd) {
            if (!disc.read(lba + done, n, out, kinds.data())) return sense::kUnrecoveredRead;
            out += std::size_t(n) * kUserBlock;
        } else {
            if (!disc.read(lba + done, n, bodies.data(), kinds.data()))
                return sense::kUnrecoveredRead;
            for (uint32_t i = 0; i < n; ++i) {
                auto kind = SectorKind(kinds[i] & kKindMask);
                const uint8_t* body = bodies.data() + std::size_t(i) * kCdBody;
                if (bl == kUserBlock) {
                    // A Mode 2 form 1 body begins with its 8-byte subheader, which has to be
                    // skipped to reach the user data. Audio, form 2 and formless sectors have no
                    // 2048-byte form and end the command.
                    if (kind == SectorKind::Data || kind == SectorKind::None)
                        std::memcpy(out, body, kUserBlock);
                    else if (kind == SectorKind::Mode2Form1)
                        std::memcpy(out, body + 8, kUserBlock);
                    else
                        return sense::kIllegalModeForTrack;
                } else {
                    uint8_t raw[kRawSector];
                    encode_sector(int32_t(lba + done + i), kind, body, raw);
                    // Skipping 12 sync and 4 header bytes leaves exactly 2336 of the 2352.
                    std::memcpy(out, bl == kRawSector ? raw : raw + 16, bl);
                }
                out += bl;
            }
        }
        done += n;
    }
    // Set only after the last batch, so a read that fails midway does not report a transfer
    // although earlier blocks are already in the buffer.
    c.transferred = uint32_t(total);
    c.media_bytes = total;
    return sense::kNone;
}

Sense read_cd(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    if (!l.medium().cd) return sense::kCannotReadIncompatible;
    const uint8_t expected = (c.cdb[1] >> 2) & 0x07;
    const uint32_t lba = get32(c.cdb + 2);
    const uint32_t count = get24(c.cdb + 6);
    const uint8_t flags = c.cdb[9];
    const bool sync = flags & 0x80;
    const uint8_t headers = (flags >> 5) & 0x03;
    const bool user = flags & 0x10;
    const bool edc = flags & 0x08;
    const uint8_t c2 = (flags >> 1) & 0x03;
    const uint8_t sub = c.cdb[10] & 0x07;
    // The limit of 5 also keeps the index into the six-entry kExpected table in range.
    if (expected > 5 || c2 == 3 || (sub != 0 && sub != 1 && sub != 2 && sub != 4))
        return sense::kInvalidField;
    // Flags 0xA0 (sync and header) pass, while 0x80 and 0xC0 do not.
    if (sync && !(headers & 0x01)) return sense::kInvalidField;  // sync needs the header
    if (count == 0) return sense::kNone;
    Sense s = check_readable(l, lba, count);
    if (s != sense::kNone) return s;

    Reply r;
    std::vector<uint8_t> body(kCdBody);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind_byte = 0;
        if (!st.disc->read(lba + i, 1, body.data(), &kind_byte)) return sense::kUnrecoveredRead;
        SectorKind kind = SectorKind(kind_byte & kKindMask);
        // A block without a recorded kind needs one before the type check and the encoding. It
        // counts as audio only on a pressed medium inside an audio track, otherwise as data.
        if (kind == SectorKind::None)
            kind = l.medium().recording == Recording::Pressed && track_is_audio(l, lba + i)
                       ? SectorKind::Audio
                       : SectorKind::Data;
        static constexpr SectorKind kExpected[] = {
            SectorKind::None,          SectorKind::Audio,      SectorKind::Data,
            SectorKind::Mode2Formless, SectorKind::Mode2Form1, SectorKind::Mode2Form2};
        // Type 0 accepts any kind. A mismatch in a later sector fails the whole command, and the
        // sectors collected so far are not sent.
        if (expected > 0 && kExpected[expected] != kind) return sense::kIllegalModeForTrack;
        uint8_t raw[kRawSector];
        encode_sector(int32_t(lba + i), kind, body.data(), raw);
        if (kind == SectorKind::Audio) {
            // CD-DA has no sync, header or EDC: the user data flag gives all 2352 bytes.
            if (user) r.bytes(raw, kRawSector);
        } else {
            // Field positions depend on the sector kind, so they are looked up per block. The
            // appends follow the order of the fields in the sector, which the host relies on to
            // parse the result.
            SectorFields f = sector_fields(kind);
            if (sync) r.bytes(raw, 12);
            if (headers & 0x01) r.bytes(raw + 12, 4);
            if (headers & 0x02) r.bytes(raw + f.subheader_offset, f.subheader_size);
            if (user) r.bytes(raw + f.user_offset, f.user_size);
            if (edc) r.bytes(raw + f.edc_offset, f.edc_size);
        }
        // C2 error pointers: none (a flagged raw-written sector reports all its bits).
        const uint8_t c2_fill = (kind_byte & kFlagDamaged) ? 0xFF : 0x00;
        // One bit for each byte of the sector: 2352 / 8 = 294. Choice 2 adds two bytes, making
        // 296.
        if (c2 == 1) r.bytes(std::vector<uint8_t>(294, c2_fill).data(), 294);
        if (c2 == 2) {
            r.bytes(std::vector<uint8_t>(294, c2_fill).data(), 294);
            r.u8(c2_fill);  // block error byte: the OR of all C2 bits
            r.u8(0);
        }
        if (sub != 0) {
            uint8_t q[12];
            // The Q channel is worked out from the layout, not read from stored data. Choice 2
            // returns it padded to 16 bytes, choice 1 as 96 raw P-W bytes, and choice 4 gives 96
            // zeros.
            q_at(l, lba + i, q);
            if (sub == 2) {
                r.bytes(q, 12);
                r.zeros(4);
            } else if (sub == 1) {
                uint8_t pw[96];
                encode_raw_pw(q, p_flag_at(l, lba + i), pw);
                r.bytes(pw, 96);
            } else {
                r.zeros(96);
            }
        }
    }
    const uint64_t total = r.size();
    // The size is known only now, as it varies with the sector kinds. One audio sector with user
    // data, C2 choice 1 and raw P-W takes 2352 + 294 + 96 = 2742 bytes; a smaller buffer is an
    // error, not a shortened transfer.
    if (total > c.len) return sense::kInvalidField;
    c.send(r, uint32_t(total));
    // Counts whole raw sectors, however few fields the host asked for.
    c.media_bytes = uint64_t(count) * kRawSector;
    return sense::kNone;
}

// READ HEADER (MMC-2; obsolete since MMC-4, CD drives still answer it): the data mode and
// address in the header of a CD data block. Audio blocks have no header: 5/64/00.
Sense read_header(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    if (!l.medium().cd) return sense::kCannotReadIncompatible;
    const bool msf = c.cdb[1] & 0x02;
    const uint32_t lba = get32(c.cdb + 2);
    Sense s = check_readable(l, lba, 1);
    if (s != sense::kNone) return s;
    std::vector<uint8_t> body(kCdBody);
    uint8_t kind_byte = 0;
    if (!st.disc->read(lba, 1, body.data(), &kind_byte)) return sense::kUnrecoveredRead;
    SectorKind kind = SectorKind(kind_byte & kKindMask);
    // A block with no recorded kind is judged by its track; outside an audio track it is reported
    // as mode 1 below.
    if (kind == SectorKind::Audio || (kind == SectorKind::None && track_is_audio(l, lba)))
        return sense::kIllegalModeForTrack;
    Reply r;
    r.u8(kind == SectorKind::Data || kind == SectorKind::None ? 1 : 2);
    r.zeros(3);
    if (msf) {
        Msf m = lba_to_msf(int32_t(lba));
        r.u8(0);
        r.u8(m.m);
        r.u8(m.s);
        r.u8(m.f);
    } else {
        r.u32(lba);
    }
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

}  // namespace vdrive
