#include "record/edc.h"

namespace rv {

namespace {
uint32_t Reverse(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}
}  // namespace

void BuildEdcTable(std::array<uint32_t, 256>& table) {
    // The table of the reflected CRC, computed the forward way: reverse the index into
    // the top byte, shift eight times, reverse the register back.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = Reverse(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x8001801Bu : r << 1;
        table[i] = Reverse(r, 32);
    }
}

namespace {

std::array<uint32_t, 256>& MutableEngineEdcTable() {
    static std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        t[0] = 0xFFFFFFFFu;
        return t;
    }();
    return table;
}

}  // namespace

const std::array<uint32_t, 256>& EngineEdcTable() {
    return MutableEngineEdcTable();
}

void BuildEngineEdcTable() {
    std::array<uint32_t, 256>& table = MutableEngineEdcTable();
    if (table[0] == 0xFFFFFFFFu) BuildEdcTable(table);
}

uint32_t ComputeEdc(const std::array<uint32_t, 256>& table, const uint8_t* data, size_t len) {
    uint32_t edc = 0;
    for (size_t i = 0; i < len; ++i) edc = (edc >> 8) ^ table[(edc ^ data[i]) & 0xFFu];
    return edc;
}

}  // namespace rv
