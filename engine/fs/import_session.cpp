/*
 * Finds the root directory of a recorded session and hands it to the UDF or ISO importer, and
 * supplies the helpers those importers share for reading, naming and adding entries. UDF is tried
 * first; the volume descriptors are read only when no anchor and partition turn up. One
 * ImportContext carries the current path, the limits and the refusal through the calls. The adders
 * take the entry's name from `c.path`, so a PathPart must be alive around them. A failure leaves
 * the entries already added in the tree.
 */
#include "fs/import_session.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <vector>

#include "core/block_sizes.h"
#include "fs/iso_structures.h"
#include "fs/tree_edit.h"
#include "fs/tree_walk.h"
#include "fs/udf_structures.h"

namespace rv {

namespace {

// The tree's interface refuses paths above 511 bytes.
constexpr size_t kTreePathLimit = 511;

// Where this engine's UDF volume descriptor sequence keeps what the import reads, from
// the sequence's start: the partition descriptor, then the logical volume descriptor.
constexpr uint32_t kPartitionAt = 2;
constexpr uint32_t kLogicalVolumeAt = 3;
// ECMA-167 3/8.4.2.1: the anchor lies at sector 256 of the volume.
constexpr uint32_t kAnchorAt = 256;

// ECMA-167 3/10.2 anchor, 3/10.5 partition descriptor, 3/10.6 logical volume descriptor,
// 4/14.1 file set descriptor, then the root's file entry. `*found`: the anchor and the
// partition are there, so the disc is taken as UDF.
Status ImportUdf(ImportContext& c, uint32_t track_start, bool layer_jump, bool* found) {
    std::vector<uint8_t> s(kBlockBytes);
    *found = false;
    AnchorDescriptor anchor;
    // A failed read or a foreign sector is no error here: kOk with `*found` still false sends
    // ImportTree on to the ISO 9660 descriptors.
    if (Failed(c.source.Read(track_start + kAnchorAt, 1, s.data())) ||
        !AnchorDescriptor::parse(s.data(), s.size(), TagCheck::kIdentifier, &anchor))
        return Status::kOk;
    const uint32_t main = anchor.mainSequence.location;
    PartitionDescriptor pd;
    if (Failed(c.source.Read(main + kPartitionAt, 1, s.data())) ||
        !PartitionDescriptor::parse(s.data(), s.size(), TagCheck::kIdentifier, &pd))
        return Status::kOk;
    *found = true;
    const uint32_t partition = pd.start;
    // The first sector past the partition: start 272 and length 1000 give 1272. It is stored
    // before the rest is read, so it stays set even when the import fails later.
    if (layer_jump) c.tree.previousSession = static_cast<int32_t>(partition + pd.length);
    // From here on a failure is final, because `*found` is set and ImportTree then returns this
    // status without trying ISO 9660.
    if (Status st = c.source.Read(main + kLogicalVolumeAt, 1, s.data()); Failed(st)) return st;
    LogicalVolumeDescriptor lvd;
    if (!LogicalVolumeDescriptor::parse(s.data(), s.size(), TagCheck::kIdentifier, &lvd))
        return Refuse(c, "no logical volume descriptor where one is recorded");
    // The file set's block counts from the partition's start, while Read takes a sector of the
    // disc, hence the sum.
    if (Status st = c.source.Read(partition + lvd.fileSet.block, 1, s.data()); Failed(st))
        return st;
    FileSetDescriptor fsd;
    if (!FileSetDescriptor::parse(s.data(), s.size(), TagCheck::kIdentifier, &fsd))
        return Refuse(c, "no file set descriptor where one is recorded");
    // `c.path` is still empty at this point, which is how ImportUdfEntry knows the root and adds
    // no directory for it.
    return ImportUdfEntry(c, partition, fsd.rootIcb.block, 0);
}

// ECMA-119 8.4 / 8.5: the root directory record of a primary or supplementary volume
// descriptor.
struct RootRecord {
    bool found = false;
    uint32_t extent = 0, size = 0;
};

}  // namespace

uint64_t SectorsOf(uint64_t bytes) {
    // Rounds up: 0 bytes need 0 sectors, 2048 need 1 and 2049 need 2.
    return (bytes + kBlockBytes - 1) / kBlockBytes;
}

bool InsideDisc(const ImportContext& c, uint64_t lba, uint64_t bytes) {
    // The end is exclusive: with `recorded_end` 1000, sector 999 may hold 2048 bytes but not 2049.
    // The sum is 64 bits wide, so a 32-bit address near the top cannot wrap back into range.
    return lba + SectorsOf(bytes) <= c.recorded_end;
}

Status Refuse(ImportContext& c, const std::string& reason) {
    // The root is noted as the separator, never as an empty path, because ImportSession takes an
    // empty `refused.path` to mean that nothing was refused.
    c.refused = {c.path.empty() ? std::string(1, c.tree.separator[0]) : c.path, reason};
    return Status::kInvalidDiscFormat;
}

Status ReadDirectory(ImportContext& c, uint32_t lba, uint32_t bytes, std::string* out) {
    if (bytes > kImportMaxDirectoryBytes || !InsideDisc(c, lba, bytes))
        return Refuse(c, "directory data outside the disc's recorded area");
    if (bytes > c.directory_budget) return Refuse(c, "directory data past the import's budget");
    // Charged before the read, so a read that fails still costs its bytes. Two directories of 30
    // MiB leave 4 MiB of the 64, and a third is refused.
    c.directory_budget -= bytes;
    return ReadRuns(c.source, lba, bytes, out);
}

std::string ImportableName(const std::string& name) {
    // Only the whole name counts: "..." passes unchanged. An empty name also comes back empty, and
    // PathPart refuses it.
    if (name == ".") return "_";
    if (name == "..") return "__";
    std::string out = name;
    for (char& ch : out)
        if (ch == '\\' || ch == '/' || ch == '\0') ch = '_';
    return out;
}

Status ReadRuns(SectorSource& source, uint32_t lba, uint32_t bytes, std::string* out) {
    // Repeated from ReadDirectory because ImportUdfEntry calls this directly. It also keeps the
    // sector count at 16384 or below.
    if (bytes > kImportMaxDirectoryBytes) return Status::kInvalidDiscFormat;
    const uint32_t sectors = static_cast<uint32_t>(SectorsOf(bytes));
    // The source writes whole sectors, so the buffer is sized in sectors and cut at the end: 5000
    // bytes read 3 sectors into 6144 bytes, then shrink to 5000.
    out->assign(static_cast<size_t>(sectors) * kBlockBytes, '\0');
    for (uint32_t done = 0; done < sectors;) {
        const uint32_t n = std::min(kImportReadRun, sectors - done);
        // The extent wraps around the address space.
        if (lba + done < lba) return Status::kInvalidDiscFormat;
        auto* at =
            reinterpret_cast<uint8_t*>(out->data()) + static_cast<size_t>(done) * kBlockBytes;
        if (Status st = source.Read(lba + done, n, at); Failed(st)) return st;
        done += n;
    }
    out->resize(bytes);
    return Status::kOk;
}

int32_t RecordedTime(int years, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = years;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value makes mktime decide itself whether daylight saving time applied on that
    // date.
    t.tm_isdst = -1;
    const std::time_t v = std::mktime(&t);
    // A date mktime cannot represent becomes 0 and does not stop the import.
    return v == static_cast<std::time_t>(-1) ? 0 : static_cast<int32_t>(v);
}

// `keep_` is taken before anything is appended, so the destructor restores the right length after
// a refusal too.
PathPart::PathPart(ImportContext& c, const std::string& recorded) : c_(c), keep_(c.path.size()) {
    const char sep = c.tree.separator[0] ? c.tree.separator[0] : '\\';
    std::string name = ImportableName(recorded);
    if (name != recorded) {
        // A renamed entry must not take the place of one recorded under that name.
        WalkInput look;
        look.mode = kWalkLookUp;
        // Suffixes go on the first replacement, so the tries run "_", "_~2", "_~3" and do not pile
        // up as "_~2~3".
        const std::string base = name;
        for (int n = 2; WalkPath(c.tree, c.path + sep + name, look).node && n < 1000; ++n)
            name = base + "~" + std::to_string(n);
    }
    // The 1 is the separator: a path of 500 bytes takes a name of 10, giving 511, but not one of
    // 11.
    if (name.empty() || c.path.size() + 1 + name.size() > kTreePathLimit) {
        // The name is not appended yet, so the refusal names the parent directory.
        status_ = Refuse(c, "a name the tree cannot hold");
        return;
    }
    c.path += sep;
    c.path += name;
    // Noted after the append, because the note carries the full path under the new name.
    if (name != recorded) c.notes.push_back({c.path, "renamed from \"" + recorded + "\""});
}

Status ImportAdder::Directory(FsTree& tree, const std::string& path, int32_t created,
                              unsigned extra) {
    try {
        return AddDirectory(tree, path.c_str(), created, 0, nullptr, extra);
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
}

Status ImportAdder::File(FsTree& tree, const std::string& path, const char* source, int32_t created,
                         int32_t modified, uint32_t size_high, uint32_t size_low, uint32_t fixed,
                         unsigned extra) {
    try {
        return AddFile(tree, path.c_str(), source, created, modified, size_high, size_low, fixed, 0,
                       nullptr, extra);
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
}

Status AddImportedDirectory(ImportContext& c, int32_t date, unsigned extra_flags) {
    // Counted before the add, so a directory that already exists uses up the limit as well.
    if (++c.entries > kImportMaxEntries) return Refuse(c, "more entries than the import takes");
    // An existing directory (a name met twice) is kept: its result is ignored.
    c.adder.Directory(c.tree, c.path, date, extra_flags);
    return Status::kOk;
}

Status AddImportedFile(ImportContext& c, int32_t date, uint64_t size, uint32_t address,
                       uint32_t extent1_length, uint32_t extent2_address, uint32_t extent2_length,
                       unsigned extra_flags) {
    if (++c.entries > kImportMaxEntries) return Refuse(c, "more entries than the import takes");
    // The size travels as two halves: 5 GiB is high 1, low 0x40000000. Bit 31 of the fixed word is
    // set for each imported file, even at address 0; sector 0x1000 becomes 0x80001000.
    const Status st = c.adder.File(c.tree, c.path, "bogus", date, date,
                                   static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size),
                                   (address & 0x7FFFFFFFu) | 0x80000000u, extra_flags);
    // Unlike for directories, a failed add is returned. Two zero lengths mean one contiguous run,
    // which needs no extent fields.
    if (Failed(st) || (extent1_length == 0 && extent2_length == 0)) return st;
    WalkInput look;
    look.mode = kWalkLookUp;
    // The add returns only a status, so the new node is looked up by its path to receive the
    // extents.
    const WalkResult r = WalkPath(c.tree, c.path, look);
    if (!r.node) return Status::kInternalError;
    r.node->extent1Length = extent1_length;
    r.node->extent2Address = extent2_address;
    r.node->extent2Length = extent2_length;
    return Status::kOk;
}

namespace {

Status ImportTree(ImportContext& c, uint32_t track_start, bool layer_jump) {
    bool udf = false;
    const Status st = ImportUdf(c, track_start, layer_jump, &udf);
    // Once the disc counts as UDF its result stands, good or bad; otherwise `st` is dropped.
    if (udf) return st;

    // ECMA-119 8.1: the volume descriptor set from sector 16 until its terminator.
    RootRecord iso, joliet;
    std::vector<uint8_t> s(kBlockBytes);
    // At most 16 sectors are read, so a set without a terminator still ends. A read error ends the
    // import, but a sector without the standard identifier is just skipped.
    for (uint32_t n = 16; n < 32; ++n) {
        if (Status rs = c.source.Read(track_start + n, 1, s.data()); Failed(rs)) return rs;
        VolumeDescriptorHeader header;
        if (!VolumeDescriptorHeader::parse(s.data(), s.size(), &header)) continue;
        if (header.type == VolumeDescriptorHeader::kTerminator) break;
        RootRecord* r = header.type == VolumeDescriptorHeader::kPrimary         ? &iso
                        : header.type == VolumeDescriptorHeader::kSupplementary ? &joliet
                                                                                : nullptr;
        VolumeDescriptor vd;
        // The first usable descriptor of each kind wins. kLittleHalf lets in discs whose two byte
        // orders disagree.
        if (!r || r->found ||
            !VolumeDescriptor::parse(s.data(), s.size(), &vd, BothEndian::kLittleHalf))
            continue;
        *r = {true, vd.root.extent, vd.root.dataLength};
    }
    if (joliet.found) return ImportIsoDirectory(c, joliet.extent, joliet.size, IsoNames::Joliet);
    if (iso.found) return ImportIsoDirectory(c, iso.extent, iso.size, IsoNames::Iso9660);
    // No Refuse here, so the caller gets the status without a note.
    return Status::kInvalidDiscFormat;
}

}  // namespace

Status ImportSession(FsTree& tree, SectorSource& source, uint32_t track_start,
                     uint32_t recorded_end, bool layer_jump, std::vector<ImportNote>* notes,
                     ImportAdder* adder) {
    // Declared before the context, which keeps a reference to it for the whole import.
    ImportAdder plain;
    ImportContext c{tree, adder ? *adder : plain, source};
    c.recorded_end = recorded_end;
    const Status st = ImportTree(c, track_start, layer_jump);
    // Assigned, not appended: what the caller's vector held is replaced, on success as well. A
    // failed read leaves `refused` empty and adds no line.
    if (notes) {
        *notes = std::move(c.notes);
        if (Failed(st) && !c.refused.path.empty()) notes->push_back(std::move(c.refused));
    }
    return st;
}

}  // namespace rv
