/*
 * Reads the wall clock in microseconds and subtracts two such readings.
 */
#include <kernwell/KWTime.h>

#include <sys/time.h>

KWTime KWTime::now()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return KWTime(static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int32_t>(tv.tv_usec));
}

double KWTime::secondsSince(const KWTime& earlier) const
{
    std::int64_t s = seconds - earlier.seconds;
    std::int64_t us = std::int64_t(microseconds) - earlier.microseconds;
    // Borrows a second: 5 s 100000 us minus 3 s 900000 us gives 1.2.
    if (us < 0) {
        us += 1000000;
        --s;
    }
    return double(s) + double(us) / 1e6;
}
