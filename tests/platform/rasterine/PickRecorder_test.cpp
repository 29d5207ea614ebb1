#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/PickRecorder.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Rasterine::GLenums;
using Rasterine::PickRecorder;
using PickRecorderTest = plexa::test::GLContextTest;

// Mesa's software driver keeps a selection buffer of its own that it never
// frees; the leak checker of sanitizer builds is told to look past it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n";
}

namespace {

void drawQuad(Rasterine::GL& gl, float x0, float y0, float x1, float y1, float z)
{
    gl.begin(kQuads);
    gl.vertex3f(x0, y0, z);
    gl.vertex3f(x1, y0, z);
    gl.vertex3f(x1, y1, z);
    gl.vertex3f(x0, y1, z);
    gl.end();
}

} // namespace

TEST_F(PickRecorderTest, ReportsTheNamesAndDepthOrderOfTwoQuads)
{
    Rasterine::GL gl;
    // Headless contexts have no default framebuffer: draw into one of ours.
    plexa::test::OffscreenTarget target(gl, 64, 64);
    target.bind(gl);
    const int viewport[4] = {0, 0, 64, 64};
    gl.matrixMode(kProjection);
    gl.loadIdentity();
    PickRecorder::pickMatrix(gl, 32, 32, 4, 4, viewport); // a 4-pixel box at the centre
    gl.matrixMode(kModelview);
    gl.loadIdentity();

    PickRecorder picker;
    picker.begin(gl);
    picker.loadName(gl, 9);
    drawQuad(gl, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);  // window depth 0.75
    picker.loadName(gl, 7);
    drawQuad(gl, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f); // window depth 0.25
    picker.loadName(gl, 5);
    drawQuad(gl, 0.8f, 0.8f, 0.9f, 0.9f, 0.0f);    // outside the pick box
    const std::vector<PickRecorder::Hit> hits = picker.end(gl);
    gl.matrixMode(kProjection);
    gl.loadIdentity();
    gl.matrixMode(kModelview);
    Rasterine::Framebuffer::unbind(gl);

    ASSERT_EQ(hits.size(), 2u);
    EXPECT_FALSE(picker.overflowed());
    const auto find = [&](unsigned name) {
        return std::find_if(hits.begin(), hits.end(), [&](const PickRecorder::Hit& h) { return h.names == std::vector<unsigned>{name}; });
    };
    const auto near = find(7);
    const auto far = find(9);
    ASSERT_NE(near, hits.end());
    ASSERT_NE(far, hits.end());
    EXPECT_LT(near->zMinRaw, far->zMinRaw);
    EXPECT_NEAR(near->zMin(), 0.25, 0.01);
    EXPECT_NEAR(far->zMin(), 0.75, 0.01);
    EXPECT_EQ(gl.getError(), kNoError);
}

TEST(PickRecorderParseTest, ReadsRecordsAndStopsAtATruncatedOne)
{
    const std::uint32_t buffer[] = {2, 100, 200, 3, 4, /**/ 0, 5, 6, /**/ 3, 1, 2, 9};
    const std::vector<PickRecorder::Hit> hits = PickRecorder::parse(buffer, 3, 12);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].names, (std::vector<unsigned>{3, 4}));
    EXPECT_EQ(hits[0].zMinRaw, 100u);
    EXPECT_EQ(hits[0].zMaxRaw, 200u);
    EXPECT_TRUE(hits[1].names.empty());
    EXPECT_EQ(hits[1].zMinRaw, 5u);
}
