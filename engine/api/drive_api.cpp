// Drive enumeration and drive handles at the Rv interface.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "api/engine_tables.h"
#include "core/guard.h"
#include "core/trace.h"
#include "device/drive_identity.h"
#include "device/enumeration.h"
#include "device/transport.h"
#include "rvkit.h"

using namespace rv;

namespace {

int ScanDrives(int* count, char* names) {
    if (!EngineStarted()) return Code(Status::kSequenceError);
    int found = 0;
    const Status status = EnumerateDevices(&found);
    if (status != Status::kOk && status != Status::kLayoutChanged) return Code(status);
    char list[kUsableDevices * 8 + 1] = {};
    size_t at = 0;
    for (int i = 0; i < found; ++i) {
        char name[8] = {};
        if (Failed(DeviceTableEntry(i, name, nullptr, nullptr, nullptr, nullptr))) continue;
        const size_t n = strnlen(name, sizeof name - 1);
        std::memcpy(list + at, name, n);
        at += n + 1;
    }
    list[at] = 0;
    if (count) *count = found;
    if (names) std::memcpy(names, list, at + 1);
    return Code(status);
}

Status GetDriveHandle(const char* device, int* handle) {
    if (!EngineStarted()) return Status::kSequenceError;
    if (!device) return Status::kParameterError;
    auto record = std::unique_ptr<DiscDrive>(new (std::nothrow) DiscDrive);
    if (!record) return Status::kNoMemory;
    ResetDriveFields(*record);
    for (int i = 0;; ++i) {
        char name[8] = {};
        bool in_process = false;
        const Status status = DeviceTableEntry(i, name, &record->host, &record->target,
                                               &record->lun, &record->bus_kind, &in_process);
        if (Failed(status)) return status;
        record->in_process = in_process ? 1 : 0;
        std::memcpy(record->device_name, name, sizeof name);
        record->device_name[8] = 0;
        if (std::strcmp(record->device_name, device) == 0) {
            // Resolved once: every command of this handle goes to this entry's device.
            std::memcpy(record->device.name, name, sizeof record->device.name);
            record->device.slot = i;
            break;
        }
    }
    if (const Status s = IdentifyDrive(record.get()); Failed(s)) return s;
    auto& slots = Engine().drives;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot]) continue;
        slots[slot] = std::move(record);
        if (handle) *handle = kDriveHandleBase + static_cast<int>(slot);
        return Status::kOk;
    }
    return Status::kNoMemory;
}

void CopyOut(char* out, const char* text) {
    if (out) std::strcpy(out, text);
}

const char* TraceText(const char* out, int status) {
    return status == 0 && out ? out : "(NULL)";
}

}  // namespace

extern "C" int RvScanDrives(int* count, char* names) {
    TraceCall trace;
    const int status = Guarded([&] { return ScanDrives(count, names); });
    const bool listed = status == 0 || status == 1;
    return trace.exit(status, "RvScanDrives ( *%d, %s ) \r\n", listed && count ? *count : 0,
                      listed && names ? names : "(NULL)");
}

extern "C" int RvGetDriveHandle(const char* device, int* handle) {
    TraceCall trace;
    const int status = Guarded([&] { return Code(GetDriveHandle(device, handle)); });
    return trace.exit(status, "RvGetDriveHandle ( %s, *%04X ) \r\n", device ? device : "(NULL)",
                      static_cast<unsigned>(status == 0 && handle ? *handle : 0));
}

extern "C" int RvDriveDescr(int handle, int* host, int* target, int* lun, int* bus_kind,
                            int* capability_mask, int* feature_flags, int* buffer_size,
                            char* vendor, char* product, char* revision, char* serial,
                            char* display_name, char* kind_text) {
    TraceCall trace;
    int status = 0;
    const DiscDrive* d = nullptr;
    if (!EngineStarted()) {
        status = Code(Status::kSequenceError);
    } else if (!(d = LookupDrive(handle))) {
        status = Code(Status::kParameterError);
    } else {
        if (host) *host = d->host;
        if (target) *target = d->target;
        if (lun) *lun = d->lun;
        if (bus_kind) *bus_kind = d->bus_kind;
        if (capability_mask) *capability_mask = d->capability_mask;
        if (feature_flags) *feature_flags = d->feature_flags;
        if (buffer_size) *buffer_size = d->buffer_size;
        CopyOut(vendor, d->vendor);
        CopyOut(product, d->product);
        CopyOut(revision, d->revision);
        CopyOut(serial, d->serial);
        CopyOut(display_name, d->display_name);
        CopyOut(kind_text, d->kind_text);
    }
    auto num = [&](const int* p) { return static_cast<unsigned>(status == 0 && p ? *p : 0); };
    return trace.exit(
        status,
        "RvDriveDescr ( x%04X %s, *x%X, *x%X, *x%X, *x%X, *x%X, *x%X, %dKB, %s, %s, %s, %s, %s, "
        "%s ) \r\n",
        static_cast<unsigned>(handle), DriveNameForTrace(handle), num(host), num(target), num(lun),
        num(bus_kind), num(capability_mask), num(feature_flags),
        status == 0 && buffer_size ? *buffer_size : 0, TraceText(vendor, status),
        TraceText(product, status), TraceText(revision, status), TraceText(serial, status),
        TraceText(display_name, status), TraceText(kind_text, status));
}
