/*
 * Finds drives and runs their commands through a kernel driver, for three kinds of driver that
 * differ in control codes, list formats and waiting. The kind is fixed at construction and selects
 * the codes once; enumerate then picks the matching list reader, which turns raw entries into
 * candidates and offers them to the sink. Later, execute and exclusive address a drive by the
 * host, target and lun that its table entry took from that list. All of these calls go through the
 * one driver device the route owns.
 */
#include "device/driver_route.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "device/request_block.h"
#include "device/scsi_status.h"

namespace rv {

// A code has meaning only together with its driver kind: 0x222010 stands in a different place for
// Nt than for Helper. The helper's set is also the result for a value outside the enumeration.
DriverCodes CodesOf(DriverKind kind) {
    switch (kind) {
        case DriverKind::Nt:
            return {0x222004, 0x222014, 0x22200B, 0x22200C, 0x222010};
        case DriverKind::Win9x:
            return {0x801, 0, 0x802, 0x803, 0x804};
        case DriverKind::Helper:
            break;
    }
    return {0x222010, 0, 0x22203F, 0x222008, 0x22200C};
}

// Takes ownership of both objects. The device is used without a check and must not be null; the
// names may be null, in which case Nt drives keep their address-based names.
DriverRoute::DriverRoute(DriverKind kind, std::unique_ptr<os::DriverDevice> device,
                         std::unique_ptr<os::DriveNames> names)
    : kind_(kind), codes_(CodesOf(kind)), device_(std::move(device)), names_(std::move(names)) {}

namespace {

DeviceEntry Candidate(int host, int target, int lun, const char* name) {
    // Zero initialization matters: bus kind, handles and the in-process mark stay 0 unless a
    // caller sets them.
    DeviceEntry e{};
    SetEntryName(e, name);
    e.host = host;
    e.target = target;
    e.lun = lun;
    return e;
}

DeviceEntry LetterCandidate(const uint8_t* htl, char letter) {
    const char name[3] = {letter, ':', 0};
    return Candidate(htl[0], htl[1], htl[2], name);
}

int32_t BusKindOf(const std::string& bus) {
    static constexpr struct {
        const char* name;
        int32_t kind;
    } kBuses[] = {{"SCSI", kBusScsi},
                  {"IDE", kBusIde},
                  {"USBSTOR", kBusUsb},
                  {"SBP2", kBus1394},
                  {"DVDRAM", kBusDvdRam}};
    for (const auto& b : kBuses) {
        // The comparison is exact, so the caller passes the name in upper case. A bus outside the
        // table gives 0.
        if (bus == b.name) return b.kind;
    }
    return 0;
}

}  // namespace

Status DriverRoute::enumerate(CandidateSink& sink) {
    switch (kind_) {
        case DriverKind::Nt:
            return EnumerateNt(sink);
        case DriverKind::Win9x:
            return Enumerate9x(sink);
        case DriverKind::Helper:
            break;
    }
    return EnumerateHelper(sink);
}

Status DriverRoute::EnumerateNt(CandidateSink& sink) {
    uint8_t list[kNtListSize] = {};
    if (device_->control(codes_.list, nullptr, 0, list, sizeof list, nullptr,
                         kDriverControlWaitMs) != os::ControlResult::Completed) {
        return Status::kInternalError;
    }
    // Addresses are 3 bytes each and 0xFF in the first byte ends the list. A device that cannot be
    // described is skipped and the search goes on, while a failure to get the list at all ends it
    // with an error.
    for (size_t i = 0; i + 3 <= sizeof list && sink.open(); i += 3) {
        if (list[i] == 0xFF) break;
        DeviceEntry candidate{};
        if (!DescribeNt(&list[i], &candidate, sink)) continue;
        sink.offer(candidate);
    }
    return Status::kOk;
}

// Fills the candidate and returns whether it should be offered. False means that the query failed
// or that the device sits on a bus outside the table; a drive without bus or key details still
// counts, under its fallback name.
bool DriverRoute::DescribeNt(const uint8_t address[3], DeviceEntry* candidate,
                             CandidateSink& sink) {
    // One block serves as input and output, so the address is taken from the parameter afterwards
    // and not from the block.
    std::vector<uint8_t> block(kNtDescribeSize, 0);
    std::memcpy(block.data(), address, 3);
    if (device_->control(codes_.describe, block.data(), block.size(), block.data(), block.size(),
                         nullptr, kDriverControlWaitMs) != os::ControlResult::Completed) {
        return false;
    }
    char fallback[24];
    std::snprintf(fallback, sizeof fallback, "h%dt%d", address[0], address[1]);
    *candidate = Candidate(address[0], address[1], address[2], fallback);
    // Two texts of up to 128 UTF-16 units each follow a 4-byte field that is zero when the text is
    // absent. The first text starts at 7 and takes 256 bytes, which puts the second field at 263
    // and its text at 267.
    const bool has_bus = Le32(&block[3]) != 0;
    const bool has_key = Le32(&block[263]) != 0;
    if (!has_bus || !has_key || !names_) return true;

    std::string bus = os::ToUpper(names_->FromUtf16(&block[7], 128).substr(0, 63));
    candidate->bus_kind = BusKindOf(bus);
    if (candidate->bus_kind == 0) return false;
    const std::string key = os::ToUpper(names_->FromUtf16(&block[267], 128));
    // The first lookup is told which names the sink has already taken; the device interface is
    // tried only when it finds nothing. A name must fit in 7 characters plus the zero, or the
    // fallback name stays.
    std::string name =
        names_->ByDriverKey(bus, key, [&](const std::string& n) { return sink.taken(n); });
    if (name.empty()) name = names_->ByDeviceInterface(bus, key);
    if (!name.empty() && name.size() < sizeof candidate->name) {
        SetEntryName(*candidate, name.c_str());
    }
    return true;
}

Status DriverRoute::Enumerate9x(CandidateSink& sink) {
    uint8_t list[k9xListSize] = {};
    if (device_->control(codes_.list, nullptr, 0, list, sizeof list, nullptr,
                         kDriverControlWaitMs) != os::ControlResult::Completed) {
        return Status::kInternalError;
    }
    // Entries are 5 bytes: host, target, lun, a byte not used here, and the drive letter. 0xFF in
    // the first byte ends the list.
    for (size_t i = 0; i + 5 <= sizeof list && sink.open(); i += 5) {
        if (list[i] == 0xFF) break;
        sink.offer(LetterCandidate(&list[i], static_cast<char>(list[i + 4])));
    }
    return Status::kOk;
}

Status DriverRoute::EnumerateHelper(CandidateSink& sink) {
    std::vector<uint8_t> list(kHelperListSize, 0);
    if (device_->control(codes_.list, nullptr, 0, list.data(), list.size(), nullptr,
                         kDriverControlWaitMs) != os::ControlResult::Completed) {
        return Status::kInternalError;
    }
    // The list starts with a 4-byte little-endian count. Capping it at the number of entries that
    // fit keeps a larger count from reading past the buffer.
    const size_t room = (kHelperListSize - 4) / kHelperEntrySize;
    const size_t count = std::min<size_t>(Le32(list.data()), room);
    for (size_t i = 0; i < count && sink.open(); ++i) {
        const uint8_t* e = &list[4 + i * kHelperEntrySize];
        // Offers just the entries marked 'U', and none for the letter C. The letter is in byte 2
        // and the address starts at byte 3.
        if (e[0] != 'U' || e[2] == 'C') continue;
        DeviceEntry candidate = LetterCandidate(&e[3], static_cast<char>(e[2]));
        candidate.in_process = device_->in_process();
        sink.offer(candidate);
    }
    return Status::kOk;
}

// Sends one command and sorts the outcome in a fixed order: driver call failed or timed out, then
// the completion code in the block, then the sense data. Sense is looked at only after good and
// timed-out completions are ruled out.
CommandResult DriverRoute::execute(const DeviceEntry& entry, const ScsiCommand& command) {
    const uint8_t op = command.opcode();
    // Only the own drivers send a failure without sense a second time.
    int attempts_left = kind_ == DriverKind::Helper ? 0 : 1;
    // For Nt the wait is the command's own timeout plus a margin, so 8 s become 8000 ms plus the
    // margin. The other kinds wait until the driver completes the request.
    const uint32_t wait_ms =
        kind_ == DriverKind::Nt ? command.timeout_s * 1000u + kNtExecuteMarginMs : os::kInfinite;
    for (;;) {
        // Built anew for each attempt, because the driver writes its completion code and sense
        // data into the same block.
        RequestBlock block = BuildRequestBlock(entry, command);
        uint8_t reply[4] = {};
        const os::ControlResult sent =
            device_->control(codes_.execute, block.data(), block.size(), reply, sizeof reply,
                             command.buffer, wait_ms);
        if (sent == os::ControlResult::Failed) {
            return CommandResult::Of(kind_ == DriverKind::Nt ? NoSenseStatus(op)
                                                             : Status::kInternalError);
        }
        if (sent == os::ControlResult::TimedOut) return CommandResult::Of(TimeoutStatus(op));
        const uint32_t completion = Le32(&block[kRbCompletion]);
        if (completion == kCompletionGood) return {};
        if (completion == kCompletionTimedOut) return CommandResult::Of(TimeoutStatus(op));
        // Byte 2 of fixed-format sense data carries the sense key; zero here is treated as a
        // failure without sense.
        if (block[kRbSense + 2] != 0) {
            return CommandResult::Refused(&block[kRbSense], kRbSenseSize, op);
        }
        // Starting from 1, the first such failure passes and the second returns, which makes two
        // sends in all; the helper starts from 0 and returns at once.
        if (attempts_left-- <= 0) return CommandResult::Of(NoSenseStatus(op));
    }
}

// Mode 1 switches exclusive access on and any other value switches it off.
Status DriverRoute::exclusive(DeviceEntry& entry, int mode) {
    uint8_t input[kHelperEntrySize] = {};
    size_t input_size = 3;
    // The input has the shape of the kind's list entry, with the address first for Nt and Win9x
    // but at byte 3 for the helper. The bytes around the address stay zero.
    uint8_t* address = input;
    if (kind_ == DriverKind::Win9x) input_size = 5;
    if (kind_ == DriverKind::Helper) {
        input_size = kHelperEntrySize;
        address = input + 3;
    }
    address[0] = static_cast<uint8_t>(entry.host);
    address[1] = static_cast<uint8_t>(entry.target);
    address[2] = static_cast<uint8_t>(entry.lun);
    const uint32_t code = mode == 1 ? codes_.exclusive_on : codes_.exclusive_off;
    return device_->control(code, input, input_size, nullptr, 0, nullptr, kDriverControlWaitMs) ==
                   os::ControlResult::Completed
               ? Status::kOk
               : Status::kInternalError;
}

}  // namespace rv
