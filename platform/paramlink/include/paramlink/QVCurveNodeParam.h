#pragma once

#include <cmtime/CMTime.h>

#include <cstdint>

/// A batch request through a curve node: `outputCount` samples from
/// `outputStart` in steps of `outputStep` into `output`. A node's
/// getNeededRange fills the input part in the same form; the chain supplies
/// the input samples and calls solveNode(param). When `input` == `output`
/// the node works in place.
struct QVCurveNodeParam {
    CMTime outputStart = kCMTimeZero;
    CMTime outputStep = kCMTimeZero;
    std::uint32_t outputCount = 0;
    double* output = nullptr;

    CMTime inputStart = kCMTimeZero;
    CMTime inputStep = kCMTimeZero;
    std::uint32_t inputCount = 0;
    double* input = nullptr;
    /// Behaviour nodes clear it: they ask for input at the output times.
    bool inputOnOutputTimes = true;
    /// The evaluation argument (glyph or character index for per-glyph
    /// channels; 0 otherwise), handed to every node.
    double evalArg = 0;
};
