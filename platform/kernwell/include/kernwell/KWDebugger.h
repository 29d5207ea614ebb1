#pragma once

#include <kernwell/KernwellExport.h>

/// The debugger hook of failed checks: stops in the debugger attached to
/// the process (a trap signal), and does nothing when none is attached.
KW_EXPORT void KWDebugger();

/// Whether a debugger traces the process (its tracer in /proc/self/status).
KW_EXPORT bool KWDebuggerAttached();
