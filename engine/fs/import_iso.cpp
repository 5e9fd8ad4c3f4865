// ECMA-119 9.1 directory records of an ISO 9660 or Joliet directory.
#include <string>

#include "fs/import_session.h"
#include "fs/iso_structures.h"
#include "platform/platform.h"

namespace rv {

namespace {

std::string RecordName(const DirectoryRecord& r, IsoNames names) {
    std::string id = r.identifier;
    if (names == IsoNames::Joliet) id = os::Ucs2BEToAnsi(id.substr(0, id.size() & ~size_t{1}));
    if (!r.isDirectory()) {
        const size_t semi = id.find(';');
        if (semi != std::string::npos) id.resize(semi);
        // "NAME.;1": a name without extension keeps no separator dot.
        if (semi != std::string::npos && !id.empty() && id.back() == '.') id.pop_back();
    }
    return id;
}

// ECMA-119 9.1.5: years since 1900, month, day, hour, minute, second (the zone ignored).
int32_t RecordTime(const DirectoryRecord& r) {
    return RecordedTime(r.date[0], r.date[1], r.date[2], r.date[3], r.date[4], r.date[5]);
}

// Reads the record at `off` of the directory's `data`, its both-endian fields by their
// little-endian halves; false when it is malformed.
bool RecordAt(const std::string& data, uint32_t off, DirectoryRecord* r, uint32_t* length) {
    return DirectoryRecord::parse(reinterpret_cast<const uint8_t*>(data.data()) + off,
                                  data.size() - off, r, length, BothEndian::kLittleHalf);
}

}  // namespace

Status ImportIsoDirectory(ImportContext& c, uint32_t extent, uint32_t size, IsoNames names) {
    if (c.depth >= kImportMaxDepth) return Refuse(c, "directories nested too deep");
    if (!c.visited.insert(extent).second) return Refuse(c, "a directory met twice (a loop)");
    std::string data;
    if (Status st = ReadDirectory(c, extent, size, &data); Failed(st)) return st;
    const uint32_t S = static_cast<uint32_t>(data.size());
    // "." and ".." come first.
    DirectoryRecord r;
    uint32_t dot = 0, dotdot = 0;
    if (!RecordAt(data, 0, &r, &dot) || dot == 0 || dot >= S || !RecordAt(data, dot, &r, &dotdot) ||
        dotdot == 0)
        return Refuse(c, "a directory without its first two records");
    uint32_t off = dot + dotdot;
    ++c.depth;
    Status result = Status::kOk;
    while (off < S && Ok(result)) {
        uint32_t len = 0;
        if (!RecordAt(data, off, &r, &len)) {
            result = Refuse(c, "a directory record longer than its directory");
            break;
        }
        if (len == 0) {
            ++off;
            continue;
        }
        const int32_t date = RecordTime(r);
        const unsigned hidden = r.isHidden() ? kNodeHidden : 0;
        PathPart part(c, RecordName(r, names));
        result = part.status();
        if (Ok(result) && r.isDirectory()) {
            result = AddImportedDirectory(c, date, hidden);
            if (Ok(result)) result = ImportIsoDirectory(c, r.extent, r.dataLength, names);
        } else if (Ok(result)) {
            // The new session would point at the file's sectors: they must be on the disc.
            if (!InsideDisc(c, r.extent, r.dataLength))
                result = Refuse(c, "file data outside the disc's recorded area");
            else
                result = AddImportedFile(c, date, r.dataLength, r.extent, 0, 0, 0, hidden);
        }
        off += len;
    }
    --c.depth;
    return result;
}

}  // namespace rv
