/*
 * Turns a transport code into a ready route. Each case opens its system resource first and then
 * moves it into the route, so a returned route owns an opened driver, port or library, and a
 * failed open yields null with a status.
 */
#include "device/route_factory.h"

#include "device/aspi_route.h"
#include "device/driver_route.h"
#include "device/execute.h"
#include "device/passthrough_route.h"
#include "device/transport.h"

namespace rv {

namespace {

std::unique_ptr<Route> OpenDriverRoute(DriverKind kind, const char* path, Status* status) {
    std::unique_ptr<os::DriverDevice> device = os::OpenScsiDriver(path);
    if (!device) {
        *status = Status::kInternalError;
        return nullptr;
    }
    std::unique_ptr<os::DriveNames> names;
    // For the other driver kinds names stays null and is passed to DriverRoute that way.
    if (kind == DriverKind::Nt) names = os::SystemDriveNames();
    return std::make_unique<DriverRoute>(kind, std::move(device), std::move(names));
}

}  // namespace

std::unique_ptr<Route> OpenSystemRoute(int code, int os_code, Status* status) {
    *status = Status::kOk;
    // The status already holds kOk here, so the cases write it only on failure; the pointer itself
    // must not be null.
    switch (code) {
        case kTransportNtDriver:
            return OpenDriverRoute(DriverKind::Nt, kNtDriverDevice, status);
        case kTransport9xDriver:
            return OpenDriverRoute(DriverKind::Win9x, k9xDriverDevice, status);
        case kTransportHelper:
            return OpenDriverRoute(DriverKind::Helper, kHelperDriverDevice, status);
        case kTransportPassThrough: {
            std::unique_ptr<os::PassThroughPort> port = os::OpenPassThroughPort();
            if (!port) {
                *status = Status::kInternalError;
                return nullptr;
            }
            return std::make_unique<PassThroughRoute>(std::move(port));
        }
        case kTransportAspi: {
            std::unique_ptr<os::AspiLibrary> library = os::LoadAspiLibrary(kAspiLibrary);
            if (!library) {
                *status = Status::kInternalError;
                return nullptr;
            }
            // This is the one route that is given os_code.
            return std::make_unique<AspiRoute>(std::move(library), os::SystemDriveNames(), os_code);
        }
        default:
            *status = Status::kParameterError;
            return nullptr;
    }
}

}  // namespace rv
