// Moved to api/engine_tables.h; kept for the files that still name it here.
#pragma once

#include "api/engine_tables.h"
