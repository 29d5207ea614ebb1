#pragma once

#include <Vantrix/VantrixExport.h>

/// True when the debug switch is listed in the environment variable
/// "VANTRIX_DEBUG" (a comma-separated list; items and the switch are compared
/// trimmed, for exact equality). The variable is read once per process.
VX_EXPORT bool vxDebug(const char* topic);

/// Reads "VANTRIX_DEBUG" again; for tests only.
VX_EXPORT void vxDebugReloadForTesting();
