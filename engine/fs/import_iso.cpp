// ECMA-119 9.1 directory records of an ISO 9660 or Joliet directory.
#include <string>

#include "core/bytes.h"
#include "fs/import_session.h"
#include "platform/platform.h"

namespace rv {

namespace {

constexpr uint32_t kMinRecord = 34;  // 33 bytes and a one-byte identifier

std::string RecordName(const uint8_t* r, IsoNames names, bool file) {
    std::string id(reinterpret_cast<const char*>(r + 33), r[32]);
    if (names == IsoNames::Joliet) id = os::Ucs2BEToAnsi(id.substr(0, id.size() & ~size_t{1}));
    if (file) {
        const size_t semi = id.find(';');
        if (semi != std::string::npos) id.resize(semi);
        // "NAME.;1": a name without extension keeps no separator dot.
        if (semi != std::string::npos && !id.empty() && id.back() == '.') id.pop_back();
    }
    return id;
}

}  // namespace

int ImportIsoDirectory(ImportContext& c, uint32_t extent, uint32_t size, IsoNames names) {
    if (c.depth >= kImportMaxDepth) return Refuse(c, "directories nested too deep");
    if (!c.visited.insert(extent).second) return Refuse(c, "a directory met twice (a loop)");
    std::string data;
    if (int st = ReadDirectory(c, extent, size, &data)) return st;
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t S = static_cast<uint32_t>(data.size());
    // "." and ".." come first.
    if (S < 2 * kMinRecord || d[0] < kMinRecord || d[0] >= S || d[d[0]] < kMinRecord)
        return Refuse(c, "a directory without its first two records");
    uint32_t off = d[0] + d[d[0]];
    ++c.depth;
    int result = 0;
    while (off < S && result == 0) {
        const uint32_t len = d[off];
        if (len == 0) {
            ++off;
            continue;
        }
        const uint8_t* r = d + off;
        if (len < kMinRecord || off + len > S || 33u + r[32] > len) {
            result = Refuse(c, "a directory record longer than its directory");
            break;
        }
        const int32_t date = RecordedTime(r[18], r[19], r[20], r[21], r[22], r[23]);
        const unsigned hidden = (r[25] & 0x01) ? 0x0100 : 0;
        const bool dir = (r[25] & 0x02) != 0;
        PathPart part(c, RecordName(r, names, !dir));
        result = part.status();
        if (result == 0 && dir) {
            result = AddImportedDirectory(c, date, hidden);
            if (result == 0) result = ImportIsoDirectory(c, Le32(r + 2), Le32(r + 10), names);
        } else if (result == 0) {
            // The new session would point at the file's sectors: they must be on the disc.
            if (!InsideDisc(c, Le32(r + 2), Le32(r + 10)))
                result = Refuse(c, "file data outside the disc's recorded area");
            else
                result = AddImportedFile(c, date, Le32(r + 10), Le32(r + 2), 0, 0, 0, hidden);
        }
        off += len;
    }
    --c.depth;
    return result;
}

}  // namespace rv
