#pragma once

#include <cmtime/CMTime.h>

#include <cstdint>

/// A batch request through a curve node: `outputCount` samples from
/// `outputStart` in steps of `outputStep` into `output`. A node's
/// getNeededRange fills the input part in the same form; the chain supplies
/// the input samples and calls solveNode(param). When `input` == `output`
/// the node works in place.
///
/// Before getNeededRange the chain sets the input part to the output part
/// (same start, step and count, `input` = `output`, in place) with
/// `inputOnOutputTimes` true and `ownsInput` false, so a node that keeps
/// that request need not touch it. After getNeededRange:
/// - `input` null with a non-zero `inputCount`: the chain provides a buffer
///   of `inputCount` values for the duration of the solve;
/// - `ownsInput` true: the node allocated `input` with `new double[]`; the
///   chain frees it with `delete[]` after solveNode (also when it throws).
struct QVCurveNodeParam {
    CMTime outputStart = kCMTimeZero;
    CMTime outputStep = kCMTimeZero;
    std::uint32_t outputCount = 0;
    double* output = nullptr;

    CMTime inputStart = kCMTimeZero;
    CMTime inputStep = kCMTimeZero;
    std::uint32_t inputCount = 0;
    double* input = nullptr;
    /// True while the input part is the chain's default request (the output
    /// times). Behaviour nodes clear it when they fill the input part
    /// themselves, even with the output times; the chain reads the input
    /// part's fields either way.
    bool inputOnOutputTimes = true;
    /// The request owns `input` (see above).
    bool ownsInput = false;
    /// The evaluation argument (glyph or character index for per-glyph
    /// channels; 0 otherwise), handed to every node.
    double evalArg = 0;
};
