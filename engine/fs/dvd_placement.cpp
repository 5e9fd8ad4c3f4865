/*
 * Gives DVD files the sector addresses that their own information files dictate. Video runs first
 * and leaves `end_` just past what it placed; Audio continues from there. In each part the manager
 * file is read first, then its menu and backup are placed, then the title sets listed in its
 * table. Each file is found by path in the tree, given an address by Place and flagged, and the
 * first outcome other than kPlaced travels straight back to the caller.
 */
#include "fs/dvd_placement.h"

#include <cstdio>
#include <vector>

#include "core/block_sizes.h"
#include "core/source_files.h"
#include "fs/tree_walk.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// A required file that is absent ends the placement as kNotApplicable, while bad or unreadable
// contents end it as kUnreadable.
constexpr DvdPlacement kPlaced = DvdPlacement::kPlaced;
constexpr DvdPlacement kUnreadable = DvdPlacement::kUnreadable;
constexpr DvdPlacement kMissing = DvdPlacement::kNotApplicable;

// A manager's information file is read in its first two sectors: the table of title
// sets starts at 0x800.
constexpr uint32_t kManagerBytes = 2 * kBlockBytes;

// Whether a step ends the placement: every outcome but "placed so far".
constexpr bool Stop(DvdPlacement r) {
    return r != kPlaced;
}

// Next multiple of 16, leaving exact multiples alone: 1003 gives 1008, and 1008 stays.
uint32_t RoundUp16(uint32_t v) {
    return (v + 15) & ~15u;
}

// Places the files of one VIDEO_TS and AUDIO_TS structure; every step returns kPlaced to
// go on, or the outcome that ends the placement.
class Placer {
  public:
    // `end_` starts at the base, so a disc with no video part has its audio files placed from
    // there.
    Placer(FsTree& tree, uint32_t base) : t_(tree), base_(base), end_(base) {}

    // The order matters, because Audio starts at the `end_` that Video leaves and needs to know
    // whether any title set was placed.
    DvdPlacement Run() {
        bool video = false;
        if (DvdPlacement r = Video(&video); Stop(r)) return r;
        return Audio(video);
    }

  private:
    // Returns null both for a path that does not exist and for one that names a directory, so
    // callers handle one case.
    FsNode* Find(const char* folder, const char* name) {
        char path[64];
        std::snprintf(path, sizeof path, "\\%s\\%s", folder, name);
        WalkInput in;
        in.mode = kWalkLookUp;
        WalkResult r = WalkPath(t_, path, in);
        return r.code == kWalkExisted && !r.node->is_directory() ? r.node : nullptr;
    }

    // Sets the file's address relative to the data area; kUnreadable when it would not
    // fit the 32-bit sector numbers (a hostile information file).
    DvdPlacement Place(FsNode& f, uint64_t address) {
        if (address + f.sectors() > 0xFFFFFFFFull) return kUnreadable;
        f.placedAddress = f.dataAddress = static_cast<uint32_t>(address);
        // With this flag the data area writer leaves the file out of its running layout and later
        // adds the data area's start to `placedAddress`.
        f.flags |= kNodeOnDisc;
        return kPlaced;
    }
    // The first sector after the file, in 64 bits so that the sum cannot wrap before Place checks
    // it.
    static uint64_t End(const FsNode& f) { return uint64_t{f.dataAddress} + f.sectors(); }

    // The first `bytes` bytes of an information file; kUnreadable when it cannot be read
    // whole.
    DvdPlacement Read(const FsNode& f, std::vector<uint8_t>* buf, uint32_t bytes) {
        buf->assign(bytes, 0);
        ScopedSourceFile file;
        if (Failed(file.open(f.source.c_str(), kFileModeRead))) return kUnreadable;
        uint32_t done = 0;
        // Short reads are continued. Reaching the end of the file early is a failure, so a file
        // smaller than `bytes` is refused.
        while (done < bytes) {
            uint32_t got = 0;
            if (Failed(SourceFileRead(file.handle(), buf->data() + done, bytes - done, &got)) ||
                got == 0)
                return kUnreadable;
            done += got;
        }
        return kPlaced;
    }

    // Without a manager file this succeeds and leaves `*placed` false, so that Audio can decide
    // the outcome. `*placed` turns true only once a title set is in place.
    DvdPlacement Video(bool* placed) {
        FsNode* ifo = Find("VIDEO_TS", "VIDEO_TS.IFO");
        if (!ifo) return kPlaced;
        std::vector<uint8_t> vmg;
        if (DvdPlacement r = Read(*ifo, &vmg, kManagerBytes); Stop(r)) return r;
        if (DvdPlacement r = Place(*ifo, base_); Stop(r)) return r;
        FsNode* last = ifo;
        // A menu offset of zero means no menu: the VOB is not looked for and the backup directly
        // follows the information file. Otherwise the offset counts sectors from the base.
        if (uint32_t menu = Be32(&vmg[0xC0])) {
            FsNode* vob = Find("VIDEO_TS", "VIDEO_TS.VOB");
            if (!vob) return kMissing;
            if (DvdPlacement r = Place(*vob, uint64_t{base_} + menu); Stop(r)) return r;
            last = vob;
        }
        FsNode* bup = Find("VIDEO_TS", "VIDEO_TS.BUP");
        if (!bup) return kMissing;
        if (DvdPlacement r = Place(*bup, End(*last)); Stop(r)) return r;
        end_ = End(*bup);

        // Title set table: a 16-bit count, 12-byte entries from 0x808 (title set number
        // at +6, its start sector at +8).
        std::vector<uint64_t> start(100, 0);
        std::vector<bool> known(100, false);
        uint32_t count = Be16(&vmg[0x800]), sets = 0;
        // The second test keeps each entry whole inside the two sectors read, which hold at most
        // 170 entries whatever the count says.
        for (uint32_t i = 0; i < count && 0x808 + 12 * (i + 1) <= vmg.size(); ++i) {
            const uint8_t* e = &vmg[0x808 + 12 * i];
            uint32_t n = e[6];
            // Keeps `n` within the 100-element tables and the two digits of the file names.
            if (n == 0 || n > 99) return kUnreadable;
            start[n] = uint64_t{base_} + Be32(e + 8);
            known[n] = true;
            if (n > sets) sets = n;
        }
        for (uint32_t n = 1; n <= sets; ++n) {
            // Set numbers must run from 1 without gaps: a table with sets 1 and 3 but no 2 is
            // rejected once set 1 has been placed.
            if (!known[n]) return kUnreadable;
            if (DvdPlacement r = TitleSet(n, start[n]); Stop(r)) return r;
            *placed = true;
        }
        return kPlaced;
    }

    // `u` is the set's first sector; the offsets in its information file count from there.
    DvdPlacement TitleSet(uint32_t n, uint64_t u) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02u_0.IFO", n);
        FsNode* ifo = Find("VIDEO_TS", name);
        if (!ifo) return kMissing;
        std::vector<uint8_t> vts;
        if (DvdPlacement r = Read(*ifo, &vts, kBlockBytes); Stop(r)) return r;
        if (DvdPlacement r = Place(*ifo, u); Stop(r)) return r;
        uint32_t menu = Be32(&vts[0xC0]), title = Be32(&vts[0xC4]);
        if (menu || title) {
            // VOB 0 holds the menu and VOBs 1 to 9 the titles, so a set without a menu starts at
            // 1.
            uint32_t first = menu ? 0 : 1;
            uint64_t s = u + (menu ? menu : title);
            for (uint32_t i = first; i <= 9; ++i) {
                std::snprintf(name, sizeof name, "VTS_%02u_%1u.VOB", n, i);
                FsNode* vob = Find("VIDEO_TS", name);
                if (!vob) {
                    // The first expected VOB is required; after it, the first absent number ends
                    // the run.
                    if (i == first) return kMissing;
                    break;
                }
                if (DvdPlacement r = Place(*vob, s); Stop(r)) return r;
                // Titles start at their own offset, not where the menu ends. With `u` 1000, menu
                // 20 and title 500, VOB 0 goes to 1020, VOB 1 to 1500 and VOB 2 right after VOB 1.
                s = i == 0 ? u + title : End(*vob);
            }
        }
        std::snprintf(name, sizeof name, "VTS_%02u_0.BUP", n);
        FsNode* bup = Find("VIDEO_TS", name);
        if (!bup) return kMissing;
        // The backup ends on the title set's last sector.
        if (DvdPlacement r = Place(*bup, u + Be32(&vts[0x0C]) + 1 - bup->sectors()); Stop(r))
            return r;
        // With `u` 1000, a last-sector field of 1999 and a backup of 10 sectors, the backup starts
        // at 2990 and `end_` becomes 3000.
        end_ = End(*bup);
        return kPlaced;
    }

    DvdPlacement Audio(bool video) {
        FsNode* ifo = Find("AUDIO_TS", "AUDIO_TS.IFO");
        // No audio manager is fine after placed video; with neither, there is nothing to place and
        // the result is kNotApplicable.
        if (!ifo) return video ? kPlaced : kMissing;
        uint64_t q = end_;
        // This file is optional. When present it starts on a multiple of 16 sectors, and the
        // following files move up behind it.
        if (FsNode* mkb = Find("AUDIO_TS", "DVDAUDIO.MKB")) {
            if (DvdPlacement r = Place(*mkb, RoundUp16(static_cast<uint32_t>(q))); Stop(r))
                return r;
            q = End(*mkb);
        }
        FsNode* pp = Find("AUDIO_TS", "AUDIO_PP.IFO");
        if (!pp) return kMissing;
        if (DvdPlacement r = Place(*pp, q); Stop(r)) return r;
        q = End(*pp);
        std::vector<uint8_t> amg;
        if (DvdPlacement r = Read(*ifo, &amg, kManagerBytes); Stop(r)) return r;
        // The manager's start is kept because the menu, AUDIO_SV and title set offsets below all
        // count from it, not from the base.
        const uint64_t w = q;
        if (DvdPlacement r = Place(*ifo, w); Stop(r)) return r;
        const FsNode* after = ifo;
        if (uint32_t menu = Be32(&amg[0xC0])) {
            FsNode* vob = Find("AUDIO_TS", "AUDIO_TS.VOB");
            if (!vob) return kMissing;
            if (DvdPlacement r = Place(*vob, w + menu); Stop(r)) return r;
            after = vob;
        }
        FsNode* bup = Find("AUDIO_TS", "AUDIO_TS.BUP");
        if (!bup) return kMissing;
        if (DvdPlacement r = Place(*bup, End(*after)); Stop(r)) return r;
        end_ = End(*bup);
        if (uint32_t sv = Be32(&amg[0x30])) {
            uint64_t at = w + sv;
            // Only the first of the three has a recorded offset; the others follow end to end.
            // Once that offset is nonzero, all three must exist.
            for (const char* name : {"AUDIO_SV.IFO", "AUDIO_SV.VOB", "AUDIO_SV.BUP"}) {
                FsNode* f = Find("AUDIO_TS", name);
                if (!f) return kMissing;
                if (DvdPlacement r = Place(*f, at); Stop(r)) return r;
                at = End(*f);
            }
        }
        if (DvdPlacement r = AudioTitleSets(amg, w); Stop(r)) return r;
        if (FsNode* backup = Find("AUDIO_TS", "DVDAUDIO.BUP")) {
            if (DvdPlacement r = Place(*backup, RoundUp16(static_cast<uint32_t>(end_))); Stop(r))
                return r;
            // A separate success value tells the caller that this last, optional backup was placed
            // too.
            return DvdPlacement::kPlacedWithBackup;
        }
        return kPlaced;
    }

    // 14-byte entries from 0x808: set number at +0, start at +2; a set is taken only
    // when its number exceeds every earlier one.
    DvdPlacement AudioTitleSets(const std::vector<uint8_t>& amg, uint64_t w) {
        std::vector<uint64_t> start(100, 0);
        std::vector<bool> known(100, false);
        uint32_t count = Be16(&amg[0x800]), sets = 0;
        for (uint32_t i = 0; i < count && 0x808 + 14 * (i + 1) <= amg.size(); ++i) {
            const uint8_t* e = &amg[0x808 + 14 * i];
            uint32_t n = e[0];
            // Also drops number 0, since `sets` starts at 0. Numbers 1, 2, 2, 3 keep the first
            // entry for 2.
            if (n <= sets) continue;
            if (n > 99) return kUnreadable;
            start[n] = w + Be32(e + 2);
            known[n] = true;
            sets = n;
        }
        char name[16];
        for (uint32_t n = 1; n <= sets; ++n) {
            if (!known[n]) return kUnreadable;
            std::snprintf(name, sizeof name, "ATS_%02u_0.IFO", n);
            FsNode* ifo = Find("AUDIO_TS", name);
            if (!ifo) return kMissing;
            std::vector<uint8_t> ats;
            if (DvdPlacement r = Read(*ifo, &ats, kBlockBytes); Stop(r)) return r;
            if (DvdPlacement r = Place(*ifo, start[n]); Stop(r)) return r;
            if (uint32_t aob_offset = Be32(&ats[0xC4])) {
                uint64_t at = start[n] + aob_offset;
                for (uint32_t i = 1; i <= 9; ++i) {
                    std::snprintf(name, sizeof name, "ATS_%02u_%1u.AOB", n, i);
                    FsNode* aob = Find("AUDIO_TS", name);
                    // Unlike the video title sets, even the first AOB may be absent; the loop then
                    // just ends.
                    if (!aob) break;
                    if (DvdPlacement r = Place(*aob, at); Stop(r)) return r;
                    at = End(*aob);
                }
            }
            std::snprintf(name, sizeof name, "ATS_%02u_0.BUP", n);
            FsNode* bup = Find("AUDIO_TS", name);
            if (!bup) return kMissing;
            if (DvdPlacement r = Place(*bup, start[n] + Be32(&ats[0x0C]) + 1 - bup->sectors());
                Stop(r))
                return r;
            end_ = End(*bup);
        }
        return kPlaced;
    }

    FsTree& t_;
    uint32_t base_;
    // First sector after the backup file placed last, where the next part continues.
    uint64_t end_;
};

}  // namespace

DvdPlacement PlaceDvdFiles(FsTree& tree, uint32_t base) {
    // Trees without the UDF flag are left untouched.
    if (!(tree.flags & kFscUdf)) return kMissing;
    return Placer(tree, base).Run();
}

}  // namespace rv
