#pragma once

// Shared by the time tests: printing and an exact-field comparison, since
// operator== on times compares values, not representations.

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const CMTime& t, std::ostream* os)
{
    *os << "{value " << t.value << ", timescale " << t.timescale << ", flags " << t.flags << ", epoch " << t.epoch
        << "}";
}

/// The time has exactly these fields.
inline ::testing::AssertionResult HasFields(const CMTime& t, int64_t value, int32_t timescale, uint32_t flags,
                                            int64_t epoch = 0)
{
    if (t.value == value && t.timescale == timescale && t.flags == flags && t.epoch == epoch)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "got " << ::testing::PrintToString(t) << ", expected {value " << value << ", timescale " << timescale
      << ", flags " << flags << ", epoch " << epoch << "}";
    return r;
}

/// The same time marked as rounded.
constexpr CMTime withRounded(CMTime t)
{
    t.flags |= kCMTimeFlags_HasBeenRounded;
    return t;
}

inline constexpr uint32_t kValid = kCMTimeFlags_Valid;
inline constexpr uint32_t kRounded = kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded;
