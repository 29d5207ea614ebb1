#include "VxViewTestSupport.h"

#include "support/GLRecorder.h"

#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightIcons.h>
#include <Vantrix/VxSceneInstance.h>
#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace vxview_test;
using plexa::test::GLRecorder;
namespace GLe = Rasterine::GLenums;

namespace vxlighticons_test {

/// A default camera (a frame camera at the origin looking along −z) in an
/// 800 × 600 view; the plane z = 0 is seen at 5.08 display units per world
/// unit.
struct Stage {
    KWPtr<VxNSView> view = makeView(800, 600);
    KWPtr<VxWorkspace> workspace{new VxWorkspace()};
    KWPtr<VxGroup> root{new VxGroup()};
    KWPtr<VxLightIcons> icons{new VxLightIcons()};
    FakePlatformEvent platform;

    Stage()
    {
        workspace->setScene(root);
        workspace->addView(view);
        workspace->addControl(icons);
    }
    ~Stage()
    {
        workspace->clearControls();
        workspace->removeView(view.get());
    }
    KWPtr<VxLight> light(int type, KWVector3<double> position, KWVector3<double> direction = {0, 0, -1})
    {
        KWPtr<VxLight> l(new VxLight());
        l->type = type;
        l->position = position;
        l->direction = direction;
        root->addChild(l);
        return l;
    }
    /// An event at display point (x, y).
    VxNSEvent at(double x, double y, int type = 1)
    {
        const KWRect<double> b = view->displayBounds();
        platform.location = KWVector2<double>((x - b.x) * VxBaseView::kDisplayPitch, (y - b.y) * VxBaseView::kDisplayPitch);
        platform.type_ = type;
        return VxNSEvent(view.get(), &platform);
    }
    /// The world distance on the plane z = 0 shown as a display distance.
    double worldAt(double display) const { return display / (view->displayBounds().width / 4); }
    VxSceneObject* selected() const
    {
        const auto s = workspace->subjects();
        if (s.count() != 1)
            return nullptr;
        auto* instance = dynamic_cast<VxSceneInstance*>(s[0].get());
        return instance != nullptr ? instance->getObject().get() : nullptr;
    }
};

std::size_t loops(const GLRecorder& gl, std::size_t vertices)
{
    std::size_t n = 0;
    for (const auto& p : gl.primitives())
        if (p.mode == GLe::kLineLoop && p.vertices.size() == vertices)
            ++n;
    return n;
}

} // namespace vxlighticons_test
using namespace vxlighticons_test;

TEST(VxLightIcons, theNearestLightWithinHalfAUnitBecomesTheOnlySubject)
{
    Stage s;
    s.light(VxLight::kPoint, {s.worldAt(0.3), 0, 0});
    KWPtr<VxLight> second = s.light(VxLight::kPoint, {0, s.worldAt(0.2), 0});
    VxNSEvent e = s.at(0, 0);
    EXPECT_NEAR(s.icons->distanceFromEvent(&e), 0.2, 1e-9);
    EXPECT_TRUE(s.workspace->handleEvent(&e));
    EXPECT_EQ(s.selected(), second.get());
}

TEST(VxLightIcons, aLightTooFarIsNotTaken)
{
    Stage s;
    s.light(VxLight::kSpot, {s.worldAt(0.6), 0, 0});
    VxNSEvent e = s.at(0, 0);
    EXPECT_NEAR(s.icons->distanceFromEvent(&e), 0.6, 1e-9);
    EXPECT_FALSE(s.workspace->handleEvent(&e));
    EXPECT_FALSE(s.icons->handleEvent(&e));
    EXPECT_EQ(s.workspace->subjects().count(), 0);
}

TEST(VxLightIcons, anAmbientLightIsHitButNotDrawn)
{
    Stage s;
    KWPtr<VxLight> ambient = s.light(VxLight::kAmbient, {s.worldAt(0.1), 0, 0});
    GLRecorder gl;
    s.workspace->drawControls(s.view.get());
    EXPECT_TRUE(gl.primitives().empty());
    VxNSEvent e = s.at(0, 0);
    EXPECT_TRUE(s.workspace->handleEvent(&e));
    EXPECT_EQ(s.selected(), ambient.get());
}

TEST(VxLightIcons, aMouseMovedEventSelectsToo)
{
    Stage s;
    KWPtr<VxLight> l = s.light(VxLight::kDirectional, {0, 0, 0});
    VxNSEvent e = s.at(0.1, 0.1, 5);
    ASSERT_EQ(e.type(), kVxMouseMoved);
    EXPECT_TRUE(s.workspace->handleEvent(&e));
    EXPECT_EQ(s.selected(), l.get());
}

TEST(VxLightIcons, aLightBehindTheEyeIsNeitherHitNorMarked)
{
    Stage s;
    // The eye of the default camera lies 4.83 in front of the frame; a light
    // far behind it projects, mirrored, right onto the centre.
    s.light(VxLight::kPoint, {0, 0, 50});
    VxNSEvent e = s.at(0, 0);
    EXPECT_EQ(s.icons->distanceFromEvent(&e), std::numeric_limits<double>::max());
    EXPECT_FALSE(s.workspace->handleEvent(&e));
    GLRecorder gl;
    s.icons->render(s.view.get());
    EXPECT_EQ(loops(gl, 21), 0u);
    const LightIconEvent hit(&e, s.workspace.get());
    EXPECT_FALSE(hit.found());
    EXPECT_EQ(hit.distance, -1.0);
}

TEST(VxLightIcons, noLightsNoWorkspace)
{
    Stage s;
    VxNSEvent e = s.at(0, 0);
    EXPECT_EQ(s.icons->distanceFromEvent(&e), std::numeric_limits<double>::max());
    EXPECT_FALSE(s.icons->handleEvent(&e));
    KWPtr<VxLightIcons> lone(new VxLightIcons());
    EXPECT_THROW(lone->render(s.view.get()), KWNullPointerException);
    EXPECT_THROW(lone->distanceFromEvent(&e), KWNullPointerException);
    EXPECT_THROW(lone->handleEvent(&e), KWNullPointerException);
}

TEST(VxLightIcons, iconsOfTheThreeKindsOfLight)
{
    struct Case {
        int type;
        KWVector3<double> direction;
        std::size_t circles, lines, points;
    };
    const Case cases[] = {
        {VxLight::kDirectional, {0, 0, -1}, 1, 1, 0},
        {VxLight::kDirectional, {0, -1, 0}, 1, 1, 0}, // straight down still has its circle
        {VxLight::kDirectional, {0, 1e-9, 0}, 1, 1, 0},
        {VxLight::kPoint, {0, 0, -1}, 1, 0, 0},
        {VxLight::kSpot, {0, 0, -1}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Stage s;
        s.light(c.type, {0.5, 0.25, 0}, c.direction);
        GLRecorder gl;
        s.icons->render(s.view.get());
        ASSERT_TRUE(gl.balanced());
        EXPECT_EQ(loops(gl, 21), c.circles) << c.type;
        std::size_t lines = 0, points = 0;
        for (const auto& p : gl.primitives()) {
            lines += p.mode == GLe::kLines ? 1 : 0;
            points += p.mode == GLe::kPoints ? 1 : 0;
            for (const auto& v : p.vertices)
                for (double a : v.args)
                    EXPECT_TRUE(std::isfinite(a)) << c.type << " " << v.name;
        }
        EXPECT_EQ(lines, c.lines) << c.type;
        EXPECT_EQ(points, c.points) << c.type;
        EXPECT_EQ(gl.named("enable").at(0).args.at(0), GLe::kBlend);
    }
}

TEST(VxLightIcons, theSpotIsADotFivePixelsAcrossAndThePointSizeIsPutBack)
{
    {
        Stage s;
        s.light(VxLight::kSpot, {0.5, 0.25, 0}, {0, 0, -1});
        GLRecorder gl;
        gl.answer(GLe::kPointSize, {3});
        s.icons->render(s.view.get());
        // The sizes set, in order, and where the dot is drawn among the calls.
        std::vector<double> sizes;
        int sizeBefore = -1, sizeAfter = -1, dot = -1;
        const auto& calls = gl.calls();
        for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
            if (calls[i].name == "pointSize") {
                sizes.push_back(calls[i].args.at(0));
                (dot < 0 ? sizeBefore : sizeAfter) = i;
            }
            if (calls[i].name == "begin" && calls[i].args.at(0) == GLe::kPoints)
                dot = i;
        }
        EXPECT_EQ(sizes, (std::vector<double>{5, 3}));
        ASSERT_GE(dot, 0) << "no dot drawn for the spot light";
        EXPECT_LT(sizeBefore, dot);
        EXPECT_GT(sizeAfter, dot);
    }
    // Only the spot light has a dot: a point light sets no size.
    Stage p;
    p.light(VxLight::kPoint, {0.5, 0.25, 0});
    GLRecorder gl;
    p.icons->render(p.view.get());
    EXPECT_TRUE(gl.named("pointSize").empty());
}

TEST(VxLightIcons, theSpotConeIsSevenHundredUnitsLong)
{
    Stage s;
    // Pointing towards the eye: the icon points against the direction, so
    // the cone opens away from the eye.
    KWPtr<VxLight> spot = s.light(VxLight::kSpot, {0, 0, 0}, {0, 0, 1});
    spot->spotAngle = std::numbers::pi / 3;
    spot->spotPenumbraAngle = std::numbers::pi / 6; // 90° in all
    EXPECT_EQ(700 * std::tan((spot->spotAngle + spot->spotPenumbraAngle) / 2), 699.9999999999999);
    GLRecorder gl;
    s.icons->render(s.view.get());
    // The cone's lines end on the light: their second vertices project onto
    // its display position, and their first vertices lie r away in the
    // plane 700 against the direction.
    KWMatrix44Tmpl<double> m;
    s.view->worldDisplayMatrix(m);
    const KWVector4<double> base = m.transform(KWVector4<double>(699.9999999999999, 0, -700, 1));
    const KWVector4<double> tip = m.transform(KWVector4<double>(0, 0, 0, 1));
    for (const auto& p : gl.primitives()) {
        if (p.mode != GLe::kLines)
            continue;
        ASSERT_EQ(p.vertices.size(), 4u);
        const auto& a = p.vertices[0].args;
        const auto& b = p.vertices[1].args;
        EXPECT_NEAR(a[0] / a[3], base.x / base.w, 1e-6);
        EXPECT_NEAR(b[0] / b[3], tip.x / tip.w, 1e-9);
        EXPECT_NEAR(b[1] / b[3], tip.y / tip.w, 1e-9);
    }
}
