#pragma once

#include <cmtime/CMTime.h>

#include <cstdint>

/// A run of evenly spaced sample times: `count` samples from `start` in
/// steps of `step` (the output part of a curve-node request).
struct QVSplineBuffer {
    CMTime start = kCMTimeZero;
    CMTime step = kCMTimeZero;
    std::uint32_t count = 0;
};
