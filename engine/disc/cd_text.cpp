/*
 * Reads a disc's CD-TEXT into the disc information cache and turns the raw packs into text lists
 * for one track. ReadCdTextCache stores the drive's reply with a corrected length and a zero end
 * mark. CdTextList then asks ExtractCdText for the language and the six text fields of blocks 0 to
 * 7, and CopyCdTextList cuts the result to a caller's buffer. The extracting functions work on the
 * bytes they are given and touch neither drive nor cache.
 */
#include "disc/cd_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// A pack is 4 header bytes, 12 text bytes and 2 check bytes; the check bytes are not examined
// here.
constexpr uint32_t kPackBytes = 18;
constexpr uint32_t kTextBytes = 12;
// 18 zero bytes end the packs, so they must fit behind the data.
constexpr uint32_t kMaxReply = kCdTextBytes - kPackBytes;

// A view into the reply without a copy, so the buffer must outlive it. Header byte 3 packs three
// values: 0x93 means double-byte text, block 1, position 3.
struct Pack {
    const uint8_t* raw;
    uint8_t type() const { return raw[0]; }
    int block() const { return (raw[3] >> 4) & 0x07; }
    int position() const { return raw[3] & 0x0F; }
    bool dbcs() const { return (raw[3] & 0x80) != 0; }
    const uint8_t* text() const { return raw + 4; }
};

// The packs up to the first of type 0 (or the end of the data).
std::vector<Pack> Packs(const uint8_t* cache, uint32_t size) {
    std::vector<Pack> packs;
    if (size < 4) return packs;
    // The length field does not count its own two bytes, hence the 2 added; the smaller of it and
    // size keeps the walk inside the buffer.
    const uint32_t length = std::min<uint32_t>(Be16(cache) + 2u, size);
    for (uint32_t at = 4; at + kPackBytes <= length; at += kPackBytes) {
        if (cache[at] == 0) break;
        packs.push_back({cache + at});
    }
    return packs;
}

// The size information of a block: the text of its first three 0x8F packs (36 bytes).
bool SizeInfo(const std::vector<Pack>& packs, int block, uint8_t info[36]) {
    std::memset(info, 0, 36);
    int found = 0;
    for (const Pack& p : packs) {
        if (p.type() != kCdTextSizeInfo || p.block() != block) continue;
        // Packs are placed in order of appearance at offsets 0, 12 and 24; bytes of a pack that is
        // not there stay zero.
        std::memcpy(info + found * kTextBytes, p.text(), kTextBytes);
        if (++found == 3) break;
    }
    return found > 0;
}

bool IsTab(const std::string& s, bool dbcs) {
    return dbcs ? s == "\t\t" : s == "\t";
}

// The `track`-th string of the text bytes of `type` in `block`.
std::string TrackString(const std::vector<Pack>& packs, int block, uint8_t type, int track) {
    std::string stream;
    bool dbcs = false;
    for (const Pack& p : packs) {
        if (p.type() != type || p.block() != block) continue;
        // The first matching pack decides the character width for the whole stream, since strings
        // run on across pack borders.
        if (stream.empty()) dbcs = p.dbcs();
        stream.append(reinterpret_cast<const char*>(p.text()), kTextBytes);
    }
    const size_t step = dbcs ? 2 : 1;
    std::string current, last_text;
    size_t at = 0;
    // Strings are counted from 0, the disc's own. With single-byte text "", "A", TAB, each
    // zero-terminated, track 2 finds the TAB and returns "A", the last_text kept at track 1.
    for (int n = 0; n <= track; ++n) {
        current.clear();
        while (at + step <= stream.size()) {
            const bool end = dbcs ? stream[at] == 0 && stream[at + 1] == 0 : stream[at] == 0;
            if (end) break;
            current.append(stream, at, step);
            at += step;
        }
        at += step;  // the terminator (or past the end)
        // TABs are not kept, so a run of them leads back to the last real text.
        if (n < track && !IsTab(current, dbcs)) last_text = current;
        if (at > stream.size() && n < track) return "";  // no string for this track
    }
    // A TAB repeats the text of the track before (none before it: empty).
    return IsTab(current, dbcs) ? last_text : current;
}

}  // namespace

bool ExtractCdText(const uint8_t* cache, uint32_t size, int block, uint8_t type, int track,
                   std::string* out) {
    const std::vector<Pack> packs = Packs(cache, size);
    if (packs.empty()) return true;
    if (type == kCdTextLanguage) {
        uint8_t info[36];
        if (!SizeInfo(packs, block, info)) return false;
        if (track > info[2]) return false;
        char code[8];
        // The language codes of the eight blocks fill bytes 28 to 35, the end of info, so block
        // must be 0 to 7. A code of 9 is written as "009".
        std::snprintf(code, sizeof code, "%03d", info[28 + block]);
        *out += code;
        *out += kCdTextFieldEnd;
        return true;
    }
    const bool text_type = (type >= 0x80 && type <= 0x84) || type == 0x87 || type == 0x8E;
    if (!text_type) return true;
    const bool present = std::any_of(packs.begin(), packs.end(), [&](const Pack& p) {
        return p.type() == type && p.block() == block;
    });
    // A type the block lacks still gets its end byte below, so the later fields keep their places
    // in the list.
    if (present) *out += TrackString(packs, block, type, track);
    *out += kCdTextFieldEnd;
    return true;
}

std::string CdTextList(const uint8_t* cache, uint32_t size, int track) {
    std::string list;
    // The length includes the two reserved bytes, so 2 or less means there are no packs.
    if (size >= 2 && Be16(cache) >= 3) {
        static constexpr uint8_t kFields[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x87};
        for (int b = 0; b < 8; ++b) {
            std::string block;
            if (!ExtractCdText(cache, size, b, kCdTextLanguage, track, &block)) continue;
            for (uint8_t type : kFields) ExtractCdText(cache, size, b, type, track, &block);
            list += block;
            list.push_back('\0');
        }
    }
    // The empty text that ends the list (alone: two zero bytes).
    list.push_back('\0');
    if (list.size() == 1) list.push_back('\0');
    return list;
}

void ReadCdTextCache(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    // Two 0xFF bytes are the unread mark left by MakeUnknown. Zeroing the field before the first
    // command means that a failed or empty read also counts as done and is not repeated until the
    // cache is cleared.
    if (!(c.cd_text[0] == 0xFF && c.cd_text[1] == 0xFF)) return;
    std::memset(c.cd_text, 0, sizeof c.cd_text);
    const bool audio = c.tracks[0].flags != -1 && (c.tracks[0].flags & kTrackAudio) &&
                       !(c.tracks[0].flags & kTrackEmpty);
    if (c.blank == 1 || !audio) return;
    uint8_t head[4] = {};
    uint32_t length = 0;
    // Four bytes are enough to learn the length; a reply without packs is asked for once more with
    // the shorter time-out.
    if (Ok(mmc::ReadTocPmaAtip(d.device, 5, false, 0, 0, 4, 30, head))) {
        length = Be16(head);
        if (length <= 2) {
            length = 0;
            if (Ok(mmc::ReadTocPmaAtip(d.device, 5, false, 0, 0, 4, 10, head))) {
                length = Be16(head);
                if (length <= 2) length = 0;
            }
        }
    }
    if (length < 3) return;
    // Whole packs only, and room for the end mark.
    uint32_t reply = std::min<uint32_t>(length + 2, kMaxReply);
    // For a length of 100 the reply would be 102 bytes; 98 of them follow the header and hold 5
    // whole packs, so 94 bytes are requested.
    reply = 4 + (reply - 4) / kPackBytes * kPackBytes;
    std::vector<uint8_t> data(reply, 0);
    if (Failed(mmc::ReadTocPmaAtip(d.device, 5, false, 0, 0, static_cast<uint16_t>(reply), 30,
                                   data.data()))) {
        return;
    }
    std::memcpy(c.cd_text, data.data(), reply);
    // The second reply brings its own length, which may still count data beyond the cut. With 94
    // bytes read and a length of 100, 94 are kept and the header is rewritten to 92.
    const uint32_t kept = std::min<uint32_t>(Be16(data.data()) + 2u, reply);
    PutBe16(c.cd_text, kept - 2);
    std::memset(c.cd_text + kept, 0, kPackBytes);
}

void CopyCdTextList(const std::string& list, char* out, size_t capacity) {
    // Two zero bytes are the shortest list, so a smaller buffer is left untouched.
    if (capacity < 2) return;
    const size_t n = std::min(list.size(), capacity);
    std::memcpy(out, list.data(), n);
    // The last two bytes copied give way to zeros: one ends the shortened text, the other is the
    // empty text.
    if (n < list.size()) {
        out[capacity - 2] = 0;
        out[capacity - 1] = 0;
    }
}

}  // namespace rv
