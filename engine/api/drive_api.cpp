// Drive enumeration and drive handles at the Rv interface.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "api/engine_tables.h"
#include "api/export.h"
#include "core/trace.h"
#include "device/drive_identity.h"
#include "device/enumeration.h"
#include "device/transport.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Whether a scan's status comes with the list of drives.
bool Listed(int status) {
    // kLayoutChanged is a scan that worked: the caller gets the list and also learns from the
    // status that it differs.
    return status == Code(Status::kOk) || status == Code(Status::kLayoutChanged);
}

// Packs the names one after another, each ended by a zero, with one more zero to close the list.
// "D:" and "E:" take 3 bytes each, so at ends at 6 and 7 bytes are copied out. No size is passed
// in, so the names buffer must have room for kUsableDevices * 8 + 1 bytes. With no drives it
// receives a single zero.
Status ScanDrives(int* count, char* names) {
    if (!EngineStarted()) return Status::kSequenceError;
    int found = 0;
    const Status status = EnumerateDevices(&found);
    if (!Listed(Code(status))) return status;
    // An entry needs at most 8 bytes, 7 characters and a zero, so the closing zero still fits
    // while found is no more than kUsableDevices.
    char list[kUsableDevices * 8 + 1] = {};
    size_t at = 0;
    for (int i = 0; i < found; ++i) {
        char name[8] = {};
        // An entry that cannot be read is left out of the names but stays in found, so count can
        // be larger than the number of names.
        if (Failed(DeviceTableEntry(i, name, nullptr, nullptr, nullptr, nullptr))) continue;
        const size_t n = strnlen(name, sizeof name - 1);
        std::memcpy(list + at, name, n);
        // Steps over one byte that is still zero from the initial clearing; that byte ends the
        // name.
        at += n + 1;
    }
    list[at] = 0;
    if (count) *count = found;
    if (names) std::memcpy(names, list, at + 1);
    return status;
}

// Finds the device by name, identifies the drive and then gives the record a slot. Until that last
// step the local pointer owns the record, so an early return frees it and leaves the drive table
// as it was. Opening the same device twice gives two records with two handles.
Status GetDriveHandle(const char* device, int* handle) {
    if (!EngineStarted()) return Status::kSequenceError;
    if (!device) return Status::kParameterError;
    auto record = std::unique_ptr<DiscDrive>(new (std::nothrow) DiscDrive);
    if (!record) return Status::kNoMemory;
    ResetDriveFields(*record);
    // The loop has no bound of its own. It ends at a match or when DeviceTableEntry fails, and
    // that failure is what the caller gets for an unknown name.
    for (int i = 0;; ++i) {
        char name[8] = {};
        bool in_process = false;
        // Every pass overwrites the address fields, so after the break they hold those of the
        // matching entry.
        const Status status = DeviceTableEntry(i, name, &record->host, &record->target,
                                               &record->lun, &record->bus_kind, &in_process);
        if (Failed(status)) return status;
        record->in_process = in_process ? 1 : 0;
        std::memcpy(record->device_name, name, sizeof name);
        // The copy above fills 8 bytes and may bring no zero with it; this ninth byte ends the
        // string for strcmp and for the trace.
        record->device_name[8] = 0;
        if (std::strcmp(record->device_name, device) == 0) {
            // Resolved once: every command of this handle goes to this entry's device.
            std::memcpy(record->device.name, name, sizeof record->device.name);
            record->device.slot = i;
            break;
        }
    }
    // Done before the search for a slot, so a drive that cannot be identified takes no place in
    // the table.
    if (const Status s = IdentifyDrive(record.get()); Failed(s)) return s;
    auto& slots = Engine().drives;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot]) continue;
        slots[slot] = std::move(record);
        // Slot 0 gives 26985 and slot 127 gives 27112. With a null handle pointer the record still
        // occupies its slot.
        if (handle) *handle = kDriveHandleBase + static_cast<int>(slot);
        return Status::kOk;
    }
    // A full table gives the same status as a failed allocation, and the new record is freed on
    // return.
    return Status::kNoMemory;
}

// Copies without a limit: the caller's buffer must hold the whole text and its zero.
void CopyOut(char* out, const char* text) {
    if (out) std::strcpy(out, text);
}

// Where RvDriveDescr puts the facts of a drive; null outputs are skipped.
struct DriveDescription {
    int* host;
    int* target;
    int* lun;
    int* bus_kind;
    int* capability_mask;
    int* feature_flags;
    int* buffer_size;
    char* vendor;
    char* product;
    char* revision;
    char* serial;
    char* display_name;
    char* kind_text;
};

// Answers from the stored record and sends the drive nothing. When it fails no output has been
// written, which is why the trace line reads the outputs only at status 0.
Status DescribeDrive(int handle, const DriveDescription& out) {
    if (!EngineStarted()) return Status::kSequenceError;
    const DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    if (out.host) *out.host = d->host;
    if (out.target) *out.target = d->target;
    if (out.lun) *out.lun = d->lun;
    if (out.bus_kind) *out.bus_kind = d->bus_kind;
    if (out.capability_mask) *out.capability_mask = d->capability_mask;
    if (out.feature_flags) *out.feature_flags = d->feature_flags;
    if (out.buffer_size) *out.buffer_size = d->buffer_size;
    CopyOut(out.vendor, d->vendor);
    CopyOut(out.product, d->product);
    CopyOut(out.revision, d->revision);
    CopyOut(out.serial, d->serial);
    CopyOut(out.display_name, d->display_name);
    CopyOut(out.kind_text, d->kind_text);
    return Status::kOk;
}

// After a failure the caller's buffer may hold no string at all, so it must not be passed to %s.
const char* TraceText(const char* out, int status) {
    return status == 0 && out ? out : "(NULL)";
}

}  // namespace

extern "C" int RvScanDrives(int* count, char* names) {
    return api::Traced([&] { return ScanDrives(count, names); },
                       [&](TraceCall& t, int status) {
                           const bool listed = Listed(status);
                           // With several drives the line shows just the first name, because %s
                           // stops at the zero between names.
                           return t.exit(status, "RvScanDrives ( *%d, %s ) \r\n",
                                         listed && count ? *count : 0,
                                         listed && names ? names : "(NULL)");
                       });
}

extern "C" int RvGetDriveHandle(const char* device, int* handle) {
    return api::Traced(
        [&] { return GetDriveHandle(device, handle); },
        [&](TraceCall& t, int status) {
            // The handle appears in hexadecimal: slot 0, 26985, is printed as 6969.
            return t.exit(status, "RvGetDriveHandle ( %s, *%04X ) \r\n", device ? device : "(NULL)",
                          static_cast<unsigned>(status == 0 && handle ? *handle : 0));
        });
}

extern "C" int RvDriveDescr(int handle, int* host, int* target, int* lun, int* bus_kind,
                            int* capability_mask, int* feature_flags, int* buffer_size,
                            char* vendor, char* product, char* revision, char* serial,
                            char* display_name, char* kind_text) {
    // The values are matched to the struct's fields by position. Swapping two pointers of the same
    // type would still compile and would put facts in the wrong outputs.
    const DriveDescription out{host,          target,       lun,      bus_kind, capability_mask,
                               feature_flags, buffer_size,  vendor,   product,  revision,
                               serial,        display_name, kind_text};
    return api::Traced([&] { return DescribeDrive(handle, out); },
                       [&](TraceCall& t, int status) {
                           // Reads back what the caller received; a null pointer or a failed call
                           // is shown as 0.
                           auto num = [&](const int* p) {
                               return static_cast<unsigned>(status == 0 && p ? *p : 0);
                           };
                           return t.exit(
                               status,
                               "RvDriveDescr ( x%04X %s, *x%X, *x%X, *x%X, *x%X, *x%X, *x%X, %dKB, "
                               "%s, %s, %s, %s, "
                               "%s, %s ) \r\n",
                               static_cast<unsigned>(handle), DriveNameForTrace(handle), num(host),
                               num(target), num(lun), num(bus_kind), num(capability_mask),
                               num(feature_flags), status == 0 && buffer_size ? *buffer_size : 0,
                               TraceText(vendor, status), TraceText(product, status),
                               TraceText(revision, status), TraceText(serial, status),
                               TraceText(display_name, status), TraceText(kind_text, status));
                       });
}
