// A core header that looks up to the api layer: the layer check must name it.
#pragma once

#include "api/handles.h"
#include "core/status.h"
