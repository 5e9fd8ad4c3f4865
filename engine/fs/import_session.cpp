#include "fs/import_session.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/bytes.h"
#include "fs/tree_walk.h"
#include "rvkit.h"

namespace rv {

namespace {

// The tree's interface refuses paths above 511 bytes.
constexpr size_t kTreePathLimit = 511;

// ECMA-167 3/10.2 anchor, 3/10.5 partition descriptor, 3/10.6 logical volume descriptor,
// 4/14.1 file set descriptor.
int ImportUdf(ImportContext& c, uint32_t track_start, bool layer_jump, bool* found) {
    std::vector<uint8_t> s(2048);
    *found = false;
    if (c.source.Read(track_start + 256, 1, s.data()) != 0 || Le16(s.data()) != 2) return 0;
    const uint32_t main = Le32(&s[20]);
    if (c.source.Read(main + 2, 1, s.data()) != 0 || Le16(s.data()) != 5) return 0;
    *found = true;
    const uint32_t partition = Le32(&s[188]);
    if (layer_jump) c.tree.previousSession = static_cast<int32_t>(partition + Le32(&s[192]));
    if (int st = c.source.Read(main + 3, 1, s.data())) return st;
    const uint32_t fsd = Le32(&s[252]);
    if (int st = c.source.Read(partition + fsd, 1, s.data())) return st;
    const uint32_t root = Le32(&s[404]);
    return ImportUdfEntry(c, partition, root, 0);
}

// ECMA-119 8.4 / 8.5: the root directory record of a primary or supplementary volume
// descriptor (bytes 156 to 189).
struct RootRecord {
    bool found = false;
    uint32_t extent = 0, size = 0;
};

}  // namespace

bool InsideDisc(const ImportContext& c, uint64_t lba, uint64_t bytes) {
    return lba + (bytes + 2047) / 2048 <= c.recorded_end;
}

int Refuse(ImportContext& c, const std::string& reason) {
    c.refused = {c.path.empty() ? std::string(1, c.tree.separator[0]) : c.path, reason};
    return 26;
}

int ReadDirectory(ImportContext& c, uint32_t lba, uint32_t bytes, std::string* out) {
    if (bytes > kImportMaxDirectoryBytes || !InsideDisc(c, lba, bytes))
        return Refuse(c, "directory data outside the disc's recorded area");
    if (bytes > c.directory_budget) return Refuse(c, "directory data past the import's budget");
    c.directory_budget -= bytes;
    return ReadRuns(c.source, lba, bytes, out);
}

std::string ImportableName(const std::string& name) {
    if (name == ".") return "_";
    if (name == "..") return "__";
    std::string out = name;
    for (char& ch : out)
        if (ch == '\\' || ch == '/' || ch == '\0') ch = '_';
    return out;
}

int ReadRuns(SectorSource& source, uint32_t lba, uint32_t bytes, std::string* out) {
    if (bytes > kImportMaxDirectoryBytes) return 26;
    const uint32_t sectors = (bytes + 2047) / 2048;
    out->assign(static_cast<size_t>(sectors) * 2048, '\0');
    for (uint32_t done = 0; done < sectors;) {
        const uint32_t n = std::min(kImportReadRun, sectors - done);
        if (lba + done < lba) return 26;  // the extent wraps around the address space
        auto* at = reinterpret_cast<uint8_t*>(out->data()) + static_cast<size_t>(done) * 2048;
        if (int st = source.Read(lba + done, n, at)) return st;
        done += n;
    }
    out->resize(bytes);
    return 0;
}

int32_t RecordedTime(int years, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = years;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::time_t v = std::mktime(&t);
    return v == static_cast<std::time_t>(-1) ? 0 : static_cast<int32_t>(v);
}

PathPart::PathPart(ImportContext& c, const std::string& recorded) : c_(c), keep_(c.path.size()) {
    const char sep = c.tree.separator[0] ? c.tree.separator[0] : '\\';
    std::string name = ImportableName(recorded);
    if (name != recorded) {
        // A renamed entry must not take the place of one recorded under that name.
        WalkInput look;
        look.mode = kWalkLookUp;
        const std::string base = name;
        for (int n = 2; WalkPath(c.tree, c.path + sep + name, look).node && n < 1000; ++n)
            name = base + "~" + std::to_string(n);
    }
    if (name.empty() || c.path.size() + 1 + name.size() > kTreePathLimit) {
        status_ = Refuse(c, "a name the tree cannot hold");
        return;
    }
    c.path += sep;
    c.path += name;
    if (name != recorded) c.notes.push_back({c.path, "renamed from \"" + recorded + "\""});
}

int AddImportedDirectory(ImportContext& c, int32_t date, unsigned extra_flags) {
    if (++c.entries > kImportMaxEntries) return Refuse(c, "more entries than the import takes");
    // An existing directory (a name met twice) is kept: its result is ignored.
    RvFSNewDirEx(c.tree_handle, c.path.c_str(), date, 0, nullptr, extra_flags);
    return 0;
}

int AddImportedFile(ImportContext& c, int32_t date, uint64_t size, uint32_t address,
                    uint32_t extent1_length, uint32_t extent2_address, uint32_t extent2_length,
                    unsigned extra_flags) {
    if (++c.entries > kImportMaxEntries) return Refuse(c, "more entries than the import takes");
    const int st = RvFSNewFileEx(c.tree_handle, c.path.c_str(), "bogus", date, date,
                                 static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size),
                                 (address & 0x7FFFFFFFu) | 0x80000000u, 0, nullptr, extra_flags);
    if (st != 0 || (extent1_length == 0 && extent2_length == 0)) return st;
    WalkInput look;
    look.mode = kWalkLookUp;
    const WalkResult r = WalkPath(c.tree, c.path, look);
    if (!r.node) return 21;
    r.node->extent1Length = extent1_length;
    r.node->extent2Address = extent2_address;
    r.node->extent2Length = extent2_length;
    return 0;
}

namespace {

int ImportTree(ImportContext& c, uint32_t track_start, bool layer_jump) {
    SectorSource& source = c.source;
    bool udf = false;
    int st = ImportUdf(c, track_start, layer_jump, &udf);
    if (udf) return st;

    RootRecord iso, joliet;
    std::vector<uint8_t> s(2048);
    for (uint32_t n = 16; n < 32; ++n) {
        if (int rs = source.Read(track_start + n, 1, s.data())) return rs;
        // ECMA-119 8.1: type, then the standard identifier "CD001".
        if (std::memcmp(&s[1], "CD001", 5) != 0) continue;
        if (s[0] == 255) break;
        RootRecord* r = s[0] == 1 ? &iso : s[0] == 2 ? &joliet : nullptr;
        if (!r || r->found) continue;
        r->found = true;
        r->extent = Le32(&s[158]);
        r->size = Le32(&s[166]);
    }
    if (joliet.found) return ImportIsoDirectory(c, joliet.extent, joliet.size, IsoNames::Joliet);
    if (iso.found) return ImportIsoDirectory(c, iso.extent, iso.size, IsoNames::Iso9660);
    return 26;
}

}  // namespace

int ImportSession(FsTree& tree, int tree_handle, SectorSource& source, uint32_t track_start,
                  uint32_t recorded_end, bool layer_jump, std::vector<ImportNote>* notes) {
    ImportContext c{tree, tree_handle, source};
    c.recorded_end = recorded_end;
    const int st = ImportTree(c, track_start, layer_jump);
    if (notes) {
        *notes = std::move(c.notes);
        if (st != 0 && !c.refused.path.empty()) notes->push_back(std::move(c.refused));
    }
    return st;
}

}  // namespace rv
