#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>

struct NBVec2f;
struct NBVec3f;

/// One edge of a convex polygon for the edge nodes: a·x + b·y + c = 0 with
/// (a, b) of unit length, the inside where a·x + b·y + c is positive.
/// `quadrant` classifies the normal: 0 (a ≤ 0, b ≤ 0), 1 (a > 0, b < 0),
/// 2 (a < 0, b > 0), 3 (a > 0, b ≥ 0, or a = 0, b > 0).
struct VX_EXPORT HLine {
    int32_t quadrant = 0;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;

    /// Stores v divided by the length of (v.x, v.y). A normal shorter than
    /// 1e-12 has no direction: the line then constrains nothing (always inside).
    void setLine(const NBVec3f& v);
    /// Crossing point with other; false (out untouched) when nearly parallel.
    bool intersect(const HLine& other, NBVec2f& out) const;
    /// The line moved outward by d (quadrant 0, not renormalised).
    HLine dilate(double d) const;

    static int32_t quadrantOf(float a, float b);
};
