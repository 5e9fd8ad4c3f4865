// The api header the fixture's core header wrongly includes.
#pragma once

#include "core/table.h"
