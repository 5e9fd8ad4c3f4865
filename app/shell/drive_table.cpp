#include "drive_table.h"

#include <cstring>

#include "rvkit.h"

namespace brenk {

bool DriveEntry::IsRecorder() const {
    return (capability_mask & RV_MEDIA_CD_R) != 0;
}

int DriveTable::Scan() {
    int count = 0;
    // The engine's list: up to 23 names of 8 bytes, then one more terminator.
    char names[23 * 8 + 1 + 7] = {};
    const int status = RvScanDrives(&count, names);
    if (status != RV_OK && status != RV_LAYOUT_CHANGED) return status;
    if (count < 1) return status;
    std::size_t slot = 0;
    const char* const end = names + sizeof names;
    for (const char* name = names; name < end && *name && slot < kEntries;
         name += strnlen(name, static_cast<std::size_t>(end - name)) + 1)
        entries_[slot++].device.assign(name, strnlen(name, static_cast<std::size_t>(end - name)));
    for (DriveEntry& e : entries_) {
        if (e.device.empty()) continue;
        int handle = 0;
        if (RvGetDriveHandle(e.device.c_str(), &handle) != RV_OK) continue;
        e.handle = handle;
        char vendor[9] = {}, product[17] = {}, revision[5] = {}, serial[25] = {};
        char display[64] = {}, kind[64] = {};
        if (RvDriveDescr(handle, &e.host, &e.target, &e.lun, &e.bus_kind, &e.capability_mask,
                         &e.feature_flags, &e.buffer_kb, vendor, product, revision, serial, display,
                         kind) == RV_OK) {
            e.revision = revision;
            e.display_name = display;
            e.kind_text = kind;
        }
    }
    return status;
}

std::optional<std::size_t> DriveTable::Find(std::string_view device) const {
    for (std::size_t i = 0; i < kEntries; ++i)
        if (entries_[i].handle != 0 && entries_[i].device == device) return i;
    return std::nullopt;
}

std::optional<std::size_t> DriveTable::FirstWithHandle() const {
    for (std::size_t i = 0; i < kEntries; ++i)
        if (entries_[i].handle != 0) return i;
    return std::nullopt;
}

int DriveTable::ReadDiscInfo(std::size_t index, bool refresh) {
    DriveEntry& e = entries_[index];
    DiscFields& d = e.disc;
    const int ready = RvGetReadyStatus(e.handle);
    if (ready != RV_OK) {
        d.state = ready;
        return ready;
    }
    // The kind goes in with its current value: 0 at start asks for no refresh, and the
    // freshly started engine reads the disc anyway; -2 reads it again.
    if (refresh) d.media_kind = -2;
    int status =
        RvGetDiscBasicInfo(e.handle, &d.media_kind, &d.blank, &d.writable, &d.free_blocks, nullptr);
    if (status != RV_OK) {
        d.state = 2;
        return status;
    }
    status = RvGetDiscAdvancedInfo(e.handle, nullptr, &d.track_count, &d.next_writable, &d.capacity,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
    if (status != RV_OK) {
        d.state = 2;
        return status;
    }
    int flags = -1;
    if (d.track_count > 0)
        RvGetDiscTrackInfo(e.handle, d.track_count - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &flags);
    d.next_track_empty = flags != -1 && (flags & RV_TRACK_EMPTY) ? 1 : 0;
    d.state = 1;
    return RV_OK;
}

namespace {

// Closes what a failed or killed recording left open on the disc, the tray locked
// meanwhile, as the recording would close it first. True when something was closed.
bool CloseLeftovers(int handle) {
    RvReserve(handle, 1 | 4);  // prevent removal, take exclusive use
    int closed = 0;
    const bool done = RvCloseIncomplete(handle, &closed) == RV_OK && closed != 0;
    RvReserve(handle, 2);  // allow removal
    RvReserve(handle, 8);  // give exclusive use back
    return done;
}

}  // namespace

DriveCheckResult CheckWizardDrive(DriveTable* table, std::string_view device) {
    DriveCheckResult result;
    result.index = table->Find(device);
    if (!result.index) {
        result.check = DriveCheck::kNotFound;
        return result;
    }
    DriveEntry& e = (*table)[*result.index];
    if (!e.IsRecorder()) {
        result.check = DriveCheck::kNotRecorder;
        return result;
    }
    table->ReadDiscInfo(*result.index);
    // A recording to be closed that failed leaves a session whose closing closes the disc.
    if (e.disc.state == 1 && e.disc.writable == 1 && e.disc.blank != 1 && CloseLeftovers(e.handle))
        table->ReadDiscInfo(*result.index, true);
    if (e.disc.state != 1)
        result.check = DriveCheck::kNotReady;
    else if (e.disc.writable == 0)
        result.check = DriveCheck::kInvalidDisc;
    else
        result.check = DriveCheck::kUsable;
    return result;
}

std::string DriveLine(const DriveEntry& entry) {
    return "(" + entry.device + ") " + entry.display_name;
}

}  // namespace brenk
