#pragma once

// The coverage arithmetic the mask nodes share, in the order their programs
// compute it. Internal to the render engine.

#include <nimbrel/core/NBNode.h>

struct QVMaskCoverage {
    /// The mask value after inversion.
    float y;
    /// y adjusted for a first mask (1 − y for mode value 1).
    float z;
    /// The pass switch.
    float h;
};

/// a: the mask pixel; w: the channel weights; p: (invert, opacity, mode
/// value, pass switch).
inline QVMaskCoverage qvMaskCoverage(const NBVec4f& a, const NBVec4f& w, const NBVec4f& p)
{
    const float m = (a.x * w.x + a.y * w.y + a.z * w.z + a.w * w.w) * p.y;
    const float y = m + p.x * (1.0f + -2.0f * m);
    float z = p.z > 0.0f ? 1.0f - y : y;
    z = p.z - 2.0f < 0.0f ? z : y;
    return QVMaskCoverage{y, z, p.w};
}

/// The invert value of parameter 1 counts as on outside (−1e-5, 1e-5).
inline bool qvMaskInverted(const NBVec4f& p) { return !(p.x > -1e-5f && p.x < 1e-5f); }
/// The opacity of parameter 1 counts as zero inside (−1e-5, 1e-5).
inline bool qvMaskZeroOpacity(const NBVec4f& p) { return p.y > -1e-5f && p.y < 1e-5f; }
