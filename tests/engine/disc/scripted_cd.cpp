#include "scripted_cd.h"

#include <algorithm>
#include <cstring>

#include "toc_builder.h"

namespace rv::test {

namespace {

uint8_t Bcd(int v) {
    return static_cast<uint8_t>((v / 10) << 4 | v % 10);
}

void Msf(std::vector<uint8_t>& r, size_t at, int32_t lba) {
    const int32_t f = lba + 150;
    PutBe(r, at, 0, 1);
    PutBe(r, at + 1, static_cast<uint32_t>(f / 4500), 1);
    PutBe(r, at + 2, static_cast<uint32_t>(f / 75 % 60), 1);
    PutBe(r, at + 3, static_cast<uint32_t>(f % 75), 1);
}

Answer InvalidField() {
    return Answer::Check(5, 0x24, 0);
}

}  // namespace

void ScriptedCd::Position(int32_t lba, int* track, int* index) const {
    *track = 0;
    *index = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (lba >= tracks[i].start - tracks[i].pregap) {
            *track = static_cast<int>(i + 1);
            *index = lba >= tracks[i].start ? 1 : 0;
        }
    }
    if (*track == 0 && !tracks.empty() && lba >= -150) *track = 1;
}

std::vector<uint8_t> ScriptedCd::FullToc() const {
    Toc toc(bcd);
    const int sessions = static_cast<int>(session_ends.size());
    for (int s = 1; s <= sessions; ++s) {
        int first = 0, last = 0;
        bool xa = false;
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].session != s) continue;
            if (!first) first = static_cast<int>(i + 1);
            last = static_cast<int>(i + 1);
            xa = xa || tracks[i].xa;
        }
        toc.First(s, first, xa ? 0x20 : 0x00).Last(s, last).LeadOut(s, session_ends[s - 1]);
        if (s < sessions) toc.Next(s, session_ends[s - 1] + 150 + 11400);
        for (int t = first; t <= last; ++t) {
            const CdTrack& x = tracks[static_cast<size_t>(t - 1)];
            toc.Track(s, t, x.start, !x.audio, x.emphasis);
        }
    }
    return toc.Bytes();
}

ScriptedCd::ScriptedCd() {
    // MMC-5 6.22 READ DISC INFORMATION: a complete disc.
    handlers[0x51] = [this](const uint8_t*, std::vector<uint8_t>& r) -> std::optional<Answer> {
        r.assign(34, 0);
        PutBe(r, 0, 32, 2);
        r[2] = 0x0E;  // last session complete, disc complete
        r[3] = 1;
        r[4] = static_cast<uint8_t>(session_ends.size());
        int first_last = 0;
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].session == static_cast<int>(session_ends.size()) && !first_last) {
                first_last = static_cast<int>(i + 1);
            }
        }
        r[5] = static_cast<uint8_t>(first_last);
        r[6] = static_cast<uint8_t>(tracks.size());
        return Answer::Good();
    };
    // MMC-5 6.27 READ TRACK INFORMATION by track number.
    handlers[0x52] = [this](const uint8_t* cdb, std::vector<uint8_t>& r) -> std::optional<Answer> {
        const uint32_t n = uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
        if ((cdb[1] & 3) != 1 || n < 1 || n > tracks.size()) return InvalidField();
        const CdTrack& t = tracks[n - 1];
        const int32_t end = n < tracks.size() && tracks[n].session == t.session
                                ? tracks[n].start - tracks[n].pregap
                                : session_ends[static_cast<size_t>(t.session - 1)];
        r.assign(36, 0);
        PutBe(r, 0, 34, 2);
        r[2] = static_cast<uint8_t>(n);
        r[3] = static_cast<uint8_t>(t.session);
        r[5] = static_cast<uint8_t>(t.audio ? (t.emphasis ? 0x01 : 0x00) : 0x04);
        r[6] = static_cast<uint8_t>(t.audio ? 0x0F : (t.xa ? 0x02 : 0x01));
        PutBe(r, 8, static_cast<uint32_t>(t.start), 4);
        PutBe(r, 24, static_cast<uint32_t>(end - t.start - rti_shorter), 4);
        return Answer::Good();
    };
    // MMC-5 6.26 READ TOC/PMA/ATIP.
    handlers[0x43] = [this](const uint8_t* cdb, std::vector<uint8_t>& r) -> std::optional<Answer> {
        const uint8_t format = cdb[2] & 0x0F;
        if (format == 0 && cdb[9] == 0x80) {
            r = FullToc();
            return Answer::Good();
        }
        if (format == 0) {
            r.assign(4, 0);
            r[2] = 1;
            r[3] = static_cast<uint8_t>(tracks.size());
            for (size_t i = 0; i <= tracks.size(); ++i) {
                const size_t at = r.size();
                r.resize(at + 8, 0);
                r[at + 1] = i < tracks.size() && tracks[i].audio ? 0x10 : 0x14;
                r[at + 2] = static_cast<uint8_t>(i < tracks.size() ? i + 1 : 0xAA);
                const int32_t lba = i < tracks.size() ? tracks[i].start : session_ends.back();
                PutBe(r, at + 4, static_cast<uint32_t>(lba), 4);
            }
            PutBe(r, 0, static_cast<uint32_t>(r.size() - 2), 2);
            return Answer::Good();
        }
        if (format == 1) {
            r.assign(12, 0);
            PutBe(r, 0, 10, 2);
            r[2] = 1;
            r[3] = static_cast<uint8_t>(session_ends.size());
            return Answer::Good();
        }
        if (format == 5) {
            if (cd_text.empty()) return InvalidField();
            r.assign(4, 0);
            r.insert(r.end(), cd_text.begin(), cd_text.end());
            PutBe(r, 0, static_cast<uint32_t>(r.size() - 2), 2);
            return Answer::Good();
        }
        return InvalidField();
    };
    // MMC-5 6.19 READ CD: user data and, with byte 10 = 2, formatted Q.
    handlers[0xBE] = [this](const uint8_t* cdb, std::vector<uint8_t>& r) -> std::optional<Answer> {
        const int32_t lba =
            static_cast<int32_t>(uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
        const uint32_t count = uint32_t(cdb[6]) << 16 | cdb[7] << 8 | cdb[8];
        if (cdb[10] != 0 && !read_cd_q) return InvalidField();
        if (lba < -150 || lba >= session_ends.back()) return Answer::Check(5, 0x21, 0);
        if (lba + static_cast<int32_t>(count) > unreadable_from && lba < unreadable_to) {
            return Answer::Check(3, 0x11, 0);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t x = lba + static_cast<int32_t>(i);
            r.insert(r.end(), 2352, static_cast<uint8_t>(x));
            if (cdb[10] == 2) {
                int track = 0, index = 0;
                Position(x, &track, &index);
                const bool other =
                    std::find(other_adr.begin(), other_adr.end(), x) != other_adr.end();
                std::vector<uint8_t> q(16, 0);
                q[0] = other ? 0x02 : 0x01;
                q[1] = Bcd(track);
                q[2] = Bcd(index);
                r.insert(r.end(), q.begin(), q.end());
            }
        }
        return Answer::Good();
    };
    // MMC-5 6.13 PLAY AUDIO(10) and 6.38 STOP PLAY/SCAN.
    handlers[0x45] = [this](const uint8_t* cdb, std::vector<uint8_t>&) -> std::optional<Answer> {
        ++plays;
        play_start_ =
            static_cast<int32_t>(uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
        play_length_ = cdb[7] << 8 | cdb[8];
        play_polls_ = 0;
        playing_ = true;
        return Answer::Good();
    };
    handlers[0x4E] = [this](const uint8_t*, std::vector<uint8_t>&) -> std::optional<Answer> {
        ++stops;
        playing_ = false;
        return Answer::Good();
    };
    // MMC-5 6.30 READ SUB-CHANNEL: current position, catalogue number, ISRC.
    handlers[0x42] = [this](const uint8_t* cdb, std::vector<uint8_t>& r) -> std::optional<Answer> {
        const uint8_t format = cdb[3];
        r.assign(24, 0);
        if (format == 1) {
            r.resize(16);
            int32_t at = play_start_ + play_polls_ * head_step;
            const bool done = at >= play_start_ + play_length_;
            if (done) at = play_start_ + play_length_;
            ++play_polls_;
            r[1] = playing_ && !done ? 0x11 : 0x13;
            PutBe(r, 2, 12, 2);
            r[4] = 1;
            int track = 0, index = 0;
            Position(at, &track, &index);
            r[6] = static_cast<uint8_t>(track);
            r[7] = static_cast<uint8_t>(index);
            Msf(r, 8, at);
            return Answer::Good();
        }
        if (format == 2) {
            PutBe(r, 2, 20, 2);
            r[4] = 2;
            if (!catalogue.empty()) {
                r[8] = 0x80;
                std::memcpy(&r[9], catalogue.data(), std::min<size_t>(13, catalogue.size()));
            }
            return Answer::Good();
        }
        if (format == 3) {
            const size_t n = cdb[6];
            PutBe(r, 2, 20, 2);
            r[4] = 3;
            if (n >= 1 && n <= tracks.size() && !tracks[n - 1].isrc.empty()) {
                r[8] = 0x80;
                std::memcpy(&r[9], tracks[n - 1].isrc.data(),
                            std::min<size_t>(12, tracks[n - 1].isrc.size()));
            }
            return Answer::Good();
        }
        return InvalidField();
    };
}

std::vector<uint8_t> CdTextPack(uint8_t type, uint8_t track, uint8_t sequence, uint8_t block,
                                uint8_t position, const std::string& text, bool dbcs) {
    std::vector<uint8_t> p(18, 0);
    p[0] = type;
    p[1] = track;
    p[2] = sequence;
    p[3] = static_cast<uint8_t>((dbcs ? 0x80 : 0) | (block & 7) << 4 | std::min<int>(position, 15));
    std::memcpy(&p[4], text.data(), std::min<size_t>(12, text.size()));
    return p;
}

std::vector<uint8_t> CdTextPacks(uint8_t type, uint8_t block, const std::vector<std::string>& texts,
                                 uint8_t* sequence, bool dbcs) {
    // The strings end to end, each with its terminator (two bytes in a double-byte block).
    std::string all;
    std::vector<std::pair<size_t, uint8_t>> starts;  // offset of each string, its track
    for (size_t i = 0; i < texts.size(); ++i) {
        starts.push_back({all.size(), static_cast<uint8_t>(i)});
        all += texts[i];
        all.push_back('\0');
        if (dbcs) all.push_back('\0');
    }
    std::vector<uint8_t> out;
    for (size_t at = 0; at < all.size(); at += 12) {
        // The pack's track: the string that is current at its first byte, and the
        // character position within it.
        uint8_t track = 0;
        size_t begin = 0;
        for (const auto& [offset, t] : starts) {
            if (offset <= at) {
                track = t;
                begin = offset;
            }
        }
        const auto position = static_cast<uint8_t>(std::min<size_t>(at - begin, 15));
        const auto p =
            CdTextPack(type, track, (*sequence)++, block, position, all.substr(at, 12), dbcs);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<uint8_t> CdTextSizePacks(uint8_t block, uint8_t first, uint8_t last,
                                     const std::vector<uint8_t>& languages, uint8_t* sequence) {
    std::string info(36, '\0');
    info[1] = static_cast<char>(first);
    info[2] = static_cast<char>(last);
    for (size_t b = 0; b < languages.size() && b < 8; ++b) {
        info[28 + b] = static_cast<char>(languages[b]);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < 3; ++i) {
        const auto p = CdTextPack(0x8F, static_cast<uint8_t>(i), (*sequence)++, block, 0,
                                  info.substr(static_cast<size_t>(i) * 12, 12));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace rv::test
