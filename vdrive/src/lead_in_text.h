// CD-TEXT a host records in a session at once lead-in: the R-W sub-channel of each lead-in
// block (raw form, cue data form 41h: 96 six-bit symbols, four 18-byte packs) gathered into
// the packs READ TOC/PMA/ATIP format 5 returns. Packs repeat through the lead-in; each is
// kept once, by block and sequence number, when its CRC holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vdrive {

class LeadInText {
  public:
    void take(const uint8_t rw[96]);
    std::vector<uint8_t> packs() const;  // in block, then sequence order
    bool empty() const { return packs_.empty(); }

  private:
    std::map<uint16_t, std::array<uint8_t, 18>> packs_;
};

}  // namespace vdrive
