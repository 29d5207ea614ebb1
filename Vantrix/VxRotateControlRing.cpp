/*
 * Turns a ring's centre, axes and display scale into sample points, which are drawn as a band or
 * searched for the one nearest the mouse. Drawing and picking share the same circle and culling
 * test, so a culled half can be neither seen nor picked. Nothing is kept between calls: scale,
 * pixel size and view direction must already suit the current view.
 */
#include <Vantrix/VxRotateControlRing.h>

#include <Vantrix/VxView.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vxrotatecontrolring_detail {

namespace GLe = Rasterine::GLenums;
constexpr unsigned kGequal = Rasterine::GLenums::kGequal;
constexpr double kTwoPi = 2 * std::numbers::pi;

/// The nearest whole number of steps of `step` display units round a ring;
/// 0 for a ring without a finite size.
long segments(const VxRotateControlRing& r, float step)
{
    const double longer = std::max(r.firstAxis.length(), r.secondAxis.length());
    // With a radius of 4 display units, a step of 0.05 gives 2 * pi * 4 / 0.05 = 502.7, so 503
    // steps; a step of 0.2 gives 126.
    const double n = std::round(kTwoPi * longer * r.displayScale / static_cast<double>(step));
    // Beyond this a ring has no sensible size on screen.
    if (!std::isfinite(n) || n < 0 || n > 1e6)
        return 0;
    return static_cast<long>(n);
}

} // namespace vxrotatecontrolring_detail

namespace GLe = Rasterine::GLenums;

KWVector3<double> VxRotateControlRing::at(double theta) const
{
    return centre + firstAxis * std::cos(theta) + secondAxis * std::sin(theta);
}

bool VxRotateControlRing::facing(const KWVector3<double>& p) const
{
    // With viewDirection pointing away from the viewer, a negative dot product means nearer than
    // the centre; points exactly level with the centre are culled too.
    return !cullBackHalf || viewDirection.dot(p - centre) < 0;
}

void VxRotateControlRing::render() const
{
    namespace d = vxrotatecontrolring_detail;
    const long n = d::segments(*this, 0.05f);
    if (n < 1)
        return;
    // The solid part stops half a pixel inside the nominal edge and the fade ends half a pixel
    // outside it, so the band looks as wide as asked. A zero displayScale gives no segments and
    // has already returned.
    const double h = std::max(0.0, 0.5 * width / displayScale - 0.5 * pixelWidth);
    Rasterine::GL gl;
    gl.enable(GLe::kDepthTest);
    struct Sample {
        KWVector3<double> a, b, c, d;
        bool visible;
    };
    auto sample = [&](long i, bool dashed) {
        const float theta = static_cast<float>(d::kTwoPi * static_cast<double>(i) / static_cast<double>(n));
        const KWVector3<double> p = at(theta);
        const KWVector3<double> t = secondAxis * std::cos(theta) - firstAxis * std::sin(theta);
        // Perpendicular to both the tangent and the view direction, so the band is widened across
        // the screen and not in depth.
        KWVector3<double> o = t.cross(viewDirection);
        o.normalize();
        Sample s;
        // Bit 2 of the index is set for samples 4 to 7, 12 to 15 and so on, which gives dashes of
        // four samples on and four off.
        s.visible = facing(p) && !(dashed && (i & 4) != 0);
        s.a = p + o * h;
        s.b = s.a + o * pixelWidth;
        s.c = p - o * h;
        s.d = s.c - o * pixelWidth;
        return s;
    };
    auto vertex = [&](const KWVector3<double>& v, float a) {
        gl.color4f(red, green, blue, a);
        gl.vertex3d(v.x, v.y, v.z);
    };
    // The dashed pass must come first: once the solid pass has written its depth, kGequal would
    // also accept the ring's own pixels and lay dashes over them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool hidden = pass == 0;
        gl.depthFunc(hidden ? d::kGequal : GLe::kLess);
        gl.depthMask(hidden ? 0 : 1);
        Sample previous = sample(0, hidden);
        for (long i = 1; i <= n; ++i) {
            const Sample s = sample(i, hidden);
            if (previous.visible || s.visible) {
                const float ap = previous.visible ? alpha : 0.0f, as = s.visible ? alpha : 0.0f;
                gl.begin(GLe::kQuadStrip);
                vertex(previous.b, 0);
                vertex(s.b, 0);
                vertex(previous.a, ap);
                vertex(s.a, as);
                vertex(previous.c, ap);
                vertex(s.c, as);
                vertex(previous.d, 0);
                vertex(s.d, 0);
                gl.end();
            }
            previous = s;
        }
    }
}

bool VxRotateControlRing::nearestPoint(const KWVector2<double>& m, const VxView& view, KWVector3<double>& point,
                                       double& distance2) const
{
    namespace d = vxrotatecontrolring_detail;
    const long n = std::max(8L, d::segments(*this, 0.2f));
    bool found = false;
    double best = std::numeric_limits<double>::infinity();
    for (long i = 0; i <= n; ++i) {
        const double theta = d::kTwoPi * static_cast<double>(i) / static_cast<double>(n);
        const KWVector3<double> p = at(theta);
        if (!facing(p))
            continue;
        KWVector3<double> q;
        view.displayProject(p, q);
        const double e = (q.x - m.x) * (q.x - m.x) + (q.y - m.y) * (q.y - m.y);
        // The first sample that faces the viewer is taken whatever its distance; after that a tie
        // keeps the earlier one.
        if (!found || e < best) {
            found = true;
            best = e;
            point = p;
        }
    }
    if (found)
        distance2 = best;
    return found;
}

// A small ratio shows foreshortening when firstAxis is the one lying across the screen: diameters
// of 8 and 2 give 0.25.
double VxRotateControlRing::aspect(const VxView& view) const
{
    KWVector3<double> a, b, c, e;
    view.displayProject(centre + secondAxis, a);
    view.displayProject(centre - secondAxis, b);
    view.displayProject(centre + firstAxis, c);
    view.displayProject(centre - firstAxis, e);
    return (a - b).length() / (c - e).length();
}
