// Seams of a render: two cards crossing at 90 degrees along the view's
// vertical axis, one of them seen from its back. The depth sort puts the
// blue card in front left of the crossing and the red one right of it;
// anti-aliased intersections keep that order on both sides and mix both
// orders across the line instead of cutting sharply.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vxrenderinstanceseams_test {

using Matrix = KWMatrix44Tmpl<double>;

/// An opaque rectangle of one grey level in object space.
class FlatSource : public VxImageSource {
public:
    FlatSource(const KWRect<double>& r, NBVec4f c) : rect(r), colour(c) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new FlatSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y + rect.height)));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(colour.x, colour.y, colour.z, colour.w)));
        return crop;
    }
    KWRect<double> rect;
    NBVec4f colour;
};

constexpr int kSize = 80;

/// Depth of field over the crossing: none, the layers blurred but their
/// seam mixed sharply, or the seam defocused with them.
enum class Focus { kNone, kLayers, kLayersAndSeams };

/// Red turned by 45 degrees about y, blue by 135 (its back to the camera),
/// both 40 × 40 through the origin, seen 1:1 by a frame camera 40 away.
/// With depth of field the camera focuses 20 nearer than the crossing.
std::vector<NBVec4f> render(bool antialiased, NBRenderer* nb, Focus focus = Focus::kNone)
{
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](double degrees, NBVec4f colour, std::uint32_t id) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new FlatSource(KWRect<double>(-20, -20, 40, 40), colour))));
        g->elementID[0] = id;
        const double a = degrees * 3.14159265358979323846 / 180.0;
        g->transform[0][0] = std::cos(a);
        g->transform[0][2] = std::sin(a);
        g->transform[2][0] = -std::sin(a);
        g->transform[2][2] = std::cos(a);
        g->blurWithDepthOfField = true;
        g->shadowBounds = KWRect<double>(-20, -20, 40, 40);
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(45, NBVec4f{1, 0, 0, 1}, 1);
    addGeode(135, NBVec4f{0, 0, 1, 1}, 2);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    if (focus != Focus::kNone) {
        camera->setApplyDOF(true);
        camera->setAperture(8);
        camera->setDOFOffset(-20);
        camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    }
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    p.do3DIntersectionAntialiasing = antialiased;
    p.getRenderingTechnology().setDefocusIntersections(focus == Focus::kLayersAndSeams);
    KWRect<double> rect(0, 0, kSize, kSize);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    EXPECT_TRUE(node);
    std::vector<NBVec4f> out(kSize * kSize);
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, kSize, kSize);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kSize, o.rect, kNBFormatRGBAFloat);
    EXPECT_EQ(nb->RenderNode(o), 0);
    return out;
}

const NBVec4f& at(const std::vector<NBVec4f>& img, int x, int y)
{
    return img[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)];
}

void checkSeam(NBRenderer* nb)
{
    const std::vector<NBVec4f> sharp = render(false, nb);
    const std::vector<NBVec4f> mixed = render(true, nb);
    // The crossing projects onto the line between pixel columns 39 and 40.
    for (int y : {30, 40, 50}) {
        for (int x : {30, 36, 38}) {
            EXPECT_NEAR(at(mixed, x, y).z, 1, 1e-3) << "blue in front left of the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(mixed, x, y).x, 0, 1e-3);
            EXPECT_NEAR(at(sharp, x, y).z, at(mixed, x, y).z, 1e-3) << "as without anti-aliasing";
        }
        for (int x : {41, 43, 48}) {
            EXPECT_NEAR(at(mixed, x, y).x, 1, 1e-3) << "red in front right of the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(mixed, x, y).z, 0, 1e-3);
            EXPECT_NEAR(at(sharp, x, y).x, at(mixed, x, y).x, 1e-3) << "as without anti-aliasing";
        }
        // The two pixels beside the line mix both orders, symmetrically;
        // without anti-aliasing they are cut sharply.
        const NBVec4f& l = at(mixed, 39, y);
        const NBVec4f& r = at(mixed, 40, y);
        EXPECT_GT(l.x, 0.03f) << y;
        EXPECT_GT(r.z, 0.03f) << y;
        EXPECT_NEAR(l.x, r.z, 0.01) << y;
        EXPECT_NEAR(l.x + l.z, 1, 0.01) << y;
        // Each side of the line keeps more of the layer in front there.
        EXPECT_GT(l.z, l.x) << "mostly blue left of the line, row " << y;
        EXPECT_GT(r.x, r.z) << "mostly red right of the line, row " << y;
        EXPECT_EQ(at(sharp, 39, y).x, 0.0f) << y;
    }
}

std::shared_ptr<KWBitmap> eightBit(const std::vector<NBVec4f>& img)
{
    auto b = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    auto* data = static_cast<unsigned char*>(b->getData());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const NBVec4f& p = img[static_cast<std::size_t>(y) * kSize + x];
            const float c[4] = {p.x, p.y, p.z, p.w};
            for (int k = 0; k < 4; ++k)
                data[y * b->getBytesPerRow() + 4 * x + k] =
                    static_cast<unsigned char>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return b;
}

TEST(VxRenderInstanceSeams, BothOrdersMixAcrossTheCrossing)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkSeam(cpu.get());
    plexa::test::expectGoldenImage(eightBit(render(true, cpu.get())),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR) + "/golden/seams.png", "seams");
}

/// With depth of field reaching the seam, the mix across the crossing
/// widens by the crossing's circle of confusion ((40 − 20) · 8 / 40 = 4
/// pixels); away from it the layers are as when only they are blurred.
void checkDefocusedSeam(NBRenderer* nb)
{
    const std::vector<NBVec4f> layers = render(true, nb, Focus::kLayers);
    const std::vector<NBVec4f> seams = render(true, nb, Focus::kLayersAndSeams);
    for (int y : {36, 40, 44}) {
        for (int x : {24, 56}) {
            EXPECT_NEAR(at(layers, x, y).x, at(seams, x, y).x, 1e-3) << "far from the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(layers, x, y).z, at(seams, x, y).z, 1e-3) << "far from the crossing, at " << x << "," << y;
        }
        // Two pixels left of the line the sharp mix shows blue alone; the
        // defocused one already lets red through.
        EXPECT_LT(at(layers, 37, y).x, 0.02f) << y;
        EXPECT_GT(at(seams, 37, y).x, 0.05f) << y;
        EXPECT_LT(at(layers, 42, y).z, 0.02f) << y;
        EXPECT_GT(at(seams, 42, y).z, 0.05f) << y;
    }
}

TEST(VxRenderInstanceSeams, DepthOfFieldReachesTheSeamWhenAsked)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkDefocusedSeam(cpu.get());
}

class VxRenderInstanceSeamsGL : public plexa::test::GLContextTest {};

TEST_F(VxRenderInstanceSeamsGL, DepthOfFieldReachesTheSeamWhenAsked)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkDefocusedSeam(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

TEST_F(VxRenderInstanceSeamsGL, BothOrdersMixAcrossTheCrossing)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkSeam(gl.get());
    plexa::test::expectGoldenImage(eightBit(render(true, gl.get())),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR) + "/golden/seams.png", "seams");
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

} // namespace vxrenderinstanceseams_test
