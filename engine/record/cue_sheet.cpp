#include "record/cue_sheet.h"

#include <algorithm>

#include "record/cd_sector.h"

namespace rv {

namespace {

uint8_t TrackControl(const CueTrack& t) {
    return static_cast<uint8_t>((t.data ? 0x40 : 0x00) | (t.pre_emphasis ? 0x10 : 0x00));
}

uint8_t TrackForm(const CueTrack& t, CueVariant variant) {
    const bool drive = variant == CueVariant::DriveGeneratedForms;
    if (!t.data) return drive ? kCueFormAudioDrive : kCueFormAudio;
    if (t.data_mode == 0x8000) return drive ? kCueFormMode2Drive : kCueFormMode2;
    return drive ? kCueFormMode1Drive : kCueFormMode1;
}

bool AllDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsrcCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

}  // namespace

CueEntryBytes CueEntry::Serialise() const {
    const Msf msf = MsfOfAddress(address);
    return {ctl_adr, track, index, data_form, scms, msf.minute, msf.second, msf.frame};
}

CueEntry CueEntry::Parse(const CueEntryBytes& b) {
    CueEntry e;
    e.ctl_adr = b[0];
    e.track = b[1];
    e.index = b[2];
    e.data_form = b[3];
    e.scms = b[4];
    e.address = AddressOfMsf({b[5], b[6], b[7]});
    return e;
}

std::vector<CueEntryBytes> CatalogueCueEntries(const std::string& digits) {
    if (digits.size() != 13 || !AllDigits(digits)) return {};
    CueEntryBytes first{0x02}, second{0x02};
    for (int i = 0; i < 7; ++i)
        first[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(digits[static_cast<size_t>(i)]);
    for (int i = 0; i < 6; ++i)
        second[static_cast<size_t>(1 + i)] =
            static_cast<uint8_t>(digits[static_cast<size_t>(7 + i)]);
    return {first, second};
}

std::vector<CueEntryBytes> IsrcCueEntries(uint8_t control, int track, const std::string& isrc) {
    if (isrc.size() != 12 || !std::all_of(isrc.begin(), isrc.end(), IsrcCharacter)) return {};
    if (!AllDigits(isrc.substr(5))) return {};
    const auto ctl_adr = static_cast<uint8_t>((control & 0xF0) | 0x03);
    CueEntryBytes first{ctl_adr, static_cast<uint8_t>(track)}, second = first;
    for (size_t i = 0; i < 6; ++i) {
        first[2 + i] = static_cast<uint8_t>(isrc[i]);
        second[2 + i] = static_cast<uint8_t>(isrc[6 + i]);
    }
    return {first, second};
}

std::vector<CueEntryBytes> BuildCueSheet(const CueSession& session, CueVariant variant) {
    std::vector<CueEntryBytes> out;
    auto add = [&out](const CueEntry& e) { out.push_back(e.Serialise()); };
    if (session.tracks.empty()) return out;
    const CueTrack& first = session.tracks.front();
    add({static_cast<uint8_t>(TrackControl(first) | 0x01), 0, 0,
         session.cd_text ? kCueFormLeadInCdText : kCueFormLeadIn, 0, session.lead_in_address});
    if (session.first_session) {
        for (const CueEntryBytes& b : CatalogueCueEntries(session.catalogue)) out.push_back(b);
    }
    for (const CueTrack& t : session.tracks) {
        const uint8_t ctl = TrackControl(t);
        for (const CueEntryBytes& b : IsrcCueEntries(ctl, t.number, t.isrc)) out.push_back(b);
        // The drive may generate the pre-gap; the track's own data is always the host's.
        const uint8_t form = TrackForm(t, CueVariant::Full);
        const auto number = static_cast<uint8_t>(t.number);
        add({static_cast<uint8_t>(ctl | 1), number, 0, TrackForm(t, variant), 0, t.pregap_address});
        add({static_cast<uint8_t>(ctl | 1), number, 1, form, 0, t.start_address});
        if (variant != CueVariant::WithoutFurtherIndexes) {
            uint8_t index = 2;
            for (int32_t a : t.further_indexes) {
                add({static_cast<uint8_t>(ctl | 1), number, index++, form, 0, a});
            }
        }
    }
    const CueTrack& last = session.tracks.back();
    add({static_cast<uint8_t>(TrackControl(last) | 0x01), kCueLeadOutTrack, 1,
         TrackForm(last, variant), 0, session.lead_out_address});
    return out;
}

std::vector<uint8_t> SerialiseCueSheet(const std::vector<CueEntryBytes>& entries) {
    std::vector<uint8_t> out;
    out.reserve(entries.size() * 8);
    for (const CueEntryBytes& b : entries) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace rv
