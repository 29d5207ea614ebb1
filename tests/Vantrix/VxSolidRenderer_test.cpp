// The solid renderer's set-up and tile arithmetic: the process-wide sample
// count and tile edge found on llvmpipe, the tile counts of an output, the
// tile projection that makes a padded tile fill its viewport, and the
// transparency decision between peeling and painter's mode; translucent
// squares peeled in layers and drawn back to front against their worked
// composite.

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxFBOCompositor.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxNbSolidRendererNode.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSSAASolidRenderer.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSolidRenderer.h>
#include <Vantrix/VxTextureCoordinator.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMetric.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TexturePool.h>

#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <iostream>
#include <sstream>

namespace GLe = Rasterine::GLenums;

namespace {

class VxSolidRendererGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererGL, SetUpFindsTheWorkingSamplesAndTileEdgeOfTheContext)
{
    VxSolidRenderer renderer;
    // llvmpipe: GL_MAX_SAMPLES 4, and 4-sample RGBA16F with 32-bit depth at
    // 1024 is complete; the configured 1 GiB gives the largest tile edge.
    EXPECT_EQ(VxSolidRenderer::maxSamples(), 4);
    EXPECT_EQ(VxSolidRenderer::tileSize(), 1024);
    Rasterine::GL gl;
    EXPECT_EQ(VxSolidRenderer::seamlessCubeMapAvailable(), gl.hasExtension("GL_ARB_seamless_cube_map"));
    EXPECT_EQ(renderer.seamlessCubeMaps, VxSolidRenderer::seamlessCubeMapAvailable());
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidRendererGL, ProbeLowersAnUnworkableCountAndReportsAnUnexpectedStatus)
{
    Rasterine::GL gl;
    EXPECT_EQ(VxSolidRenderer::probeWorkingSamples(gl, 4, 64), 4);
    EXPECT_EQ(VxSolidRenderer::probeWorkingSamples(gl, 0, 64), 0);
    // Counts above the context's are clamped by the renderbuffer, so the
    // probe still ends complete at a count the context takes.
    EXPECT_GE(VxSolidRenderer::probeWorkingSamples(gl, 8, 64), 1);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST(VxSolidRenderer, TileEdgeFollowsTheBudget)
{
    struct Case {
        std::int64_t budget;
        std::int32_t samples;
        std::int32_t edge;
    };
    const Case cases[] = {
        {VxSolidRenderer::textureBudgetForMemory(1024), 4, 1024}, // 484 MB over 116 bytes: 2043 → 1024
        {VxSolidRenderer::textureBudgetForMemory(128), 4, 256},   // 14.7 MB over 116 bytes: 355 → 256
        {VxSolidRenderer::textureBudgetForMemory(101), 0, 128},   // 100 MB (even): half is 50 MB, no budget
        {VxSolidRenderer::textureBudgetForMemory(100), 0, 128},   // exactly 50 MB: no budget
        {0, 4, 128},
        {-5, 0, 128},
        {1000000 * 116, 4, 512}, // sqrt(1e6) = 1000 → 512
        {1048576 * 36, 0, 1024}, // exactly 1024 × 1024 at no samples
        {1000000 * 36, 0, 512},  // sqrt = 1000
        {100 * 100 * 36, 0, 128},
    };
    EXPECT_EQ(VxSolidRenderer::textureBudgetForMemory(1024), 484442112);
    EXPECT_EQ(VxSolidRenderer::textureBudgetForMemory(1025), 484442112); // rounded down to even
    EXPECT_EQ(VxSolidRenderer::textureBudgetForMemory(100), 0);
    for (const Case& c : cases)
        EXPECT_EQ(VxSolidRenderer::tileSizeForBudget(c.budget, c.samples), c.edge)
            << "budget " << c.budget << " samples " << c.samples;
}

TEST(VxSolidRenderer, TileCountsCoverTheOutput)
{
    struct Case {
        std::uint32_t w, h, tile, columns, rows;
    };
    const Case cases[] = {
        {1500, 700, 1024, 2, 1}, {1024, 1024, 1024, 1, 1}, {1025, 1, 1024, 2, 1},
        {1, 1, 128, 1, 1},       {0, 10, 128, 0, 1},       {3000, 2049, 1024, 3, 3},
    };
    for (const Case& c : cases) {
        std::uint32_t columns = 99, rows = 99;
        VxSolidRenderer::tileCounts(c.w, c.h, c.tile, c.tile, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.w << " × " << c.h;
        EXPECT_EQ(rows, c.rows) << c.w << " × " << c.h;
    }
}

/// Where the projection puts an output pixel centre (px, py), in the
/// viewport's normalised coordinates.
KWVector4<double> project(const KWMatrix44Tmpl<double>& p, double px, double py, int fullW, int fullH)
{
    const KWVector4<double> v(2.0 * px / fullW - 1.0, 2.0 * py / fullH - 1.0, 0.0, 1.0);
    return p.transform(v);
}

class VxSolidRendererTiles : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererTiles, TileProjectionMakesThePaddedTileFillTheViewport)
{
    VxSolidRenderer renderer;
    struct Case {
        int x, y, tile, fullW, fullH, padding;
    };
    const Case cases[] = {
        {0, 0, 1024, 1500, 700, 0}, {1, 0, 1024, 1500, 700, 0}, {1, 2, 256, 1000, 900, 16},
        {0, 0, 64, 64, 64, 0},      {0, 0, 64, 64, 64, 8},
    };
    for (const Case& c : cases) {
        const KWMatrix44Tmpl<double> p =
            renderer.tileProjection(c.x, c.y, c.tile, c.tile, c.fullW, c.fullH, c.padding);
        const double span = c.tile + 2.0 * c.padding;
        // The padded tile's lower left and upper right corners in output
        // pixels land on the viewport's corners.
        const double left = c.x * c.tile - c.padding, bottom = c.y * c.tile - c.padding;
        const KWVector4<double> lo = project(p, left, bottom, c.fullW, c.fullH);
        const KWVector4<double> hi = project(p, left + span, bottom + span, c.fullW, c.fullH);
        EXPECT_NEAR(lo[0], -1.0, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(lo[1], -1.0, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(hi[0], 1.0, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(hi[1], 1.0, 1e-12) << c.x << "," << c.y;
    }
}

TEST_F(VxSolidRendererTiles, SetUpTileLoadsTheTileProjectionAndViewport)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, 40, 40);
    target.bind(gl);
    VxSolidRenderer renderer;
    renderer.clearColor[0] = 0.5;
    renderer.setupTile(gl, 1, 0, 16, 16, 40, 24, 4);
    int viewport[4] = {};
    gl.getIntegerv(GLe::kViewport, viewport);
    EXPECT_EQ(viewport[2], 24);
    EXPECT_EQ(viewport[3], 24);
    double column[16];
    gl.getDoublev(GLe::kProjectionMatrix, column);
    const KWMatrix44Tmpl<double> p = renderer.tileProjection(1, 0, 16, 16, 40, 24, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(column[4 * c + r], p(r, c), 1e-6) << r << "," << c; // GL keeps floats
    unsigned char pixel[4] = {};
    gl.readPixels(2, 2, 1, 1, GLe::kRGBA, GLe::kUnsignedByte, pixel);
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidRendererTiles, SampleCountIsLoweredToTheWorkingCountAndNullIsRefused)
{
    VxSolidRenderer renderer;
    const std::uint32_t sixteen = 16, two = 2;
    renderer.setRenderingParameter(kSolidRendererSampleCount, &sixteen);
    EXPECT_EQ(renderer.sampleCount, static_cast<std::uint32_t>(VxSolidRenderer::maxSamples()));
    renderer.setRenderingParameter(kSolidRendererSampleCount, &two);
    EXPECT_EQ(renderer.sampleCount, 2u);
    renderer.setRenderingParameter(kSolidRendererSupersampling, &sixteen);
    EXPECT_EQ(renderer.sampleCount, 2u);

    std::ostringstream captured;
    std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
    renderer.setRenderingParameter(kSolidRendererSampleCount, nullptr);
    std::cerr.rdbuf(previous);
    EXPECT_EQ(captured.str(), "Invalid object type sent to VxSolidRenderer::setRenderingParameter()\n");
    EXPECT_EQ(renderer.sampleCount, 2u);
}

// A renderer that replaces how the whole scene is drawn: a caller holding
// the base draws through it.
class CountingSceneRenderer : public VxSolidRenderer {
public:
    void renderScene(Rasterine::GL&, VxSceneObject* scene, VxTextureCoordinator*, int width, int height) override
    {
        ++calls;
        lastScene = scene;
        lastWidth = width;
        lastHeight = height;
    }
    int calls = 0;
    VxSceneObject* lastScene = nullptr;
    int lastWidth = 0, lastHeight = 0;
};

TEST_F(VxSolidRendererTiles, ASubclassDrawsTheWholeSceneInPlaceOfTheBase)
{
    CountingSceneRenderer counting;
    VxSolidRenderer& renderer = counting;
    Rasterine::GL gl;
    renderer.renderScene(gl, nullptr, nullptr, 64, 32);
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(counting.lastWidth, 64);
    EXPECT_EQ(counting.lastHeight, 32);
}

/// The vtable slot of a virtual member function; -1 for a non-virtual one.
/// The Itanium C++ ABI keeps a virtual's pointer-to-member as 1 + its byte
/// offset in the vtable; its ARM form (32- and 64-bit ARM) keeps the plain
/// offset and marks a virtual by the low bit of the adjustment instead.
template <typename F>
long vtableSlot(F f)
{
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(F) == sizeof(Representation));
    Representation r{};
    std::memcpy(&r, &f, sizeof r);
#if defined(__arm__) || defined(__aarch64__)
    if ((r.adjustment & 1) == 0)
        return -1;
    return static_cast<long>(r.ptr / sizeof(void*));
#else
    if ((r.ptr & 1u) == 0)
        return -1;
    return static_cast<long>((r.ptr - 1) / sizeof(void*));
#endif
}

// Subclasses built against the renderer (the supersampling renderer among
// them) rely on the order of its virtual operations: after the destructor's
// two slots, the whole-scene draw, the rendering parameters, the padded tile
// size, the tile set-up, the tile pass, the tile placement, the tile size
// and the depth-of-field blur, the renderer's own hooks after those.
TEST(VxSolidRenderer, TheVirtualOperationsKeepTheirSlotOrder)
{
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::renderScene), 2);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::setRenderingParameter), 3);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::getFullSizePaddedTileSize), 4);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::setupTile), 5);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::renderTile), 6);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::drawTile), 7);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::getTileSize), 8);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::depthBlur), 9);
    EXPECT_GT(vtableSlot(&VxSolidRenderer::downsampleTile), 9);
    EXPECT_GT(vtableSlot(&VxSolidRenderer::tileScale), 9);
    EXPECT_GT(vtableSlot(&VxSolidRenderer::needsMultipass), 9);
    EXPECT_EQ(vtableSlot(&VxSolidRenderer::setupClipPlanes), -1) << "not a virtual";
}

// The supersampling renderer keeps the renderer's order and adds its
// padded tile padding as its own first virtual operation after them.
TEST(VxSolidRenderer, TheSupersamplingRendererAddsItsPaddingAfterTheRenderersOperations)
{
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::setRenderingParameter), 3);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::getFullSizePaddedTileSize), 4);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::setupTile), 5);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::renderTile), 6);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::getTileSize), 8);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::depthBlur), 9);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::getSuperSampledTilePadding),
              vtableSlot(&VxSolidRenderer::needsMultipass) + 1);
    // The scene and each tile are drawn by the renderer's own operations:
    // not overridden, their members stay the renderer's, in their slots.
    static_assert(std::is_same_v<decltype(&VxSSAASolidRenderer::renderScene), decltype(&VxSolidRenderer::renderScene)>);
    static_assert(std::is_same_v<decltype(&VxSSAASolidRenderer::drawTile), decltype(&VxSolidRenderer::drawTile)>);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::renderScene), 2);
    EXPECT_EQ(vtableSlot(&VxSSAASolidRenderer::drawTile), 7);
}

TEST_F(VxSolidRendererTiles, MaxTransparencyLayersStayWithinTheLayerArray)
{
    VxSolidRenderer renderer;
    EXPECT_EQ(renderer.maxTransparencyLayers, 5);
    const int cases[][2] = {{0, 0}, {5, 5}, {4, 4}, {8, 8}, {9, 8}, {100, 8}, {-1, 0}};
    for (const auto& c : cases) {
        renderer.setMaxTransparencyLayers(c[0]);
        EXPECT_EQ(renderer.maxTransparencyLayers, c[1]) << c[0];
    }
}

TEST_F(VxSolidRendererTiles, TransparencyChoosesPeelingOrPaintersMode)
{
    struct Case {
        int maxLayers, transparency;
        bool texture;
        int passKind;
        int layersBefore;
        int layers;
        bool painters;
        bool peeling;
    };
    const Case cases[] = {
        {5, 1, false, 0, 0, 5, false, true},  // transparent texels peel five layers
        {5, 0, true, 0, 0, 5, false, true},   // the coordinator's flag counts as texels
        {5, 1, false, 1, 0, 5, false, false}, // a shadow-caster pass does not peel
        {5, 2, false, 0, 3, 0, true, false},  // uniform transparency: painter's mode
        {5, 0, false, 0, 3, 0, false, false},
        {1, 1, false, 0, 0, 0, false, false}, // one layer or none: the count keeps its value
        {0, 1, false, 0, 3, 3, false, true},
        {4, 1, false, 0, 0, 4, false, true},
    };
    for (const Case& c : cases) {
        VxSolidRenderer renderer;
        EXPECT_EQ(renderer.depthPeel.count, 0);
        renderer.sampleCount = 4;
        renderer.setMaxTransparencyLayers(c.maxLayers);
        renderer.passKind = c.passKind;
        renderer.depthPeel.count = c.layersBefore;
        renderer.applyTransparency(c.transparency, c.texture);
        EXPECT_EQ(renderer.depthPeel.count, c.layers) << c.maxLayers << "/" << c.transparency;
        EXPECT_EQ(renderer.painters.enabled, c.painters) << c.maxLayers << "/" << c.transparency;
        EXPECT_EQ(renderer.peeling(), c.peeling) << c.maxLayers << "/" << c.transparency;
        if (c.painters) {
            EXPECT_EQ(renderer.painters.compositorSampleCount, 4);
        }
    }
    // Painter's mode stays on for later renders of the same renderer.
    VxSolidRenderer renderer;
    renderer.applyTransparency(2, false);
    renderer.applyTransparency(0, false);
    EXPECT_TRUE(renderer.painters.enabled);
}

namespace peel {

using Matrix = KWMatrix44Tmpl<double>;
constexpr int kSize = 64;

/// A translucent square facing the eye at world depth z, in a flat colour
/// under an ambient light of intensity 1 (so it shows its colour).
struct Quad {
    double x0, y0, x1, y1, z;
    std::array<double, 3> color;
    double alpha;
};

KWPtr<VxGroup> quadScene(const std::vector<Quad>& quads)
{
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.intensity = 1.0;
    ambient.castsShadows = false;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    for (const Quad& q : quads) {
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        VxMaterialAlpha alpha;
        alpha.first = q.alpha;
        material->setAlpha(alpha);
        KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
        material->appendLayer(diffuse);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material.get(), diffuse);
        diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
        material->addUniformValue(u.color, q.color[0], q.color[1], q.color[2], 1.0);
        material->addUniformValue(u.diffuseAlpha, 1.0);
        material->addUniformValue(u.diffuseIntensity, 1.0);
        root->addChild(KWPtr<VxSceneObject>(material));
        KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
        // Corners clockwise seen from the eye (+z).
        mesh->addTriangle(q.x0, q.y0, q.z, q.x0, q.y1, q.z, q.x1, q.y1, q.z);
        mesh->addTriangle(q.x0, q.y0, q.z, q.x1, q.y1, q.z, q.x1, q.y0, q.z);
        root->addChild(KWPtr<VxSceneObject>(mesh));
    }
    return root;
}

/// Premultiplied "over" of the quads covering the pixel centre (px, py),
/// nearest first, worked without the renderer.
std::array<double, 4> expectedAt(const std::vector<Quad>& quads, double px, double py)
{
    std::vector<const Quad*> covering;
    for (const Quad& q : quads)
        if (px > q.x0 && px < q.x1 && py > q.y0 && py < q.y1)
            covering.push_back(&q);
    std::sort(covering.begin(), covering.end(), [](const Quad* a, const Quad* b) { return a->z > b->z; });
    std::array<double, 4> out{0, 0, 0, 0};
    for (const Quad* q : covering) {
        const double t = 1 - out[3];
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(c)] += t * q->alpha * q->color[static_cast<std::size_t>(c)];
        out[3] += t * q->alpha;
    }
    return out;
}

struct Picture {
    std::vector<float> rgba;
    VxSolidRenderer::Statistics stats;
    float at(int x, int y, int c) const { return rgba[static_cast<std::size_t>((y * kSize + x) * 4 + c)]; }
};

/// The scene drawn by a renderer seen orthographically, one eye unit a
/// pixel, the picture's centre at the world origin.
Picture render(VxSolidRenderer& renderer, VxSceneObject* scene, VxTextureCoordinator* coordinator)
{
    Rasterine::GL gl;
    VxNbSolidRendererNode::prepareAllLights(scene);
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), Matrix());
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    auto texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, kSize, kSize, GLe::kRGBA32F));
    // With a depth buffer of its own (float depth, which the depth-texture
    // counts below leave out): an untiled render draws straight into the
    // framebuffer bound at the call, this one.
    const Rasterine::TextureHandle depth = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, kSize, kSize, GLe::kDepthComponent32F));
    Rasterine::Framebuffer output(gl);
    output.attachTexture(gl, GLe::kColorAttachment0, texture);
    output.attachTexture(gl, GLe::kDepthAttachment, depth);
    renderer.setOutputFbo(output.name());
    renderer.setOutputToFbo(true);
    output.bind(gl);
    Matrix view;
    view(2, 3) = -500.0;
    renderer.setModelViewMatrix(view);
    Matrix p; // eye x, y in −32 … 32 and depth −400 … −600 onto −1 … 1
    p(0, 0) = p(1, 1) = 2.0 / kSize;
    p(2, 2) = -0.01;
    p(2, 3) = -5.0;
    renderer.setProjectionMatrix(p);
    renderer.renderScene(gl, scene, coordinator, kSize, kSize);
    Picture picture;
    picture.stats = renderer.statistics();
    picture.rgba.resize(static_cast<std::size_t>(kSize) * kSize * 4);
    output.bind(gl);
    gl.readPixels(0, 0, kSize, kSize, GLe::kRGBA, GLe::kFloat, picture.rgba.data());
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
    return picture;
}

/// Three overlapping translucent squares, listed nearest first, so that a
/// render trusting the depth test alone hides the farther ones.
const std::vector<Quad>& quads()
{
    static const std::vector<Quad> q{
        {-20, -20, 10, 10, 30, {0.9, 0.2, 0.1}, 0.5},
        {-10, -10, 20, 20, 0, {0.1, 0.8, 0.2}, 0.6},
        {-25, 0, 25, 25, -30, {0.2, 0.3, 0.9}, 0.7},
    };
    return q;
}

double worstError(const Picture& picture)
{
    double worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const auto want = expectedAt(quads(), x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(double(picture.at(x, y, c)) - want[static_cast<std::size_t>(c)]));
        }
    return worst;
}

/// The picture as 8-bit RGBA, top row first.
std::shared_ptr<KWBitmap> toBitmap(const Picture& picture)
{
    auto bitmap = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < kSize; ++y) {
        auto* row = static_cast<unsigned char*>(bitmap->getRowAddress(kSize - 1 - y));
        for (int x = 0; x < kSize * 4; ++x)
            row[x] = static_cast<unsigned char>(std::lround(
                std::clamp(double(picture.rgba[static_cast<std::size_t>(y * kSize * 4 + x)]), 0.0, 1.0) * 255));
    }
    return bitmap;
}

class VxSolidRendererPeel : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererPeel, PeeledLayersCompositeTranslucentSolidsInDepthOrder)
{
    KWPtr<VxGroup> scene = quadScene(quads());
    // The texture flag makes the render peel; uniform transparency alone
    // makes it draw back to front; both meet the worked composite.
    struct Case {
        const char* what;
        bool texture;
        std::uint32_t samples;
        int layers;
        bool painters;
        double transp;
    };
    for (const Case& c : {Case{"peeled", true, 0, 5, false, 1.0}, Case{"peeled, multisampled", true, 4, 5, false, 1.0},
                          Case{"painter's", false, 0, 0, true, 0.0}, Case{"painter's, multisampled", false, 4, 0, true, 0.0}}) {
        SCOPED_TRACE(c.what);
        VxSolidRenderer renderer;
        renderer.setRenderingParameter(kSolidRendererSampleCount, &c.samples);
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(c.texture);
        const std::size_t before = VxSolidRenderer::metricSamples("transp").size();
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.peelLayers, c.layers);
        EXPECT_EQ(renderer.painters.enabled, c.painters);
        EXPECT_EQ(renderer.depthPeel.currentLayer, 0);
        const std::vector<double> transp = VxSolidRenderer::metricSamples("transp");
        ASSERT_FALSE(transp.empty());
        if (before < KWMetric::kHistory) {
            EXPECT_EQ(transp.size(), before + 1);
        }
        EXPECT_EQ(transp.back(), c.transp);
        // Multisampling softens only the squares' edges.
        double worst = 0;
        int edges = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double px = x + 0.5 - kSize / 2.0, py = y + 0.5 - kSize / 2.0;
                bool nearEdge = false;
                for (const Quad& q : quads())
                    for (double e : {q.x0, q.x1})
                        nearEdge = nearEdge || (std::fabs(px - e) < 1 && py > q.y0 - 1 && py < q.y1 + 1);
                for (const Quad& q : quads())
                    for (double e : {q.y0, q.y1})
                        nearEdge = nearEdge || (std::fabs(py - e) < 1 && px > q.x0 - 1 && px < q.x1 + 1);
                if (nearEdge && c.samples > 1) {
                    ++edges;
                    continue;
                }
                const auto want = expectedAt(quads(), px, py);
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(double(picture.at(x, y, k)) - want[static_cast<std::size_t>(k)]));
            }
        EXPECT_LT(worst, 3e-3);
        // Single-sampled, peeling and painter's mode both meet one golden.
        if (c.samples == 0)
            plexa::test::expectGoldenImage(toBitmap(picture),
                                           std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/solid-quads-peeled.png"),
                                           c.what);
    }
    // Trusting the depth test alone (one layer allowed: no decision) hides
    // the farther squares behind the nearest one.
    VxSolidRenderer plain;
    plain.setMaxTransparencyLayers(1);
    VxTextureCoordinator coordinator;
    coordinator.setAnyTextureWithTransparency(true);
    const Picture picture = render(plain, scene.get(), &coordinator);
    EXPECT_EQ(picture.stats.peelLayers, 0);
    EXPECT_GT(worstError(picture), 0.1);
}

/// An opaque white square (x and y −16 … 16) out of focus: the eye 500
/// from it, the focus range 0 … 100, so that its circle of confusion is
/// (500 − 100) × aperture / 500 = 4 output pixels; the empty background
/// keeps radius 0.
void outOfFocus(VxSolidRenderer& renderer)
{
    renderer.dof.apply = true;
    Matrix p; // as render() projects
    p(0, 0) = p(1, 1) = 2.0 / kSize;
    p(2, 2) = -0.01;
    p(2, 3) = -5.0;
    renderer.dof.projection = p;
    renderer.dof.aperture = 5;
    renderer.dof.focalDistanceNear = 0;
    renderer.dof.focalDistanceFar = 100;
    renderer.dof.farPlane = 1000;
    renderer.dof.filter = 0;
    renderer.dof.filterShape = 0;
    renderer.dof.filterSides = 6;
    renderer.dof.extent.maxRadius = 10;
}

/// The distance over which the middle row rises from 10 % to 90 % of the
/// square's level at the centre, from the left of the picture inwards.
double leftEdgeWidth(const Picture& picture)
{
    const int y = kSize / 2;
    const double level = picture.at(kSize / 2, y, 1);
    const auto crossing = [&](double fraction) {
        for (int x = 0; x + 1 < kSize / 2; ++x) {
            const double here = picture.at(x, y, 1), next = picture.at(x + 1, y, 1);
            if (here < fraction * level && next >= fraction * level)
                return x + (fraction * level - here) / (next - here);
        }
        return 0.0;
    };
    return crossing(0.9) - crossing(0.1);
}

TEST_F(VxSolidRendererPeel, ADepthOfFieldBlursAPeeledTileAsMuchAsAnUnpeeledOne)
{
    // The texture flag makes the render peel the opaque square (it lands in
    // the front layer, the others stay empty): its edge must spread as far
    // as without peeling, at every supersampling factor and for the plain
    // renderer alike.
    KWPtr<VxGroup> scene = quadScene({{-16, -16, 16, 16, 0, {1, 1, 1}, 1.0}});
    const auto draw = [&](VxSolidRenderer& renderer, bool peeled) {
        outOfFocus(renderer);
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(peeled);
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.peelLayers, peeled ? 5 : 0);
        EXPECT_GT(picture.stats.depthBlurs, 0);
        return picture;
    };
    double plainWidth = 0;
    {
        VxSolidRenderer plain;
        const Picture peeled = draw(plain, true), unpeeled = draw(plain, false);
        plainWidth = leftEdgeWidth(unpeeled);
        EXPECT_GT(plainWidth, 2.0) << "the square is blurred";
        EXPECT_NEAR(leftEdgeWidth(peeled), plainWidth, 0.05);
        // The plain renderer's peeled render, as it was before the
        // supersampling renderer placed its layers first.
        plexa::test::expectGoldenImage(
            toBitmap(peeled), std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/solid-square-dof-peeled.png"),
            "plain, peeled");
    }
    struct Case {
        float factor;
        std::uint32_t filter;
        std::uint32_t padding;
    };
    for (const Case& c : {Case{2, 0, 0}, Case{2, 1, 0}, Case{4, 0, 0}, Case{4, 1, 0}, Case{3, 2, 5}}) {
        SCOPED_TRACE("supersampled " + std::to_string(c.factor) + ", filter " + std::to_string(c.filter) +
                     ", padding " + std::to_string(c.padding));
        VxSSAASolidRenderer peeledRenderer, unpeeledRenderer;
        for (VxSSAASolidRenderer* r : {&peeledRenderer, &unpeeledRenderer}) {
            r->setRenderingParameter(kSolidRendererSupersampling, &c.factor);
            r->setRenderingParameter(kSolidRendererFilterKernel, &c.filter);
            r->tilePadding = c.padding;
        }
        const Picture peeled = draw(peeledRenderer, true), unpeeled = draw(unpeeledRenderer, false);
        const double width = leftEdgeWidth(unpeeled);
        EXPECT_GT(width, 0.75 * plainWidth) << "the blur keeps its size in output pixels";
        EXPECT_NEAR(leftEdgeWidth(peeled), width, 0.1);
        // Texel for texel the same picture.
        double worst = 0;
        for (std::size_t i = 0; i < peeled.rgba.size(); ++i)
            worst = std::max(worst, std::fabs(double(peeled.rgba[i]) - unpeeled.rgba[i]));
        EXPECT_LT(worst, 2.0 / 255);
    }
}

TEST_F(VxSolidRendererPeel, APeeledSupersampledTileShowsNothingItsFrontLayerHidesAtItsEdges)
{
    // An opaque red square with a blue one of the same size right behind
    // it, edges between pixel centres: the peel puts the blue square in the
    // second layer under every red sample. Composited where they were
    // drawn and then filtered down, the layers give the unpeeled picture;
    // filtering each layer down first would let the hidden blue through
    // wherever an output pixel is only partly covered (0.5 red over 0.5
    // blue: blue 0.25 and alpha 0.75 where the coverage is a half).
    const double e = 10.3;
    KWPtr<VxGroup> scene =
        quadScene({{-e, -e, e, e, 30, {1, 0, 0}, 1.0}, {-e, -e, e, e, 0, {0, 0, 1}, 1.0}});
    struct Case {
        float factor;
        std::uint32_t filter;
        std::uint32_t padding;
    };
    for (const Case& c : {Case{2, 0, 0}, Case{2, 1, 0}, Case{3, 2, 5}, Case{4, 0, 3}}) {
        SCOPED_TRACE("supersampled " + std::to_string(c.factor) + ", filter " + std::to_string(c.filter) +
                     ", padding " + std::to_string(c.padding));
        Picture pictures[2];
        for (int peeled = 0; peeled < 2; ++peeled) {
            VxSSAASolidRenderer renderer;
            renderer.setRenderingParameter(kSolidRendererSupersampling, &c.factor);
            renderer.setRenderingParameter(kSolidRendererFilterKernel, &c.filter);
            renderer.tilePadding = c.padding;
            VxTextureCoordinator coordinator;
            coordinator.setAnyTextureWithTransparency(peeled == 1);
            pictures[peeled] = render(renderer, scene.get(), &coordinator);
            EXPECT_EQ(pictures[peeled].stats.peelLayers, peeled ? 5 : 0);
            EXPECT_EQ(pictures[peeled].stats.depthBlurs, 0);
        }
        const Picture &unpeeled = pictures[0], &peeled = pictures[1];
        // The edge columns and rows are partly covered in both renders.
        int partial = 0;
        double worst = 0, blue = 0, alphaOverRed = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double a = unpeeled.at(x, y, 3);
                if (a > 0.05 && a < 0.95)
                    ++partial;
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(double(peeled.at(x, y, k)) - unpeeled.at(x, y, k)));
                blue = std::max(blue, double(peeled.at(x, y, 2)));
                // (Lanczos-2 rings below zero outside the edge, where the
                // alpha is clamped and the colour is not.)
                alphaOverRed = std::max(alphaOverRed, double(peeled.at(x, y, 3)) -
                                                          std::clamp(double(peeled.at(x, y, 0)), 0.0, 1.0));
            }
        EXPECT_GE(partial, 4 * 20) << "each side of the square is an edge of partly covered pixels";
        EXPECT_LT(blue, 1.0 / 255) << "the hidden square never shows";
        EXPECT_LT(alphaOverRed, 1.0 / 255) << "the coverage is the red square's alone";
        EXPECT_LT(worst, 1.0 / 255) << "texel for texel the unpeeled picture";
    }
}

TEST_F(VxSolidRendererPeel, AtAFactorOfOneTheBoxTakesOneTapPairAcrossAndThenDown)
{
    // At a factor of 1 the drawn tile has the placed tile's size, so the
    // pass down keeps the size of the pass across: it must still filter
    // down (not across again), and not into the texture it reads. One tap
    // pair at ± 0.5 texel with weights 0.5, sampled linearly, weighs a
    // texel and its two neighbours 1/4, 1/2, 1/4 on each axis.
    KWPtr<VxGroup> scene = quadScene({{-10, -6, 10, 14, 30, {1, 0, 0}, 1.0}});
    VxSolidRenderer plain;
    const Picture sharp = render(plain, scene.get(), nullptr);
    const auto at = [&](int x, int y) {
        return double(sharp.at(std::clamp(x, 0, kSize - 1), std::clamp(y, 0, kSize - 1), 0));
    };
    for (const bool peeled : {false, true}) {
        SCOPED_TRACE(peeled ? "peeled" : "unpeeled");
        VxSSAASolidRenderer renderer;
        const float factor = 1;
        const std::uint32_t box = 0;
        renderer.setRenderingParameter(kSolidRendererSupersampling, &factor);
        renderer.setRenderingParameter(kSolidRendererFilterKernel, &box);
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(peeled);
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.peelLayers, peeled ? 5 : 0);
        const double k[3] = {0.25, 0.5, 0.25};
        double worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                double want = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        want += k[i + 1] * k[j + 1] * at(x + i, y + j);
                worst = std::max(worst, std::fabs(want - picture.at(x, y, 0)));
            }
        EXPECT_LT(worst, 2.0 / 255);
        // The square's left edge (x = −10, pixel 22) across the middle row
        // and its lower edge (y = −6, pixel 26) down the middle column.
        EXPECT_NEAR(picture.at(21, 36, 0), 0.25, 2.0 / 255);
        EXPECT_NEAR(picture.at(22, 36, 0), 0.75, 2.0 / 255);
        EXPECT_NEAR(picture.at(32, 25, 0), 0.25, 2.0 / 255);
        EXPECT_NEAR(picture.at(32, 26, 0), 0.75, 2.0 / 255);
        EXPECT_NEAR(picture.at(32, 36, 0), 1.0, 2.0 / 255);
    }
}

TEST_F(VxSolidRendererPeel, TheDownsamplingPassesTakeTheirTapPairsAtHalfTexelStepsOfTheDrawnTile)
{
    // One opaque red square, its edges off the texel centres at every
    // factor below. The drawn tile is worked out without the renderer (a
    // texel is covered where its centre lies inside), then filtered across
    // and down as the passes do: of an output texel's centre, n tap pairs
    // at ± (i + 0.5) drawn texels, sampled linearly with clamped edges,
    // weighted v_i × 0.5 / Σ v (box 1 / f; Gaussian of σ = f / 2; Lanczos-2
    // sinc(a) sinc(a / 2) at a = (i + 0.5) / f), n = f for the box and
    // 2f for the others. Alpha is clamped after each pass, colour is not.
    const double x0 = -10.3, x1 = 13.7, y0 = -6.2, y1 = 17.4;
    KWPtr<VxGroup> scene = quadScene({{x0, y0, x1, y1, 30, {1, 0, 0}, 1.0}});
    struct Case {
        float factor;
        std::uint32_t filter;
        std::uint32_t padding;
    };
    const auto weightsOf = [](std::uint32_t filter, double f) {
        const int n = filter == 0 ? int(f) : int(2 * f);
        std::vector<double> v;
        for (int i = 0; i < n; ++i) {
            const double u = i + 0.5;
            if (filter == 0) {
                v.push_back(1 / f);
            } else if (filter == 1) {
                const double sigma = f / 2;
                v.push_back(std::exp(-u * u / (2 * sigma * sigma)));
            } else {
                const double a = u / f, pi = 3.14159265358979323846;
                v.push_back(a <= 2 ? std::sin(pi * a) / (pi * a) * std::sin(pi * a / 2) / (pi * a / 2) : 0.0);
            }
        }
        double total = 0;
        for (double x : v)
            total += x;
        for (double& x : v)
            x *= 0.5 / total;
        return v;
    };
    // One axis: the drawn texels of [lo, hi] in a padded tile of
    // (kSize + 2p) × f texels, brought to the kSize output texels.
    const auto axis = [](double lo, double hi, double f, int p, const std::vector<double>& weights) {
        const int drawn = int((kSize + 2 * p) * f), placed = kSize + 2 * p;
        std::vector<double> s(static_cast<std::size_t>(drawn));
        for (int i = 0; i < drawn; ++i) {
            const double centre = (i + 0.5) / f - kSize / 2.0 - p;
            s[static_cast<std::size_t>(i)] = centre > lo && centre < hi ? 1.0 : 0.0;
        }
        const auto texel = [&](int i) { return s[static_cast<std::size_t>(std::clamp(i, 0, drawn - 1))]; };
        const auto linear = [&](double t) {
            const double k = std::floor(t - 0.5), frac = t - 0.5 - k;
            return (1 - frac) * texel(int(k)) + frac * texel(int(k) + 1);
        };
        std::vector<double> out(kSize);
        for (int x = 0; x < kSize; ++x) {
            const double c = (x + p + 0.5) / placed * drawn;
            double sum = 0;
            for (std::size_t i = 0; i < weights.size(); ++i)
                sum += weights[i] * (linear(c + (double(i) + 0.5)) + linear(c - (double(i) + 0.5)));
            out[static_cast<std::size_t>(x)] = sum;
        }
        return out;
    };
    for (const Case& c : {Case{2, 0, 0}, Case{3, 1, 0}, Case{4, 2, 3}, Case{5.5f, 2, 0}, Case{6, 2, 0},
                          Case{8, 1, 0}, Case{8, 0, 2}}) {
        SCOPED_TRACE("supersampled " + std::to_string(c.factor) + ", filter " + std::to_string(c.filter) +
                     ", padding " + std::to_string(c.padding));
        VxSSAASolidRenderer renderer;
        renderer.setRenderingParameter(kSolidRendererSupersampling, &c.factor);
        renderer.setRenderingParameter(kSolidRendererFilterKernel, &c.filter);
        renderer.tilePadding = c.padding;
        VxTextureCoordinator coordinator;
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.tiles, 1);
        const std::vector<double> weights = weightsOf(c.filter, c.factor);
        const std::vector<double> across = axis(x0, x1, c.factor, int(c.padding), weights);
        const std::vector<double> down = axis(y0, y1, c.factor, int(c.padding), weights);
        double worst = 0;
        int partial = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double ax = across[static_cast<std::size_t>(x)], ay = down[static_cast<std::size_t>(y)];
                const double red = ax * ay, alpha = std::clamp(std::clamp(ax, 0.0, 1.0) * ay, 0.0, 1.0);
                partial += red > 0.05 && red < 0.95 ? 1 : 0;
                worst = std::max({worst, std::fabs(picture.at(x, y, 0) - red), std::fabs(picture.at(x, y, 3) - alpha),
                                  std::fabs(double(picture.at(x, y, 1))), std::fabs(double(picture.at(x, y, 2)))});
            }
        EXPECT_GE(partial, 4 * 20) << "the square's four edges are filtered";
        EXPECT_LT(worst, 2.0 / 255);
    }
}

TEST_F(VxSolidRendererPeel, WithoutPeelingOrPaintersOrderEachPixelKeepsItsNearestSolidInAnyOrder)
{
    // No transparency decision (at most one layer allowed): nothing blends,
    // each pixel holds the nearest square's own colour and alpha, whether
    // the scene lists the squares nearest first or farthest first.
    const std::vector<Quad> farthestFirst(quads().rbegin(), quads().rend());
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "farthest first" : "nearest first");
        KWPtr<VxGroup> scene = quadScene(reversed ? farthestFirst : quads());
        VxSolidRenderer renderer;
        renderer.setMaxTransparencyLayers(1);
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(true);
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.peelLayers, 0);
        EXPECT_FALSE(renderer.painters.enabled);
        double worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double px = x + 0.5 - kSize / 2.0, py = y + 0.5 - kSize / 2.0;
                const Quad* nearest = nullptr;
                for (const Quad& q : quads())
                    if (px > q.x0 && px < q.x1 && py > q.y0 && py < q.y1 && (!nearest || q.z > nearest->z))
                        nearest = &q;
                for (int c = 0; c < 4; ++c) {
                    const double want = !nearest ? 0.0
                                        : c == 3 ? nearest->alpha
                                                 : nearest->alpha * nearest->color[static_cast<std::size_t>(c)];
                    worst = std::max(worst, std::fabs(double(picture.at(x, y, c)) - want));
                }
            }
        EXPECT_LT(worst, 3e-3);
    }
}

/// Real GL calls with the scissor test's switching-on counted and, when a
/// test names one, a GL renderer name of the test's own.
struct ScissorWatch {
    static inline int enables = 0;
    static inline const char* renderer = nullptr;
    static void enable(unsigned c)
    {
        if (c == GLe::kScissorTest)
            ++enables;
        Rasterine::GL::defaultDispatch().enable(c);
    }
    static const unsigned char* getString(unsigned p)
    {
        if (p == GLe::kRenderer && renderer)
            return reinterpret_cast<const unsigned char*>(renderer);
        return Rasterine::GL::defaultDispatch().getString(p);
    }
    static const Rasterine::GL::Dispatch& table()
    {
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
            d.enable = &ScissorWatch::enable;
            d.getString = &ScissorWatch::getString;
            return d;
        }();
        return t;
    }
};

/// Real GL calls with the depth textures given storage noted by name (a
/// texture is specified again when the pool hands it out, and once more when
/// it is made: the names count textures, not calls).
struct DepthTextureWatch {
    static inline std::set<int> textures;
    static void texImage2D(unsigned target, int level, int internalFormat, int w, int h, int border, unsigned format,
                           unsigned type, const void* pixels)
    {
        const Rasterine::GL::Dispatch& gl = Rasterine::GL::defaultDispatch();
        if (internalFormat == GLe::kDepthComponent32) {
            int name = 0;
            gl.getIntegerv(GLe::kTextureBinding2D, &name);
            textures.insert(name);
        }
        gl.texImage2D(target, level, internalFormat, w, h, border, format, type, pixels);
    }
    static int made() { return static_cast<int>(textures.size()); }
    static const Rasterine::GL::Dispatch& table()
    {
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
            d.texImage2D = &DepthTextureWatch::texImage2D;
            return d;
        }();
        return t;
    }
};

// A tile's depth textures are made only for what reads them: a multisampled
// tile draws with its renderbuffers' depth; a single-sampled one draws with
// a depth texture; a single-sampled peel alternates two; painter's order
// asked for with multisampling draws through its compositor, whose own
// buffers carry the depth, and its tile takes none.
TEST_F(VxSolidRendererPeel, ATilesDepthTexturesAreMadeOnlyWhenSomethingReadsThem)
{
    std::vector<Quad> opaque = quads();
    for (Quad& q : opaque)
        q.alpha = 1.0;
    // What a compositor of the tile's size makes of its own.
    int compositorsOwn = 0;
    {
        Rasterine::GL gl;
        gl.viewport(0, 0, kSize, kSize);
        Rasterine::clearTexturePool();
        DepthTextureWatch::textures.clear();
        {
            Rasterine::GL::DispatchOverride watch(DepthTextureWatch::table());
            const VxFBOCompositor compositor(4);
        }
        compositorsOwn = DepthTextureWatch::made();
    }
    ASSERT_GT(compositorsOwn, 0);
    enum class Mode { Opaque, Peeled, Painters };
    struct Case {
        const char* what;
        std::uint32_t samples;
        Mode mode;
        int tilesDepthTextures;
    };
    for (const Case& c : {Case{"multisampled", 4, Mode::Opaque, 0}, Case{"single-sampled", 0, Mode::Opaque, 1},
                          Case{"multisampled and peeled", 4, Mode::Peeled, 1},
                          Case{"single-sampled and peeled", 0, Mode::Peeled, 2},
                          Case{"painter's order asked for with multisampling", 4, Mode::Painters, 0},
                          Case{"single-sampled painter's order", 0, Mode::Painters, 1}}) {
        SCOPED_TRACE(c.what);
        const std::vector<Quad>& squares = c.mode == Mode::Opaque ? opaque : quads();
        KWPtr<VxGroup> scene = quadScene(squares);
        VxSolidRenderer renderer;
        renderer.setRenderingParameter(kSolidRendererSampleCount, &c.samples);
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(c.mode == Mode::Peeled);
        // Nothing idle in the pool, whatever ran before.
        Rasterine::clearTexturePool();
        DepthTextureWatch::textures.clear();
        Picture picture;
        {
            Rasterine::GL::DispatchOverride watch(DepthTextureWatch::table());
            picture = render(renderer, scene.get(), &coordinator);
        }
        EXPECT_EQ(picture.stats.multisampled, c.samples > 1 && c.mode != Mode::Painters);
        EXPECT_EQ(picture.stats.peelLayers, c.mode == Mode::Peeled ? 5 : 0);
        EXPECT_EQ(renderer.painters.enabled, c.mode == Mode::Painters);
        // The one tile's compositor (painter's order) adds its own.
        EXPECT_EQ(DepthTextureWatch::made(), c.tilesDepthTextures + (c.mode == Mode::Painters ? compositorsOwn : 0))
            << "compositor's own: " << compositorsOwn;
        // The picture is drawn all the same: the nearest square alone at
        // (−14.5, −14.5).
        const auto want = expectedAt(squares, -14.5, -14.5);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(picture.at(17, 17, k), want[static_cast<std::size_t>(k)], 3e-3);
    }
}

/// The three squares with a fourth solid reaching from world depth 0 to
/// −200, past the far plane at −100.
KWPtr<VxGroup> sceneWithASolidPastTheFarPlane()
{
    KWPtr<VxGroup> scene = quadScene(quads());
    KWPtr<VxPolyMesh> slope(new VxPolyMesh());
    slope->addTriangle(-5, -5, 0, -5, 5, -200, 5, 5, -200);
    scene->addChild(KWPtr<VxSceneObject>(slope));
    return scene;
}

// Painter's mode keeps the compositor to the solids' rectangles by the
// scissor test, unless a solid crosses the depth range (its rectangle cannot
// be trusted).
TEST_F(VxSolidRendererPeel, PaintersModeScissorsUnlessASolidIsPartlyClipped)
{
    struct Case {
        const char* what;
        bool partlyClipped;
    };
    for (const Case& c : {Case{"all within the depth range", false}, Case{"one solid past the far plane", true}}) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> scene = c.partlyClipped ? sceneWithASolidPastTheFarPlane() : quadScene(quads());
        VxSolidRenderer renderer;
        VxTextureCoordinator coordinator;
        ScissorWatch::enables = 0;
        Rasterine::GL::DispatchOverride watch(ScissorWatch::table());
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_TRUE(renderer.painters.enabled);
        EXPECT_EQ(picture.stats.peelLayers, 0);
        if (c.partlyClipped) {
            EXPECT_EQ(ScissorWatch::enables, 0);
        } else {
            // Both passes scissor at their start and at their end.
            EXPECT_GE(ScissorWatch::enables, 4);
            EXPECT_LT(worstError(picture), 3e-3);
        }
    }
}

// The Intel Iris Pro 6000-series drivers get painter's mode without any
// scissor test. The driver check is made once a process, so the render runs
// in a fresh one whose GL names itself an Iris Pro Graphics 6200.
TEST_F(VxSolidRendererPeel, PaintersModeOnAnIrisPro6200UsesNoScissor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KWPtr<VxGroup> scene = quadScene(quads());
            VxSolidRenderer renderer;
            VxTextureCoordinator coordinator;
            ScissorWatch::enables = 0;
            ScissorWatch::renderer = "Intel Iris Pro Graphics 6200";
            Rasterine::GL::DispatchOverride watch(ScissorWatch::table());
            const Picture picture = render(renderer, scene.get(), &coordinator);
            const bool ok = renderer.painters.enabled && ScissorWatch::enables == 0 && worstError(picture) < 3e-3;
            std::fprintf(stderr, "painter's %d, scissor enables %d, worst %g\n", int(renderer.painters.enabled),
                         ScissorWatch::enables, worstError(picture));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VxSolidRendererPeel, AShadowCasterPassDoesNotPeelAndTheMetricSaysSo)
{
    KWPtr<VxGroup> scene = quadScene(quads());
    VxSolidRenderer renderer;
    renderer.passKind = 1;
    VxTextureCoordinator coordinator;
    coordinator.setAnyTextureWithTransparency(true);
    const Picture picture = render(renderer, scene.get(), &coordinator);
    EXPECT_EQ(renderer.depthPeel.count, 5);
    EXPECT_EQ(picture.stats.peelLayers, 0);
    EXPECT_EQ(VxSolidRenderer::metricSamples("transp").back(), 1.0);
}

// An untiled render draws the scene once as it stands: whatever the
// transparency, the sample count or the depth of field asks, it neither
// peels nor multisamples nor blurs, lights in one pass and adds no metric
// sample; the layer count it leaves is 0.
TEST_F(VxSolidRendererPeel, AnUntiledRenderDrawsTheSceneOnceAsItStands)
{
    KWPtr<VxGroup> scene = quadScene(quads());
    for (const bool tiled : {true, false}) {
        SCOPED_TRACE(tiled ? "tiled" : "untiled");
        VxSolidRenderer renderer;
        renderer.setShouldTile(tiled);
        const std::uint32_t samples = 4;
        renderer.setRenderingParameter(kSolidRendererSampleCount, &samples);
        renderer.dof.apply = true;
        renderer.dof.aperture = 2;
        VxTextureCoordinator coordinator;
        coordinator.setAnyTextureWithTransparency(true);
        const std::size_t transp = KWMetric::metric("transp").sampleCount;
        const std::size_t multipass = KWMetric::metric("multipass").sampleCount;
        const Picture picture = render(renderer, scene.get(), &coordinator);
        EXPECT_EQ(picture.stats.peelLayers, tiled ? 5 : 0);
        EXPECT_EQ(renderer.depthPeel.count, tiled ? 5 : 0);
        EXPECT_EQ(picture.stats.multisampled, tiled);
        EXPECT_EQ(picture.stats.depthBlurs > 0, tiled);
        EXPECT_EQ(picture.stats.passes, 1);
        EXPECT_EQ(picture.stats.tiles, 1);
        EXPECT_EQ(KWMetric::metric("transp").sampleCount, transp + (tiled ? 1 : 0));
        EXPECT_EQ(KWMetric::metric("multipass").sampleCount, multipass + (tiled ? 1 : 0));
    }
}

/// The quads() squares made opaque.
std::vector<Quad> opaqueQuads()
{
    std::vector<Quad> q = quads();
    for (Quad& quad : q)
        quad.alpha = 1.0;
    return q;
}

/// A kSize × kSize float colour and float depth framebuffer, bound by the
/// caller before an untiled render.
struct BoundTarget {
    explicit BoundTarget(Rasterine::GL& gl)
        : colour(Rasterine::TextureHandle::create(
              gl, Rasterine::TextureDescription(GLe::kTexture2D, kSize, kSize, GLe::kRGBA32F))),
          depth(Rasterine::TextureHandle::create(
              gl, Rasterine::TextureDescription(GLe::kTexture2D, kSize, kSize, GLe::kDepthComponent32F))),
          framebuffer(gl)
    {
        framebuffer.attachTexture(gl, GLe::kColorAttachment0, colour);
        framebuffer.attachTexture(gl, GLe::kDepthAttachment, depth);
    }
    float colourAt(Rasterine::GL& gl, int x, int y, int c) const
    {
        float rgba[4] = {};
        framebuffer.bind(gl);
        gl.readPixels(x, y, 1, 1, GLe::kRGBA, GLe::kFloat, rgba);
        return rgba[c];
    }
    float depthAt(Rasterine::GL& gl, int x, int y) const
    {
        float d = -1;
        framebuffer.bind(gl);
        gl.readPixels(x, y, 1, 1, GLe::kDepthComponent, GLe::kFloat, &d);
        return d;
    }
    Rasterine::TextureHandle colour, depth;
    Rasterine::Framebuffer framebuffer;
};

/// The uniforms a page gives its render, and the view and projection of
/// render(): eye x, y in −32 … 32 and depth −400 … −600 onto −1 … 1.
void pageUniforms(VxSceneObject* scene, Matrix& view, Matrix& projection)
{
    VxNbSolidRendererNode::prepareAllLights(scene);
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), Matrix());
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    view = Matrix();
    view(2, 3) = -500.0;
    projection = Matrix();
    projection(0, 0) = projection(1, 1) = 2.0 / kSize;
    projection(2, 2) = -0.01;
    projection(2, 3) = -5.0;
}

// An untiled render draws the scene straight into the framebuffer bound at
// the call, its depth buffer too: cleared to 1 where nothing is, the nearest
// square's window depth where it is; the output framebuffer is not asked.
TEST_F(VxSolidRendererPeel, AnUntiledRenderDrawsStraightIntoTheBoundFramebufferAndItsDepth)
{
    KWPtr<VxGroup> scene = quadScene(opaqueQuads());
    Rasterine::GL gl;
    Matrix view, projection;
    pageUniforms(scene.get(), view, projection);
    BoundTarget target(gl);
    target.framebuffer.bind(gl);
    gl.clearDepth(0.5);
    gl.clear(GLe::kDepthBufferBit);
    gl.clearDepth(1.0);
    VxSolidRenderer renderer;
    renderer.setShouldTile(false);
    renderer.setModelViewMatrix(view);
    renderer.setProjectionMatrix(projection);
    VxTextureCoordinator coordinator;
    renderer.renderScene(gl, scene.get(), &coordinator, kSize, kSize);
    int bound = -1;
    gl.getIntegerv(GLe::kFramebufferBinding, &bound);
    EXPECT_EQ(bound, static_cast<int>(target.framebuffer.name())) << "the binding is kept";
    // Pixel (17, 17) is eye (−14.5, −14.5): the first square alone, at eye
    // z −470, window depth (−0.01 × −470 − 5 + 1) / 2.
    EXPECT_NEAR(target.depthAt(gl, 17, 17), (4.7 - 5.0 + 1.0) / 2.0, 1e-5);
    EXPECT_EQ(target.depthAt(gl, 60, 2), 1.0f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(target.colourAt(gl, 17, 17, c), quads()[0].color[static_cast<std::size_t>(c)], 3e-3) << c;
    }
    EXPECT_EQ(target.colourAt(gl, 60, 2, 3), 0.0f);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
}

// With set-up-tile off the caller has set the viewport, the GL projection
// and model-view and the material uniforms: the render draws by them, its
// winding read from the GL projection. A caller's mirrored projection
// (x turned round) shows the squares mirrored and keeps their front faces,
// though the renderer's own projection is not mirrored.
TEST_F(VxSolidRendererPeel, WithSetUpTileOffTheRenderDrawsByTheCallersProjection)
{
    KWPtr<VxGroup> scene = quadScene(opaqueQuads());
    Rasterine::GL gl;
    Matrix view, projection;
    pageUniforms(scene.get(), view, projection);
    Matrix mirrored = projection;
    mirrored(0, 0) = -mirrored(0, 0);
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::projectionMatrix(), mirrored);
    data.set(VxMaterial::viewMatrix(), view);
    data.set(VxMaterial::inverseViewMatrix(), Matrix());
    const auto load = [&](unsigned mode, const Matrix& m) {
        double column[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                column[4 * c + r] = m(r, c);
        gl.matrixMode(mode);
        gl.loadMatrixd(column);
    };
    gl.matrixMode(GLe::kProjection);
    gl.pushMatrix();
    gl.matrixMode(GLe::kModelview);
    gl.pushMatrix();
    load(GLe::kProjection, mirrored);
    load(GLe::kModelview, view);
    BoundTarget target(gl);
    target.framebuffer.bind(gl);
    VxSolidRenderer renderer;
    renderer.setShouldTile(false);
    renderer.setUpTile = false;
    renderer.setModelViewMatrix(view);
    renderer.setProjectionMatrix(projection);
    VxTextureCoordinator coordinator;
    renderer.renderScene(gl, scene.get(), &coordinator, kSize, kSize);
    // The first square, at the left without the mirror, is at the right.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(target.colourAt(gl, kSize - 1 - 17, 17, c), quads()[0].color[static_cast<std::size_t>(c)], 3e-3)
            << c;
    }
    EXPECT_EQ(target.colourAt(gl, 17, 17, 3), 0.0f);
    EXPECT_EQ(renderer.statistics().tiles, 1);
    gl.matrixMode(GLe::kProjection);
    gl.popMatrix();
    gl.matrixMode(GLe::kModelview);
    gl.popMatrix();
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
}

// drawTile places a finished tile: its texels without the padding, one a
// pixel, over the tile's place in the output viewport (from outputX,
// outputY); what lies beyond the output is cut; values above 1 and below 0
// pass as they are; blending, depth test and culling end off and the
// texture unbound.
TEST_F(VxSolidRendererPeel, DrawTilePlacesATilesInnerTexelsAtItsPlaceInTheOutput)
{
    Rasterine::GL gl;
    constexpr int kTile = 8, kPadding = 2, kPadded = kTile + 2 * kPadding;
    std::vector<float> texels(static_cast<std::size_t>(kPadded) * kPadded * 4);
    const auto texel = [](int i, int j, int c) { return c == 3 ? 1.0f : float(i) * 0.25f - float(j) * 0.125f + float(c); };
    for (int j = 0; j < kPadded; ++j)
        for (int i = 0; i < kPadded; ++i)
            for (int c = 0; c < 4; ++c)
                texels[static_cast<std::size_t>((j * kPadded + i) * 4 + c)] = texel(i, j, c);
    const Rasterine::TextureHandle tile = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, kPadded, kPadded, GLe::kRGBA32F));
    gl.bindTexture(GLe::kTexture2D, tile.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, kPadded, kPadded, GLe::kRGBA, GLe::kFloat, texels.data());
    gl.bindTexture(GLe::kTexture2D, 0);
    constexpr int kWidth = 30, kHeight = 12;
    // Output 20 × 12 from (3, 0) of a 30 × 12 target; tile (2, 0) reaches
    // 4 pixels beyond it.
    struct Case {
        int x, y, shown;
    };
    for (const Case& c : {Case{1, 0, kTile}, Case{2, 0, 4}}) {
        SCOPED_TRACE(c.x);
        plexa::test::OffscreenTarget target(gl, kWidth, kHeight, GLe::kRGBA32F);
        target.bind(gl);
        gl.clearColor(-7, -7, -7, -7);
        gl.clear(GLe::kColorBufferBit);
        gl.enable(GLe::kBlend);
        gl.enable(GLe::kDepthTest);
        VxSolidRenderer renderer;
        renderer.tilePadding = kPadding;
        renderer.outputX = 3;
        renderer.drawTile(gl, 20, kHeight, c.x, c.y, kTile, kTile, tile.getName());
        EXPECT_FALSE(gl.isEnabled(GLe::kBlend));
        EXPECT_FALSE(gl.isEnabled(GLe::kDepthTest));
        EXPECT_FALSE(gl.isEnabled(GLe::kCullFace));
        int boundTexture = -1;
        gl.getIntegerv(GLe::kTextureBinding2D, &boundTexture);
        EXPECT_EQ(boundTexture, 0);
        const std::vector<float> pixels = target.readRGBA(gl);
        const int left = 3 + c.x * kTile;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                const bool inTile = i >= left && i < left + c.shown && j < kTile;
                for (int k = 0; k < 4; ++k) {
                    const float want = inTile ? texel(i - left + kPadding, j + kPadding, k) : -7.0f;
                    EXPECT_NEAR(pixels[static_cast<std::size_t>((j * kWidth + i) * 4 + k)], want, 1e-4)
                        << i << ", " << j << ", " << k;
                }
            }
        Rasterine::Framebuffer::unbind(gl);
    }
    EXPECT_EQ(gl.getError(), 0u);
}

/// A renderer of 40-pixel tiles that notes every tile it places.
class FortyPixelTiles : public VxSolidRenderer {
public:
    void getTileSize(std::uint32_t, std::uint32_t, std::uint32_t& w, std::uint32_t& h) const override { w = h = 40; }
    void drawTile(Rasterine::GL& gl, int fullWidth, int fullHeight, int x, int y, int tileWidth, int tileHeight,
                  unsigned texture) override
    {
        placed.push_back({fullWidth, fullHeight, x, y, tileWidth, tileHeight});
        VxSolidRenderer::drawTile(gl, fullWidth, fullHeight, x, y, tileWidth, tileHeight, texture);
    }
    std::vector<std::array<int, 6>> placed;
};

// The output is cut into as many tiles as tiles of the tile size need, of
// equal size that just covers it: a 64-pixel output under a 40-pixel tile
// size is 2 × 2 tiles of 32; each is placed through drawTile, and the tiles
// meet without a seam: the picture is the one-tile render's.
TEST_F(VxSolidRendererPeel, TilesOfEqualSizeCoverTheOutputAndArePlacedThroughDrawTile)
{
    KWPtr<VxGroup> scene = quadScene(quads());
    VxTextureCoordinator coordinator;
    VxSolidRenderer whole;
    const Picture one = render(whole, scene.get(), &coordinator);
    EXPECT_EQ(one.stats.tiles, 1);
    FortyPixelTiles tiled;
    tiled.tilePadding = 3;
    const Picture four = render(tiled, scene.get(), &coordinator);
    EXPECT_EQ(four.stats.tiles, 4);
    const std::vector<std::array<int, 6>> expected{
        {kSize, kSize, 0, 0, 32, 32}, {kSize, kSize, 1, 0, 32, 32}, {kSize, kSize, 0, 1, 32, 32}, {kSize, kSize, 1, 1, 32, 32}};
    EXPECT_EQ(tiled.placed, expected);
    double worst = 0;
    for (std::size_t k = 0; k < one.rgba.size(); ++k)
        worst = std::max(worst, double(std::fabs(one.rgba[k] - four.rgba[k])));
    EXPECT_LT(worst, 1e-3);
}

// Both metrics are the process's, registered when the library loads with the
// display range -0.5 to 1.5: "transp" in blue, "multipass" in cyan; a tiled
// render gives each one sample.
TEST_F(VxSolidRendererPeel, TheRendersTwoMetricsAreRegisteredWithTheProcesssMetrics)
{
    const struct {
        const char* name;
        float colour[4];
    } metrics[] = {{"transp", {0, 0, 1, 1}}, {"multipass", {0, 0.8f, 0.8f, 1}}};
    std::size_t before[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(metrics[i].name);
        ASSERT_TRUE(KWMetric::hasMetric(metrics[i].name));
        const KWMetric::Info info = KWMetric::metric(metrics[i].name);
        EXPECT_EQ(info.minimum, -0.5);
        EXPECT_EQ(info.maximum, 1.5);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(info.color[k], metrics[i].colour[k]) << k;
        before[i] = info.sampleCount;
    }
    KWPtr<VxGroup> scene = quadScene(quads());
    VxSolidRenderer renderer;
    render(renderer, scene.get(), nullptr);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(metrics[i].name);
        EXPECT_EQ(KWMetric::metric(metrics[i].name).sampleCount, before[i] + 1);
        EXPECT_EQ(VxSolidRenderer::metricSamples(metrics[i].name), KWMetric::metric(metrics[i].name).samples);
    }
}

/// Remembers the positions its uniforms are set for.
class PositionRecorder : public VxMaterialFilter {
public:
    void writeHash(KWHashWriteStream& out) override { out.writeValue("PositionRecorder"); }
    Tintwork::VarT<Tintwork::Node> eval(int, const Tintwork::VarT<Tintwork::Node>& color) const override
    {
        return color;
    }
    void setUniforms(int index) const override { positions.push_back(index); }
    mutable std::vector<int> positions;
};

class VxSolidRendererClip : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererClip, EachClipPlaneAndFilterSetsTheUniformsOfItsPosition)
{
    VxSolidRenderer renderer;
    renderer.clipSet.add(KWVector4<double>(1, 0, 0, -4), 0);
    renderer.clipSet.add(KWVector4<double>(0, -1, 0, 2), 7);
    renderer.clipSet.add(KWVector4<double>(0.6, 0, 0.8, 1.5), 1);
    ASSERT_EQ(renderer.clipSet.count(), 3);
    renderer.setupClipPlanes(nullptr, renderer.clipSet);
    const Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    for (int i = 0; i < renderer.clipSet.count(); ++i) {
        SCOPED_TRACE(i);
        const auto at = data.values.find(VxClipPlaneInfo::get(i).plane.operator->());
        ASSERT_NE(at, data.values.end());
        const KWVector4<double>& plane = renderer.clipSet.plane(i);
        // Negated: the programs keep the side where the product is ≤ 0.
        const double expected[4] = {-plane.x, -plane.y, -plane.z, -plane.w};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at->second.elementAsDouble(k), expected[k]);
    }

    KWPtr<PositionRecorder> first(new PositionRecorder), second(new PositionRecorder);
    renderer.materialFilters.resize(3, 3);
    renderer.materialFilters[0] = KWPtr<VxMaterialFilter>(first.get());
    renderer.materialFilters[1] = KWPtr<VxMaterialFilter>(second.get());
    renderer.materialFilters[2] = KWPtr<VxMaterialFilter>(first.get());
    renderer.setupFilters();
    EXPECT_EQ(first->positions, (std::vector<int>{0, 2}));
    EXPECT_EQ(second->positions, (std::vector<int>{1}));
    // A missing filter throws, after those before it.
    renderer.materialFilters[1] = KWPtr<VxMaterialFilter>();
    first->positions.clear();
    EXPECT_THROW(renderer.setupFilters(), KWNullPointerException);
    EXPECT_EQ(first->positions, (std::vector<int>{0}));
}

TEST_F(VxSolidRendererClip, AClipPlaneCutsTheSolidsOnTheSideItDropsAndKeepsTheOther)
{
    // The clip set keeps x ≥ 5 (a·x + b·y + c·z + d ≥ 0): a square across
    // the plane keeps its right part; a square wholly on the kept side is
    // drawn whole, one wholly on the other side not at all.
    const std::vector<Quad> quads{
        {-20, -20, 20, 20, 0, {0.2, 0.6, 0.9}, 1.0},
        {9, 23, 20, 30, 0, {0.9, 0.5, 0.1}, 1.0},
        {-20, 23, -9, 30, 0, {0.9, 0.5, 0.1}, 1.0},
    };
    KWPtr<VxGroup> scene = quadScene(quads);
    for (const bool tiled : {true, false}) {
        SCOPED_TRACE(tiled);
        VxSolidRenderer renderer;
        renderer.setShouldTile(tiled);
        renderer.clipSet.add(KWVector4<double>(1, 0, 0, -5), 0);
        Matrix inverseView;
        inverseView(2, 3) = 500.0;
        renderer.setInverseViewMatrix(inverseView);
        VxTextureCoordinator coordinator;
        const Picture picture = render(renderer, scene.get(), &coordinator);
        // Pixel x covers eye x from x − 32 to x − 31.
        const struct {
            int x, y;
            bool drawn;
        } pixels[] = {
            {32 + 10, 32, true},  {32 + 19, 32 + 19, true}, {32 + 2, 32, false}, {32 - 10, 32, false},
            {32 + 14, 32 + 26, true}, {32 - 14, 32 + 26, false},
        };
        for (const auto& p : pixels) {
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            EXPECT_NEAR(picture.at(p.x, p.y, 3), p.drawn ? 1.0 : 0.0, 1e-3);
        }
    }
}

TEST_F(VxSolidRendererClip, BlendModeEightAddsTheSolidsColoursWhereTheOthersHideTheFartherOne)
{
    // Two opaque squares overlapping in x from −5 to 5, the second nearer
    // the eye.
    const std::vector<Quad> quads{
        {-20, -10, 5, 10, 0, {0.2, 0.1, 0.0}, 1.0},
        {-5, -10, 20, 10, 10, {0.3, 0.4, 0.5}, 1.0},
    };
    KWPtr<VxGroup> scene = quadScene(quads);
    const struct {
        int blendMode;
        std::array<double, 4> left, overlap, right;
    } rows[] = {
        {0, {0.2, 0.1, 0.0, 1.0}, {0.3, 0.4, 0.5, 1.0}, {0.3, 0.4, 0.5, 1.0}},
        {8, {0.2, 0.1, 0.0, 1.0}, {0.5, 0.5, 0.5, 1.0}, {0.3, 0.4, 0.5, 1.0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.blendMode);
        VxSolidRenderer renderer;
        renderer.blendMode = r.blendMode;
        VxTextureCoordinator coordinator;
        const Picture picture = render(renderer, scene.get(), &coordinator);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(picture.at(32 - 12, 32, c), r.left[static_cast<std::size_t>(c)], 3e-3);
            EXPECT_NEAR(picture.at(32, 32, c), r.overlap[static_cast<std::size_t>(c)], 3e-3);
            EXPECT_NEAR(picture.at(32 + 12, 32, c), r.right[static_cast<std::size_t>(c)], 3e-3);
        }
        Rasterine::GL gl;
        EXPECT_FALSE(gl.isEnabled(GLe::kBlend));
        int equation = 0;
        gl.getIntegerv(0x883D /* GL_BLEND_EQUATION_ALPHA */, &equation);
        EXPECT_EQ(equation, static_cast<int>(GLe::kFuncAdd)) << "the blend equation is put back";
    }
}

TEST_F(VxSolidRendererClip, OneMaterialDrawsTheShadowCastersPassAndEveryShadowGenerationPass)
{
    const struct {
        int passKind, layers;
        bool painters, shadowPass, single;
    } rows[] = {
        {0, 0, false, false, false}, {1, 0, false, false, true}, {1, 1, false, false, true},
        {1, 5, false, false, false}, {1, 0, true, false, false}, {0, 0, false, true, true},
        {1, 5, true, true, true},    {0, 5, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.passKind << " " << r.layers << " " << r.painters << " " << r.shadowPass);
        VxSolidRenderer renderer;
        renderer.passKind = r.passKind;
        renderer.depthPeel.count = r.layers;
        renderer.painters.enabled = r.painters;
        renderer.shadowGenerationPass = r.shadowPass;
        EXPECT_EQ(renderer.singleMaterialModeFor(), r.single);
    }
}

} // namespace peel

} // namespace

namespace facewinding {

using Matrix = KWMatrix44Tmpl<double>;

TEST(VxSolidRendererWinding, FrontFacesFlipForAMirroredViewAndAgainInAShadowPass)
{
    Matrix perspective; // a GL frustum: z flips, the fourth row is (0, 0, −2, 0)
    perspective(0, 0) = 2.0;
    perspective(1, 1) = 2.0;
    perspective(2, 2) = -1.2;
    perspective(2, 3) = -2.2;
    perspective(3, 2) = -2.0;
    perspective(3, 3) = 0.0;
    Matrix flippedY = perspective; // image rows downwards: a mirror
    flippedY(1, 1) = -2.0;
    Matrix view;
    view(2, 3) = -500.0;
    Matrix mirroredView = view;
    mirroredView(0, 0) = -1.0;
    struct Case {
        const char* what;
        Matrix projection, modelView;
        bool shadowPass, clockwise;
    };
    const Case cases[] = {
        {"plain view", perspective, view, false, false},
        {"plain view, shadow pass", perspective, view, true, true},
        {"rows downwards", flippedY, view, false, true},
        {"rows downwards, shadow pass", flippedY, view, true, false},
        {"mirrored model-view", perspective, mirroredView, false, true},
        {"both mirrored", flippedY, mirroredView, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VxSolidRenderer::frontFacesClockwise(c.projection, c.modelView, c.shadowPass), c.clockwise);
    }
}

class VxSolidRendererWindingGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererWindingGL, CullingFollowsThePassPeelingAndPaintersMode)
{
    using C = VxSolidRenderer::Culling;
    struct Case {
        const char* what;
        bool shadowPass, cullFront, painters;
        int layers, blendMode;
        C expected;
    };
    const Case cases[] = {
        {"ordinary", false, false, false, 0, 0, C::Back},
        {"ordinary, cull-front flag ignored", false, true, false, 0, 0, C::Back},
        {"shadow pass", true, false, false, 0, 0, C::Back},
        {"shadow pass culling front faces", true, true, false, 0, 0, C::Front},
        {"shadow pass while layers are set", true, true, false, 4, 0, C::Front},
        {"peeling", false, false, false, 4, 0, C::None},
        {"one layer", false, false, false, 1, 0, C::None},
        {"blend mode 8", false, false, false, 0, 8, C::None},
        {"painter's mode", false, false, true, 0, 0, C::Back},
        {"painter's mode and blend mode 8", false, false, true, 0, 8, C::Back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxSolidRenderer renderer;
        renderer.shadowGenerationPass = c.shadowPass;
        renderer.cullFrontFaces = c.cullFront;
        renderer.painters.enabled = c.painters;
        renderer.depthPeel.count = c.layers;
        renderer.blendMode = c.blendMode;
        EXPECT_EQ(renderer.cullingFor(), c.expected);
    }
}

class VxSolidRendererCulling : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererCulling, AShadowPassCullsTheFacesTheFlagNames)
{
    // An opaque square facing the eye (clockwise in the picture's rows,
    // which run downwards), and the same square turned away (its corners
    // mirrored). A shadow pass flips the winding, so the square facing the
    // eye counts as a back face there.
    const std::vector<peel::Quad> facing{{-20, -20, 20, 20, 0, {0.5, 0.5, 0.5}, 1.0}};
    const std::vector<peel::Quad> away{{20, -20, -20, 20, 0, {0.5, 0.5, 0.5}, 1.0}};
    struct Case {
        const char* what;
        bool turnedAway, shadowPass, cullFront;
        int layers;
        bool drawn;
    };
    const Case cases[] = {
        {"ordinary pass", false, false, false, 0, true},
        {"ordinary pass, turned away", true, false, false, 0, false},
        {"ordinary pass, turned away, cull-front flag", true, false, true, 0, false},
        {"peeling culls nothing, turned away", true, false, false, 4, true},
        {"shadow pass, back faces culled", false, true, false, 0, false},
        {"shadow pass, front faces culled", false, true, true, 0, true},
        {"shadow pass, turned away, back faces culled", true, true, false, 0, true},
        {"shadow pass, turned away, front faces culled", true, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> scene = peel::quadScene(c.turnedAway ? away : facing);
        VxSolidRenderer renderer;
        renderer.shadowGenerationPass = c.shadowPass;
        renderer.cullFrontFaces = c.cullFront;
        renderer.setMaxTransparencyLayers(c.layers);
        for (double& v : renderer.clearColor)
            v = 1.0;
        VxTextureCoordinator coordinator;
        // Peeling comes with transparency in textures.
        coordinator.setAnyTextureWithTransparency(c.layers > 0);
        const peel::Picture picture = peel::render(renderer, scene.get(), &coordinator);
        const int mid = peel::kSize / 2;
        // Drawn, the centre holds the square's depth (shadow pass) or its
        // colour; culled, the clear colour.
        const bool drawn = std::fabs(picture.at(mid, mid, 1) - 1.0f) > 0.05f ||
                           std::fabs(picture.at(mid, mid, 0) - 1.0f) > 0.05f;
        EXPECT_EQ(drawn, c.drawn) << picture.at(mid, mid, 0) << " " << picture.at(mid, mid, 1);
        // The corner lies outside the square: always the clear colour.
        EXPECT_NEAR(picture.at(1, 1, 0), 1.0f, 1e-3);
    }
}

} // namespace facewinding

namespace solidlightlinks {

using Matrix = KWMatrix44Tmpl<double>;

KWPtr<VxLight> ambientLight(double intensity)
{
    KWPtr<VxLight> light = KWMakePtr<VxLight>();
    light->type = VxLight::kAmbient;
    light->intensity = intensity;
    light->castsShadows = false;
    return light;
}

KWPtr<VxLight> spotLight(bool castsShadows)
{
    KWPtr<VxLight> light = KWMakePtr<VxLight>();
    light->type = VxLight::kSpot;
    light->castsShadows = castsShadows;
    return light;
}

KWPtr<VxGroup> closedGroup(std::int32_t id, bool lightsIn, bool lightsOut)
{
    KWPtr<VxGroup> group(new VxGroup());
    group->groupIdentifier = id;
    group->letsLightsIn = lightsIn ? 1 : 0;
    group->letsLightsOut = lightsOut ? 1 : 0;
    return group;
}

/// A grey material and an opaque square (wound as peel's squares) added to
/// a group.
void addSquare(VxGroup& group, double x0, double x1, double grey)
{
    KWPtr<VxGroup> one = peel::quadScene({{x0, -20, x1, 20, 0, {grey, grey, grey}, 1.0}});
    // quadScene's first child is its ambient light; keep the rest.
    for (int i = 1; i < one->numChildren(); ++i)
        group.addChild(one->child(i));
}

TEST(VxSolidRendererLightLinking, EachShadowLightJoinsTheGroupMadeLastBeforeIt)
{
    // root ─ L0 · A(7, closed) ─ L1, ambient · B(0, closed) ─ C(9, closed) ─ L2 ; L3 · D(open) ─ L4 · L5 (no shadows)
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxLight> l[6];
    for (int i = 0; i < 6; ++i)
        l[i] = spotLight(i != 5);
    KWPtr<VxGroup> a = closedGroup(7, true, false), b = closedGroup(0, true, false), c = closedGroup(9, true, false);
    KWPtr<VxGroup> d = closedGroup(3, true, true);
    root->addChild(l[0]);
    root->addChild(a);
    a->addChild(l[1]);
    a->addChild(ambientLight(1.0));
    root->addChild(b);
    b->addChild(c);
    c->addChild(l[2]);
    b->addChild(l[3]);
    b->addChild(d);
    d->addChild(l[4]);
    b->addChild(l[5]);
    const auto links = VxNbSolidRendererNode::buildLightLinking(root.get(), false);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].group, 7);
    EXPECT_EQ(links[0].lights, std::vector<const VxLight*>{l[1].get()});
    EXPECT_EQ(links[1].group, 0);
    EXPECT_TRUE(links[1].lights.empty());
    // L3 and L4 come after C in the walk, so they join C's entry too.
    EXPECT_EQ(links[2].group, 9);
    EXPECT_EQ(links[2].lights, (std::vector<const VxLight*>{l[2].get(), l[3].get(), l[4].get()}));
    EXPECT_TRUE(VxNbSolidRendererNode::buildLightLinking(nullptr, false).empty());
}

TEST(VxSolidRendererLightLinking, ALightsWalkEntersOnlyGroupsThatLetLightsOut)
{
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> open = closedGroup(1, true, true), closed = closedGroup(2, true, false);
    KWPtr<VxLight> outer = ambientLight(1), inOpen = ambientLight(2), inClosed = ambientLight(3);
    root->addChild(outer);
    root->addChild(open);
    open->addChild(inOpen);
    root->addChild(closed);
    closed->addChild(inClosed);
    std::vector<double> found;
    for (VxSceneIterator<VxLight, VxSceneIteratorShineOut> it(root.get()); it; ++it)
        found.push_back(it->intensity);
    EXPECT_EQ(found, (std::vector<double>{1, 2}));
    // From the closed group itself, its own lights are found.
    found.clear();
    for (VxSceneIterator<VxLight, VxSceneIteratorShineOut> it(closed.get()); it; ++it)
        found.push_back(it->intensity);
    EXPECT_EQ(found, std::vector<double>{3});
}

class VxSolidRendererLinkingGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidRendererLinkingGL, LightsReachAGroupOnlyThroughTheEdgesItOpens)
{
    // The root's ambient light of 1 on a left square; a group holding an
    // ambient light of 0.5 and a right square. Both squares grey 0.4.
    struct Case {
        bool lightsIn, lightsOut;
        double left, right;
    };
    const Case cases[] = {
        {true, true, 0.6, 0.6},   // one light set for everything
        {true, false, 0.4, 0.6},  // the group's light stays in
        {false, false, 0.4, 0.2}, // and the root's stays out
        {false, true, 0.6, 0.2},  // the group's shines out; none comes in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("in ") + (c.lightsIn ? "1" : "0") + " out " + (c.lightsOut ? "1" : "0"));
        KWPtr<VxGroup> root(new VxGroup());
        root->addChild(ambientLight(1.0));
        addSquare(*root, -30, -2, 0.4);
        KWPtr<VxGroup> group = closedGroup(4, c.lightsIn, c.lightsOut);
        group->addChild(ambientLight(0.5));
        addSquare(*group, 2, 30, 0.4);
        root->addChild(group);
        VxSolidRenderer renderer;
        renderer.setMaxTransparencyLayers(0);
        VxTextureCoordinator coordinator;
        const peel::Picture picture = peel::render(renderer, root.get(), &coordinator);
        EXPECT_EQ(picture.stats.drawn, 2);
        EXPECT_NEAR(picture.at(16, 32, 0), c.left, 0.01);
        EXPECT_NEAR(picture.at(48, 32, 0), c.right, 0.01);
    }
}

TEST_F(VxSolidRendererLinkingGL, AShadowPassWithAnIsolatedGroupDrawsThatGroupAndTheOpenOnes)
{
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> five = closedGroup(5, true, false), six = closedGroup(6, true, false);
    KWPtr<VxGroup> open = closedGroup(0, true, true);
    addSquare(*five, -30, -12, 0.4);
    addSquare(*six, -10, 10, 0.4);
    addSquare(*open, 12, 30, 0.4);
    root->addChild(five);
    root->addChild(six);
    root->addChild(open);
    struct Case {
        std::int64_t isolated;
        int drawn;
        bool left, middle, right;
    };
    const Case cases[] = {{-1, 3, true, true, true}, {5, 2, true, false, true}, {6, 2, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isolated);
        VxSolidRenderer renderer;
        renderer.shadowGenerationPass = true;
        renderer.cullFrontFaces = true; // the squares face the eye
        renderer.setMaxTransparencyLayers(0);
        renderer.setIsolatedGroupToRender(c.isolated);
        for (double& v : renderer.clearColor)
            v = 1.0;
        VxTextureCoordinator coordinator;
        const peel::Picture picture = peel::render(renderer, root.get(), &coordinator);
        EXPECT_EQ(picture.stats.drawn, c.drawn);
        const auto drawnAt = [&](int x) { return picture.at(x, 32, 0) < 0.99f; };
        EXPECT_EQ(drawnAt(11), c.left);
        EXPECT_EQ(drawnAt(32), c.middle);
        EXPECT_EQ(drawnAt(53), c.right);
    }
}

} // namespace solidlightlinks
