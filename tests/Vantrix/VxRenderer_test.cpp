// Worlds of layers rendered through the layer renderer, on the processor and
// with GL: the same world gives the same pixels both ways.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxBlender.h>
#include <Vantrix/VxCompositor.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxPolygonInstance.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWBlend.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vxrenderer_test {

using Matrix = KWMatrix44Tmpl<double>;
constexpr int kWidth = 160, kHeight = 120;

/// A w x h rectangle of one premultiplied colour, drawn in the plane of its
/// layer with its corner at the layer's origin.
class ColorSource : public VxImageSource {
public:
    ColorSource(float r, float g, float b, float a, int w, int h) : color{r, g, b, a}, width(w), height(h)
    {
        setImageSpace(kImageSpaceObject);
    }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new ColorSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = KWRect<double>(0, 0, width, height);
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> solid(new NBSolidColor(color[0], color[1], color[2], color[3]));
        NBRef<NBNode> crop(new NBCrop(0, 0, width, height));
        crop->SetInput(0, solid);
        return crop;
    }

private:
    std::array<float, 4> color;
    int width, height;
};

KWPtr<VxGeode> layer(float r, float g, float b, float a, int w, int h, const Matrix& m, int order)
{
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new ColorSource(r, g, b, a, w, h))));
    geode->transform = m;
    geode->compositeOrder = order;
    return geode;
}

Matrix layerAt(double x, double y, double z = 0)
{
    Matrix m;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

/// A frame camera whose film plane z = 0 shows (−80, −60) … (80, 60).
KWPtr<VxSimpleCamera> frameCamera()
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kWidth, kHeight));
    return camera;
}

struct Rendered {
    std::shared_ptr<KWBitmap> bitmap;
    std::array<float, 4> at(int x, int y) const
    {
        const auto* p = static_cast<const unsigned char*>(bitmap->getData()) + y * bitmap->getBytesPerRow() + 4 * x;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

Rendered render(NBRenderer* renderer, VxRenderer& world)
{
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(renderer);
    p.rasterizeEdges = true;
    KWRect<double> rect(0, 0, kWidth, kHeight);
    Matrix pixel;
    world.getCamera()->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    agent.clientROISet = true;
    agent.clientROI = KWRect<int>(0, 0, kWidth, kHeight);
    NBRef<NBNode> node = world.getNimbrel(agent);
    Rendered out;
    if (!node)
        return out;
    out.bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput o;
    o.node = node;
    o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    o.format = kNBFormatRGBA8;
    o.bitmap = NBMakeRef<NBBitmap>(out.bitmap->getData(), out.bitmap->getBytesPerRow(), o.rect, kNBFormatRGBA8);
    EXPECT_EQ(renderer->RenderNode(o), 0);
    return out;
}

/// Three layers over a grey background in one layer-ordered group: red on
/// top (composite order 1), a 50 % green multiply, and blue at the bottom.
KWPtr<VxRenderer> layers2d()
{
    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(true);
    group->addChild(layer(0.5f, 0.5f, 0.5f, 1.0f, 160, 120, layerAt(-80, -60), 4));
    group->addChild(layer(0.0f, 0.0f, 1.0f, 1.0f, 60, 60, layerAt(-70, -50), 3));
    KWPtr<VxGeode> multiply = layer(0.0f, 1.0f, 0.0f, 1.0f, 60, 60, layerAt(-40, -30), 2);
    multiply->setBlendMode(kKWBlendModeMultiply, KWPtr<KWBlendOptions>());
    multiply->opacity = 0.5;
    group->addChild(multiply);
    group->addChild(layer(1.0f, 0.0f, 0.0f, 1.0f, 40, 40, layerAt(30, 10), 1));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(frameCamera()));
    return renderer;
}

void expectColor(const Rendered& r, int x, int y, std::array<float, 4> want, const char* what)
{
    ASSERT_TRUE(r.bitmap) << what;
    const std::array<float, 4> got = r.at(x, y);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], 2.5 / 255) << what << " channel " << c << " at " << x << ", " << y;
}

void dumpIfAsked(const Rendered& r, const char* name)
{
    if (r.bitmap && std::getenv("PLEXA_VANTRIX_DUMP"))
        KWImageIO::writePNG(*r.bitmap, KWURL(KWString(std::string(std::getenv("PLEXA_VANTRIX_DUMP")) + "/" + name + ".png")));
}

void checkLayers2d(const Rendered& r)
{
    expectColor(r, 2, 2, {0.5f, 0.5f, 0.5f, 1.0f}, "background");
    // Film (x, y) is pixel (x + 80, y + 60).
    expectColor(r, 15, 15, {0.0f, 0.0f, 1.0f, 1.0f}, "blue layer");
    // Half-strength multiply by green: over grey red and blue halve, over
    // blue only half the blue is left.
    expectColor(r, 90, 80, {0.25f, 0.5f, 0.25f, 1.0f}, "multiply over grey");
    expectColor(r, 50, 50, {0.0f, 0.0f, 0.5f, 1.0f}, "multiply over blue");
    expectColor(r, 130, 90, {1.0f, 0.0f, 0.0f, 1.0f}, "red on top");
}

Matrix rotationY(double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    Matrix m;
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
    return m;
}

Matrix rotationX(double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    Matrix m;
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
    return m;
}

/// Six colour-coded faces of a cube of side 200 around the origin, seen
/// from its centre and rendered as a 512 x 256 equirectangular image.
const std::array<std::array<float, 4>, 6> kFaceColors = {{
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1},
}};

KWPtr<VxRenderer> equirect()
{
    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(false);
    const Matrix turns[6] = {rotationY(0), rotationY(90), rotationY(180), rotationY(270), rotationX(90), rotationX(-90)};
    for (int i = 0; i < 6; ++i) {
        const auto& c = kFaceColors[static_cast<std::size_t>(i)];
        // Slightly larger than the cube, so that neighbouring faces overlap at the edges.
        group->addChild(layer(c[0], c[1], c[2], c[3], 204, 204, turns[i] * layerAt(-102, -102, -100), i + 1));
    }
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelViewpoint);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(128, 128));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    renderer->applyRenderToEquirect(512, 256);
    return renderer;
}

Rendered renderSize(NBRenderer* renderer, VxRenderer& world, int w, int h)
{
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(renderer);
    p.rasterizeEdges = true;
    Matrix pixel;
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = world.getNimbrel(agent);
    Rendered out;
    if (!node)
        return out;
    out.bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput o;
    o.node = node;
    o.rect = NBRectMake4i(0, 0, w, h);
    o.format = kNBFormatRGBA8;
    o.bitmap = NBMakeRef<NBBitmap>(out.bitmap->getData(), out.bitmap->getBytesPerRow(), o.rect, kNBFormatRGBA8);
    EXPECT_EQ(renderer->RenderNode(o), 0);
    return out;
}

/// layers2d with its red layer turned by 30 degrees about its centre (soft
/// edges) and a stencil layer of alpha 0.75 over everything.
KWPtr<VxRenderer> layers2dFull()
{
    KWPtr<VxRenderer> renderer = layers2d();
    auto* group = dynamic_cast<VxGroup*>(renderer->getScene().get());
    KWPtr<VxSceneObject> red = group->child(3);
    Matrix turn;
    const double a = 30.0 * M_PI / 180.0;
    turn[0][0] = std::cos(a);
    turn[0][1] = -std::sin(a);
    turn[1][0] = std::sin(a);
    turn[1][1] = std::cos(a);
    red->transform = layerAt(50, 30) * turn * layerAt(-20, -20);
    KWPtr<VxGeode> stencil = layer(0.75f, 0.75f, 0.75f, 0.75f, 160, 120, layerAt(-80, -60), 0);
    stencil->setBlendMode(kKWBlendModeStencilAlpha, KWPtr<KWBlendOptions>());
    group->addChild(stencil);
    return renderer;
}

std::string goldenPath(const std::string& name)
{
    return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name).append(".png");
}

/// The render against the golden image `name` (support/GoldenImage.h).
void compareWithGolden(const Rendered& r, const std::string& name)
{
    plexa::test::expectGoldenImage(r.bitmap, goldenPath(name), name);
}

/// A 3-D group seen by a viewpoint camera with a 45-degree view from 400
/// in front: a green layer far behind with the lowest composite order (depth
/// wins over composite order), a red layer facing the camera, and a blue one
/// turned by 60 degrees that passes through the red one (it is cut in two
/// along the red layer's plane).
KWPtr<VxRenderer> depth3d()
{
    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(false);
    group->addChild(layer(0, 1, 0, 1, 200, 140, layerAt(-100, -70, -150), 1));
    group->addChild(layer(1, 0, 0, 1, 100, 80, layerAt(-70, -40, 0), 3));
    group->addChild(layer(0, 0, 1, 1, 100, 60, rotationY(60) * layerAt(-50, -10, 0), 2));
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelViewpoint);
    camera->setAngleOfView(45);
    camera->setFilmback(KWVector2<double>(kWidth, kHeight));
    camera->setTranslation(KWVector3<double>(0, 0, 400));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    return renderer;
}

/// A 3-D group seen by a viewpoint camera turned by 30 degrees about the
/// vertical axis (from the right, looking at the origin): a grey ground and
/// a red layer that keep their orientation (seen in perspective), a green
/// layer turned by 60 degrees of its own that faces the camera squarely
/// (mode 1), and a blue one whose own 20-degree turn in its plane is all it
/// shows in camera space (mode 2).
KWPtr<VxRenderer> facing3d()
{
    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(false);
    group->addChild(layer(0.5f, 0.5f, 0.5f, 1.0f, 320, 220, layerAt(-160, -110, -200), 1));
    group->addChild(layer(1, 0, 0, 1, 60, 60, layerAt(-110, -30, 0), 2));
    KWPtr<VxGeode> squarely = layer(0, 1, 0, 1, 60, 60, layerAt(-10, -30, 0) * rotationY(60), 3);
    squarely->cameraFacing = 1;
    group->addChild(squarely);
    Matrix turn;
    const double a = 20.0 * M_PI / 180.0;
    turn[0][0] = std::cos(a);
    turn[0][1] = -std::sin(a);
    turn[1][0] = std::sin(a);
    turn[1][1] = std::cos(a);
    KWPtr<VxGeode> ownTurn = layer(0, 0, 1, 1, 40, 40, layerAt(110, -10, 40) * turn, 4);
    ownTurn->cameraFacing = 2;
    group->addChild(ownTurn);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelViewpoint);
    camera->setAngleOfView(45);
    camera->setFilmback(KWVector2<double>(kWidth, kHeight));
    const double half = 15.0 * M_PI / 180.0;
    camera->setTranslation(KWVector3<double>(400 * std::sin(2 * half), 0, 400 * std::cos(2 * half)));
    camera->setRotation(KWQuat<double>(std::cos(half), 0, std::sin(half), 0));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    return renderer;
}

/// The bounding box of the pixels of one colour and the share of the box
/// they fill: a layer that faces the film is an upright rectangle that fills
/// its box.
struct ColorBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    double fill() const { return count > 0 ? double(count) / (double(width()) * height()) : 0.0; }
};

ColorBox boxOf(const Rendered& r, std::array<float, 4> color)
{
    ColorBox box;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<float, 4> p = r.at(x, y);
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && std::abs(p[c] - color[c]) < 0.02f;
            if (!same)
                continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
            ++box.count;
        }
    return box;
}

void checkFacing3d(const Rendered& r)
{
    ASSERT_TRUE(r.bitmap);
    // Mode 1: a square seen straight on, whatever its own turn.
    const ColorBox green = boxOf(r, {0, 1, 0, 1});
    ASSERT_GT(green.count, 100);
    EXPECT_NEAR(green.width(), green.height(), 2) << "the facing layer is square on the film";
    EXPECT_GT(green.fill(), 0.9) << "the facing layer is upright";
    // Mode 0: the red layer is seen at an angle, narrower than it is high.
    const ColorBox red = boxOf(r, {1, 0, 0, 1});
    ASSERT_GT(red.count, 100);
    EXPECT_LT(red.width() + 4, red.height()) << "the plain layer keeps its orientation";
    // Mode 2: square in camera space but turned by its own 20 degrees, so it
    // fills only part of its box (cos 20 + sin 20 wide).
    const ColorBox blue = boxOf(r, {0, 0, 1, 1});
    ASSERT_GT(blue.count, 100);
    EXPECT_NEAR(blue.width(), blue.height(), 3);
    EXPECT_LT(blue.fill(), 0.85);
}

} // namespace vxrenderer_test

using namespace vxrenderer_test;

namespace {

TEST(VxRenderer, LayersOnTheProcessor)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = layers2d();
    const Rendered r = render(cpu.get(), *world);
    dumpIfAsked(r, "layers2d_cpu");
    checkLayers2d(r);
}

TEST(VxRenderer, GoldenImagesOnTheProcessor)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> full = layers2dFull();
    compareWithGolden(render(cpu.get(), *full), "layers2d");
    KWPtr<VxRenderer> sphere = equirect();
    compareWithGolden(renderSize(cpu.get(), *sphere, 512, 256), "equirect");
    KWPtr<VxRenderer> depth = depth3d();
    const Rendered d = render(cpu.get(), *depth);
    dumpIfAsked(d, "depth3d_cpu");
    compareWithGolden(d, "depth3d");
}

TEST(VxRenderer, GoldenCameraFacingLayersOnTheProcessor)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = facing3d();
    const Rendered r = render(cpu.get(), *world);
    dumpIfAsked(r, "facing3d_cpu");
    checkFacing3d(r);
    compareWithGolden(r, "facing3d");
}

TEST(VxPolygonInstance, OutlineIsCutToTheRegionOfInterestGrownByTwo)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = layers2d();
    VxRenderInstance instance(world.get(), KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709),
                              1.0f);
    instance.params.setNimbrelRenderer(cpu.get());
    instance.nbRenderer = cpu.get();
    KWRect<double> rect(0, 0, kWidth, kHeight);
    world->getCamera()->calcFilmSpaceTransform(&rect, &instance.pixelTransform);
    instance.worldToEye = world->getCamera()->worldToLocalMatrix();
    instance.worldToFilm = world->getCamera()->localToFilmMatrix() * instance.worldToEye;
    instance.eyeToPixel = instance.pixelTransform * world->getCamera()->localToFilmMatrix();
    instance.roi = KWRect<int>(10, 20, 30, 40);
    // A layer much larger than the region.
    KWPtr<VxGeode> big = vxrenderer_test::layer(1, 1, 1, 1, 400, 400, layerAt(-200, -200), 1);
    auto* polygon = new VxPolygonInstance(&instance);
    instance.add(polygon);
    polygon->setGeode(big.get());
    polygon->setMatrices(big->transform, instance.worldToEye * big->transform);
    polygon->setColor(big->texture().get());
    ASSERT_TRUE(polygon->makeNode(VxClipSet()));
    KWRect<double> bounds;
    ::bounds(polygon->pos(), bounds);
    EXPECT_EQ(bounds, KWRect<double>(8, 18, 34, 44));
    // The cut is hard and does not mark the layer as cut.
    EXPECT_FALSE(polygon->isCut());
    // A stencil layer keeps its whole outline.
    big->setBlendMode(kKWBlendModeStencilAlpha, KWPtr<KWBlendOptions>());
    auto* stencil = new VxPolygonInstance(&instance);
    instance.add(stencil);
    stencil->setGeode(big.get());
    stencil->setMatrices(big->transform, instance.worldToEye * big->transform);
    stencil->setColor(big->texture().get());
    ASSERT_TRUE(stencil->makeNode(VxClipSet()));
    ::bounds(stencil->pos(), bounds);
    EXPECT_EQ(bounds, KWRect<double>(-120, -140, 400, 400));
}

/// One layer-ordered group holding the given layers, seen by the frame camera.
KWPtr<VxRenderer> worldOf(std::initializer_list<KWPtr<VxGeode>> layers)
{
    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(true);
    for (const KWPtr<VxGeode>& l : layers)
        group->addChild(l);
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(frameCamera()));
    return renderer;
}

/// The sum of one channel over a row.
float rowSum(const Rendered& r, int y, int channel)
{
    float sum = 0.0f;
    for (int x = 0; x < kWidth; ++x)
        sum += r.at(x, y)[static_cast<std::size_t>(channel)];
    return sum;
}

/// A 60 x 40 layer turned 90 degrees about y through the film's centre
/// line: its plane holds the eye, so it is seen exactly edge-on along the
/// pixel column x = 80 from y = 40 to 80.
void checkSlivers(NBRenderer* renderer)
{
    struct Case {
        const char* what;
        bool sliverify;
        bool geodeAllows;
        float coverage; // summed alpha of a row the layer crosses
    } cases[] = {
        {"switch on", true, true, 1.0f},
        {"switch off", false, true, 0.0f},
        {"the geode does not allow it", true, false, 0.0f},
    };
    for (const Case& c : cases) {
        KWPtr<VxGeode> edgeOn = layer(1, 0, 0, 1, 60, 40, rotationY(90) * layerAt(0, -20), 1);
        edgeOn->edgeOnSliver = c.geodeAllows;
        KWPtr<VxRenderer> world = worldOf({edgeOn});
        world->sliverify = c.sliverify;
        world->sliverColor = KWWorkingColorVector{0.0f, 1.0f, 0.0f, 1.0f};
        const Rendered r = render(renderer, *world);
        ASSERT_TRUE(r.bitmap) << c.what;
        EXPECT_NEAR(rowSum(r, 60, 3), c.coverage, 0.06f) << c.what;
        // In the renderer's colour, and nothing of the layer's own.
        EXPECT_NEAR(rowSum(r, 60, 1), c.coverage, 0.06f) << c.what;
        EXPECT_NEAR(rowSum(r, 60, 0), 0.0f, 0.01f) << c.what;
        // Not beyond the layer's length, nor away from its column.
        EXPECT_NEAR(rowSum(r, 20, 3), 0.0f, 0.01f) << c.what;
        EXPECT_NEAR(r.at(70, 60)[3], 0.0f, 0.01f) << c.what;
    }
}

TEST(VxPolygonInstance, ALayerSeenEdgeOnIsALineOnlyWhenSliversAreOn)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkSlivers(cpu.get());
}

void checkClipPlanes(NBRenderer* renderer)
{
    // A white 100 x 80 layer over film (−50, −40) … (50, 40), that is pixels
    // 30 … 130 by 20 … 100; the planes are in world space (film x = world x).
    struct Case {
        const char* what;
        KWVector4<double> plane;
        int kind;
        float left, right; // alpha at pixels (40, 60) and (120, 60)
        float beforeCut, afterCut; // alpha at pixels (89, 60) and (90, 60)
    } cases[] = {
        {"keeps everything", KWVector4<double>(1, 0, 0, 1000), 2, 1, 1, 1, 1},
        {"keeps nothing", KWVector4<double>(1, 0, 0, -1000), 2, 0, 0, 0, 0},
        {"keeps x >= 10, hard", KWVector4<double>(1, 0, 0, -10), 2, 0, 1, 0, 1},
        {"keeps x <= 10, hard", KWVector4<double>(-1, 0, 0, 10), 2, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        KWPtr<VxRenderer> world = worldOf({layer(1, 1, 1, 1, 100, 80, layerAt(-50, -40), 1)});
        world->clipPlanes.add(c.plane, c.kind);
        const Rendered r = render(renderer, *world);
        ASSERT_TRUE(r.bitmap) << c.what;
        EXPECT_NEAR(r.at(40, 60)[3], c.left, 0.01f) << c.what;
        EXPECT_NEAR(r.at(120, 60)[3], c.right, 0.01f) << c.what;
        EXPECT_NEAR(r.at(89, 60)[3], c.beforeCut, 0.01f) << c.what;
        EXPECT_NEAR(r.at(90, 60)[3], c.afterCut, 0.01f) << c.what;
    }
    // A soft cut between pixel centres ramps across it (one on a pixel
    // boundary leaves a whole-pixel rectangle, which is cropped exactly).
    KWPtr<VxRenderer> world = worldOf({layer(1, 1, 1, 1, 100, 80, layerAt(-50, -40), 1)});
    world->clipPlanes.add(KWVector4<double>(1, 0, 0, -10.5), 0);
    const Rendered r = render(renderer, *world);
    ASSERT_TRUE(r.bitmap);
    // Pixel 90's centre lies on the cut: half covered; the band is 1.7
    // pixels wide, so its neighbours are outside and inside it.
    EXPECT_NEAR(r.at(89, 60)[3], 0.0f, 0.01f);
    EXPECT_NEAR(r.at(90, 60)[3], 0.5f, 0.06f);
    EXPECT_NEAR(r.at(91, 60)[3], 1.0f, 0.01f);
}

TEST(VxPolygonInstance, TheRenderersClipPlanesCutTheLayers)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkClipPlanes(cpu.get());
}

TEST(VxPolygonInstance, TheRenderersClipPlanesCutAFilteredLayerInFilmSpace)
{
    // A filter puts the layer's image into film space, where its agent cuts
    // it by the renderer's planes carried into that space.
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (bool clipped : {false, true}) {
        KWPtr<VxGeode> filtered = layer(1, 1, 1, 1, 100, 80, layerAt(-50, -40), 1);
        filtered->filters().append(new VxGaussianBlur(0.0, 0.0));
        KWPtr<VxRenderer> world = worldOf({filtered});
        if (clipped)
            world->clipPlanes.add(KWVector4<double>(1, 0, 0, -10), 2);
        const Rendered r = render(cpu.get(), *world);
        ASSERT_TRUE(r.bitmap);
        EXPECT_NEAR(r.at(40, 60)[3], clipped ? 0.0f : 1.0f, 0.01f) << clipped;
        EXPECT_NEAR(r.at(120, 60)[3], 1.0f, 0.01f) << clipped;
    }
}

TEST(VxPolygonInstance, LayersFadeInBeyondTheNearPlane)
{
    // A viewpoint camera at z = 400 with its near plane 100 away and a fade
    // over the next 200: a layer 150 away lies a quarter into the fade.
    struct Case {
        const char* what;
        double z;
        bool geodeFades;
        float alphaLow, alphaHigh; // at the centre pixel
    } cases[] = {
        {"inside the fade", 250, true, 0.1f, 0.5f},
        {"the geode does not fade", 250, false, 0.99f, 1.0f},
        {"beyond the fade", 50, true, 0.99f, 1.0f},
    };
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (const Case& c : cases) {
        KWPtr<VxGeode> near = layer(1, 1, 1, 1, 200, 200, layerAt(-100, -100, c.z), 1);
        near->nearFade = c.geodeFades;
        KWPtr<VxRenderer> world = worldOf({near});
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        camera->setCameraModel(kCameraModelViewpoint);
        camera->setAngleOfView(45);
        camera->setFilmback(KWVector2<double>(kWidth, kHeight));
        camera->setTranslation(KWVector3<double>(0, 0, 400));
        camera->setNearPlane(100);
        camera->setNearPlaneFade(200);
        world->setCamera(KWPtr<VxCamera>(camera));
        const Rendered r = render(cpu.get(), *world);
        ASSERT_TRUE(r.bitmap) << c.what;
        const float alpha = r.at(80, 60)[3];
        EXPECT_GE(alpha, c.alphaLow) << c.what;
        EXPECT_LE(alpha, c.alphaHigh) << c.what;
    }
}

TEST(VxPolygonInstance, CropsByPlanesAndRectangles)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = layers2d();
    VxRenderInstance instance(world.get(), KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709),
                              1.0f);
    auto outline = [&](std::initializer_list<std::pair<double, double>> points) {
        auto* p = new VxPolygonInstance(&instance);
        instance.add(p);
        for (auto [x, y] : points)
            p->append(KWVector3<double>(x, y, 0), VxImagePolygon::kHardEdge);
        p->computePlane();
        return p;
    };
    // A rectangle crop of a rectangular outline is exact; new sides take the
    // crop's kind, kept sides their own.
    VxPolygonInstance* square = outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    square->crop(KWRect<double>(5, -5, 20, 20), true);
    ASSERT_EQ(square->size(), 4);
    KWRect<double> b;
    ::bounds(square->pos(), b);
    EXPECT_EQ(b, KWRect<double>(5, 0, 5, 10));
    int soft = 0;
    for (int i = 0; i < 4; ++i)
        soft += square->edges()[i] == VxImagePolygon::kSoftEdge;
    EXPECT_EQ(soft, 1);
    EXPECT_TRUE(square->isCut());
    // A rotated outline is cut by four planes; hard cuts get kind 2.
    VxPolygonInstance* diamond = outline({{5, -2}, {12, 5}, {5, 12}, {-2, 5}});
    diamond->crop(KWRect<double>(0, 0, 10, 10), false);
    EXPECT_EQ(diamond->size(), 8);
    for (int i = 0; i < diamond->size(); ++i) {
        EXPECT_GE(diamond->pos()[i].x, 0.0);
        EXPECT_LE(diamond->pos()[i].x, 10.0);
    }
    int hard2 = 0;
    for (int i = 0; i < diamond->size(); ++i)
        hard2 += diamond->edges()[i] == 2;
    EXPECT_EQ(hard2, 4);
    // Planes as four numbers: everything, nothing, and half.
    VxPolygonInstance* all = outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    all->crop(0, 0, 0, 1, true);
    EXPECT_EQ(all->size(), 4);
    EXPECT_FALSE(all->isCut());
    all->crop(1, 0, 0, -4, false);
    ::bounds(all->pos(), b);
    EXPECT_EQ(b, KWRect<double>(4, 0, 6, 10));
    EXPECT_TRUE(all->isCut());
    all->crop(0, 0, 0, -1, true);
    EXPECT_EQ(all->size(), 0);
    // The layer's own plane empties it.
    VxPolygonInstance* own = outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    own->crop(KWPlane<double>(KWVector3<double>(0, 0, 0), static_cast<VxPolygon*>(own)->getPlane().normal), true);
    EXPECT_EQ(own->size(), 0);
}

/// A render instance over layers2d's camera with the frame's pixel space.
struct FramedRenderInstance {
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = layers2d();
    VxRenderInstance instance{world.get(),
                              KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f};
    FramedRenderInstance()
    {
        instance.params.setNimbrelRenderer(cpu.get());
        instance.nbRenderer = cpu.get();
        KWRect<double> rect(0, 0, kWidth, kHeight);
        world->getCamera()->calcFilmSpaceTransform(&rect, &instance.pixelTransform);
        instance.worldToEye = world->getCamera()->worldToLocalMatrix();
        instance.worldToFilm = world->getCamera()->localToFilmMatrix() * instance.worldToEye;
        instance.eyeToPixel = instance.pixelTransform * world->getCamera()->localToFilmMatrix();
    }
    VxPolygonInstance* made(VxGeode* geode)
    {
        auto* polygon = new VxPolygonInstance(&instance);
        instance.add(polygon);
        polygon->setGeode(geode);
        polygon->setMatrices(geode->transform, instance.worldToEye * geode->transform);
        polygon->setColor(geode->texture().get());
        return polygon;
    }
};

TEST(VxPolygonInstance, ThePlaneNormalTakesTheSignOfTheLayersDepthScale)
{
    // The same square in pixels, once as it is and once mirrored in depth:
    // the outlines wind alike, the normals point opposite ways, each with
    // the sign of m22 · m33 of the object-to-pixel matrix.
    struct Case {
        const char* what;
        double depthScale;
    } cases[] = {{"as it is", 1.0}, {"mirrored in depth", -1.0}};
    double normalZ[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        FramedRenderInstance f;
        Matrix m = layerAt(-20, -20);
        m[2][2] = c.depthScale;
        KWPtr<VxGeode> square = layer(1, 1, 1, 1, 40, 40, m, 1);
        VxPolygonInstance* polygon = f.made(square.get());
        ASSERT_TRUE(polygon->makeNode(VxClipSet())) << c.what;
        const Matrix toPixel = f.instance.pixelTransform * f.instance.worldToFilm * square->transform;
        const double depthSign = toPixel[2][2] * toPixel[3][3];
        ASSERT_NE(depthSign, 0.0) << c.what;
        normalZ[i] = static_cast<VxPolygon*>(polygon)->getPlane().normal.z;
        EXPECT_EQ(normalZ[i] < 0.0, depthSign < 0.0) << c.what;
        EXPECT_NEAR(std::fabs(normalZ[i]), 1.0, 1e-9) << c.what;
    }
    EXPECT_LT(normalZ[0] * normalZ[1], 0.0);
}

/// Records what a drawer pours in.
class LayerPourRecorder : public VxBlender {
public:
    LayerPourRecorder() : VxBlender(1.0f) {}
    void add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool, bool,
             const KWPtr<KWBlendOptions>&) override
    {
        added.push_back({node.get(), mode, opacity, cropPolygon != nullptr, cropEdgeFlag});
        cropPolygon = nullptr;
    }
    NBRef<NBNode> getOutput() override { return NBRef<NBNode>(); }
    VxBlender* newInstance() override { return new LayerPourRecorder(); }
    void addPatch(const NBRef<NBNode>&, const NBRef<NBNode>&) override {}
    struct Added {
        NBNode* node;
        KWBlendMode mode;
        double opacity;
        bool cropped, edgeFlag;
    };
    std::vector<Added> added;
};

TEST(VxPolygonInstance, ALayerOfNoOpacityOnlyHoldsOutUnlessItIsAStencil)
{
    struct Case {
        const char* what;
        KWBlendMode mode;
        double opacity;
        int reported; // getBlendMode
        bool draws;
    } cases[] = {
        {"normal, opaque", kKWBlendModeNormal, 1.0, kKWBlendModeNormal, true},
        {"multiply at half", kKWBlendModeMultiply, 0.5, kKWBlendModeMultiply, true},
        {"normal, no opacity", kKWBlendModeNormal, 0.0, 48, false},
        {"stencil, no opacity", kKWBlendModeStencilAlpha, 0.0, 48, true},
    };
    for (const Case& c : cases) {
        FramedRenderInstance f;
        KWPtr<VxGeode> geode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1);
        geode->setBlendMode(c.mode, KWPtr<KWBlendOptions>());
        VxPolygonInstance* p = f.made(geode.get());
        p->set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kHardEdge);
        p->setOpacity(c.opacity);
        NBRef<NBNode> node(new NBSolidColor(1, 1, 1, 1));
        p->setNimbrelNode(node);
        EXPECT_EQ(static_cast<int>(p->getBlendMode()), c.reported) << c.what;
        LayerPourRecorder blender;
        p->draw(blender);
        ASSERT_EQ(blender.added.size(), c.draws ? 1u : 0u) << c.what;
        if (c.draws) {
            EXPECT_EQ(blender.added[0].node, node.get()) << c.what;
            EXPECT_EQ(blender.added[0].mode, c.mode) << c.what;
            EXPECT_EQ(blender.added[0].opacity, c.opacity) << c.what;
        }
    }
}

TEST(VxPolygonInstance, ACutLayerIsCroppedToItsOutlineOnlyWhenItsGeodeAllowsButAPieceAlways)
{
    for (bool allow : {true, false}) {
        FramedRenderInstance f;
        KWPtr<VxGeode> geode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1);
        geode->allowCrop = allow;
        geode->setSmoothEdges(false);
        VxPolygonInstance* p = f.made(geode.get());
        p->set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kHardEdge);
        p->computePlane();
        p->crop(1, 0, 0, -4, false);
        ASSERT_TRUE(p->isCut());
        ASSERT_FALSE(p->isCutAtEye());
        p->setNimbrelNode(NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
        LayerPourRecorder blender;
        p->draw(blender);
        ASSERT_EQ(blender.added.size(), 1u) << allow;
        EXPECT_EQ(blender.added[0].cropped, allow) << allow;
        // The cut asks for the edge handling even with hard geode edges.
        if (allow) {
            EXPECT_TRUE(blender.added[0].edgeFlag);
        }
        // A piece split from the layer pours the layer's whole image: it is
        // cropped to its own outline whatever the geode allows.
        KWPtr<VxGeode> otherGeode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 2);
        VxShard shard;
        shard.points = {KWVector3<double>(0, 0, 0), KWVector3<double>(4, 0, 0), KWVector3<double>(4, 10, 0),
                        KWVector3<double>(0, 10, 0)};
        shard.edgeCodes = {1, 0, 0, 0};
        shard.vertexIndices = {-1, -1, -1, -1};
        VxIntersection split(f.made(otherGeode.get()), &shard, nullptr, &f.instance);
        p->intersect(split);
        auto* piece = dynamic_cast<VxPolygonInstance*>(shard.result);
        ASSERT_NE(piece, nullptr) << allow;
        LayerPourRecorder pieces;
        piece->draw(pieces);
        ASSERT_EQ(pieces.added.size(), 1u) << allow;
        EXPECT_TRUE(pieces.added[0].cropped) << allow;
    }
}

TEST(VxPolygonInstance, FilterIntersectionsComeFromTheGeode)
{
    FramedRenderInstance f;
    KWPtr<VxGeode> geode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1);
    VxPolygonInstance* p = f.made(geode.get());
    EXPECT_EQ(p->getFilterIntersections(), 2);
    geode->filterIntersections = 0;
    EXPECT_EQ(p->getFilterIntersections(), 0);
    EXPECT_FALSE(p->filterIntersectionsWithDrawer(p));
    geode->filterIntersections = 3;
    EXPECT_TRUE(p->filterIntersectionsWithDrawer(p));
}

TEST(VxPolygonInstance, SplitPiecesTakeEdgeKindsFromTheShardAndBlendModes)
{
    // The split outline: a square whose edges have kinds 0, 1, 2, 1 in turn.
    // The shard: edge 0 along the other layer (code 1), edge 1 a piece of
    // edge 2 of the square, edge 2 with no reference of its own, whose next
    // vertex refers to vertex 0 (so the square's edge 3), and edge 3 with
    // code 2, kept.
    ASSERT_TRUE(KWBlend::isAbelian(kKWBlendModeMultiply));
    ASSERT_FALSE(KWBlend::isAbelian(kKWBlendModeNormal));
    struct Case {
        const char* what;
        KWBlendMode mine, theirs;
        int alongOther;
    } cases[] = {
        {"same abelian mode", kKWBlendModeMultiply, kKWBlendModeMultiply, 2},
        {"same mode that does not commute", kKWBlendModeNormal, kKWBlendModeNormal, 1},
        {"different modes", kKWBlendModeMultiply, kKWBlendModeNormal, 1},
    };
    for (const Case& c : cases) {
        FramedRenderInstance f;
        KWPtr<VxGeode> geode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1);
        geode->setBlendMode(c.mine, KWPtr<KWBlendOptions>());
        KWPtr<VxGeode> otherGeode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 2);
        otherGeode->setBlendMode(c.theirs, KWPtr<KWBlendOptions>());
        VxPolygonInstance* split = f.made(geode.get());
        const int kinds[4] = {0, 1, 2, 1};
        const double xy[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
        for (int i = 0; i < 4; ++i)
            split->append(KWVector3<double>(xy[i][0], xy[i][1], 0), kinds[i]);
        split->computePlane();
        split->index = 7;
        split->setOpacity(0.25);
        split->setCoordinateSpace(2);
        split->setDefocusIntersections(true);
        KWPtr<VxGeode> stand(new VxGeode(KWPtr<VxImageSource>()));
        split->setSceneObjectOverride(stand.get());
        NBRef<NBNode> node(new NBSolidColor(1, 1, 1, 1));
        split->setNimbrelNode(node);
        VxPolygonInstance* other = f.made(otherGeode.get());

        VxShard shard;
        shard.points = {KWVector3<double>(0, 0, 0), KWVector3<double>(5, 0, 0), KWVector3<double>(5, 5, 0),
                        KWVector3<double>(0, 5, 0)};
        shard.edgeCodes = {1, 0, 0, 2};
        shard.vertexIndices = {-1, 2, -1, 0};
        VxIntersection cut(other, &shard, nullptr, &f.instance);
        split->intersect(cut);
        auto* piece = dynamic_cast<VxPolygonInstance*>(shard.result);
        ASSERT_NE(piece, nullptr) << c.what;
        ASSERT_EQ(piece->size(), 4) << c.what;
        EXPECT_EQ(piece->edges()[0], c.alongOther) << c.what;
        EXPECT_EQ(piece->edges()[1], 2) << c.what;
        EXPECT_EQ(piece->edges()[2], 1) << c.what;
        EXPECT_EQ(piece->edges()[3], 2) << c.what;
        // What the piece keeps of the instance it was cut from.
        EXPECT_EQ(piece->parent(), split) << c.what;
        EXPECT_TRUE(piece->isCut()) << c.what;
        EXPECT_EQ(piece->index, 7) << c.what;
        EXPECT_EQ(piece->getOpacity(), 0.25) << c.what;
        EXPECT_EQ(piece->getCoordinateSpace(), 2) << c.what;
        EXPECT_TRUE(piece->getDefocusIntersections()) << c.what;
        EXPECT_EQ(piece->getSceneObject(), stand.get()) << c.what;
        EXPECT_EQ(piece->getNimbrelNode().get(), node.get()) << c.what;
        EXPECT_EQ(piece->getPlane(), split->getPlane()) << c.what;
    }
}

TEST(VxPolygonInstance, ACollectedOutlineLiesInItsDepthPlaneFacingTheEye)
{
    // Layers turned about y, one seen from the front and one from behind
    // (its outline winds the other way): each outline's plane is
    // z = a x + b y + d with its normal towards smaller depths.
    for (double degrees : {30.0, 150.0}) {
        FramedRenderInstance f;
        f.world = worldOf({layer(1, 1, 1, 1, 60, 40, rotationY(degrees) * layerAt(-30, -20), 1)});
        VxRenderInstance instance(f.world.get(),
                                  KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        instance.params.setNimbrelRenderer(f.cpu.get());
        instance.nbRenderer = f.cpu.get();
        KWRect<double> rect(0, 0, kWidth, kHeight);
        f.world->getCamera()->calcFilmSpaceTransform(&rect, &instance.pixelTransform);
        instance.collect();
        VxPolygonInstance* polygon = nullptr;
        for (int i = 0; i < instance.count() && !polygon; ++i)
            polygon = dynamic_cast<VxPolygonInstance*>(instance.at(i));
        ASSERT_NE(polygon, nullptr) << degrees;
        ASSERT_GT(polygon->size(), 2) << degrees;
        const KWVector4<double> e = polygon->getPlaneEq();
        EXPECT_LT(e.z, 0.0) << degrees;
        for (int i = 0; i < polygon->size(); ++i) {
            const KWVector3<double>& p = polygon->pos()[i];
            EXPECT_NEAR(e.x * p.x + e.y * p.y + e.z * p.z + e.w, 0.0, 1e-9) << degrees << " vertex " << i;
        }
    }
}

TEST(VxRenderInstance, EveryGeodeFiltersThroughACopyOfEachOuterFilter)
{
    // A filter of an outer render applies to each layer through a copy of
    // its own, put over the layer's image as its colour source: the outer
    // filter stays unwired, no two layers share one, and the layer's own
    // filter chain does not hold it.
    FramedRenderInstance f;
    KWPtr<VxGaussianBlur> outer(new VxGaussianBlur(3.0, 2.0));
    f.instance.params.filters.append(outer.get());
    f.instance.collect();
    std::vector<VxGaussianBlur*> copies;
    std::vector<VxImageSource*> inputs;
    for (int i = 0; i < f.instance.count(); ++i) {
        auto* polygon = dynamic_cast<VxPolygonInstance*>(f.instance.at(i));
        if (!polygon)
            continue;
        auto* blur = dynamic_cast<VxGaussianBlur*>(polygon->getColor());
        ASSERT_NE(blur, nullptr) << "layer " << i << ": the copy is the colour source";
        EXPECT_NE(blur, outer.get()) << "layer " << i;
        EXPECT_EQ(blur->radiusX, 3.0);
        EXPECT_EQ(blur->radiusY, 2.0);
        ASSERT_NE(polygon->getGeode(), nullptr);
        EXPECT_EQ(blur->getInput(), polygon->getGeode()->texture().get()) << "layer " << i << ": over its image";
        for (int k = 0; k < polygon->getFilters().length(); ++k)
            EXPECT_EQ(dynamic_cast<VxGaussianBlur*>(polygon->getFilters()[k]), nullptr)
                << "layer " << i << ": not in the layer's own chain";
        copies.push_back(blur);
        inputs.push_back(blur->getInput());
    }
    ASSERT_EQ(copies.size(), 4u);
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(std::adjacent_find(copies.begin(), copies.end()), copies.end()) << "a copy is shared";
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(std::adjacent_find(inputs.begin(), inputs.end()), inputs.end()) << "two copies read one input";
    EXPECT_EQ(outer->getInput(), nullptr);
}

TEST(VxCompositor, TheBackgroundBlendsWithTheLayersOnlyWhenAskedTo)
{
    // A green multiply layer over a grey background: blended with it, the
    // layer darkens red and blue to nothing and green to half; composited
    // first, the multiply has nothing to darken, and the layer is then put
    // over the background as it is.
    struct Case {
        bool blend;
        std::array<float, 4> inside;
    } cases[] = {{true, {0.0f, 0.5f, 0.0f, 1.0f}}, {false, {0.0f, 1.0f, 0.0f, 1.0f}}};
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (const Case& c : cases) {
        KWPtr<VxGeode> multiply = layer(0.0f, 1.0f, 0.0f, 1.0f, 40, 40, layerAt(-20, -20), 1);
        multiply->setBlendMode(kKWBlendModeMultiply, KWPtr<KWBlendOptions>());
        KWPtr<VxRenderer> world = worldOf({multiply});
        world->setBackground(KWPtr<VxImageSource>(new ColorSource(0.5f, 0.5f, 0.5f, 1.0f, 1000, 1000)));
        world->setBlendBackground(c.blend);
        const Rendered r = render(cpu.get(), *world);
        expectColor(r, 82, 62, c.inside, c.blend ? "blended, inside" : "over, inside");
        expectColor(r, 130, 100, {0.5f, 0.5f, 0.5f, 1.0f}, c.blend ? "blended, outside" : "over, outside");
    }
}

TEST(VxCompositor, ABackgroundNodeWinsAndAnEmptyCompositeIsAnEmptyNode)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    Matrix pixel;
    VxAgent agent(p, &pixel, true);
    {
        VxCompositor empty;
        NBRef<NBNode> node = empty.getNimbrel(agent);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetNumInputs(), 0);
    }
    for (bool blend : {true, false}) {
        VxCompositor compositor;
        compositor.setBackground(new ColorSource(1, 0, 0, 1, 10, 10));
        NBRef<NBNode> back(new NBSolidColor(0, 0, 1, 1));
        compositor.setBackgroundNode(back);
        compositor.setBlendBackground(blend);
        EXPECT_EQ(compositor.getNimbrel(agent).get(), back.get()) << blend;
    }
}

TEST(VxRenderInstance, AGroupProjectsOnlyOutsideShadowPasses)
{
    for (bool shadow : {false, true}) {
        FramedRenderInstance f;
        f.instance.shadowPass = shadow;
        KWPtr<VxGroup> group(new VxGroup());
        group->setProject(true);
        VxCollectState parent;
        VxCollectState child(parent);
        child.localToFilm[2][3] = 5.0;
        f.instance.collectGroup(group.get(), parent, child);
        EXPECT_EQ(child.projectedGroup, shadow ? nullptr : group.get()) << shadow;
        // Projected, the group's own projection (here the identity) replaces
        // the film matrix and its depth range adds two clip planes.
        EXPECT_EQ(child.localToFilm[2][3], shadow ? 5.0 : 0.0) << shadow;
        EXPECT_EQ(child.clipPlanes.count(), shadow ? 0 : 2) << shadow;
    }
}

TEST(VxRenderInstance, ALayerOrderedGroupWhosePlaneKeepsNothingIsSkipped)
{
    // The group's own drawer takes the group's plane in pixels; when the
    // group collapses (a singular matrix) that plane keeps nothing and the
    // group is left out with its layers.
    for (bool collapsed : {false, true}) {
        FramedRenderInstance f;
        KWPtr<VxGroup> group(new VxGroup());
        group->setLayerOrder(true);
        group->addChild(layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1));
        VxCollectState parent;
        VxCollectState child(parent);
        if (collapsed)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    child.localToWorld[r][c] = 0.0;
        const int before = f.instance.count();
        f.instance.collectGroup(group.get(), parent, child);
        EXPECT_EQ(child.groupDrawer == nullptr, collapsed) << collapsed;
        EXPECT_EQ(f.instance.count() == before, collapsed) << collapsed;
    }
}

TEST(VxPolygonInstance, ReprNamesTheLayerAndItsVertices)
{
    FramedRenderInstance f;
    KWPtr<VxGeode> geode = layer(1, 1, 1, 1, 10, 10, layerAt(0, 0), 1);
    geode->name = "A";
    VxPolygonInstance* p = f.made(geode.get());
    p->append(KWVector3<double>(0, 0, 0), VxImagePolygon::kHardEdge);
    p->append(KWVector3<double>(1, 0, 0), VxImagePolygon::kHardEdge);
    p->append(KWVector3<double>(0, 1, 0), VxImagePolygon::kHardEdge);
    EXPECT_EQ(std::string(p->repr().c_str()), "VxPolygonInstance(A;[0,0,0],[1,0,0],[0,1,0])");
}

TEST(VxRenderer, ARendererWithoutACameraRendersNothing)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = layers2d();
    world->setCamera(KWPtr<VxCamera>());
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    VxAgent agent(p, true);
    testing::internal::CaptureStderr();
    NBRef<NBNode> node = world->getNimbrel(agent);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetNumInputs(), 0);
}

TEST(VxRenderer, SettingsAndSupport)
{
    VxRenderer r;
    VxRenderParameters p;
    EXPECT_EQ(r.pixelTransformSupport(p), 6);
    r.applyRenderToEquirect(512, 256);
    EXPECT_EQ(r.pixelTransformSupport(p), 3);
    VxAgent agent(p, true);
    KWRect<double> out;
    r.setBoundary(KWRect<double>(1, 2, 3, 4));
    EXPECT_TRUE(r.getBoundary(agent, &out));
    EXPECT_EQ(out, KWRect<double>(1, 2, 3, 4));
    KWPtr<VxSimpleCamera> camera = frameCamera();
    VxRenderer plain;
    p.camera = camera.get();
    VxAgent withCamera(p, true);
    EXPECT_TRUE(plain.getBoundary(withCamera, &out));
    EXPECT_EQ(out, KWRect<double>(-80, -60, 160, 120));
}

TEST(VxRenderer, SixFacesOnTheProcessor)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = equirect();
    const Rendered r = renderSize(cpu.get(), *world, 512, 256);
    dumpIfAsked(r, "equirect_cpu");
    ASSERT_TRUE(r.bitmap);
    // Every pixel sees one of the faces, fully opaque.
    int seen[6] = {};
    for (int y = 0; y < 256; y += 4)
        for (int x = 0; x < 512; x += 4) {
            const auto c = r.at(x, y);
            EXPECT_NEAR(c[3], 1.0f, 0.01f) << x << ", " << y;
            for (int f = 0; f < 6; ++f)
                if (std::abs(c[0] - kFaceColors[f][0]) < 0.02f && std::abs(c[1] - kFaceColors[f][1]) < 0.02f &&
                    std::abs(c[2] - kFaceColors[f][2]) < 0.02f)
                    ++seen[f];
        }
    for (int f = 0; f < 6; ++f)
        EXPECT_GT(seen[f], 100) << "face " << f;
}

TEST(VxRenderer, SixFacesNeedAnInvertiblePixelTransform)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxRenderer> world = equirect();
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    Matrix flat;
    flat[0][0] = 0.0;
    VxAgent agent(p, &flat, true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(world->getNimbrel(agent));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VxRenderer::doSixFaceRender: can't invert pixel transform, so no render will be produced.\n");
}

/// A colour layer that notes whether the camera of each pull applies depth
/// of field.
class DepthOfFieldProbe : public ColorSource {
public:
    DepthOfFieldProbe(std::vector<bool>* seen) : ColorSource(1, 1, 1, 1, 204, 204), seen(seen) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new DepthOfFieldProbe(*this)); }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        const VxRenderParameters* p = agent.renderParameters;
        seen->push_back(p && p->camera && p->camera->getApplyDOF());
        return ColorSource::getNimbrel(agent);
    }

private:
    std::vector<bool>* seen;
};

TEST(VxRenderer, EveryFaceAppliesDepthOfFieldWhenTheRendersCameraDoes)
{
    // The faces start from the renderer's camera and also take depth of field
    // from the camera of the render parameters.
    struct Case {
        bool own, asked, faces;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (const Case& c : cases) {
        std::vector<bool> seen;
        KWPtr<VxGroup> group(new VxGroup());
        group->setLayerOrder(false);
        KWPtr<VxGeode> probe(new VxGeode(KWPtr<VxImageSource>(new DepthOfFieldProbe(&seen))));
        probe->transform = layerAt(-102, -102, -100);
        group->addChild(probe);
        KWPtr<VxSimpleCamera> own(new VxSimpleCamera());
        own->setCameraModel(kCameraModelViewpoint);
        own->setAngleOfView(90);
        own->setFilmback(KWVector2<double>(128, 128));
        own->setApplyDOF(c.own);
        VxRenderer world;
        world.setScene(KWPtr<VxSceneObject>(group));
        world.setCamera(KWPtr<VxCamera>(own));
        world.applyRenderToEquirect(64, 32);

        KWPtr<VxSimpleCamera> outer(new VxSimpleCamera());
        outer->setApplyDOF(c.asked);
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(cpu.get());
        p.camera = outer.get();
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        world.getNimbrel(agent);
        ASSERT_FALSE(seen.empty()) << c.own << c.asked;
        for (bool applied : seen)
            EXPECT_EQ(applied, c.faces) << "own " << c.own << ", asked " << c.asked;
        EXPECT_EQ(own->getApplyDOF(), c.own) << "the renderer's own camera is left as it was";
    }
}

TEST(VxRenderer, OneRendererPulledOnSeveralThreads)
{
    // Pulls work in render instances of their own: two threads pull the same
    // renderer while a third reads its settings.
    KWPtr<VxRenderer> world = layers2d();
    std::atomic<bool> done{false};
    std::thread reader([&]() {
        int reads = 0;
        while (!done.load()) {
            reads += world->getBlendBackground() ? 1 : 0;
            reads += world->pixelTransformSupport(VxRenderParameters()) == 6 ? 1 : 0;
            reads += world->getRootTransform().isIdentity() ? 1 : 0;
        }
        EXPECT_GE(reads, 0);
    });
    const auto pull = [&]() {
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        for (int i = 0; i < 3; ++i)
            checkLayers2d(render(cpu.get(), *world));
    };
    std::thread a(pull), b(pull);
    a.join();
    b.join();
    done = true;
    reader.join();
}

class VxRendererGL : public plexa::test::GLContextTest {};

TEST_F(VxRendererGL, LayersWithGL)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    KWPtr<VxRenderer> world = layers2d();
    checkLayers2d(render(gl.get(), *world));
}

TEST_F(VxRendererGL, ALayerSeenEdgeOnIsALineOnlyWhenSliversAreOn)
{
    NBRef<NBRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkSlivers(gl.get());
}

TEST_F(VxRendererGL, TheRenderersClipPlanesCutTheLayers)
{
    NBRef<NBRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkClipPlanes(gl.get());
}

TEST_F(VxRendererGL, GoldenImagesWithGL)
{
    if (plexa::test::updatingGoldenImages())
        return; // the processor's renders are the reference
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    KWPtr<VxRenderer> full = layers2dFull();
    compareWithGolden(render(gl.get(), *full), "layers2d");
    KWPtr<VxRenderer> sphere = equirect();
    compareWithGolden(renderSize(gl.get(), *sphere, 512, 256), "equirect");
    KWPtr<VxRenderer> depth = depth3d();
    compareWithGolden(render(gl.get(), *depth), "depth3d");
}

TEST_F(VxRendererGL, GoldenCameraFacingLayersWithGL)
{
    if (plexa::test::updatingGoldenImages())
        return; // the processor's render is the reference
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    KWPtr<VxRenderer> world = facing3d();
    const Rendered r = render(gl.get(), *world);
    dumpIfAsked(r, "facing3d_gl");
    checkFacing3d(r);
    compareWithGolden(r, "facing3d");
}

} // namespace

// ---- Memory estimate (the scene renderer's desperation check) ----

namespace vxrenderer_memory_test {

/// A source that reports a fixed number of bytes, counted once per hash.
class SizedSource : public VxImageSource {
public:
    SizedSource(std::uint64_t bytes, std::uint64_t id) : bytes(bytes), id(id) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new SizedSource(*this)); }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override
    {
        return counted.insert(KWHash128(0, 0, 0, static_cast<std::uint32_t>(id))).second ? bytes : 0;
    }
    std::uint64_t bytes, id;
};

TEST(VxRenderer, MemoryEstimateSumsTheWorldsImagesOnce)
{
    KWPtr<VxGroup> inner(new VxGroup());
    inner->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new SizedSource(250, 2))))));
    inner->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new SizedSource(250, 2)))))); // same image
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new SizedSource(100, 1))))));
    root->addChild(KWPtr<VxSceneObject>(inner));
    VxRenderer renderer;
    renderer.setScene(KWPtr<VxSceneObject>(root));
    std::set<KWHash128> counted;
    EXPECT_EQ(renderer.estimateRenderMemory(counted), 350u);
    EXPECT_EQ(renderer.estimateRenderMemory(counted), 0u) << "everything already counted";
    VxRenderer empty;
    std::set<KWHash128> none;
    EXPECT_EQ(empty.estimateRenderMemory(none), 0u);
}

} // namespace vxrenderer_memory_test
