// The light filter's copies of lights and material, and the material
// properties it holds.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

VxLightSet twoLights()
{
    VxLightSet set;
    for (uint32_t id : {7u, 9u}) {
        VxLight light;
        light.elementID = id;
        set.lights.push_back(light);
    }
    set.hasDisabledLights = true;
    return set;
}

TEST(VxLightFilter, CopiesLightsAndMaterial)
{
    VxLightFilter empty;
    EXPECT_FALSE(empty.contains(7));
    EXPECT_FALSE(empty.hasDisabledLights);

    VxLightFilter f(twoLights());
    EXPECT_TRUE(f.contains(7));
    EXPECT_TRUE(f.contains(9));
    EXPECT_FALSE(f.contains(8));
    EXPECT_TRUE(f.hasDisabledLights);
    f.material.lit = true;
    f.material.elementID = 42;
    f.setPriority(3);

    VxLightFilter assigned;
    assigned = f; // the fields, not the priority
    EXPECT_TRUE(assigned.contains(9));
    EXPECT_TRUE(assigned.material.lit);
    EXPECT_EQ(assigned.material.elementID, 42u);
    EXPECT_EQ(assigned.getPriority(), 0);

    VxLightFilter copied;
    copied.copyFrom(nullptr);
    EXPECT_FALSE(copied.contains(7));
    copied.copyFrom(&f); // everything, priority included
    EXPECT_EQ(copied.getPriority(), 3);
    EXPECT_TRUE(copied.contains(7));

    KWPtr<VxImageSource> clone = f.clone();
    auto* c = dynamic_cast<VxLightFilter*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->contains(7));
    EXPECT_EQ(c->getPriority(), 3);
}

TEST(VxMaterialProperties, DefaultsAndAssignment)
{
    VxMaterialProperties m;
    EXPECT_TRUE(m.flagA);
    EXPECT_FALSE(m.lit);
    EXPECT_EQ(m.shadowScale.x, 1.0);
    EXPECT_TRUE(m.bounds.isEmpty());
    EXPECT_EQ(m.polygon.size(), 0);
    m.matrix[0][3] = 5.0;
    m.polygon.append(KWVector3<double>(1, 2, 0));
    m.castsShadows = true;
    VxMaterialProperties n;
    n = m;
    EXPECT_EQ(n.matrix[0][3], 5.0);
    EXPECT_EQ(n.polygon.size(), 1);
    EXPECT_TRUE(n.castsShadows);
    const VxMaterialProperties& self = n;
    n = self;
    EXPECT_EQ(n.matrix[0][3], 5.0);
}

TEST(VxLightFilter, TheNormalFacesTheViewer)
{
    struct Case {
        double zz;
        bool partitioned;
        double z;
        const char* what;
    };
    const Case cases[] = {
        {1, false, -1, "the identity: film z along the object's"},
        {-1, false, 1, "a matrix that flips z"},
        {-1, true, 1, "partitioned: always (0, 0, 1)"},
        {1, true, 1, "partitioned, unflipped"},
    };
    for (const Case& c : cases) {
        VxLightFilter f;
        f.partitioned = c.partitioned;
        KWMatrix44Tmpl<double> m;
        m[2][2] = c.zz;
        const KWVector3<double> n = f.surfaceNormal(m);
        EXPECT_EQ(n.x, 0.0) << c.what;
        EXPECT_EQ(n.z, c.z) << c.what;
    }
    // A flat matrix (no z column) takes its plane instead and still answers a
    // unit normal.
    KWMatrix44Tmpl<double> flat;
    flat[2][2] = 0;
    EXPECT_EQ(std::fabs(VxLightFilter().surfaceNormal(flat).z), 1.0);
}

/// A filter over a 20 x 10 box lit by a point light 30 units in front.
struct LitBox {
    KWPtr<vxagenttest::RecordingSource> source{new vxagenttest::RecordingSource()};
    VxLightFilter filter;
    VxRenderParameters params;
    KWPtr<VxSimpleCamera> camera{new VxSimpleCamera()};

    LitBox()
    {
        source->node = vxagenttest::box(0, 0, 20, 10);
        filter.setInput(source.get());
        VxLight light;
        light.type = VxLight::kPoint;
        light.position = KWVector3<double>(10, 5, 30);
        VxLightSet set;
        set.add(light);
        filter.setLights(set);
        filter.material.lit = true;
        params.camera = camera.get();
    }
    vxnodetest::Pixels render(const KWRect<int>* roi)
    {
        VxAgent agent(params, true);
        if (roi)
            agent.setClientROI(*roi);
        NBRef<NBNode> node = filter.getNimbrel(agent);
        EXPECT_TRUE(node);
        return vxnodetest::renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 20, 10));
    }
};

TEST(VxLightFilter, LightsItsInputUnlessThereIsNothingToLight)
{
    LitBox lit;
    const vxnodetest::Pixels shown = lit.render(nullptr);
    LitBox unlit;
    unlit.filter.setLights(VxLightSet());
    const vxnodetest::Pixels plain = unlit.render(nullptr);
    EXPECT_EQ(vxnodetest::px(plain.at(3, 3)), "(0.5000, 0.2500, 0.1250, 1.0000)") << "no lights: the input as it is";
    EXPECT_GT(vxnodetest::maxDifference(shown, plain), 0.01f) << "the light changes the picture";
    EXPECT_EQ(shown.at(3, 3).w, 1.0f) << "lighting keeps the coverage";

    const KWRect<int> thin(0, 0, 0, 10);
    EXPECT_EQ(vxnodetest::maxDifference(lit.render(&thin), plain), 0.0f) << "an empty region of interest: unlit";
    const KWRect<int> whole(0, 0, 20, 10);
    EXPECT_GT(vxnodetest::maxDifference(lit.render(&whole), plain), 0.01f);

    LitBox noCamera;
    noCamera.params.camera = nullptr;
    EXPECT_EQ(vxnodetest::maxDifference(noCamera.render(nullptr), plain), 0.0f) << "no camera to light for: unlit";
}

/// The specular highlight of a point light on a 20 × 10 box at z = 0 of world
/// space, seen by an orthographic camera that is not a frame camera: its eye
/// is a point, the origin of eye space, which the filter sets 10,000 units
/// back so that the viewer looks along the axis as an orthographic view does.
/// The camera is 100 above (10.5, 5.5), the light 100 above (18.5, 5.5).
TEST(VxLightFilter, AnOrthographicViewerSeesTheHighlightFromTenThousandBack)
{
    // Film z towards the viewer, so that the box faces the camera and the
    // light (with film z along the object's the lit side faces away).
    KWMatrix44Tmpl<double> towardsViewer;
    towardsViewer[2][2] = -1;
    const auto render = [&](bool specular) {
        LitBox box;
        box.camera->setCameraModel(kCameraModelViewpoint);
        box.camera->setAngleOfView(0);
        box.camera->setTranslation(KWVector3<double>(10.5, 5.5, 100));
        VxLight light;
        light.type = VxLight::kPoint;
        light.color = KWWorkingColorVector(0.4f, 0.4f, 0.4f, 1);
        light.position = KWVector3<double>(18.5, 5.5, 100);
        light.attenuation = KWVector3<double>(1, 0, 0);
        VxLightSet set;
        set.add(light);
        box.filter.setLights(set);
        box.filter.material.specular = specular;
        box.filter.material.specularColor = KWWorkingColorVector(1, 1, 1, 1);
        box.filter.material.shininess = 10000;
        VxAgent agent(box.params, true);
        agent.worldToFilm = &towardsViewer;
        NBRef<NBNode> node = box.filter.getNimbrel(agent);
        EXPECT_TRUE(node);
        return vxnodetest::renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 20, 10));
    };
    const vxnodetest::Pixels shiny = render(true);
    const vxnodetest::Pixels matt = render(false);

    // The highlight by hand, in eye space with the viewer 10,000 back: the
    // surface colour's red 0.5 times the light's 0.4 times (N·H)^10000.
    const auto highlight = [](int x, double back) {
        using V = KWVector3<double>;
        const V p(x + 0.5 - 10.5, 0, -100 - back);
        const V l(8, 0, -back);
        V L = l - p, Vw = V(0, 0, 0) - p;
        L.normalize();
        Vw.normalize();
        V H = L + Vw;
        H.normalize();
        return 0.5 * 0.4 * std::pow(std::max(H.z, 0.0), 10000);
    };
    int brightest = -1;
    double most = 0, worst = 0;
    for (int x = 0; x < 20; ++x) {
        const double got = shiny.at(x, 5).x - matt.at(x, 5).x;
        worst = std::max(worst, std::fabs(got - highlight(x, 10000)));
        if (got > most) {
            most = got;
            brightest = x;
        }
    }
    EXPECT_LT(worst, 1e-3) << "the highlight as a viewer 10,000 back sees it";
    // The mirror point lies at 10.5 + 8 · 10100 / 10200 = 18.42 from 10,000
    // back, at 10.5 + 8 · 100 / 200 = 14.5 from the camera itself.
    EXPECT_EQ(brightest, 18);
    EXPECT_GT(most, 0.1) << "a highlight to see";
    EXPECT_GT(std::fabs(highlight(14, 0) - highlight(14, 10000)), 0.05) << "the two viewers differ";
    EXPECT_EQ(shiny.at(3, 3).w, 1.0f);
}

TEST(VxLightFilter, BlurIsMeasuredNoNearerThanTwentyUnits)
{
    VxSimpleCamera camera;
    camera.setAngleOfView(40);
    const KWMatrix44Tmpl<double> identity;
    const auto at = [&](double z) {
        KWMatrix44Tmpl<double> m;
        m(0, 3) = 3;
        m(2, 3) = z;
        return VxLightFilter::genObjectToScreenBlurMap(camera, m, identity, identity);
    };
    const KWMatrix44Tmpl<double> twenty = at(-20);
    struct Case {
        double z;
        bool measuredAtTwenty;
        const char* what;
    };
    const Case cases[] = {
        {-5, true, "5 in front"},
        {-19.5, true, "just nearer than 20"},
        {0, true, "on the eye's plane"},
        {7, true, "behind the eye"},
        {-20, true, "at 20"},
        {-40, false, "at 40: as it is"},
    };
    for (const Case& c : cases) {
        const KWMatrix44Tmpl<double> m = at(c.z);
        double difference = 0;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                difference = std::max(difference, std::fabs(m(row, col) - twenty(row, col)));
        if (c.measuredAtTwenty)
            EXPECT_LT(difference, 1e-9) << c.what;
        else
            EXPECT_GT(difference, 1e-3) << c.what;
    }
    // Farther is smaller on the screen: a unit step across the layer.
    const auto step = [](const KWMatrix44Tmpl<double>& m) {
        const KWVector4<double> a = m.transform(KWVector4<double>(0, 0, 0, 1));
        const KWVector4<double> b = m.transform(KWVector4<double>(1, 0, 0, 1));
        return b.x / b.w - a.x / a.w;
    };
    EXPECT_GT(step(at(-40)), 0.0);
    EXPECT_LT(step(at(-40)), step(twenty));
}

TEST(VxLightFilter, setWorldMapKeepsAnInvertibleMapAndGivesAFlatOneItsPlane)
{
    // A glyph plane turned 30 degrees about x and moved; "flat" also squashes
    // z, so the map sends all of space onto that plane.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const KWMatrix44Tmpl<double> turned(1, 0, 0, 5, 0, c, -s, 6, 0, s, c, 7, 0, 0, 0, 1);
    const KWMatrix44Tmpl<double> flat(1, 0, 0, 5, 0, c, 0, 6, 0, s, 0, 7, 0, 0, 0, 1);
    // Nearly flat: a determinant of 5e-8, below the limit.
    const KWMatrix44Tmpl<double> thin(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5e-8, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        KWMatrix44Tmpl<double> m;
        bool flat;
    };
    for (const Case& k : {Case{"turned", turned, false}, Case{"flat", flat, true}, Case{"thin", thin, true},
                          Case{"identity", KWMatrix44Tmpl<double>(), false}}) {
        VxLightFilter f;
        f.setWorldMap(k.m);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                if (col != 2 || !k.flat) {
                    EXPECT_EQ(f.litObjectMap(row, col), k.m(row, col)) << k.what << " " << row << "," << col;
                }
        if (!k.flat)
            continue;
        KWVector4<double> plane(0, 0, 1, 0);
        ASSERT_TRUE(vxFindMatrixPlane(k.m, plane)) << k.what;
        EXPECT_EQ(f.litObjectMap(0, 2), plane.x) << k.what;
        EXPECT_EQ(f.litObjectMap(1, 2), plane.y) << k.what;
        EXPECT_EQ(f.litObjectMap(2, 2), plane.z) << k.what;
        EXPECT_EQ(f.litObjectMap(3, 2), plane.w) << k.what;
        EXPECT_GT(std::fabs(f.litObjectMap.determinant()), 1e-7) << k.what << ": the map can be inverted";
    }
    // The flat plane's equation: its normal is the turned z axis, and the
    // origin of the glyph (5, 6, 7) lies on it.
    VxLightFilter f;
    f.setWorldMap(flat);
    const KWMatrix44Tmpl<double>& m = f.litObjectMap;
    EXPECT_NEAR(std::fabs(m(1, 2)), s, 1e-12);
    EXPECT_NEAR(std::fabs(m(2, 2)), c, 1e-12);
    EXPECT_NEAR(m(0, 2) * 5 + m(1, 2) * 6 + m(2, 2) * 7 + m(3, 2), 0.0, 1e-9);
}

} // namespace
