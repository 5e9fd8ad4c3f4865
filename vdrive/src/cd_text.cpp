// CD-TEXT packs as a lead-in carries them: per block, the text packs (80h-8Eh) in pack
// type order, then three size information packs (8Fh); 18 bytes each with a CRC-16.
#include <array>

#include "checksums.h"
#include "vdrive/cd_builder.h"

namespace vdrive {
namespace {

constexpr std::size_t kPackData = 12;

struct PackWriter {
    std::vector<uint8_t>& out;
    uint8_t block;
    bool dbcc;
    uint32_t sequence;
    std::array<uint8_t, 16> counts{};

    void pack(uint8_t type, uint8_t track, uint8_t position, const uint8_t* data) {
        if (sequence > 0xFF) throw Error("CD-TEXT is too long (more than 256 packs)");
        uint8_t p[18] = {};
        p[0] = type;
        p[1] = track;
        p[2] = uint8_t(sequence++);
        p[3] = uint8_t((dbcc ? 0x80 : 0) | block << 4 | (position > 15 ? 15 : position));
        for (std::size_t i = 0; i < kPackData; ++i) p[4 + i] = data[i];
        uint16_t crc = q_crc(p, 16);
        p[16] = uint8_t(crc >> 8);
        p[17] = uint8_t(crc);
        out.insert(out.end(), p, p + 18);
        ++counts[type & 0x0F];
    }

    // One pack type: the strings of tracks first..last (index 0 the disc), each terminated.
    void text(uint8_t type, const std::vector<std::string>& strings, uint8_t first) {
        bool any = false;
        for (const auto& s : strings) any |= !s.empty();
        if (!any) return;
        const std::size_t nul = dbcc ? 2 : 1;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> owner;     // track number of each byte
        std::vector<uint32_t> offsets;  // characters of its string before each byte
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const uint8_t track = uint8_t(i == 0 ? 0 : first + i - 1);
            const std::string& s = strings[i];
            if (dbcc && s.size() % 2 != 0)
                throw Error("a double-byte CD-TEXT string has an odd number of bytes");
            for (std::size_t k = 0; k < s.size() + nul; ++k) {
                bytes.push_back(k < s.size() ? uint8_t(s[k]) : 0);
                owner.push_back(track);
                offsets.push_back(uint32_t(dbcc ? k / 2 : k));
            }
        }
        for (std::size_t at = 0; at < bytes.size(); at += kPackData) {
            uint8_t data[kPackData] = {};
            for (std::size_t k = 0; k < kPackData && at + k < bytes.size(); ++k)
                data[k] = bytes[at + k];
            pack(type, owner[at], uint8_t(std::min<uint32_t>(offsets[at], 15)), data);
        }
    }
};

}  // namespace

std::vector<uint8_t> cd_text_packs(const std::vector<CdTextBlock>& blocks, uint8_t first_track,
                                   uint8_t last_track, const std::string& catalog,
                                   const std::vector<std::string>& isrcs) {
    if (blocks.size() > 8) throw Error("CD-TEXT has at most 8 blocks");
    std::vector<uint8_t> out;
    uint32_t sequence = 0;
    std::array<uint8_t, 8> last_sequence{}, languages{};
    std::vector<std::array<uint8_t, 16>> counts;
    std::vector<std::size_t> size_pack_at;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const CdTextBlock& blk = blocks[b];
        if (blk.charset != 0x00 && blk.charset != 0x01 && blk.charset != 0x80)
            throw Error("CD-TEXT character code must be 00h, 01h or 80h");
        PackWriter w{out, uint8_t(b), blk.charset == 0x80, sequence, {}};
        const std::size_t n = std::size_t(last_track - first_track + 1);
        auto column = [&](std::string CdTextStrings::*field) {
            std::vector<std::string> v{blk.disc.*field};
            for (std::size_t t = 0; t < n; ++t)
                v.push_back(t < blk.tracks.size() ? blk.tracks[t].*field : std::string());
            return v;
        };
        w.text(0x80, column(&CdTextStrings::title), first_track);
        w.text(0x81, column(&CdTextStrings::performer), first_track);
        w.text(0x82, column(&CdTextStrings::songwriter), first_track);
        w.text(0x83, column(&CdTextStrings::composer), first_track);
        w.text(0x84, column(&CdTextStrings::arranger), first_track);
        w.text(0x85, column(&CdTextStrings::message), first_track);
        if (!catalog.empty() || !isrcs.empty()) {  // 8Eh: UPC/EAN, then ISRCs, in ASCII
            std::vector<std::string> codes{catalog};
            for (std::size_t t = 0; t < n; ++t) codes.push_back(t < isrcs.size() ? isrcs[t] : "");
            bool dbcc = w.dbcc;
            w.dbcc = false;
            w.text(0x8E, codes, first_track);
            w.dbcc = dbcc;
        }
        // Three size information packs, filled in once every block's sequence is known.
        w.counts[0x0F] = 3;
        size_pack_at.push_back(out.size());
        const uint8_t zero[kPackData] = {};
        w.dbcc = false;  // binary, not text
        for (uint8_t k = 0; k < 3; ++k) w.pack(0x8F, k, 0, zero);
        w.counts[0x0F] = 3;
        sequence = w.sequence;
        last_sequence[b] = uint8_t(sequence - 1);
        languages[b] = blk.language;
        counts.push_back(w.counts);
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        uint8_t info[36] = {};
        info[0] = blocks[b].charset;
        info[1] = first_track;
        info[2] = last_track;
        info[3] = 0x00;  // no copyright assertions
        for (int t = 0; t < 16; ++t) info[4 + t] = counts[b][std::size_t(t)];
        for (int k = 0; k < 8; ++k) info[20 + k] = last_sequence[std::size_t(k)];
        for (int k = 0; k < 8; ++k) info[28 + k] = languages[std::size_t(k)];
        for (int k = 0; k < 3; ++k) {
            uint8_t* p = &out[size_pack_at[b] + std::size_t(k) * 18];
            for (std::size_t i = 0; i < kPackData; ++i) p[4 + i] = info[std::size_t(k) * 12 + i];
            uint16_t crc = q_crc(p, 16);
            p[16] = uint8_t(crc >> 8);
            p[17] = uint8_t(crc);
        }
    }
    return out;
}

}  // namespace vdrive
