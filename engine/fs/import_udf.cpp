// ECMA-167 4/14.9 file entries and 4/14.4 file identifier descriptors of a UDF tree.
#include <string>

#include "fs/import_session.h"
#include "platform/platform.h"

namespace rv {

namespace {

constexpr uint16_t kTagFileEntry = 261;
constexpr uint16_t kTagFileIdentifier = 257;
constexpr uint32_t kFileEntryFixed = 176;
constexpr uint8_t kFileTypeFile = 5;
constexpr uint32_t kExtentLengthMask = 0x3FFFFFFF;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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

struct Extent {
    uint32_t position = 0, length = 0;
};

}  // namespace

int ImportUdfEntry(ImportContext& c, uint32_t partition, uint32_t icb, unsigned extra_flags) {
    if (c.depth >= kImportMaxDepth) return 26;
    std::string fe;
    if (int st = ReadRuns(c.source, partition + icb, 2048, &fe)) return st;
    const auto* e = reinterpret_cast<const uint8_t*>(fe.data());
    if (Le16(e) != kTagFileEntry) return 26;
    const int32_t date = RecordedTime(Le16(e + 74) - 1900, e[76], e[77], e[78], e[79], e[80]);
    const uint32_t ea = Le32(e + 168);
    const uint32_t ad_length = Le32(e + 172);
    if (ea > 2048 || ad_length > 2048 || kFileEntryFixed + ea + ad_length > 2048) return 26;
    const uint8_t* ads = e + kFileEntryFixed + ea;
    const uint32_t ad_type = Le16(e + 34) & 0x7;
    const bool embedded = ad_type == 3;
    if (!embedded && ad_type != 0) return 26;  // only short allocation descriptors
    const uint32_t count = embedded ? 0 : ad_length / 8;
    Extent x[2];
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        x[i].length = Le32(ads + 8 * i) & kExtentLengthMask;
        x[i].position = Le32(ads + 8 * i + 4);
    }
    if (e[27] == kFileTypeFile) {
        const uint64_t size = uint64_t(Le32(e + 56)) | uint64_t(Le32(e + 60)) << 32;
        // A file's tree node holds two extents: more would lose the rest of its data.
        if (count > 2 || embedded) return 26;
        if (count <= 1)
            return AddImportedFile(c, date, size, partition + x[0].position, 0, 0, 0, extra_flags);
        return AddImportedFile(c, date, size, partition + x[0].position, x[0].length,
                               partition + x[1].position, x[1].length, extra_flags);
    }
    if (!c.visited.insert(uint64_t{1} << 40 | (partition + icb)).second) return 26;
    if (!c.path.empty()) AddImportedDirectory(c, date, extra_flags);
    std::string data;
    if (embedded) {
        data.assign(reinterpret_cast<const char*>(ads), ad_length);
    } else {
        if (count == 0) return 26;
        const uint32_t blocks = Le32(e + 64);
        if (blocks > kImportMaxDirectoryBytes / 2048) return 26;
        if (int st = ReadRuns(c.source, partition + x[0].position, blocks * 2048, &data)) return st;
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
            result = 26;
            break;
        }
        const uint8_t characteristics = f[18];
        // Deleted entries and the parent entry are no part of the tree.
        if (!(characteristics & 0x0C)) {
            std::string name;
            if (!DecodeName(f + 38 + l_iu, l_fi, &name)) {
                result = 26;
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
