#pragma once

// Memory meters of the performance-measurement facility.

#include <reelbase/ReelbaseExport.h>

#include <cstdint>

/// The process's resident set size in bytes (/proc/self/statm); 0 when it
/// cannot be read.
RB_EXPORT std::int64_t pmrMemoryMeter_residentSize();
/// The process's virtual memory size in bytes (/proc/self/statm); 0 when it
/// cannot be read.
RB_EXPORT std::int64_t pmrMemoryMeter_virtualSize();
