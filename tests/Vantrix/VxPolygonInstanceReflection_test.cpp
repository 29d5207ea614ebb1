// Reflections of a render: a white card above a reflective grey floor, seen
// from straight above; the card's mirror image shows on the floor where its
// corners mirrored in the floor's plane project, and nowhere else.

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

namespace vxreflection_test {

using Matrix = KWMatrix44Tmpl<double>;

/// An opaque rectangle of one grey level in object space.
class FlatSource : public VxImageSource {
public:
    FlatSource(const KWRect<double>& r, float v) : rect(r), value(v) { setImageSpace(kImageSpaceObject); }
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
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(value, value, value, 1)));
        return crop;
    }
    KWRect<double> rect;
    float value;
};

constexpr int kSize = 80;
constexpr float kFloor = 0.25f;

struct World {
    double reflectivity = 0.5;
    int budget = 2;
};

/// The floor (80 × 80 at z = 0, seen 1:1 by a frame camera 40 above it) and
/// a 20 × 20 white card centred at (25, 0, 10).
std::vector<NBVec4f> render(const World& w, NBRenderer* nb)
{
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double x, double z, float v, std::uint32_t id, double reflectivity) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new FlatSource(r, v))));
        g->elementID[0] = id;
        g->transform[0][3] = x;
        g->transform[2][3] = z;
        g->setReflectivity(reflectivity);
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(KWRect<double>(-40, -40, 80, 80), 0, 0, kFloor, 1, w.reflectivity);
    addGeode(KWRect<double>(-10, -10, 20, 20), 25, 10, 1.0f, 2, 0.0);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    p.reflectionBudget = w.budget;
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
    return img[static_cast<std::size_t>(y + kSize / 2) * kSize + static_cast<std::size_t>(x + kSize / 2)];
}

void checkMirrorImage(NBRenderer* nb)
{
    const std::vector<NBVec4f> plain = render(World{0.0, 2}, nb);
    const std::vector<NBVec4f> shiny = render(World{0.5, 2}, nb);
    // Seen from 40 above, the card (x in [15, 35], y in [-10, 10], 30 away)
    // covers pixels x in [20, 46.7], |y| <= 13.3; its mirror image 50 away
    // covers x in [12, 28], |y| <= 8, and shows left of the card.
    struct Probe {
        int x, y;
        bool mirrored;
        const char* what;
    };
    const Probe probes[] = {
        {14, 0, true, "the mirror image's left part"},
        {18, 5, true, "the mirror image near the card"},
        {9, 0, false, "left of the mirror image"},
        {16, 11, false, "beyond the mirror image's edge"},
        {-20, -20, false, "the far side of the floor"},
    };
    for (const Probe& p : probes) {
        if (p.mirrored)
            EXPECT_GT(at(shiny, p.x, p.y).x, at(plain, p.x, p.y).x + 0.2) << p.what;
        else
            EXPECT_NEAR(at(shiny, p.x, p.y).x, at(plain, p.x, p.y).x, 0.03) << p.what;
    }
    EXPECT_NEAR(at(shiny, 30, 0).x, 1.0, 1e-3) << "the card itself";
    EXPECT_NEAR(at(plain, 14, 0).x, kFloor, 1e-3);

    // With the budget used up the floor only dims by its reflectivity.
    const std::vector<NBVec4f> spent = render(World{0.5, 0}, nb);
    EXPECT_NEAR(at(spent, 14, 0).w, 0.5, 1e-3) << "opacity × (1 − reflectivity)";
    EXPECT_NEAR(at(spent, 9, 0).w, 0.5, 1e-3);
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

void checkGolden(NBRenderer* nb)
{
    plexa::test::expectGoldenImage(eightBit(render(World{0.5, 2}, nb)),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR) + "/golden/reflect.png", "reflect");
}

TEST(VxReflection, TheCardsMirrorImageSitsWhereItsCornersMirror)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkMirrorImage(cpu.get());
    checkGolden(cpu.get());
}

class VxReflectionGL : public plexa::test::GLContextTest {};

TEST_F(VxReflectionGL, TheCardsMirrorImageSitsWhereItsCornersMirror)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkMirrorImage(gl.get());
    checkGolden(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

} // namespace vxreflection_test
