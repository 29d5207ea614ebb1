#pragma once

// The proleptic Gregorian calendar as day counts: what the property lists'
// dates and the date picker read and write.

#include <runtime/RuntimeExport.h>

#include <cstdint>

namespace rt {

/// Days since 1970-01-01 of the date y-m-d (m 1 to 12, d 1 to 31).
RT_EXPORT std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);
/// The date of a day count since 1970-01-01.
RT_EXPORT void civilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d);
/// The days of month m (1 to 12) of year y.
RT_EXPORT unsigned daysInMonth(std::int64_t y, unsigned m);

} // namespace rt
