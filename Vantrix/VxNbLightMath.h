#pragma once

// Arithmetic shared by the tile paths of the light pass nodes, written to
// follow their programs step by step. Internal to the renderer.

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

#include <cmath>

namespace VxNbLightMath {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 xyz(const NBVec4f& v) { return {v.x, v.y, v.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
/// a / |a|, or zero for a zero vector (no direction).
inline Vec3 normalizeOrZero(const Vec3& a)
{
    const float l = length(a);
    return l > 0.0f ? scale(a, 1.0f / l) : Vec3{};
}

/// x raised to y as 2^(y·log2 x); 0 for x ≤ 0 unless y is 0, which gives 1.
inline float power(float x, float y)
{
    if (x > 0.0f)
        return std::exp2(y * std::log2(x));
    return y == 0.0f ? 1.0f : 0.0f;
}

/// The lit point under the pixel centre p: `columns` are the four column
/// slots of the screen-to-local matrix; the weight is kept at least 1e-5 away
/// from zero with its sign.
inline Vec3 surfacePoint(const NBVec4f* columns, const NBVec4f& p)
{
    const NBVec4f& c0 = columns[0];
    const NBVec4f& c1 = columns[1];
    const NBVec4f& c3 = columns[3];
    const float hx = c0.x * p.x + c1.x * p.y + c3.x;
    const float hy = c0.y * p.x + c1.y * p.y + c3.y;
    const float hz = c0.z * p.x + c1.z * p.y + c3.z;
    const float hw = c0.w * p.x + c1.w * p.y + c3.w;
    const float w = hw < 0.0f ? std::min(hw, -0.00001f) : std::max(hw, 0.00001f);
    return {hx / w, hy / w, hz / w};
}

/// The spot cone's factor for cosA against the stored cosines of the inner
/// and outer angles; the exponent applies inside the inner cone only.
inline float spotFactor(float cosA, float cosInner, float cosOuter, float exponent)
{
    if (cosA >= cosOuter && cosA >= cosInner)
        return power(cosA, exponent);
    const float span = cosInner - cosOuter;
    const float t = span != 0.0f ? VxNodeMath::clamp01((cosA - cosOuter) / span) : 0.0f;
    return t * t * (3.0f - 2.0f * t);
}

/// Sets parameters first .. first + 3 of the node to the columns of m
/// (column k is (m[0][k], m[1][k], m[2][k], m[3][k]), as floats) and
/// answers the sum of the four results.
inline int setMatrixColumns(NBNode& node, int first, const KWMatrix44Tmpl<double>& m)
{
    int sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += node.SetParameter(first + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]),
                                 static_cast<float>(m[2][k]), static_cast<float>(m[3][k]));
    return sum;
}

} // namespace VxNbLightMath
