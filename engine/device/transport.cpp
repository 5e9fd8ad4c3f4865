#include "device/transport.h"

#include <cstring>

#include "core/engine_state.h"
#include "core/os_version.h"

namespace rv {

namespace {

// Opens what the route needs at start. Pass-through opens each drive during
// enumeration instead.
int OpenRoute(Transport& t, int code) {
    switch (code) {
        case kTransportPassThrough:
            return 0;
        case kTransportNtDriver:
        case kTransport9xDriver:
        case kTransportHelper: {
            const char* device = code == kTransportNtDriver  ? kNtDriverDevice
                                 : code == kTransport9xDriver ? k9xDriverDevice
                                                              : kHelperDriverDevice;
            t.driver_device = os::OpenDriverDevice(device);
            return t.driver_device == -1 ? 21 : 0;
        }
        case kTransportAspi: {
            t.aspi_library = os::LoadLibrary(kAspiLibrary);
            if (!t.aspi_library) return 21;
            t.aspi_support_info = os::LibrarySymbol(t.aspi_library, "GetASPI32SupportInfo");
            t.aspi_send_command = os::LibrarySymbol(t.aspi_library, "SendASPI32Command");
            if (!t.aspi_support_info || !t.aspi_send_command) {
                os::FreeLibrary(t.aspi_library);
                t.aspi_library = t.aspi_support_info = t.aspi_send_command = nullptr;
                return 21;
            }
            return 0;
        }
        default:
            return 22;
    }
}

void CloseLocks(Transport& t) {
    t.device_lock.reset();
    t.file_lock.reset();
    t.event_lock.reset();
    t.clo_lock.reset();
    t.hm_lock.reset();
}

}  // namespace

Transport& EngineTransport() {
    static Transport transport;
    return transport;
}

bool TransportOpen() { return EngineTransport().code != 0; }

int TransportStart(int code) {
    Transport& t = EngineTransport();
    if (t.code != 0) return 23;

    t.device_lock = std::make_unique<os::NamedMutex>("Rv pdp Mutex");
    t.file_lock = std::make_unique<os::NamedMutex>("Rv hf Mutex");
    t.event_lock = std::make_unique<os::NamedMutex>("Rv he Mutex");
    t.clo_lock = std::make_unique<os::NamedMutex>("Rv clo Mutex");
    t.hm_lock = std::make_unique<os::NamedMutex>("Rv hm Mutex");
    std::memset(t.devices.data(), 0, sizeof(DeviceEntry) * t.devices.size());
    for (auto& f : Engine().files) f.reset();
    Engine().counter_frequency.store(os::CounterFrequency());
    int os_code = 0;
    if (QueryOsVersion(&os_code, nullptr) != 0) os_code = 0;

    int status = 0;
    if ((code == kTransport9xDriver && os_code > 1100) ||
        (code == kTransportPassThrough && os_code < 2000)) {
        status = 22;
    } else {
        status = OpenRoute(t, code);
    }
    if (status != 0) {
        CloseLocks(t);
        return status;
    }
    t.code = code;
    return 0;
}

int TransportStop() {
    Transport& t = EngineTransport();
    if (t.code == 0) return 23;
    if (t.code == kTransportPassThrough) {
        for (auto& e : t.devices) {
            os::CloseDriverDevice(e.command_handle ? e.command_handle : -1);
            os::CloseDriverDevice(e.attribute_handle ? e.attribute_handle : -1);
            e.command_handle = e.attribute_handle = 0;
        }
    }
    if (t.aspi_library) os::FreeLibrary(t.aspi_library);
    t.aspi_library = t.aspi_support_info = t.aspi_send_command = nullptr;
    if (t.driver_device != -1) os::CloseDriverDevice(t.driver_device);
    t.driver_device = -1;
    CloseLocks(t);
    t.code = 0;
    return 0;
}

os::NamedMutex* DeviceTableLock() { return EngineTransport().device_lock.get(); }
os::NamedMutex* FileTableLock() { return EngineTransport().file_lock.get(); }
os::NamedMutex* EventTableLock() { return EngineTransport().event_lock.get(); }

}  // namespace rv
