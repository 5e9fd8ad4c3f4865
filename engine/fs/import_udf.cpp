// ECMA-167 4/14.9 file entries and 4/14.4 file identifier descriptors of a UDF tree.
#include <string>
#include <vector>

#include "core/bytes.h"
#include "fs/import_session.h"
#include "platform/platform.h"

namespace rv {

namespace {

constexpr uint16_t kTagFileEntry = 261;
constexpr uint16_t kTagFileIdentifier = 257;
constexpr uint32_t kFileEntryFixed = 176;
constexpr uint8_t kFileTypeFile = 5;
constexpr uint32_t kExtentLengthMask = 0x3FFFFFFF;

// OSTA CS0 d-characters: compression 8 (one byte each) or 16 (big-endian UCS-2).
bool DecodeName(const uint8_t* p, uint32_t length, std::string* out) {
    if (length < 2) return false;
    const std::string body(reinterpret_cast<const char*>(p + 1), length - 1);
    if (p[0] == 8) {
        *out = body;
    } else if (p[0] == 16) {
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

struct Extent {
    uint64_t position = 0;  // on the disc
    uint32_t length = 0;
};

// The extents of a file: its sectors must lie on the disc and hold its size.
int ImportUdfFile(ImportContext& c, uint32_t partition, const uint8_t* ads, uint32_t count,
                  uint64_t size, int32_t date, unsigned extra_flags) {
    std::vector<Extent> x;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = Le32(ads + 8 * i);
        const Extent ext{OnDisc(partition, Le32(ads + 8 * i + 4)), word & kExtentLengthMask};
        if (ext.length == 0) break;  // ECMA-167 4/12: the list ends here
        // Allocated but unrecorded, unallocated, or continued elsewhere: nothing the new
        // session can point at as the file's recorded data.
        if (word >> 30 != 0) return Refuse(c, "file extents that are not recorded data");
        if (!InsideDisc(c, ext.position, ext.length))
            return Refuse(c, "file data outside the disc's recorded area");
        x.push_back(ext);
    }
    uint64_t recorded = 0;
    bool contiguous = true;
    for (size_t i = 0; i < x.size(); ++i) {
        recorded += x[i].length;
        if (i + 1 < x.size())
            contiguous = contiguous && x[i].length % 2048 == 0 &&
                         x[i].position + x[i].length / 2048 == x[i + 1].position;
    }
    // ECMA-167 4/14.9.10: the information length is what the extents record.
    if (recorded < size || (recorded + 2047) / 2048 != (size + 2047) / 2048)
        return Refuse(c, "a file size that disagrees with its extents");
    const uint32_t first = x.empty() ? partition : static_cast<uint32_t>(x[0].position);
    // One run of sectors needs no extent words: the writer splits it as its own files.
    if (contiguous) return AddImportedFile(c, date, size, first, 0, 0, 0, extra_flags);
    // A file's tree node holds two extents: more would lose the rest of its data.
    if (x.size() > 2) return Refuse(c, "a file in more than two separate extents");
    return AddImportedFile(c, date, size, first, x[0].length, static_cast<uint32_t>(x[1].position),
                           x[1].length, extra_flags);
}

}  // namespace

int ImportUdfEntry(ImportContext& c, uint32_t partition, uint32_t icb, unsigned extra_flags) {
    if (c.depth >= kImportMaxDepth) return Refuse(c, "directories nested too deep");
    if (!InsideDisc(c, OnDisc(partition, icb), 2048))
        return Refuse(c, "a file entry outside the disc's recorded area");
    std::string fe;
    if (int st = ReadRuns(c.source, partition + icb, 2048, &fe)) return st;
    const auto* e = reinterpret_cast<const uint8_t*>(fe.data());
    if (Le16(e) != kTagFileEntry) return Refuse(c, "no file entry where one is recorded");
    const int32_t date = RecordedTime(Le16(e + 74) - 1900, e[76], e[77], e[78], e[79], e[80]);
    const uint32_t ea = Le32(e + 168);
    const uint32_t ad_length = Le32(e + 172);
    if (ea > 2048 || ad_length > 2048 || kFileEntryFixed + ea + ad_length > 2048)
        return Refuse(c, "a file entry longer than its block");
    const uint8_t* ads = e + kFileEntryFixed + ea;
    const uint32_t ad_type = Le16(e + 34) & 0x7;
    const bool embedded = ad_type == 3;
    if (!embedded && ad_type != 0) return Refuse(c, "allocation descriptors other than short");
    const uint32_t count = embedded ? 0 : ad_length / 8;
    if (e[27] == kFileTypeFile) {
        const uint64_t size = uint64_t(Le32(e + 56)) | uint64_t(Le32(e + 60)) << 32;
        if (embedded) return Refuse(c, "file data embedded in its entry");
        return ImportUdfFile(c, partition, ads, count, size, date, extra_flags);
    }
    Extent x[1];
    if (count > 0) {
        x[0].length = Le32(ads) & kExtentLengthMask;
        x[0].position = OnDisc(partition, Le32(ads + 4));
    }
    if (!c.visited.insert(uint64_t{1} << 40 | (partition + icb)).second)
        return Refuse(c, "a directory met twice (a loop)");
    if (!c.path.empty()) {
        if (int st = AddImportedDirectory(c, date, extra_flags)) return st;
    }
    std::string data;
    if (embedded) {
        data.assign(reinterpret_cast<const char*>(ads), ad_length);
    } else {
        if (count == 0) return Refuse(c, "a directory without data");
        const uint32_t blocks = Le32(e + 64);
        if (blocks > kImportMaxDirectoryBytes / 2048)
            return Refuse(c, "directory data outside the disc's recorded area");
        if (int st = ReadDirectory(c, static_cast<uint32_t>(x[0].position), blocks * 2048, &data))
            return st;
        const uint64_t info = uint64_t(Le32(e + 56)) | uint64_t(Le32(e + 60)) << 32;
        if (info < data.size()) data.resize(static_cast<size_t>(info));
    }
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    const size_t n = data.size();
    ++c.depth;
    int result = 0;
    for (size_t off = 40; off + 38 <= n && result == 0;) {
        const uint8_t* f = d + off;
        if (Le16(f) != kTagFileIdentifier) break;
        const uint32_t l_fi = f[19];
        const uint32_t l_iu = Le16(f + 36);
        const size_t total = (38 + l_iu + l_fi + 3) & ~size_t{3};
        if (off + 38 + l_iu + l_fi > n) {
            result = Refuse(c, "a file identifier longer than its directory");
            break;
        }
        const uint8_t characteristics = f[18];
        // Deleted entries and the parent entry are no part of the tree.
        if (!(characteristics & 0x0C)) {
            std::string name;
            if (!DecodeName(f + 38 + l_iu, l_fi, &name)) {
                result = Refuse(c, "a name in no known encoding");
                break;
            }
            PathPart part(c, name);
            result = part.status();
            if (result == 0)
                result = ImportUdfEntry(c, partition, Le32(f + 24),
                                        (characteristics & 0x01) ? 0x0100 : 0);
        }
        off += total;
    }
    --c.depth;
    return result;
}

}  // namespace rv
