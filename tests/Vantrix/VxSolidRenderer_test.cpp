// The solid renderer's set-up and tile arithmetic: the process-wide sample
// count and tile edge found on llvmpipe, the tile counts of an output, the
// tile projection that makes a padded tile fill its viewport, and the
// transparency decision between peeling and painter's mode.

#include "support/GLTestContext.h"

#include <Vantrix/VxSolidRenderer.h>

#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>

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
    gl.getIntegerv(0x0BA2, viewport);
    EXPECT_EQ(viewport[2], 24);
    EXPECT_EQ(viewport[3], 24);
    double column[16];
    gl.getDoublev(0x0BA7 /* GL_PROJECTION_MATRIX */, column);
    const KWMatrix44Tmpl<double> p = renderer.tileProjection(1, 0, 16, 16, 40, 24, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(column[4 * c + r], p(r, c), 1e-6) << r << "," << c; // GL keeps floats
    unsigned char pixel[4] = {};
    gl.readPixels(2, 2, 1, 1, 0x1908, 0x1401, pixel);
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
        if (c.painters)
            EXPECT_EQ(renderer.painters.compositorSampleCount, 4);
    }
    // Painter's mode stays on for later renders of the same renderer.
    VxSolidRenderer renderer;
    renderer.applyTransparency(2, false);
    renderer.applyTransparency(0, false);
    EXPECT_TRUE(renderer.painters.enabled);
}

} // namespace
