// Tools of the hostile-session tests: a disc made of an image, and the places in an
// ISO 9660 / Joliet or UDF image where a test patches bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fs/import_session.h"
#include "fs_test_support.h"

namespace rv::test {

inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A disc recorded up to `disc_sectors` whose first sectors are `image`; what lies beyond
// the image reads as zeros, what lies beyond the recorded area fails as a drive's read
// does (5/21/00).
class DiscSource : public SectorSource {
  public:
    explicit DiscSource(std::vector<uint8_t> bytes, uint32_t sectors = 0)
        : bytes_(std::move(bytes)),
          disc_sectors(sectors ? sectors : uint32_t((bytes_.size() + 2047) / 2048)) {}
    Status Read(uint32_t lba, uint32_t count, uint8_t* out) override {
        if (uint64_t{lba} + count > disc_sectors) return StatusOf(-2130771712);
        sectors_read += count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = (uint64_t{lba} + i) * 2048;
            uint8_t* to = out + size_t{i} * 2048;
            std::memset(to, 0, 2048);
            if (at < bytes_.size())
                std::memcpy(to, bytes_.data() + at, std::min<uint64_t>(2048, bytes_.size() - at));
        }
        return Status::kOk;
    }
    std::vector<uint8_t> bytes_;
    uint32_t disc_sectors;
    uint32_t sectors_read = 0;
};

// The identifier bytes of `name` in a name space: as they are for ISO 9660, big-endian
// UCS-2 of each (ASCII) character for Joliet.
inline std::string RecordedId(bool joliet, const std::string& name) {
    if (!joliet) return name;
    std::string out;
    for (char c : name) {
        out += '\0';
        out += c;
    }
    return out;
}

// Every directory record below the root of the primary (ISO 9660) or supplementary
// (Joliet) volume descriptor whose identifier is `name`.
inline std::vector<uint8_t*> FindRecords(std::vector<uint8_t>& image, bool joliet,
                                         const std::string& name) {
    std::vector<uint8_t*> found;
    const std::string id = RecordedId(joliet, name);
    uint32_t root = 0, root_size = 0;
    for (uint32_t s = 16; s < 32 && (s + 1) * 2048 <= image.size(); ++s) {
        const uint8_t* d = &image[size_t{s} * 2048];
        if (d[0] == 255) break;
        if (d[0] == (joliet ? 2 : 1)) {
            root = GetLe32(d + 158);
            root_size = GetLe32(d + 166);
            break;
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> dirs{{root, root_size}};
    for (size_t k = 0; k < dirs.size() && k < 1000; ++k) {
        const uint64_t begin = uint64_t{dirs[k].first} * 2048, end = begin + dirs[k].second;
        if (!dirs[k].first || end > image.size()) continue;
        int record = 0;
        for (uint64_t off = begin; off < end;) {
            uint8_t* r = &image[off];
            if (r[0] == 0) {
                off = (off / 2048 + 1) * 2048;
                continue;
            }
            if (record++ >= 2) {
                if (std::string(reinterpret_cast<char*>(r + 33), r[32]) == id) found.push_back(r);
                if (r[25] & 0x02) dirs.push_back({GetLe32(r + 2), GetLe32(r + 10)});
            }
            off += r[0];
        }
    }
    return found;
}
inline uint8_t* FindRecord(std::vector<uint8_t>& image, bool joliet, const std::string& name) {
    std::vector<uint8_t*> r = FindRecords(image, joliet, name);
    return r.empty() ? nullptr : r.front();
}

// Replaces the identifier `from` by `to` (of the same length) in every record holding it;
// the number of records changed.
inline size_t PatchIdentifier(std::vector<uint8_t>& image, bool joliet, const std::string& from,
                              const std::string& to) {
    const std::string id = RecordedId(joliet, to);
    std::vector<uint8_t*> records = FindRecords(image, joliet, from);
    for (uint8_t* r : records)
        if (r[32] == id.size()) std::memcpy(r + 33, id.data(), id.size());
    return records.size();
}

// The UDF file entry (ECMA-167 4/14.9, tag 261) of the image's only file, or null.
inline uint8_t* UdfFileEntryOfFile(std::vector<uint8_t>& image) {
    for (size_t s = 0; s + 2048 <= image.size(); s += 2048) {
        uint8_t* e = &image[s];
        if (e[0] == 0x05 && e[1] == 0x01 && e[27] == 5) return e;
    }
    return nullptr;
}

}  // namespace rv::test
