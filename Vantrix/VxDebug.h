#pragma once

#include <Vantrix/VantrixExport.h>

#include <string>

template <class T> class KWMatrix33Tmpl;

/// True when the debug switch is listed in the environment variable
/// "VANTRIX_DEBUG" (a comma-separated list; items and the switch are compared
/// trimmed, for exact equality). The variable is read once per process.
VX_EXPORT bool vxDebug(const char* topic);

/// Reads "VANTRIX_DEBUG" again; for tests only.
VX_EXPORT void vxDebugReloadForTesting();

/// A 3 x 3 matrix as text for node descriptions: rows separated by " | ",
/// values with five significant digits, -0 written as 0.
VX_EXPORT std::string vxMatrixRows(const KWMatrix33Tmpl<float>& m);
