// Which pixels the GL rasteriser fills when a pixel centre lies exactly on a
// triangle's edge, probed with plain triangles (no graph involved). The
// drawing node's tile path decides such pixels by the rule found here, so
// that both renderers cover the same pixels.

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

namespace nbglcoverage_test {

constexpr int kSize = 16;

struct Point {
    double x, y;
};
using Triangle = std::array<Point, 3>;

// The rule: vertices snapped to 1/256 pixel; a centre on an edge is inside
// when the edge is a left edge (the triangle to its right) or a horizontal
// edge with the triangle on the side of growing y: in GL's window
// coordinates (y up) of a framebuffer texture a bottom edge, in the pixel
// rows of the page (row 0 first) a top edge.
bool covers(const Triangle& t, int i, int j)
{
    std::int64_t x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = std::llround(t[k].x * 256.0);
        y[k] = std::llround(t[k].y * 256.0);
    }
    const std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    const std::int64_t px = i * 256 + 128, py = j * 256 + 128;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const std::int64_t dx = x[n] - x[k], dy = y[n] - y[k];
        const std::int64_t e = dx * (py - y[k]) - dy * (px - x[k]);
        if (e < 0)
            return false;
        if (e == 0 && !(dy < 0 || (dy == 0 && dx > 0)))
            return false;
    }
    return true;
}

class NBGLCoverageRuleTest : public plexa::test::GLContextTest {};

TEST_F(NBGLCoverageRuleTest, CentresOnEdgesGoToLeftEdgesAndEdgesAboveOnSnappedVertices)
{
    Rasterine::GL gl;
    int subpixelBits = 0;
    gl.getIntegerv(GLe::kSubpixelBits, &subpixelBits);
    EXPECT_EQ(subpixelBits, 8) << "the tile path snaps vertices to 1/256 pixel";

    const double off = 1.0 / 1024.0; // snaps back onto the grid point
    const double far = 3.0 / 1024.0; // snaps to the next 1/256
    const std::vector<std::pair<const char*, Triangle>> cases = {
        {"lower left half, counter-clockwise", {{{2.5, 2.5}, {10.5, 2.5}, {2.5, 10.5}}}},
        {"upper right half, counter-clockwise", {{{10.5, 10.5}, {2.5, 10.5}, {10.5, 2.5}}}},
        {"lower left half, clockwise", {{{2.5, 2.5}, {2.5, 10.5}, {10.5, 2.5}}}},
        {"upper right half, clockwise", {{{10.5, 10.5}, {10.5, 2.5}, {2.5, 10.5}}}},
        {"slopes of one third", {{{1.5, 1.5}, {13.5, 5.5}, {5.5, 13.5}}}},
        {"steep and shallow edges", {{{7.5, 0.5}, {14.5, 14.5}, {0.5, 7.5}}}},
        {"a vertex a quarter step off the grid", {{{2.5 + off, 2.5 - off}, {12.5, 2.5}, {2.5, 12.5 + off}}}},
        {"a vertex three quarters of a step off", {{{2.5 + far, 2.5}, {12.5, 2.5 + far}, {2.5 - far, 12.5}}}},
    };
    plexa::test::OffscreenTarget target(gl, kSize, kSize, GLe::kRGBA32F);
    for (const auto& [name, t] : cases) {
        SCOPED_TRACE(name);
        target.bind(gl);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.useProgram(0);
        gl.color4f(1, 1, 1, 1);
        gl.begin(GLe::kTriangles);
        for (const Point& p : t)
            gl.vertex2f(static_cast<float>(p.x / (kSize / 2) - 1.0), static_cast<float>(p.y / (kSize / 2) - 1.0));
        gl.end();
        const std::vector<float> px = target.readRGBA(gl);
        std::string got, want;
        for (int j = kSize - 1; j >= 0; --j) {
            for (int i = 0; i < kSize; ++i) {
                got += px[(static_cast<std::size_t>(j) * kSize + i) * 4] > 0.5f ? '#' : '.';
                want += covers(t, i, j) ? '#' : '.';
            }
            got += '\n';
            want += '\n';
        }
        EXPECT_EQ(got, want) << "GL (first) against the rule, top row first";
    }
}

TEST_F(NBGLCoverageRuleTest, TwoTrianglesSharingAnEdgeThroughCentresFillEachPixelOnce)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kSize, kSize, GLe::kRGBA32F);
    target.bind(gl);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    gl.useProgram(0);
    gl.enable(GLe::kBlend);
    gl.blendFunc(1, 1);
    gl.color4f(1, 1, 1, 1);
    const Triangle a{{{1.5, 1.5}, {13.5, 5.5}, {5.5, 13.5}}};
    const Triangle b{{{13.5, 5.5}, {14.5, 14.5}, {5.5, 13.5}}};
    gl.begin(GLe::kTriangles);
    for (const Triangle* t : {&a, &b})
        for (const Point& p : *t)
            gl.vertex2f(static_cast<float>(p.x / (kSize / 2) - 1.0), static_cast<float>(p.y / (kSize / 2) - 1.0));
    gl.end();
    gl.disable(GLe::kBlend);
    const std::vector<float> px = target.readRGBA(gl);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            const int expected = (covers(a, i, j) ? 1 : 0) + (covers(b, i, j) ? 1 : 0);
            EXPECT_LE(expected, 1) << i << ", " << j;
            EXPECT_EQ(px[(static_cast<std::size_t>(j) * kSize + i) * 4], static_cast<float>(expected)) << i << ", " << j;
        }
}

} // namespace nbglcoverage_test
