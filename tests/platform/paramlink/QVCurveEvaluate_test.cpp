/*
 * Compares two conversions from time to seconds over random, boundary and non-numeric times,
 * judging them by bit pattern.
 */
#include "detail/QVCurveEvaluate.h"

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Comparing bits lets equal NaNs match, which == would refuse, and tells -0.0 from 0.0, which ==
// would not. memcpy reads the bytes without breaking the aliasing rules.
std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

// Evaluation converts times itself; a time at a key must give the key's
// seconds bit for bit, so the conversion must equal CMTimeGetSeconds.
TEST(QVCurveEvaluate, SecondsAreThoseOfCMTimeGetSeconds)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(5);
    // From 2^53 on a double cannot hold every integer; kLimit + 1 is the first that must be
    // rounded.
    const CMTimeValue kLimit = CMTimeValue(1) << 53;
    const CMTimeScale scales[] = {1, 7, 24, 25, 30, 600, 1000, 2047, 2048, 2049, 44100, 90000, 1000000000};
    std::uniform_int_distribution<CMTimeValue> small(-100000, 100000);
    std::uniform_int_distribution<CMTimeValue> large(-kLimit - 1000, kLimit + 1000);
    std::uniform_int_distribution<CMTimeValue> huge(std::numeric_limits<CMTimeValue>::min(),
                                                    std::numeric_limits<CMTimeValue>::max());
    for (CMTimeScale scale : scales) {
        for (int i = 0; i < 20000; ++i) {
            for (CMTimeValue value : {small(random), large(random), huge(random), kLimit, -kLimit, kLimit + 1}) {
                const CMTime t = CMTimeMake(value, scale);
                ASSERT_EQ(bitsOf(qv_detail::secondsOf(t)), bitsOf(CMTimeGetSeconds(t))) << value << "/" << scale;
            }
        }
    }
    // Times that are not numeric.
    for (CMTime t : {kCMTimeInvalid, kCMTimePositiveInfinity, kCMTimeNegativeInfinity, kCMTimeIndefinite,
                     CMTime{5, 0, kCMTimeFlags_Valid, 0}, CMTime{5, -3, kCMTimeFlags_Valid, 0},
                     CMTime{7, 3, kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded, 2}}) {
        // The expected value comes from the library itself, so no result is written down for these
        // odd times.
        const double expected = CMTimeGetSeconds(t);
        const double got = qv_detail::secondsOf(t);
        EXPECT_EQ(bitsOf(got), bitsOf(expected)) << t.value << "/" << t.timescale << " flags " << t.flags;
    }
}
