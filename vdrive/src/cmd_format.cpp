// Formatting and blanking: MMC-5 6.5 FORMAT UNIT, 6.24 READ FORMAT CAPACITIES, 6.2 BLANK.
#include "command.h"

namespace vdrive {
namespace {

// Formats and blanks the loaded disc and lists the formats it can take. The layout decides first
// whether a format or blank is accepted; only then is stored data erased where needed, the disc
// marked dirty and committed, so a refused request erases nothing. The capacity query changes no
// disc state and builds its list from 8-byte descriptors of block count, type and parameter.
void capacity_descriptor(Reply& r, uint32_t blocks, uint8_t type_or_format, uint32_t param) {
    r.u32(blocks);
    r.u8(type_or_format);
    r.u24(param);
}

}  // namespace

Sense format_unit(DriveState& st, Command& c) {
    if (!(c.cdb[1] & 0x10) || (c.cdb[1] & 0x07) != 1) return sense::kInvalidField;
    const uint8_t* p = c.receive(12);
    if (!p) return sense::kParameterLengthError;
    if (get16(p + 2) != 8) return sense::kInvalidFieldInParameters;
    const uint32_t blocks = get32(p + 4);
    const uint8_t type = p[8] >> 2;
    const bool restart = p[11] & 0x01;
    Layout& l = st.disc->layout();
    // Worked out before format() runs, since that call may change the background state tested
    // here. Type 0x13 and the restart of a background format in state 1 keep the data; other
    // formats erase it.
    const bool keep_data = type == 0x13 || (restart && l.formatted() && l.background_format() == 1);
    Sense s = l.format(type, blocks, restart);
    if (s != sense::kNone) return s;
    st.simulation.reset();
    if (!keep_data) st.disc->erase_all();
    st.disc->mark_dirty();
    return commit_disc(st) ? sense::kNone : sense::kWriteError;
}

Sense read_format_capacities(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    const uint32_t cap = l.capacity();
    Reply r;
    r.zeros(3);
    r.u8(0);
    switch (l.kind()) {
        case MediaKind::DvdPlusRw:
            capacity_descriptor(r, cap, l.formatted() ? 0x02 : 0x01, kUserBlock);
            // A format type sits in the upper six bits: 0x26 goes out as 0x98, and format_unit()
            // shifts it back. The first descriptor gives the current state, unshifted.
            capacity_descriptor(r, cap, 0x26 << 2, 0);
            break;
        case MediaKind::DvdRw:
            if (!l.restricted_overwrite())
                capacity_descriptor(r, cap, 0x01, kUserBlock);
            else
                capacity_descriptor(r, l.intermediate() ? cap : l.formatted_size(),
                                    l.intermediate() ? 0x03 : 0x02, kUserBlock);
            capacity_descriptor(r, cap, 0x00 << 2, kDvdEccBlock);
            capacity_descriptor(r, cap, 0x10 << 2, kDvdEccBlock);
            capacity_descriptor(r, cap, 0x15 << 2, 0);
            if (l.restricted_overwrite() && !l.intermediate())
                capacity_descriptor(r, cap - l.formatted_size(), 0x13 << 2, kDvdEccBlock);
            break;
        case MediaKind::DvdRam:
            capacity_descriptor(r, l.formatted_size(), 0x02, kUserBlock);
            capacity_descriptor(r, cap, 0x00 << 2, kUserBlock);
            capacity_descriptor(r, cap, 0x01 << 2, kUserBlock);
            break;
        default:
            if (l.recording() == Recording::Pressed)
                capacity_descriptor(r, l.disc_end(), 0x02, kUserBlock);
            else
                capacity_descriptor(r, cap, l.status() == DiscStatus::Blank ? 0x01 : 0x02,
                                    kUserBlock);
            break;
    }
    // Filled in once the descriptor count is known: two descriptors make a 20-byte reply, so the
    // length is 16.
    r.at(3)[0] = uint8_t(r.size() - 4);
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

Sense blank(DriveState& st, Command& c) {
    const uint8_t type = c.cdb[1] & 0x07;
    Layout& l = st.disc->layout();
    Sense s = l.blank(type);
    if (s != sense::kNone) return s;
    st.simulation.reset();
    // Types 0 and 1 both drop all stored blocks; other types the layout accepts change only the
    // layout.
    if (type == 0 || type == 1) st.disc->erase_all();
    st.disc->mark_dirty();
    return commit_disc(st) ? sense::kNone : sense::kWriteError;
}

}  // namespace vdrive
