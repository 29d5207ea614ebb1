#pragma once

// Arithmetic shared by the tile paths of the light pass nodes, written to
// follow their programs step by step. Internal to the renderer.

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

#include <algorithm>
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

/// The unit direction from P towards a light at the position's x, y, z
/// (zero where the two meet) and the distance between them.
struct TowardsLight {
    Vec3 L;
    float d;
};
inline TowardsLight towardsLight(const NBVec4f& position, const Vec3& P)
{
    const Vec3 lv = sub(xyz(position), P);
    const float d = length(lv);
    return {d > 0.0f ? scale(lv, 1.0f / d) : Vec3{}, d};
}

/// Constant, linear and quadratic attenuation (a.x, a.y, a.z) of the
/// distance beyond start, never below 1e-5.
inline float attenuation(const NBVec4f& a, float d, float start)
{
    const float t = std::max(d - start, 0.0f);
    return std::max(a.x + a.y * t + a.z * t * t, 0.00001f);
}

/// The specular term (N . H)^shininess, H halfway between the light and the
/// eye (a point, or a direction when eye.w is 0); 0 where the light grazes
/// the surface (nl not above 1e-4).
inline float specular(const Vec3& N, const Vec3& L, float nl, const NBVec4f& eye, const Vec3& P, float shininess)
{
    const Vec3 V = normalizeOrZero(sub(xyz(eye), scale(P, eye.w)));
    const Vec3 H = normalizeOrZero(add(V, L));
    const float nh = std::max(dot(N, H), 0.0f);
    return nl > 0.0001f ? power(nh, shininess) : 0.0f;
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
