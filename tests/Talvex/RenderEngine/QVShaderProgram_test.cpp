// The mask edge anti-aliasing program kept in the shader store: it
// compiles and multiplies the colour by the mask and the edge texture.

#include <Talvex/RenderEngine/QVPolygonAA.h>
#include <Talvex/RenderEngine/QVShaderManager.h>
#include <Talvex/RenderEngine/QVShaderProgram.h>

#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

TEST(QVShaderProgram, NamedAndRunnable)
{
    QVShaderProgram* p = QVShaderProgram::makeBilinearMaskEdgeAA();
    EXPECT_TRUE(p->isRunnable());
    // The parameter is the address of the program's own member, so it is valid only as long as the
    // shader lives.
    EXPECT_EQ(p->getParameter("program"), &p->program());
    EXPECT_EQ(p->getParameter("other"), nullptr);
    QVShaderManager* m = QVShaderManager::getInstance();
    m->addShader(QVShaderProgram::kBilinearMaskEdgeAA, p);
    // Looking up by the literal text pins the value of the name constant used to store it.
    EXPECT_EQ(m->getShader("bilinearMaskEdgeAA"), p);
}

// Supplies the GL context that drawing and reading back need; the test above runs without this
// fixture.
class QVShaderProgramGL : public plexa::test::GLContextTest {};

TEST_F(QVShaderProgramGL, MaskEdgeAAMultipliesColourMaskAndEdge)
{
    Rasterine::GL gl;
    QVShaderProgram* p = QVShaderProgram::makeBilinearMaskEdgeAA();
    // The store takes ownership, so the raw pointer stays usable below just because nothing
    // replaces or purges this name during the test.
    QVShaderManager::getInstance()->addShader(QVShaderProgram::kBilinearMaskEdgeAA, p);
    const std::shared_ptr<RSTexture> edge = QVPolygonAA::getInstance()->getEdgeAATexture();
    ASSERT_NE(edge, nullptr);

    // A 1 × 1 mask of alpha 128/255.
    Rasterine::TextureHandle mask = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, 1, 1, GLe::kRGBA8});
    // The mask's colour channels are zero, so any colour in the result proves that the program
    // multiplies by the mask's alpha and not by its red, green or blue.
    const std::uint8_t maskPixel[4] = {0, 0, 0, 128};
    gl.bindTexture(GLe::kTexture2D, mask.getName());
    gl.texImage2D(GLe::kTexture2D, 0, GLe::kRGBA8, 1, 1, 0, GLe::kRGBA, GLe::kUnsignedByte, maskPixel);

    plexa::test::OffscreenTarget target(gl, 4, 4);
    target.bind(gl);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(GLe::kTexture2D, mask.getName());
    // Unit 0 carries the mask and unit 1 the edge texture; the texture coordinates sent below use
    // the same pairing.
    gl.activeTexture(GLe::kTexture1);
    gl.bindTexture(GLe::kTexture2D, edge->getID());
    p->useBilinearMaskEdgeAA(gl);
    // Left half at the edge (texture corner (1, 1): texel 255), right half
    // at distance 2 (corner (0, 0): texel 0).
    gl.color4f(1.0f, 0.5f, 0.25f, 1.0f);
    gl.begin(GLe::kQuads);
    // The two quads cover x from -1 to 0 and from 0 to 1. All four corners of a quad get the same
    // s, so the edge coordinate is constant across it and no interpolation blurs the expected
    // value.
    for (const float x0 : {-1.0f, 0.0f}) {
        const float s = x0 < 0.0f ? 1.0f : 0.0f;
        const float corners[4][2] = {{x0, -1}, {x0 + 1, -1}, {x0 + 1, 1}, {x0, 1}};
        for (const auto& c : corners) {
            gl.multiTexCoord4f(GLe::kTexture0, 0.5f, 0.5f, 0, 1);
            gl.multiTexCoord4f(GLe::kTexture1, s, s, 0, 1);
            gl.vertex2f(c[0], c[1]);
        }
    }
    gl.end();
    gl.useProgram(0);
    // Unit 1 is still active here, so this releases the edge texture before the switch to unit 0
    // releases the mask.
    gl.bindTexture(GLe::kTexture2D, 0);
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(GLe::kTexture2D, 0);
    EXPECT_EQ(gl.getError(), 0u);

    const std::vector<float> px = target.readRGBA(gl);
    const float m = 128.0f / 255.0f;
    // Row 1 of the 4-pixel-wide target, four floats a pixel: column 0 starts at float 16 and
    // column 3 at float 28. Both columns lie away from the seam between the quads.
    const float* left = &px[(1 * 4 + 0) * 4];
    const float* right = &px[(1 * 4 + 3) * 4];
    EXPECT_NEAR(left[0], 1.0f * m, 2.0f / 255.0f);
    // About 0.5 × 0.502 = 0.251, with two 8-bit steps allowed for rounding.
    EXPECT_NEAR(left[1], 0.5f * m, 2.0f / 255.0f);
    EXPECT_NEAR(left[2], 0.25f * m, 2.0f / 255.0f);
    EXPECT_NEAR(left[3], m, 2.0f / 255.0f);
    EXPECT_NEAR(right[3], 0.0f, 1.0f / 255.0f);
    EXPECT_NEAR(right[0], 0.0f, 1.0f / 255.0f);
    Rasterine::Framebuffer::unbind(gl);
}

} // namespace
