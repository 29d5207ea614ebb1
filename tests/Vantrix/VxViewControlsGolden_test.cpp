// Golden pictures of the renderer's onscreen drawing on Mesa's llvmpipe,
// each 256 × 256 through a camera view: an outline box, a filled box and a
// camera frustum; the translate and rotate controls round a cube; the icons
// of four lights. Each picture is also checked independently: the geometry
// is projected on the processor through the view's own matrices and the
// drawn pixels must lie on it (within 1.5 pixels) and cover it.

#include "VxControlTestSupport.h"

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightIcons.h>
#include <Vantrix/VxOverlayDrawing.h>
#include <Vantrix/VxRotateControl.h>
#include <Vantrix/VxTranslateControl.h>

#include <kernwell/KWBitmap.h>

#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vxviewcontrolsgolden_test {

using namespace vxcontrol_test;
namespace GLe = Rasterine::GLenums;
using V3 = KWVector3<double>;

constexpr int kSide = 256;

struct Picture {
    std::vector<unsigned char> rgba; // bottom row first, as GL reads
    const unsigned char* at(int x, int y) const { return &rgba[(std::size_t(y) * kSide + x) * 4]; }
    bool near(int x, int y, const std::array<int, 3>& c, int tolerance) const
    {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance &&
               std::abs(p[2] - c[2]) <= tolerance;
    }
    bool dark(int x, int y) const
    {
        const unsigned char* p = at(x, y);
        return p[0] < 8 && p[1] < 8 && p[2] < 8;
    }
};

/// Draws into a 256 × 256 target cleared to opaque black and reads it back.
Picture drawn(const std::function<void(Rasterine::GL&)>& draw)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kSide, kSide);
    target.bind(gl);
    gl.viewport(0, 0, kSide, kSide);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
    draw(gl);
    Picture p;
    p.rgba.resize(std::size_t(kSide) * kSide * 4);
    gl.readPixels(0, 0, kSide, kSide, GLe::kRGBA, GLe::kUnsignedByte, p.rgba.data());
    EXPECT_EQ(gl.getError(), 0u);
    return p;
}

void expectGolden(const Picture& p, const std::string& name)
{
    auto bitmap = std::make_shared<KWBitmap>(kSide, kSide, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < kSide; ++y)
        std::memcpy(bitmap->getRowAddress(y), p.at(0, kSide - 1 - y), std::size_t(kSide) * 4);
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name), name);
}

struct Segment {
    KWVector2<double> a, b;
};

double distanceTo(const Segment& s, double x, double y)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((x - s.a.x) * dx + (y - s.a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(s.a.x + t * dx - x, s.a.y + t * dy - y);
}

/// The drawn pixels of colour c lie within 1.5 pixels of the segments, and
/// at least 97 % of the points every pixel along the segments have one
/// within 1.5 pixels.
void expectLinesOf(const Picture& p, const std::array<int, 3>& c, const std::vector<Segment>& lines)
{
    int stray = 0, drawnPixels = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (!p.near(x, y, c, 40))
                continue;
            ++drawnPixels;
            double best = 1e300;
            for (const Segment& s : lines)
                best = std::min(best, distanceTo(s, x + 0.5, y + 0.5));
            stray += best > 1.5;
        }
    EXPECT_EQ(stray, 0) << "of " << drawnPixels << " drawn pixels";
    int samples = 0, covered = 0;
    for (const Segment& s : lines) {
        const double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
        for (int k = 0; k <= static_cast<int>(len); ++k) {
            const double t = len > 0 ? k / len : 0;
            const double x = s.a.x + t * (s.b.x - s.a.x), y = s.a.y + t * (s.b.y - s.a.y);
            if (x < 2 || y < 2 || x > kSide - 2 || y > kSide - 2)
                continue;
            ++samples;
            bool hit = false;
            for (int j = static_cast<int>(y - 2); j <= static_cast<int>(y + 2) && !hit; ++j)
                for (int i = static_cast<int>(x - 2); i <= static_cast<int>(x + 2) && !hit; ++i)
                    hit = i >= 0 && j >= 0 && i < kSide && j < kSide && p.near(i, j, c, 40) &&
                          std::hypot(i + 0.5 - x, j + 0.5 - y) <= 1.5;
            covered += hit;
        }
    }
    ASSERT_GT(samples, 0);
    EXPECT_GE(covered, samples * 97 / 100) << covered << " of " << samples;
}

/// The view's device point of a world point (device units are pixels here).
KWVector2<double> device(const VxView& view, const V3& p)
{
    V3 q;
    view.deviceProject(p, q);
    return KWVector2<double>(q.x, q.y);
}

std::vector<V3> boxCorners(const V3& c, const V3& h)
{
    std::vector<V3> v;
    for (int k = 0; k < 8; ++k)
        v.emplace_back(c.x + (k & 1 ? h.x : -h.x), c.y + (k & 2 ? h.y : -h.y), c.z + (k & 4 ? h.z : -h.z));
    return v;
}

std::vector<Segment> boxEdges(const VxView& view, const V3& c, const V3& h)
{
    const auto v = boxCorners(c, h);
    std::vector<Segment> out;
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4})
            if (!(a & bit))
                out.push_back({device(view, v[a]), device(view, v[a | bit])});
    return out;
}

/// Whether device point (x, y) lies inside the convex hull of the points,
/// by at least margin.
bool insideHull(std::vector<KWVector2<double>> pts, double x, double y, double margin)
{
    std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<KWVector2<double>> hull;
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t start = hull.size();
        for (const auto& p : pts) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const auto& a = hull[i];
        const auto& b = hull[(i + 1) % hull.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (cross(a, b, KWVector2<double>(x, y)) / len < margin)
            return false;
    }
    return true;
}

void loadMatrix(Rasterine::GL& gl, double x, double y, double z)
{
    gl.matrixMode(GLe::kModelview);
    gl.pushMatrix();
    gl.translated(x, y, z);
}

class VxViewControlsGoldenGL : public plexa::test::GLContextTest {};

// An outline box (red), a filled box (green) and a frustum (white) opening
// along −z from 30 to 60, seen from above and to the side.
TEST_F(VxViewControlsGoldenGL, boxesAndFrustum)
{
    KWPtr<VxNSView> view = vxview_test::makeView(kSide, kSide, lookingAt({70, 50, 40}, {0, 0, -40}));
    const V3 outlineAt(-20, 0, -45), outlineHalf(8, 5, 6), filledAt(22, 0, -45), filledHalf(6, 6, 6);
    const Picture p = drawn([&](Rasterine::GL& gl) {
        view->loadWorld();
        gl.color4f(0.2f, 0.8f, 0.3f, 1);
        loadMatrix(gl, filledAt.x, filledAt.y, filledAt.z);
        vxDrawFilledBox(filledHalf.x, filledHalf.y, filledHalf.z);
        gl.popMatrix();
        gl.color4f(1, 0.2f, 0.2f, 1);
        loadMatrix(gl, outlineAt.x, outlineAt.y, outlineAt.z);
        vxDrawOutlineBox(outlineHalf.x, outlineHalf.y, outlineHalf.z);
        gl.popMatrix();
        gl.color4f(1, 1, 1, 1);
        vxDrawOutlineFrustum(40, 1.5, 30, 60);
    });
    expectGolden(p, "overlay-boxes-frustum.png");
    expectLinesOf(p, {255, 51, 51}, boxEdges(*view, outlineAt, outlineHalf));
    // The frustum's two rectangles and the lines joining their corners.
    std::vector<Segment> frustum;
    auto corner = [&](double d, int k) {
        const double w = std::tan(20 * std::numbers::pi / 180) * d, h = w / 1.5;
        return device(*view, V3(k == 1 || k == 2 ? w : -w, k >= 2 ? h : -h, -d));
    };
    for (int k = 0; k < 4; ++k) {
        frustum.push_back({corner(30, k), corner(30, (k + 1) % 4)});
        frustum.push_back({corner(60, k), corner(60, (k + 1) % 4)});
        frustum.push_back({corner(30, k), corner(60, k)});
    }
    expectLinesOf(p, {255, 255, 255}, frustum);
    // The filled box covers its projected hull.
    std::vector<KWVector2<double>> hull;
    for (const V3& c : boxCorners(filledAt, filledHalf))
        hull.push_back(device(*view, c));
    int inside = 0, wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool in = insideHull(hull, x + 0.5, y + 0.5, 1.0);
            const bool out = !insideHull(hull, x + 0.5, y + 0.5, -1.0);
            const bool green = p.near(x, y, {51, 204, 77}, 40);
            // The frustum's lines are drawn over the box.
            double line = 1e300;
            for (const Segment& s : frustum)
                line = std::min(line, distanceTo(s, x + 0.5, y + 0.5));
            inside += in;
            wrong += (in && !green && line > 2) || (out && green);
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(wrong, 0);
}

// The translate and rotate controls round a grey cube drawn with depth, so
// that the rings' parts behind it come out dashed. The view is 512 device
// units square drawn into the 256-pixel target (a backing scale of one
// half), which keeps the rings, 4 display units across, inside the picture.
TEST_F(VxViewControlsGoldenGL, translateAndRotateControlsRoundACube)
{
    KWPtr<VxNSView> view = vxview_test::makeView(512, 512, lookingAt({6, 4.5, 8}, {0, 0, 0}));
    KWPtr<VxWorkspace> workspace(new VxWorkspace());
    KWPtr<VxTranslateControl> translate(new VxTranslateControl());
    KWPtr<VxRotateControl> rotate(new VxRotateControl());
    workspace->addView(view);
    workspace->addControl(rotate);
    workspace->addControl(translate);
    KWPtr<BoxSubject> cube(new BoxSubject({0, 0, 0}, 0.5));
    VxWorkspace::SubjectList list(1, 1);
    list[0] = cube;
    workspace->setSubjects(list);
    const Picture p = drawn([&](Rasterine::GL& gl) {
        view->loadWorld();
        gl.enable(GLe::kDepthTest);
        gl.depthFunc(GLe::kLess);
        gl.color4f(0.45f, 0.45f, 0.45f, 1);
        vxDrawFilledBox(0.5, 0.5, 0.5);
        workspace->drawControls(view.get());
        gl.disable(GLe::kDepthTest);
        gl.disable(GLe::kBlend);
    });
    expectGolden(p, "controls-translate-rotate.png");
    // Half of the view's device units per pixel.
    auto pixel = [&](const V3& w) {
        const KWVector2<double> d = device(*view, w);
        return KWVector2<double>(d.x / 2, d.y / 2);
    };
    // Each arrow's shaft, from beyond the cube to the head, in its colour.
    const double length = translate->handleLength();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const KWManagedColorTemplate<0> c = axisColor(k);
        const std::array<int, 3> rgb{int(std::lround(c.red * 255)), int(std::lround(c.green * 255)),
                                     int(std::lround(c.blue * 255))};
        int samples = 0, hits = 0;
        for (double t = 0.6; t <= 0.85; t += 0.01) {
            const KWVector2<double> q = pixel(axisDirection(k) * (t * length));
            ++samples;
            hits += p.near(static_cast<int>(q.x), static_cast<int>(q.y), rgb, 60);
        }
        EXPECT_GE(hits, samples * 9 / 10) << hits << " of " << samples;
    }
    // The view rings: of the points every 3 degrees round each, at least
    // 80 % (the outer ring) and half (the inner ring, half as wide, whose
    // band is only its fading edges) show the ring's colour within a pixel.
    const auto& rings = rotate->rings();
    ASSERT_EQ(rings.count(), 5);
    for (int i : {3, 4}) {
        SCOPED_TRACE(i);
        const VxRotateControlRing& r = rings[i];
        const std::array<int, 3> rgb{int(std::lround(r.red * 255)), int(std::lround(r.green * 255)),
                                     int(std::lround(r.blue * 255))};
        int samples = 0, hits = 0;
        for (int a = 0; a < 120; ++a) {
            const KWVector2<double> q = pixel(r.at(a * std::numbers::pi / 60));
            ++samples;
            bool hit = false;
            for (int j = -1; j <= 1 && !hit; ++j)
                for (int k = -1; k <= 1 && !hit; ++k)
                    hit = p.near(static_cast<int>(q.x) + k, static_cast<int>(q.y) + j, rgb, 70);
            hits += hit;
        }
        EXPECT_GE(hits, samples * (i == 3 ? 8 : 5) / 10) << hits << " of " << samples;
    }
    // Far from the controls the picture stays black.
    EXPECT_TRUE(p.dark(2, 2));
    EXPECT_TRUE(p.dark(kSide - 3, kSide - 3));
    workspace->clearControls();
    workspace->removeView(view.get());
}

// A point light, a spot light, a directional light pointing straight down
// (its circle drawn about z) and an ambient light, which has no icon, on the
// plane z = 0 seen from 1500 away: the spot's cone, 700 long, opens away
// from its direction.
TEST_F(VxViewControlsGoldenGL, iconsOfFourLights)
{
    KWPtr<VxNSView> view = vxview_test::makeView(kSide, kSide, lookingAt({0, 0, 1500}, {0, 0, 0}));
    KWPtr<VxWorkspace> workspace(new VxWorkspace());
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxLightIcons> icons(new VxLightIcons());
    workspace->setScene(root);
    workspace->addView(view);
    workspace->addControl(icons);
    auto light = [&](int type, V3 at, V3 direction) {
        KWPtr<VxLight> l(new VxLight());
        l->type = type;
        l->position = at;
        l->direction = direction;
        root->addChild(l);
        return l;
    };
    const V3 pointAt(-250, 200, 0), directionalAt(250, 200, 0), spotAt(150, -250, 0), ambientAt(-250, -250, 0);
    light(VxLight::kPoint, pointAt, {0, 0, -1});
    KWPtr<VxLight> spot = light(VxLight::kSpot, spotAt, {-0.6, -0.2, 0.775});
    spot->spotAngle = std::numbers::pi / 6;
    spot->spotPenumbraAngle = std::numbers::pi / 12;
    light(VxLight::kDirectional, directionalAt, {0, -1, 0});
    light(VxLight::kAmbient, ambientAt, {0, 0, -1});
    const Picture p = drawn([&](Rasterine::GL&) { workspace->drawControls(view.get()); });
    expectGolden(p, "light-icons.png");
    // The point light's circle: 0.4 display units round its position, a
    // 20-sided loop; only its pixels lie within 30 pixels of it.
    const KWVector2<double> q = device(*view, pointAt);
    const double radius = 0.4 * VxBaseView::kDisplayPitch;
    std::vector<Segment> circle;
    for (int k = 0; k < 20; ++k) {
        const double a0 = 2 * std::numbers::pi * k / 20, a1 = 2 * std::numbers::pi * (k + 1) / 20;
        circle.push_back({{q.x - std::sin(a0) * radius, q.y + std::cos(a0) * radius},
                          {q.x - std::sin(a1) * radius, q.y + std::cos(a1) * radius}});
    }
    Picture around = p;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::hypot(x + 0.5 - q.x, y + 0.5 - q.y) > 30)
                std::memset(&around.rgba[(std::size_t(y) * kSide + x) * 4], 0, 3);
    expectLinesOf(around, {255, 255, 255}, circle);
    // The downward directional light keeps its circle (seen edge-on from
    // here, a flat ellipse 2 × 15.7 pixels across) and its line.
    const KWVector2<double> d = device(*view, directionalAt);
    int beside = 0;
    for (int y = static_cast<int>(d.y) - 2; y <= static_cast<int>(d.y) + 2; ++y)
        for (int x = static_cast<int>(d.x) - 20; x <= static_cast<int>(d.x) + 20; ++x)
            if (std::abs(x - static_cast<int>(d.x)) > 8)
                beside += !p.dark(x, y);
    EXPECT_GT(beside, 8);
    // The spot's cone lines end on the light, which is marked by a dot 5
    // pixels across: the 5 × 5 pixels round it are all lit.
    const KWVector2<double> sp = device(*view, spotAt);
    int onSpot = 0;
    for (int y = static_cast<int>(sp.y) - 2; y <= static_cast<int>(sp.y) + 2; ++y)
        for (int x = static_cast<int>(sp.x) - 2; x <= static_cast<int>(sp.x) + 2; ++x)
            onSpot += !p.dark(x, y);
    EXPECT_EQ(onSpot, 25);
    // Nothing marks the ambient light.
    const KWVector2<double> m = device(*view, ambientAt);
    int marked = 0;
    for (int y = static_cast<int>(m.y) - 12; y <= static_cast<int>(m.y) + 12; ++y)
        for (int x = static_cast<int>(m.x) - 12; x <= static_cast<int>(m.x) + 12; ++x)
            marked += x >= 0 && y >= 0 && x < kSide && y < kSide && !p.dark(x, y);
    EXPECT_EQ(marked, 0);
    workspace->clearControls();
    workspace->removeView(view.get());
}

} // namespace vxviewcontrolsgolden_test
