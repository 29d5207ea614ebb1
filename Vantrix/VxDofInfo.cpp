/*
 * Turns an eye-space depth into a blur radius, and bounds the depths and radii found in a screen
 * rectangle. The radius grows with the distance from the in-focus range and falls with depth. The
 * extent comes from five sample points taken through a screen-to-eye matrix, each giving a depth
 * and its radius, and is then narrowed by the limits kept in the record. The tap offsets of the
 * separable blur passes stand apart and use no state of the record.
 */
#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

#include <algorithm>
#include <cmath>

void VxDofExtentBase::set(const float* v)
{
    minDepth = v[0];
    maxDepth = v[1];
    minRadius = v[2];
    maxRadius = v[3];
}

VxDofExtent::~VxDofExtent() = default;

VxDofInfo::VxDofInfo() { init(); }

// Leaves `extent` alone, so limits set there outlive a reset. With both focus edges at 0 and
// aperture 10, each depth d from 1 up gets the radius d · 10 / d = 10, until a camera's range is
// filled in.
void VxDofInfo::init()
{
    aperture = 10.0f;
    focalDistanceNear = 0.0f;
    focalDistanceFar = 0.0f;
    nearPlane = 10.0f;
    farPlane = 10000.0f;
    focalDistance = 1000.0f;
    mode = 0;
    directFetch = true;
    rect = NBRectInfinite();
    depthMode = 0;
    filter = 0;
    filterShape = 0;
    filterSides = 100.0f;
}

float VxDofInfo::getCircleOfConfusionRadius(double depth) const
{
    // Raising the depth to 1 keeps the division below away from zero. With aperture 10 and a focus
    // range of 500 to 1000, depth 2000 gives 1000 · 10 / 2000 = 5, depth 250 gives 250 · 10 / 250
    // = 10, and depth 700 gives 0.
    const double d = std::max(depth, 1.0);
    const double outside = std::max({double(focalDistanceNear) - d, d - double(focalDistanceFar), 0.0});
    return static_cast<float>(outside * (double(aperture) / d));
}

float VxDofInfo::radius(const KWVector3<double>& p) const
{
    // The point (3, 4, -12) has depth 12 in mode 1 and 13 in other modes.
    const double d = depthMode == 1 ? std::fabs(p.z) : std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return getCircleOfConfusionRadius(d);
}

void VxDofInfo::calcExtent(const NBRect& r, const KWMatrix44Tmpl<double>& m, float* out) const
{
    // These two stand when no point is recorded, so the caller then gets the widest default range
    // of radii, 0 to 128.
    out[2] = 0.0f;
    out[3] = 128.0f;
    const NBRect c = NBRectIntersection(r, rect);
    const double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const double points[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {(x0 + x1) / 2, (y0 + y1) / 2}};
    bool anyDepth = false;
    float nearest = 0.0f, farthest = 0.0f, smallest = 0.0f, largest = 0.0f;
    // The first point seeds all four values; starting from the zeros instead would pin the nearest
    // depth and smallest radius at 0.
    auto record = [&](float depth, float rad) {
        if (!anyDepth) {
            nearest = farthest = depth;
            smallest = largest = rad;
            anyDepth = true;
            return;
        }
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
        smallest = std::min(smallest, rad);
        largest = std::max(largest, rad);
    };
    for (const auto& pt : points) {
        const KWVector4<double> e = m.transform(KWVector4<double>(pt[0], pt[1], 0.0, 1.0));
        // Written as a negation so that a NaN w also lands here, and w = 0 never reaches the
        // division.
        if (!(e.w > 0.0)) {
            record(farPlane, getCircleOfConfusionRadius(std::max(double(farPlane), 1.0)));
            continue;
        }
        const double x = e.x / e.w, y = e.y / e.w, z = e.z / e.w;
        const double d = std::sqrt(x * x + y * y + z * z + 1.0);
        if (d > nearPlane)
            record(static_cast<float>(d), getCircleOfConfusionRadius(d));
    }
    // Depths and radii are recorded together, so both are set or neither.
    if (anyDepth) {
        out[0] = std::max(nearest, extent.minDepth);
        out[1] = std::min(farthest, farPlane);
        out[2] = std::max(smallest, extent.minRadius);
        out[3] = std::min(largest, extent.maxRadius);
    }
}

float VxDofInfo::calcMaxRadius(const NBRect& r, const KWMatrix44Tmpl<double>& m) const
{
    // Zeroed because calcExtent may leave the two depths unwritten; the radii are written on each
    // call.
    float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    calcExtent(r, m, out);
    return out[3];
}

void VxDofInfo::GetSampleOffsets(int pass, int, float* out)
{
    static const float taps[4][8] = {{-3, -2, -1, 0, 0, 1, 2, 3},
                                     {-8, -6, -4, -2, 2, 4, 6, 8},
                                     {-14, -12, -8, -4, 4, 8, 12, 14},
                                     {-8, -4, -2, -1, 1, 2, 4, 8}};
    // Pass 5 takes row 2 and runs vertically, giving (0, -14), (0, -12) and so on; pass 9 would be
    // row 4 and is held at row 3. `out` needs room for 16 floats.
    const int row = std::clamp(pass / 2, 0, 3);
    const bool vertical = (pass % 2) != 0;
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = vertical ? 0.0f : taps[row][i];
        out[2 * i + 1] = vertical ? taps[row][i] : 0.0f;
    }
}
