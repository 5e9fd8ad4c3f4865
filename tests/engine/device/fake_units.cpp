#include "fake_units.h"

#include <algorithm>
#include <cstring>

namespace rv::test {

void Answer::FillSense(uint8_t* sense, size_t size) const {
    std::memset(sense, 0, size);
    if (kind != Kind::Check || size < 14) return;
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
}

std::vector<uint8_t> ScriptedUnit::Opcodes() const {
    std::vector<uint8_t> ops;
    for (const Seen& s : log) ops.push_back(s.cdb.empty() ? 0xFF : s.cdb[0]);
    return ops;
}

namespace {

void Put(uint8_t* buf, uint32_t length, const std::vector<uint8_t>& reply) {
    const size_t n = std::min<size_t>(length, reply.size());
    if (n > 0) std::memcpy(buf, reply.data(), n);  // a command without data has no buffer
}

void PutText(std::vector<uint8_t>& r, size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) r[at + i] = i < text.size() ? text[i] : ' ';
}

void Be16(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    r[at] = static_cast<uint8_t>(v >> 8);
    r[at + 1] = static_cast<uint8_t>(v);
}
void Be32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    Be16(r, at, v >> 16);
    Be16(r, at + 2, v & 0xFFFF);
}

}  // namespace

Answer ScriptedUnit::Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf,
                         uint32_t length, uint32_t timeout_s) {
    log.push_back({std::vector<uint8_t>(cdb, cdb + cdb_length), dir, length, timeout_s});
    auto q = queued.find(cdb[0]);
    if (q != queued.end() && !q->second.empty()) {
        Answer a = q->second.front();
        q->second.pop_front();
        if (a.kind != Answer::Kind::Good) return a;
    }
    switch (cdb[0]) {
        case 0x12: {  // SPC-3 6.4 INQUIRY
            std::vector<uint8_t> r(36, 0);
            r[0] = device_type;
            r[1] = 0x80;
            r[2] = 5;
            r[3] = 2;
            r[4] = 31;
            PutText(r, 8, vendor, 8);
            PutText(r, 16, product, 16);
            PutText(r, 32, revision, 4);
            Put(buf, std::min<uint32_t>(length, cdb[4]), r);
            return Answer::Good();
        }
        case 0x46: {  // MMC-5 6.6 GET CONFIGURATION
            if (!get_configuration) return Answer::Check(5, 0x20, 0);
            const uint16_t f = static_cast<uint16_t>(cdb[2] << 8 | cdb[3]);
            std::vector<uint8_t> r(8, 0);
            if (f == 0) {
                r.resize(12 + 4 * profiles.size(), 0);
                r[10] = 0x03;
                r[11] = static_cast<uint8_t>(4 * profiles.size());
                for (size_t i = 0; i < profiles.size(); ++i) Be16(r, 12 + 4 * i, profiles[i]);
            } else if (auto it = features.find(f); it != features.end()) {
                r.resize(12 + it->second.size(), 0);
                Be16(r, 8, f);
                r[10] = 0x01;
                r[11] = static_cast<uint8_t>(it->second.size());
                std::copy(it->second.begin(), it->second.end(), r.begin() + 12);
            }
            Be32(r, 0, static_cast<uint32_t>(r.size() - 4));
            Put(buf, length, r);
            return Answer::Good();
        }
        case 0x5A: {  // SPC-3 6.10 MODE SENSE(10)
            auto it = pages.find(cdb[2] & 0x3F);
            if (it == pages.end()) return Answer::Check(5, 0x24, 0);
            std::vector<uint8_t> r(8 + 2 + it->second.size(), 0);
            Be16(r, 0, static_cast<uint32_t>(r.size() - 2));
            r[8] = it->first;
            r[9] = static_cast<uint8_t>(it->second.size());
            std::copy(it->second.begin(), it->second.end(), r.begin() + 10);
            Put(buf, length, r);
            return Answer::Good();
        }
        case 0x5C: {  // MMC-5 6.25 READ BUFFER CAPACITY
            std::vector<uint8_t> r(12, 0);
            Be16(r, 0, 10);
            Be32(r, 4, buffer_length);
            Be32(r, 8, buffer_blank);
            Put(buf, length, r);
            return Answer::Good();
        }
        default:
            return Answer::Good();
    }
}

}  // namespace rv::test
