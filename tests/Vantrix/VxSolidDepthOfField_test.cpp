// Depth of field of a solid next to a flat layer: a white card (a layer the
// layer renderer blurs) and a white square solid (drawn and blurred by the
// solid renderer) side by side on one plane facing a frame camera. With the
// focus away from the plane both edges spread alike; with the focus on it
// both stay sharp. On GL and on the processor.

#include "support/GLTestContext.h"
#include "support/FlatCardSource.h"

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxSolidRendererImageSource.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vxsoliddepthoffield_test {

using Matrix = KWMatrix44Tmpl<double>;
constexpr int kSize = 80;

/// A white square solid of the given corners on the plane z = 0, lit by an
/// ambient light through one white diffuse layer.
KWPtr<VxSceneObject> squareSolid(double x0, double y0, double x1, double y1)
{
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));

    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    m->addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    m->appendLayer(diffuse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(m.get(), diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    m->addUniformValue(u.color, 1.0, 1.0, 1.0, 1.0);
    m->addUniformValue(u.diffuseAlpha, 1.0);
    m->addUniformValue(u.diffuseIntensity, 1.0);
    root->addChild(KWPtr<VxSceneObject>(m));

    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    const KWVector3<float> n(0, 0, 1);
    auto at = [&](double x, double y) {
        return static_cast<std::int32_t>(
            mesh->addPointAndNormal(KWVector3<float>(static_cast<float>(x), static_cast<float>(y), 0), n));
    };
    const auto a = at(x0, y0), b = at(x1, y0), c = at(x1, y1), d = at(x0, y1);
    mesh->addTriangle(a, b, c);
    mesh->addTriangle(a, c, d);
    mesh->setColor(KWVector4<float>(1, 1, 1, 1));
    root->addChild(KWPtr<VxSceneObject>(mesh));
    return KWPtr<VxSceneObject>(root);
}

/// The card (x −30 … −6) and the solid (x 6 … 30), both 24 high, on z = 0:
/// 40 in front of the eye of a 90° frame camera of an 80-wide film, which
/// sees that plane 1:1. The focus is 40 + `focusOffset` from the eye, depth
/// measured along the view axis.
std::vector<NBVec4f> render(NBRenderer* nb, bool cpu, double focusOffset, int filter, int shape, int sides)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    camera->setApplyDOF(true);
    camera->setAperture(12);
    camera->setDOFOffset(focusOffset);
    camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    camera->setDOFFilter(filter);
    camera->setDOFFilterShape(shape);
    camera->setDOFFilterSides(sides);

    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    KWPtr<VxGeode> card(new VxGeode(KWPtr<VxImageSource>(
        new plexa::test::FlatCardSource(KWRect<double>(-30, -12, 24, 24), 1.0f))));
    card->elementID[0] = 1;
    card->blurWithDepthOfField = true;
    world->addChild(KWPtr<VxSceneObject>(card));

    KWPtr<VxSolidRendererImageSource> source = KWMakePtr<VxSolidRendererImageSource>();
    source->setScene(squareSolid(6, -12, 30, 12));
    source->setCamera(KWPtr<VxCamera>(camera));
    KWPtr<VxGeode> solid(new VxGeode(KWPtr<VxImageSource>(source)));
    solid->elementID[0] = 2;
    world->addChild(KWPtr<VxSceneObject>(solid));

    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    return plexa::test::pullCardWorld(*renderer, nb, kSize, [&](VxRenderParameters& p) {
        p.getRenderingTechnology().setIsCPU(cpu);
    });
}

/// The width over which the middle row rises from 10 % to 90 % of the
/// object's own level, walking from `from` (outside) towards `to` (inside).
double edgeWidth(const std::vector<NBVec4f>& img, int from, int to)
{
    const int y = kSize / 2;
    const double level = img[static_cast<std::size_t>(y) * kSize + to].y;
    const int step = to > from ? 1 : -1;
    auto crossing = [&](double fraction) {
        for (int x = from; x != to; x += step) {
            const double here = img[static_cast<std::size_t>(y) * kSize + x].y;
            const double next = img[static_cast<std::size_t>(y) * kSize + x + step].y;
            if (here < fraction * level && next >= fraction * level) {
                const double t = (fraction * level - here) / (next - here);
                return x + step * t;
            }
        }
        return static_cast<double>(from);
    };
    return std::abs(crossing(0.9) - crossing(0.1));
}

class VxSolidDepthOfFieldGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidDepthOfFieldGL, ASolidAndALayerOnOnePlaneBlurByOneCircleOfConfusion)
{
    // The card's outer edge lies at x = 10, the solid's at x = 70. Focused
    // 15 nearer than the plane, both take the circle of confusion
    // (40 − 25) · 12 / 40 = 4.5 pixels; focused on it, neither spreads.
    // The layer renderer spreads a layer's edge both ways; the solid
    // renderer gathers only into pixels that hold the solid (the empty
    // background around it has no depth and keeps radius 0), so the
    // solid's edge spreads over the solid's side and its softened radii:
    // at least a third and at most the whole of the layer's spread.
    struct Case {
        double offset;
        bool sharp;
        const char* what;
    };
    const Case cases[] = {{-15, false, "focus away from the plane"}, {0, true, "focus on the plane"}};
    struct Filter {
        int filter, shape, sides;
        const char* what;
    };
    const Filter filters[] = {{0, 0, 3, "separable blur"},
                              {1, 0, 3, "lens defocus, separable scatter"},
                              {1, 1, 6, "six-sided iris"},
                              {2, 0, 3, "other filter: separable"}};
    std::vector<std::vector<double>> widths[2];
    for (const bool cpu : {false, true}) {
        NBRef<NBRenderer> nb = cpu ? NBRef<NBRenderer>(NBMakeRef<NBCPURenderer>())
                                   : NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        for (const Filter& f : filters) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(cpu ? "processor, " : "GL, ") + f.what + ", " + c.what);
                const std::vector<NBVec4f> img = render(nb.get(), cpu, c.offset, f.filter, f.shape, f.sides);
                ASSERT_EQ(img.size(), std::size_t(kSize) * kSize) << "the world renders";
                const double level = img[static_cast<std::size_t>(kSize / 2) * kSize + 58].y;
                ASSERT_GT(level, 0.5) << "the solid is drawn";
                const double cardEdge = edgeWidth(img, 2, 20);
                const double solidEdge = edgeWidth(img, 78, 60);
                if (c.sharp) {
                    EXPECT_LT(cardEdge, 1.0);
                    EXPECT_NEAR(solidEdge, cardEdge, 0.1) << "both as sharp as the drawing";
                } else {
                    EXPECT_GT(cardEdge, 1.2 * 4.5);
                    EXPECT_GE(solidEdge, cardEdge / 3);
                    EXPECT_LE(solidEdge, cardEdge);
                    EXPECT_GT(solidEdge, 2.0) << "the solid is blurred";
                }
                widths[cpu].push_back({cardEdge, solidEdge});
            }
        }
    }
    // The processor renders the picture GL renders.
    ASSERT_EQ(widths[0].size(), widths[1].size());
    for (std::size_t i = 0; i < widths[0].size(); ++i) {
        EXPECT_NEAR(widths[0][i][0], widths[1][i][0], 0.05);
        EXPECT_NEAR(widths[0][i][1], widths[1][i][1], 0.05);
    }
}

} // namespace vxsoliddepthoffield_test
