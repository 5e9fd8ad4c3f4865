// The real system's route for each transport code.
#pragma once

#include <memory>

#include "device/route.h"

namespace rv {

// Opens the route of `code`: the driver device, the pass-through port or the ASPI
// library. Null with *status kInternalError when it cannot be opened, kParameterError for
// an unknown code.
std::unique_ptr<Route> OpenSystemRoute(int code, int os_code, Status* status);

}  // namespace rv
