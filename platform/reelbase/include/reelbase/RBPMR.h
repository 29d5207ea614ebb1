#pragma once

#include <reelbase/ReelbaseExport.h>

/// The switch of the performance-measurement facility. Off until switched
/// on; timers started while it is off do not report and instruments keep
/// nothing. Everything the facility records stays in this process.
class RB_EXPORT RBPMR {
public:
    RBPMR() = delete;

    static void setEnabled(bool enabled);
    static bool isEnabled();
};

/// Sets the facility up: the shared context and its "General" instrument.
/// Only the first call does anything; the argument is a configuration this
/// platform does not have and is ignored (callers pass null).
RB_EXPORT void pmrInit(const void* configuration);
/// True once pmrInit has run.
RB_EXPORT bool pmrIsInitialized();
