/*
 * Stands in for the operating system's ways to a drive, so that the engine can run without
 * hardware. The driver device, the pass-through port and the ASPI manager each decode a request in
 * their own format, look up the unit by address or handle and let Unit::Run answer it. The Answer
 * is then turned back into that route's completion code and sense bytes. Requests are recorded for
 * the tests to inspect, and public switches make calls fail. The name lookups and the system
 * object supply drive letters and hand the prepared route to the engine.
 */
#include "fake_routes.h"

#include <cstring>

namespace rv::test {

namespace {

uint32_t Le32(const uint8_t* p) {
    // The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes the low byte of each UTF-16 unit and a zero above it, so it suits ASCII text. The fields
// hold 256 bytes, or 128 units, and the limit of 127 leaves room for a terminator. The terminator
// is not written here, so the caller has to pass a zeroed field.
void PutUtf16(uint8_t* p, const std::string& s) {
    for (size_t i = 0; i < s.size() && i < 127; ++i) {
        p[2 * i] = static_cast<uint8_t>(s[i]);
        p[2 * i + 1] = 0;
    }
}

}  // namespace

size_t FakeDriverDevice::CallsOf(uint32_t code) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.code == code;
    return n;
}

os::ControlResult FakeDriverDevice::control(uint32_t code, void* in, size_t in_len, void* out,
                                            size_t out_len, void* data, uint32_t wait_ms) {
    const auto* bytes = static_cast<const uint8_t*>(in);
    // Recorded before the outcome is decided, so calls that are made to fail count as well.
    // Without an input the recorded bytes are empty.
    calls.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? in_len : 0)), wait_ms});
    const DriverCodes codes = CodesOf(kind_);
    if (code == codes.execute) {
        // execute_result acts on SCSI requests and other_result on the remaining codes, so a test
        // can break one kind and leave the other working.
        if (execute_result != os::ControlResult::Completed) return execute_result;
        if (in_len != 69 || !out || out_len != 4) return os::ControlResult::Failed;
        Execute(static_cast<uint8_t*>(in), data);
        // The control call completes even if the SCSI command failed; that failure travels inside
        // the block.
        PutLe32(static_cast<uint8_t*>(out), 0);
        return os::ControlResult::Completed;
    }
    if (other_result != os::ControlResult::Completed) return other_result;
    if (code == codes.list) {
        List(static_cast<uint8_t*>(out), out_len);
    } else if (kind_ == DriverKind::Nt && code == codes.describe) {
        // The description is written over the request, so input and output must be the same
        // buffer. Its 523 bytes are the 3-byte address and two pairs of a 4-byte flag and 256
        // bytes of text.
        if (in != out || in_len != 523) return os::ControlResult::Failed;
        Describe(static_cast<uint8_t*>(in), in_len);
    } else if (code != codes.exclusive_on && code != codes.exclusive_off) {
        return os::ControlResult::Failed;
    }
    return os::ControlResult::Completed;
}

void FakeDriverDevice::List(uint8_t* out, size_t out_len) {
    std::memset(out, 0, out_len);
    size_t i = 0;
    switch (kind_) {
        case DriverKind::Nt:  // 3-byte entries, host 0xFF ends the list
            for (const FakeDevice& d : devices) {
                out[i] = d.host, out[i + 1] = d.target, out[i + 2] = d.lun;
                i += 3;
            }
            // If the entries fill the buffer exactly there is no end mark, and the buffer size
            // ends the list.
            if (i + 3 <= out_len) out[i] = 0xFF;
            break;
        case DriverKind::Win9x:  // 5-byte entries with the drive letter last
            for (const FakeDevice& d : devices) {
                out[i] = d.host, out[i + 1] = d.target, out[i + 2] = d.lun;
                // Byte 3 of the entry stays zero from the memset.
                out[i + 4] = static_cast<uint8_t>(d.letter);
                i += 5;
            }
            if (i + 5 <= out_len) out[i] = 0xFF;
            break;
        case DriverKind::Helper:  // count, then 40-byte entries
            PutLe32(out, static_cast<uint32_t>(devices.size()));
            for (const FakeDevice& d : devices) {
                // The entries follow the 4-byte count, so they start at 4, 44, 84 and so on.
                uint8_t* e = out + 4 + 40 * i++;
                e[0] = d.usable ? 'U' : 'x';
                e[2] = static_cast<uint8_t>(d.letter);
                e[3] = d.host, e[4] = d.target, e[5] = d.lun;
            }
            break;
    }
}

// Finds the device by the address in the first 3 bytes and sets a flag in front of each text that
// it knows. An empty bus or key leaves its flag and text as the caller passed them, and so does an
// address without a device.
void FakeDriverDevice::Describe(uint8_t* block, size_t /*len*/) {
    for (const FakeDevice& d : devices) {
        if (d.host != block[0] || d.target != block[1] || d.lun != block[2]) continue;
        if (!d.bus.empty()) {
            PutLe32(block + 3, 1);
            PutUtf16(block + 7, d.bus);
        }
        if (!d.driver_key.empty()) {
            PutLe32(block + 263, 1);
            PutUtf16(block + 267, d.driver_key);
        }
    }
}

// Decodes the 69-byte block, runs the command on the unit and writes the completion at 33 and the
// sense from 37 into the same block.
void FakeDriverDevice::Execute(uint8_t* b, void* data) {
    Unit* unit = nullptr;
    for (const FakeDevice& d : devices) {
        if (d.host == b[0] && d.target == b[1] && d.lun == b[2]) unit = d.unit;
    }
    const uint32_t length = Le32(b + 25);
    // The block addresses the buffer passed beside it.
    const bool address_ok =
        Le32(b + 29) == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    Dir dir = Dir::None;
    // The length decides first: without data the direction byte is ignored. With data, 1 is in, 0
    // is out and other values mean none.
    if (length) dir = b[24] == 1 ? Dir::In : b[24] == 0 ? Dir::Out : Dir::None;
    // This answer stands if the address has no unit, the buffer address does not match or the CDB
    // is longer than its 16-byte field. The engine then sees completion 1, a failure without
    // sense.
    Answer a = Answer::NoSense();
    if (unit && address_ok && b[7] <= 16) {
        // The block has the time-out in milliseconds and the unit takes seconds, so 3000 becomes
        // 3.
        a = unit->Run(b + 8, b[7], dir, static_cast<uint8_t*>(data), length, Le32(b + 3) / 1000);
    }
    const uint32_t completion = a.kind == Answer::Kind::Good       ? 0
                                : a.kind == Answer::Kind::TimedOut ? 14
                                                                   : 1;
    PutLe32(b + 33, completion);
    a.FillSense(b + 37, 32);
}

std::vector<os::PassThroughDrive> FakePort::OpenDrives() {
    std::vector<os::PassThroughDrive> out;
    uint8_t target = 0;
    for (const Drive& d : drives) {
        // Counted before the check below, so a drive that does not open still uses up its target:
        // if the first of two fails, the second keeps target 2.
        ++target;
        if (!d.opens) continue;
        os::PassThroughDrive p;
        p.name = d.name;
        p.host = 1;
        p.target = target;
        p.alignment_mask = d.alignment_mask;
        p.attribute_handle = next_++;
        p.command_handle = next_++;
        open_handles.push_back(p.attribute_handle);
        open_handles.push_back(p.command_handle);
        // Just the command handle leads to the unit. A command sent through the attribute handle
        // finds none and fails, which reveals a mix-up of the two.
        command_units_.push_back({p.command_handle, d.unit});
        out.push_back(p);
    }
    return out;
}

Unit* FakePort::UnitOf(intptr_t handle) {
    for (auto& [h, u] : command_units_) {
        if (h == handle) return u;
    }
    return nullptr;
}

bool FakePort::Send(intptr_t command_handle, const os::PassThroughRequest& r,
                    os::PassThroughReply* reply) {
    // The address is noted before the send can fail, so tests can check the buffer's alignment in
    // either case.
    data_addresses.push_back(reinterpret_cast<uintptr_t>(r.data));
    Unit* unit = UnitOf(command_handle);
    if (send_fails || !unit) return false;
    const Dir dir = r.data_in == os::kPassDataIn    ? Dir::In
                    : r.data_in == os::kPassDataOut ? Dir::Out
                                                    : Dir::None;
    Answer a =
        unit->Run(r.cdb, r.cdb_length, dir, static_cast<uint8_t*>(r.data), r.length, r.timeout_s);
    // A time-out is a failed call here and not a SCSI status, and the reply is left as it was.
    if (a.kind == Answer::Kind::TimedOut) return false;
    // 2 is CHECK CONDITION. A failure without sense gets it too, and then the sense bytes have to
    // tell the difference.
    reply->scsi_status = a.kind == Answer::Kind::Good ? 0 : 2;
    a.FillSense(reply->sense, sizeof reply->sense);
    return true;
}

bool FakePort::MediaChangeControl(intptr_t attribute_handle, bool prevent) {
    // Noted even if the call is set to fail, so a test can see which handle was used and in what
    // order.
    mcn_calls.push_back({attribute_handle, prevent});
    return !mcn_fails;
}

// The new handle accepts commands at once, as it is tied to the unit like those from OpenDrives.
// An unknown name gives kNoHandle.
intptr_t FakePort::Reopen(const char* name, bool /*exclusive*/) {
    if (reopen_fails) return os::kNoHandle;
    for (const Drive& d : drives) {
        if (d.name != name) continue;
        const intptr_t h = next_++;
        open_handles.push_back(h);
        command_units_.push_back({h, d.unit});
        return h;
    }
    return os::kNoHandle;
}

// Removes the handle from the open ones, so what remains there at the end of a test was not
// closed. An unknown handle changes nothing.
void FakePort::Close(intptr_t handle) {
    for (auto it = open_handles.begin(); it != open_handles.end(); ++it) {
        if (*it == handle) {
            open_handles.erase(it);
            // The erase makes the iterator invalid, so the loop must not go on.
            return;
        }
    }
}

uint32_t FakeAspi::SupportInfo() {
    // The status 1 is in the high byte and the adapter count in the low one: two adapters give
    // 0x0102.
    return 0x0100u | static_cast<uint32_t>(adapters.size());
}

uint32_t FakeAspi::SendCommand(void* srb) {
    // The request kinds begin with the same header, so the command code can be read before the
    // full type is known.
    auto* header = static_cast<os::SrbHeader*>(srb);
    switch (header->command) {
        case os::kSrbHaInquiry: {
            // The range is checked first, because the host number comes from the caller and
            // indexes the vector.
            const bool ok = header->host < adapters.size() && adapters[header->host].answers;
            header->status = ok ? os::kSrbComplete : 0x81;  // SS_INVALID_HA
            return header->status;
        }
        case os::kSrbAbort:
            // Just notes which request was to be aborted; the status of that request is not
            // changed.
            aborted.push_back(static_cast<os::SrbAbort*>(srb)->to_abort);
            header->status = os::kSrbComplete;
            return header->status;
        case os::kSrbExecScsiCmd:
            break;
        default:
            header->status = 0x80;  // SS_INVALID_CMD
            return header->status;
    }
    auto* x = static_cast<os::SrbExecScsiCmd*>(srb);
    // A copy taken before the answer, so the record shows the request as it was sent.
    commands.push_back(*x);
    Unit* unit = nullptr;
    if (x->header.host < adapters.size()) {
        for (const FakeDevice& d : adapters[x->header.host].devices) {
            if (d.target == x->target && d.lun == x->lun) unit = d.unit;
        }
    }
    if (!unit) {
        x->header.status = 0x82;  // SS_NO_DEVICE
        return x->header.status;
    }
    const Dir dir = (x->header.flags & os::kSrbDirIn)    ? Dir::In
                    : (x->header.flags & os::kSrbDirOut) ? Dir::Out
                                                         : Dir::None;
    // Passes 0 as the time-out.
    Answer a = unit->Run(x->cdb, x->cdb_length, dir, static_cast<uint8_t*>(x->buffer),
                         x->buffer_length, 0);
    // The status field of the request is not written, so a caller that waits for it to change has
    // to give up by its own clock.
    if (a.kind == Answer::Kind::TimedOut) return os::kSrbPending;  // never completes
    a.FillSense(x->sense, x->sense_length);
    // Which error status a failed command shows is up to the test.
    x->header.status = a.kind == Answer::Kind::Good ? os::kSrbComplete : error_status;
    return x->header.status;
}

// Stops at a zero unit or after max_units, so a field without a terminator is read to its end and
// no further. Just the low bytes are kept, which is enough for the ASCII text that PutUtf16
// writes.
std::string FakeNames::FromUtf16(const uint8_t* text, size_t max_units) {
    std::string s;
    for (size_t i = 0; i < max_units && (text[2 * i] || text[2 * i + 1]); ++i) {
        s += static_cast<char>(text[2 * i]);
    }
    return s;
}

std::string FakeNames::ByDriverKey(const std::string& bus, const std::string& driver_key,
                                   const std::function<bool(const std::string&)>& taken) {
    for (const Letter& l : letters) {
        // A letter that is already taken is passed over, so two drives with the same bus and key
        // can get different letters. Entries marked by_interface are left to the lookup below.
        if (!l.by_interface && l.bus == bus && l.driver_key == driver_key && !taken(l.name)) {
            return l.name;
        }
    }
    return {};
}

std::string FakeNames::ByDeviceInterface(const std::string& bus, const std::string& driver_key) {
    for (const Letter& l : letters) {
        if (l.by_interface && l.bus == bus && l.driver_key == driver_key) return l.name;
    }
    return {};
}

// Matches by address alone and does not look at the bus, the key or the by_interface mark.
std::string FakeNames::ByScsiAddress(int port, int target) {
    for (const Letter& l : letters) {
        if (l.port == port && l.target == target) return l.name;
    }
    return {};
}

std::unique_ptr<Route> FakeSystem::Open(int /*code*/, int /*os*/, Status* status) {
    *status = StatusOf(open_status);
    if (open_status != 0) return nullptr;
    // Hands over ownership, so the route can be opened once; a test that opens again has to set a
    // new one first.
    return std::move(route);
}

}  // namespace rv::test
