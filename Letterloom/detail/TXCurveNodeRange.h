#pragma once

// The range form shared by the text behaviours' curve nodes: output sample i
// is the one-sample result at the sample's time for input sample i, the time
// starting at the range's start and growing by its step (saturating) after
// each sample. The argument is 0 for every sample; a count of 0 writes
// nothing.

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cstdint>

template <class OneSample>
void txSolveRangeBySample(QVCurveNodeParam& param, OneSample&& solve)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solve(t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
