// The framebuffer compositor with real GL: batches crossing in depth keep
// the nearer fragment in front with premultiplied over, equal depth keeps
// the accumulated fragment, no batch gives transparency; with and without
// multisampling; and the GL state it promises to leave.

#include "support/GLTestContext.h"

#include <Vantrix/VxFBOCompositor.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

// Draws full-target quads through a VxFBOCompositor into a small float target and compares the
// pixels read back with exact values. The composite() helper runs the whole cycle in the order the
// class needs: bind and clear the target, construct the compositor, wrap the drawing of each batch
// in a begin and end pair, render the results, then read back. The first test checks the blended
// colours, the second the sample counts and the GL state after a pass, and the last looks at
// shader text alone.
constexpr int kW = 8;
constexpr int kH = 4;
using CompositorRGBA = std::array<float, 4>;

class VxFBOCompositorGL : public plexa::test::GLContextTest {};

/// A quad over the whole target whose depth runs from zLeft to zRight, in
/// one premultiplied colour.
void drawQuad(Rasterine::GL& gl, CompositorRGBA color, float zLeft, float zRight)
{
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    gl.matrixMode(GLe::kModelview);
    gl.loadIdentity();
    gl.color4f(color[0], color[1], color[2], color[3]);
    gl.begin(GLe::kQuads);
    gl.vertex3f(-1, -1, zLeft);
    gl.vertex3f(1, -1, zRight);
    gl.vertex3f(1, 1, zRight);
    gl.vertex3f(-1, 1, zLeft);
    gl.end();
}

struct Batch {
    CompositorRGBA color;
    float zLeft, zRight;
};

/// Composites the batches into a target cleared to 0.25 and returns it.
std::vector<float> composite(int samples, const std::vector<Batch>& batches, int* effectiveSamples = nullptr)
{
    Rasterine::GL gl;
    // A 32-bit float target stores the results without rounding to 8 bits, so the expected values
    // 0, 0.5 and 1 can be compared with EXPECT_EQ.
    plexa::test::OffscreenTarget target(gl, kW, kH, GLe::kRGBA32F);
    target.bind(gl);
    // The clear colour is not zero on purpose: the case without batches expects (0, 0, 0, 0),
    // which shows that the result replaces what the target held.
    gl.clearColor(0.25f, 0.25f, 0.25f, 0.25f);
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
    gl.enable(GLe::kDepthTest); // the solid renderer draws with the depth test
    gl.depthFunc(GLe::kLess);
    {
        // The compositor gets no size, so the target has to be bound before this line. The inner
        // scope destroys it before the read-back, which puts errors from its destructor in reach
        // of the getError check below.
        VxFBOCompositor compositor(samples);
        // Zero stands for a compositor without multisampling, whatever its sampleCount() says.
        if (effectiveSamples)
            *effectiveSamples = compositor.multisampled() ? compositor.sampleCount() : 0;
        EXPECT_EQ(compositor.width(), kW);
        for (const Batch& b : batches) {
            compositor.beginDrawToFBO();
            drawQuad(gl, b.color, b.zLeft, b.zRight);
            compositor.endDrawToFBO();
        }
        compositor.renderResults();
    }
    gl.disable(GLe::kDepthTest);
    std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
    return pixels;
}

TEST_F(VxFBOCompositorGL, NearerFragmentsGoInFrontWhateverTheBatchOrder)
{
    const CompositorRGBA halfRed{0.5f, 0, 0, 0.5f};
    const CompositorRGBA blue{0, 0, 1, 1};
    const CompositorRGBA green{0, 1, 0, 1};
    // Red over blue: (0.5, 0, 0) + (0, 0, 1) × 0.5, alpha 0.5 + 0.5.
    const CompositorRGBA redOverBlue{0.5f, 0, 0.5f, 1};
    struct Case {
        const char* what;
        std::vector<Batch> batches;
        CompositorRGBA left, right; // columns 0 to 2 and 5 to 7
    };
    const std::vector<Case> cases = {
        {"crossing, red first", {{halfRed, -0.5f, 0.5f}, {blue, 0.5f, -0.5f}}, redOverBlue, blue},
        {"crossing, blue first", {{blue, 0.5f, -0.5f}, {halfRed, -0.5f, 0.5f}}, redOverBlue, blue},
        {"equal depth keeps the accumulated fragment", {{green, 0, 0}, {blue, 0, 0}}, green, green},
        {"no batch: transparent", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (int samples : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", samples " + std::to_string(samples));
            const std::vector<float> pixels = composite(samples, c.batches);
            for (int j = 0; j < kH; ++j) {
                // The depths cross at x = 4, so the columns beside the crossing, 3 and 4, are left
                // out. At the centre of column 0 red has depth -0.5 + 0.5 / 8 = -0.4375 and blue
                // 0.4375, so red is in front; in column 7 the signs are swapped.
                for (int i : {0, 1, 2, 5, 6, 7}) {
                    const CompositorRGBA& want = i < 4 ? c.left : c.right;
                    for (int k = 0; k < 4; ++k)
                        EXPECT_EQ(pixels[4 * (j * kW + i) + k], want[k]) << "pixel " << i << ", " << j << " component " << k;
                }
            }
        }
    }
}

TEST_F(VxFBOCompositorGL, SampleCountsAndTheStateLeftBehind)
{
    Rasterine::GL gl;
    int maxSamples = 0;
    gl.getIntegerv(GLe::kMaxSamples, &maxSamples);
    ASSERT_GT(maxSamples, 0) << "the context offers no multisampling";
    struct Case {
        int requested;
        int effective;
    };
    // A request above the limit must come down to maxSamples, and a request for 0 must give no
    // multisampling.
    for (const Case& c : std::vector<Case>{{0, 0}, {4, std::min(4, maxSamples)}, {maxSamples * 2, maxSamples}}) {
        // Starts at -1, a value no case expects, so a count that was not reported fails the check.
        int effective = -1;
        composite(c.requested, {{{1, 1, 1, 1}, 0, 0}}, &effective);
        EXPECT_EQ(effective, c.effective) << "requested " << c.requested;
    }

    plexa::test::OffscreenTarget target(gl, kW, kH, GLe::kRGBA32F);
    target.bind(gl);
    for (bool scissor : {false, true}) {
        SCOPED_TRACE(scissor);
        VxFBOCompositor compositor(4);
        compositor.beginDrawToFBO();
        // The scissor test is changed between begin and end, so the checks below see whether
        // endDrawToFBO keeps a setting made during the pass.
        if (scissor)
            gl.enable(GLe::kScissorTest);
        else
            gl.disable(GLe::kScissorTest);
        gl.disable(GLe::kCullFace);
        compositor.endDrawToFBO();
        EXPECT_EQ(gl.isEnabled(GLe::kScissorTest) != 0, scissor) << "the scissor test as it was";
        EXPECT_NE(gl.isEnabled(GLe::kCullFace), 0) << "culling on after a pass";
        // The depth test was already off before the pass, because composite() disables it before
        // it returns.
        EXPECT_EQ(gl.isEnabled(GLe::kDepthTest), 0) << "the depth test as it was";
    }
    gl.disable(GLe::kScissorTest);
    Rasterine::Framebuffer::unbind(gl);
}

TEST(VxFBOCompositor, ProgramTextIsPaddedLineForLine)
{
    struct Case {
        Tintwork::ProgramBase* program;
        std::size_t width;
        std::size_t lines;
        const char* contains;
    };
    const std::vector<Case> cases = {
        {&VxFBOCompositor::blendShader(), 88, 36, "finalColor.rgb = s.rgb + b.rgb * (1. - s.a);"},
        {&VxFBOCompositor::copyShader(), 72, 5, "gl_FragDepth = texture2D(depthTex, gl_TexCoord[0].xy).r;"},
    };
    for (const Case& c : cases) {
        const std::string text = c.program->fragmentShader.getSource(1).str();
        std::istringstream in(text);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line))
            lines.push_back(line);
        // The text ends in eight spaces after its last newline, which getline returns as one more
        // line.
        ASSERT_EQ(lines.size(), c.lines + 1);
        for (std::size_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(lines[i].size(), c.width) << lines[i];
            // Searching backwards from position 0 can match at the start alone, so this tests for
            // a prefix of eight spaces.
            EXPECT_EQ(lines[i].rfind("        ", 0), 0u) << lines[i];
        }
        EXPECT_EQ(lines.back(), std::string(8, ' '));
        EXPECT_NE(text.find(c.contains), std::string::npos);
        EXPECT_EQ(text.find("uniform"), std::string::npos) << "samplers are declared apart";
    }
}

} // namespace
