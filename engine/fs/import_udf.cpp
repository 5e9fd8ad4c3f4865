// ECMA-167 4/14.9 file entries and 4/14.4 file identifier descriptors of a UDF tree.
#include <string>
#include <vector>

#include "core/block_sizes.h"
#include "fs/import_session.h"
#include "fs/udf_structures.h"
#include "platform/platform.h"

namespace rv {

namespace {

// OSTA CS0 d-characters after their compression identifier: 8 (one byte each) or 16
// (big-endian UCS-2).
constexpr uint8_t kCompression8 = 8;
constexpr uint8_t kCompression16 = 16;

bool DecodeName(const std::string& recorded, std::string* out) {
    if (recorded.size() < 2) return false;
    const auto compression = static_cast<uint8_t>(recorded[0]);
    const std::string body = recorded.substr(1);
    if (compression == kCompression8) {
        *out = body;
    } else if (compression == kCompression16) {
        *out = os::Ucs2BEToAnsi(body.substr(0, body.size() & ~size_t{1}));
    } else {
        return false;
    }
    return !out->empty();
}

// A block of a partition on the disc. The engine's later sessions point at the files of
// earlier ones, which lie before their partition, with block numbers that wrap around
// 2^32; the sum is taken modulo 2^32 so that those discs import, and it must still lie in
// the recorded area.
uint64_t OnDisc(uint32_t partition, uint32_t block) {
    return static_cast<uint32_t>(partition + block);
}

int32_t EntryTime(const FileEntry& fe) {
    const UdfTimestamp t = UdfTimestamp::parse(fe.accessTime);
    return RecordedTime(t.year - 1900, t.month, t.day, t.hour, t.minute, t.second);
}

struct Extent {
    uint64_t position = 0;  // on the disc
    uint32_t length = 0;
};

// The extents of a file: its sectors must lie on the disc and hold its size.
Status ImportUdfFile(ImportContext& c, uint32_t partition, const std::vector<ShortAd>& ads,
                     uint64_t size, int32_t date, unsigned extra_flags) {
    std::vector<Extent> x;
    for (const ShortAd& ad : ads) {
        const Extent ext{OnDisc(partition, ad.position), ad.bytes()};
        if (ext.length == 0) break;  // ECMA-167 4/12: the list ends here
        // Allocated but unrecorded, unallocated, or continued elsewhere: nothing the new
        // session can point at as the file's recorded data.
        if (ad.extentType() != 0) return Refuse(c, "file extents that are not recorded data");
        if (!InsideDisc(c, ext.position, ext.length))
            return Refuse(c, "file data outside the disc's recorded area");
        x.push_back(ext);
    }
    uint64_t recorded = 0;
    bool contiguous = true;
    for (size_t i = 0; i < x.size(); ++i) {
        recorded += x[i].length;
        if (i + 1 < x.size())
            contiguous = contiguous && x[i].length % kBlockBytes == 0 &&
                         x[i].position + x[i].length / kBlockBytes == x[i + 1].position;
    }
    // ECMA-167 4/14.9.10: the information length is what the extents record.
    if (recorded < size || SectorsOf(recorded) != SectorsOf(size))
        return Refuse(c, "a file size that disagrees with its extents");
    const uint32_t first = x.empty() ? partition : static_cast<uint32_t>(x[0].position);
    // One run of sectors needs no extent words: the writer splits it as its own files.
    if (contiguous) return AddImportedFile(c, date, size, first, 0, 0, 0, extra_flags);
    // A file's tree node holds two extents: more would lose the rest of its data.
    if (x.size() > 2) return Refuse(c, "a file in more than two separate extents");
    return AddImportedFile(c, date, size, first, x[0].length, static_cast<uint32_t>(x[1].position),
                           x[1].length, extra_flags);
}

// The directory's file identifiers after its first (the parent's): each entry imported.
Status ImportUdfIdentifiers(ImportContext& c, uint32_t partition, const std::string& data) {
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    const size_t n = data.size();
    constexpr size_t kParentBytes = 40;  // the parent's identifier as this engine writes it
    constexpr size_t kFixedBytes = 38;
    for (size_t off = kParentBytes; off + kFixedBytes <= n;) {
        UdfTag tag;
        if (!UdfTag::Read(d + off, n - off, &tag) || tag.id != kTagFileIdentifier) break;
        FileIdentifier f;
        uint32_t total = 0;
        if (!FileIdentifier::parse(d + off, n - off, TagCheck::kIdentifier, &f, &total))
            return Refuse(c, "a file identifier longer than its directory");
        // Deleted entries and the parent entry are no part of the tree.
        if (!f.isDeletedOrParent()) {
            std::string name;
            if (!DecodeName(f.name, &name)) return Refuse(c, "a name in no known encoding");
            PathPart part(c, name);
            if (Failed(part.status())) return part.status();
            if (Status st =
                    ImportUdfEntry(c, partition, f.icb.block, f.isHidden() ? kNodeHidden : 0);
                Failed(st))
                return st;
        }
        off += total;
    }
    return Status::kOk;
}

}  // namespace

Status ImportUdfEntry(ImportContext& c, uint32_t partition, uint32_t icb, unsigned extra_flags) {
    if (c.depth >= kImportMaxDepth) return Refuse(c, "directories nested too deep");
    if (!InsideDisc(c, OnDisc(partition, icb), kBlockBytes))
        return Refuse(c, "a file entry outside the disc's recorded area");
    std::string block;
    if (Status st = ReadRuns(c.source, partition + icb, kBlockBytes, &block); Failed(st)) return st;
    const auto* e = reinterpret_cast<const uint8_t*>(block.data());
    UdfTag tag;
    if (!UdfTag::Read(e, block.size(), &tag) || tag.id != kTagFileEntry)
        return Refuse(c, "no file entry where one is recorded");
    FileEntry fe;
    if (!FileEntry::parse(e, block.size(), TagCheck::kIdentifier, &fe))
        return Refuse(c, "a file entry longer than its block");
    const int32_t date = EntryTime(fe);
    const bool embedded = fe.adKind == FileEntry::kEmbedded;
    if (!embedded && fe.adKind != FileEntry::kShortAds)
        return Refuse(c, "allocation descriptors other than short");
    if (fe.fileType == FileEntry::kTypeFile) {
        if (embedded) return Refuse(c, "file data embedded in its entry");
        return ImportUdfFile(c, partition, fe.ads, fe.informationLength, date, extra_flags);
    }
    if (!c.visited.insert(uint64_t{1} << 40 | (partition + icb)).second)
        return Refuse(c, "a directory met twice (a loop)");
    if (!c.path.empty()) {
        if (Status st = AddImportedDirectory(c, date, extra_flags); Failed(st)) return st;
    }
    std::string data;
    if (embedded) {
        data.assign(fe.embedded.begin(), fe.embedded.end());
    } else {
        if (fe.ads.empty()) return Refuse(c, "a directory without data");
        if (fe.logicalBlocks > kImportMaxDirectoryBytes / kBlockBytes)
            return Refuse(c, "directory data outside the disc's recorded area");
        const uint32_t blocks = static_cast<uint32_t>(fe.logicalBlocks);
        const uint64_t at = OnDisc(partition, fe.ads[0].position);
        if (Status st = ReadDirectory(c, static_cast<uint32_t>(at), blocks * kBlockBytes, &data);
            Failed(st))
            return st;
        if (fe.informationLength < data.size())
            data.resize(static_cast<size_t>(fe.informationLength));
    }
    ++c.depth;
    const Status result = ImportUdfIdentifiers(c, partition, data);
    --c.depth;
    return result;
}

}  // namespace rv
