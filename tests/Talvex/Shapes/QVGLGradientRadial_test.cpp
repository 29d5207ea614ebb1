// The radial GL gradient on a real context: its texture, the planes of the
// generated coordinates, the program each flag setting chooses, the one
// registration of the programs, updates, copies, and what the programs draw.

#include <Talvex/Shapes/QVGLGradientRadial.h>

#include <Talvex/RenderEngine/QVShaderManager.h>
#include <Talvex/RenderEngine/QVShaderProgram.h>

#include <paramlink/QVChannelGradient.h>

#include <kernwell/KWColorSpaceCache.h>

#include <rasterine/GL.h>
#include <rasterine/RSTexture1D.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

// The gradients and the replacement colour for the last sample share this space, so the tests can
// expect that colour's components unchanged in the texture.
KWColorSpaceHandle linear()
{
    return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
}

class RadialGradient : public plexa::test::GLContextTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as the tests need its GL context.
        plexa::test::GLContextTest::SetUp();
        // Opaque red to half-transparent blue: with alpha falling from 1 to 0.5, straight and
        // premultiplied results differ, and the first and last sample are easy to tell apart.
        channel.setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
        channel.setOpacityStops({{0.0, 1}, {1.0, 0.5f}});
    }
    QVChannelGradient channel{"G", nullptr, 1, 0};
};

// Copies the gradient's samples, four floats each, into the form readRGBA returns, so the two
// compare with one ==.
std::vector<float> samples(const QVGradient& g)
{
    return std::vector<float>(g.getSamples(), g.getSamples() + 4 * g.getSampleCount());
}

TEST_F(RadialGradient, OneFloatTexelPerSample)
{
    QVGLGradientRadial g(channel, 8, linear(), false);
    ASSERT_NE(g.getTexture(), nullptr);
    EXPECT_EQ(g.getTexture()->getWidth(), 8);
    EXPECT_EQ(g.getTexture()->getInternalFormat(), GLe::kRGBA32F);
    Rasterine::GL gl;
    EXPECT_EQ(g.getTexture()->readRGBA(gl), samples(g));
    // Linear filtering, clamped to the edge unless asked for transparency.
    gl.bindTexture(GLe::kTexture1D, g.getTexture()->getID());
    int value = 0;
    gl.getTexParameteriv(GLe::kTexture1D, GLe::kTextureMinFilter, &value);
    EXPECT_EQ(value, static_cast<int>(GLe::kLinear));
    gl.getTexParameteriv(GLe::kTexture1D, GLe::kTextureWrapS, &value);
    EXPECT_EQ(value, static_cast<int>(GLe::kClampToEdge));
    g.setTransparentBeyondEdge(true);
    // getTexParameteriv reads whatever texture is bound, so the gradient's texture is bound again
    // after the setter instead of relying on the binding the setter leaves.
    gl.bindTexture(GLe::kTexture1D, g.getTexture()->getID());
    gl.getTexParameteriv(GLe::kTexture1D, GLe::kTextureWrapS, &value);
    EXPECT_EQ(value, static_cast<int>(GLe::kClampToBorder));
    gl.bindTexture(GLe::kTexture1D, 0);
    EXPECT_FALSE(g.multiTexture || g.premultiplied || g.withOutline || g.whiteSamples || g.multiplyColor ||
                 g.overrideLastSample || g.textMask);
    EXPECT_TRUE(g.outlineOnTop && g.useTexgen);
}

TEST_F(RadialGradient, ProgramsAreRegisteredOnceForTwoGradients)
{
    QVShaderManager* manager = QVShaderManager::getInstance();
    // Purged before the first gradient is built, so that its construction has to supply the
    // programs and not find those of an earlier test.
    manager->purgeAll();
    QVGLGradientRadial first(channel, 4, linear(), false);
    // The order matters: the checks on programs[2] below address entries 2 and 3 of this list by
    // index.
    const char* names[7] = {"radialGradient",          "radialGradientFloat",      "radialGradientMultiText",
                            "radialGradientMulti",     "radialGradientMultiFloat", "radialGradientMultiColor",
                            "radialGradientMultiColorFloat"};
    RSShader* registered[7];
    for (int i = 0; i < 7; ++i) {
        registered[i] = manager->getShader(names[i]);
        ASSERT_NE(dynamic_cast<QVShaderProgram*>(registered[i]), nullptr) << names[i];
    }
    QVGLGradientRadial second(channel, 4, linear(), true);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(manager->getShader(names[i]), registered[i]) << names[i];
    // Slot 2 is the one that depends on the constructor's text-mask argument; the other slots
    // compared below hold the same programs in both gradients.
    EXPECT_EQ(first.programs[2], registered[3]);  // the second-texture program
    EXPECT_EQ(second.programs[2], registered[2]); // the text-mask one
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(first.programs[i], second.programs[i]);

    // Every program compiles and links here.
    Rasterine::GL gl;
    // The static_cast relies on the dynamic_cast asserted for each of these pointers above.
    for (RSShader* s : registered)
        EXPECT_NE(static_cast<QVShaderProgram*>(s)->program().id(gl), 0u);
}

TEST_F(RadialGradient, EnableChoosesTheProgramAndDisableReleasesIt)
{
    struct Case {
        bool multiTexture, premultiplied, multiplyColor, textMask;
        const char* program;
    };
    // Premultiplied wins over the text mask: with all four flags set the choice is
    // radialGradientMultiFloat, and the multiply-colour flag changes nothing there. Without a
    // second texture, multiplyColor and premultiplied together select among four programs.
    const Case cases[] = {
        {false, false, false, false, "radialGradient"},
        {false, true, false, false, "radialGradientFloat"},
        {true, false, false, false, "radialGradientMulti"},
        {true, false, false, true, "radialGradientMultiText"},
        {true, true, false, false, "radialGradientMultiFloat"},
        {true, true, true, true, "radialGradientMultiFloat"},
        {false, false, true, false, "radialGradientMultiColor"},
        {false, true, true, false, "radialGradientMultiColorFloat"},
    };
    Rasterine::GL gl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The text mask goes in through the constructor because it also decides which program
        // fills slot 2; the other flags are plain fields that may be set until enable().
        QVGLGradientRadial g(channel, 4, linear(), c.textMask);
        g.multiTexture = c.multiTexture;
        g.premultiplied = c.premultiplied;
        g.multiplyColor = c.multiplyColor;
        // Looked up after the construction above, which registers the programs; a missing or
        // foreign entry gives null and stops at the assertion.
        auto* expected = dynamic_cast<QVShaderProgram*>(QVShaderManager::getInstance()->getShader(c.program));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(g.chosenProgram(), expected);
        g.enable();
        int current = 0;
        gl.getIntegerv(GLe::kCurrentProgram, &current);
        EXPECT_EQ(static_cast<unsigned>(current), expected->program().id(gl));
        EXPECT_TRUE(gl.isEnabled(GLe::kTexture1D));
        EXPECT_TRUE(gl.isEnabled(GLe::kTextureGenS) && gl.isEnabled(GLe::kTextureGenT) &&
                    gl.isEnabled(GLe::kTextureGenQ));
        EXPECT_FALSE(gl.isEnabled(GLe::kTextureGenR)); // r is not generated
        g.disable();
        // disable() has to undo what enable() switched on, program and texture coordinate
        // generation alike, or later drawing in the same context would inherit it.
        gl.getIntegerv(GLe::kCurrentProgram, &current);
        EXPECT_EQ(current, 0);
        EXPECT_FALSE(gl.isEnabled(GLe::kTexture1D) || gl.isEnabled(GLe::kTextureGenS) ||
                      gl.isEnabled(GLe::kTextureGenT) || gl.isEnabled(GLe::kTextureGenQ));
        EXPECT_EQ(gl.getError(), 0u);
    }
}

TEST_F(RadialGradient, Planes)
{
    QVGLGradientRadial g(channel, 4, linear(), false);
    // The linear form at construction: s = (p − start)·d/|d|².
    g.setVector({1, 2}, {4, 6});
    g.computeTexgenCoefficients();
    EXPECT_NEAR(g.texgenMatrix(0, 0), 3.0 / 25, 1e-7);
    EXPECT_NEAR(g.texgenMatrix(0, 1), 4.0 / 25, 1e-7);
    EXPECT_NEAR(g.texgenMatrix(0, 3), -11.0 / 25, 1e-7);
    EXPECT_EQ(g.texgenMatrix(1, 1), 1);

    // The radial form: radii from the centre, times the transform.
    KWMatrix44Tmpl<double> shift;
    shift(0, 3) = 10;
    g.setTransform(shift);
    g.setPixelAspectRatio(2);
    // After enable() the matrix holds the radial planes in place of the linear form computed
    // above, and disable() leaves them there to be read.
    g.enable();
    g.disable();
    // The radius is |(3, 4)| = 5. The division is done in float and then widened, because the
    // expected planes carry the float's rounding; 0.2 in double would not match.
    const double k = 1.0f / 5.0f;
    EXPECT_DOUBLE_EQ(g.texgenMatrix(0, 0), 2 * k);
    // The aspect ratio scales x alone, and the transform's shift acts before the centre is
    // subtracted: 2k·(x + 10 − 1), a constant of 18k, about 3.6.
    EXPECT_DOUBLE_EQ(g.texgenMatrix(0, 3), -2 * k * 1 + 2 * k * 10);
    EXPECT_DOUBLE_EQ(g.texgenMatrix(1, 1), k);
    EXPECT_DOUBLE_EQ(g.texgenMatrix(1, 3), -k * 2);
    EXPECT_EQ(g.texgenMatrix(2, 2), 1);
    EXPECT_EQ(g.texgenMatrix(3, 3), 1);

    // Start and end at one point: the scale of a tiny radius, no division
    // by zero.
    QVGLGradientRadial zero(channel, 4, linear(), false);
    zero.setVector({3, 3}, {3, 3});
    zero.enable();
    zero.disable();
    // This is the float next below 1000 written out as a double, hence the exact comparison. The
    // offset of −3 times the scale still brings the centre to 0.
    EXPECT_EQ(zero.texgenMatrix(0, 0), 999.9999389648438);
    EXPECT_EQ(zero.texgenMatrix(1, 1), 999.9999389648438);
    EXPECT_EQ(zero.texgenMatrix(1, 3), -999.9999389648438 * 3);
}

TEST_F(RadialGradient, UpdateOnlyOnChangeWithWhiteAndLastSample)
{
    QVGLGradientRadial g(channel, 4, linear(), false);
    Rasterine::GL gl;
    EXPECT_TRUE(g.update(kCMTimeZero)); // the first update fills
    // Without a change the texture is left alone, even when it was changed
    // behind the gradient's back.
    const std::vector<float> marker(16, 0.25f);
    // Sixteen floats are four texels of four channels. The marker differs from the gradient's
    // samples, so finding it again after update() shows that nothing was uploaded, beyond what the
    // false return says.
    g.getTexture()->uploadRGBA(gl, marker.data(), 4);
    EXPECT_FALSE(g.update(kCMTimeZero));
    EXPECT_EQ(g.getTexture()->readRGBA(gl), marker);

    g.whiteSamples = true; // changes the hash
    EXPECT_TRUE(g.update(kCMTimeZero));
    const std::vector<float> white = g.getTexture()->readRGBA(gl);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(white[4 * i], 1.0f);
        EXPECT_EQ(white[4 * i + 2], 1.0f);
        // White replaces the colour only; alpha stays that of the gradient.
        EXPECT_EQ(white[4 * i + 3], g.getSamples()[4 * i + 3]);
    }
    // The first and last texel carry the opacity of the first and last stop, 1 and 0.5, so the
    // samples reach both ends of the gradient.
    EXPECT_EQ(white[3], 1.0f);
    EXPECT_EQ(white[15], 0.5f);

    g.whiteSamples = false;
    g.overrideLastSample = true;
    // Alpha 0.75 differs from the gradient's own 0.5 at the end, so the check below also proves
    // that alpha is replaced.
    g.lastSampleColor = KWColor(0, 1, 0, 0.75f, linear());
    EXPECT_TRUE(g.update(kCMTimeZero));
    const std::vector<float> last = g.getTexture()->readRGBA(gl);
    // Floats 12 to 15 are texel 3, the last of four.
    EXPECT_EQ(std::vector<float>(last.begin() + 12, last.end()), (std::vector<float>{0, 1, 0, 0.75f}));
    EXPECT_EQ(last[0], g.getSamples()[0]);
    EXPECT_EQ(last[1], 0.0f); // no longer white: the gradient's own again
}

TEST_F(RadialGradient, CopyHasItsOwnTextureAndSomeFlags)
{
    QVGLGradientRadial g(channel, 4, linear(), true);
    g.whiteSamples = true;
    g.overrideLastSample = true;
    g.multiTexture = true;
    g.premultiplied = true;
    g.withOutline = true;
    g.multiplyColor = true;
    g.outlineOnTop = false;
    g.texgenMatrix(2, 3) = 7;
    // The copy takes over the flags that shape the samples and the text mask, while those for
    // drawing return to their defaults, outlineOnTop to true. Whoever draws with a copy has to set
    // them again.
    const QVGLGradientRadial copy(g);
    ASSERT_NE(copy.getTexture(), nullptr);
    EXPECT_NE(copy.getTexture(), g.getTexture());
    // Distinct GL names, not just distinct objects: an upload into one gradient's texture must not
    // show in the other.
    EXPECT_NE(copy.getTexture()->getID(), g.getTexture()->getID());
    EXPECT_TRUE(copy.whiteSamples && copy.overrideLastSample && copy.textMask && copy.useTexgen);
    EXPECT_FALSE(copy.multiTexture || copy.premultiplied || copy.withOutline || copy.multiplyColor);
    EXPECT_TRUE(copy.outlineOnTop);
}

TEST_F(RadialGradient, HashCountsTheSampleFlags)
{
    QVGLGradientRadial g(channel, 4, linear(), false);
    // update() skips the upload while the hash is unchanged, so a flag that alters texels must
    // enter it or the texture would keep its old content. The three hashes are compared in pairs,
    // so the two flags cannot count as the same change.
    const KWHash128 plain = g.getHash(kCMTimeZero);
    g.whiteSamples = true;
    const KWHash128 white = g.getHash(kCMTimeZero);
    g.whiteSamples = false;
    g.overrideLastSample = true;
    EXPECT_FALSE(white == plain);
    EXPECT_FALSE(g.getHash(kCMTimeZero) == plain);
    EXPECT_FALSE(g.getHash(kCMTimeZero) == white);
}

/// Draws the square (−1, −1)–(1, 1) in object space with the gradient
/// enabled (centre (0, 0), rim at radius 1) into a float target; the
/// gradient is enabled with gradientUnit the active texture unit.
std::vector<float> drawRadial(QVGLGradientRadial& g, int size, unsigned gradientUnit = 0)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, size, size, GLe::kRGBA32F);
    target.bind(gl);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    // Both matrices are the identity, so object coordinates equal clip coordinates and the square
    // covers the whole target.
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    gl.matrixMode(GLe::kModelview);
    gl.loadIdentity();
    // Texture enables and coordinate generation belong to the active unit, so the unit is chosen
    // before enable() and unit 0 comes back only after disable().
    gl.activeTexture(GLe::kTexture0 + gradientUnit);
    g.enable();
    // The same colour stands as `color` in the expectations of the callers; change them together.
    gl.color4f(0.5f, 1, 1, 0.5f);
    gl.begin(GLe::kQuads);
    gl.vertex2f(-1, -1);
    gl.vertex2f(1, -1);
    gl.vertex2f(1, 1);
    gl.vertex2f(-1, 1);
    gl.end();
    g.disable();
    gl.activeTexture(GLe::kTexture0);
    // Read back while the target is still bound, before the unbind below.
    std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
    return pixels;
}

TEST_F(RadialGradient, ProgramsDrawTheirRowOfTheTable)
{
    constexpr int kSize = 16;
    constexpr int kSamples = 8;
    // The low bit of the variant is premultiplied and the high bit multiplyColor, so 0 to 3 run
    // through the four programs without a second texture.
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        QVGLGradientRadial g(channel, kSamples, linear(), false);
        // Radius 1 leaves the corners outside the rim, at a ρ of up to about 1.33, so the clamp to
        // the edge is drawn too.
        g.setVector({0, 0}, {1, 0});
        g.premultiplied = variant == 1 || variant == 3;
        g.multiplyColor = variant >= 2;
        const std::vector<float> pixels = drawRadial(g, kSize);
        const float* s = g.getSamples();
        int checked = 0;
        for (int j = 0; j < kSize; ++j) {
            for (int i = 0; i < kSize; ++i) {
                const double x = (i + 0.5) / kSize * 2 - 1, y = (j + 0.5) / kSize * 2 - 1;
                const double rho = std::hypot(x, y);
                // The linearly filtered texel at rho, clamped to the edge.
                const double at = std::clamp(rho * kSamples - 0.5, 0.0, kSamples - 1.0);
                // Pixel (8, 8) has its centre at (0.0625, 0.0625), so ρ ≈ 0.088 and at ≈ 0.207:
                // texels 0 and 1 are mixed with f ≈ 0.207. In the corner ρ·8 − 0.5 ≈ 10.1 is
                // clamped to 7, and hi stays at 7 rather than running past the table.
                const int lo = static_cast<int>(std::floor(at));
                const int hi = std::min(lo + 1, kSamples - 1);
                const double f = at - lo;
                double want[4];
                for (int c = 0; c < 4; ++c)
                    want[c] = s[4 * lo + c] * (1 - f) + s[4 * hi + c] * f;
                // The colour comes before the premultiplication, so its alpha enters twice into
                // rgb. An opaque red texel gives alpha 0.5 and red 1·0.5·0.5 = 0.25; in the
                // reverse order red would be 0.5.
                if (g.multiplyColor) {
                    const double color[4] = {0.5, 1, 1, 0.5};
                    for (int c = 0; c < 4; ++c)
                        want[c] *= color[c];
                }
                if (g.premultiplied)
                    for (int c = 0; c < 3; ++c)
                        want[c] *= want[3];
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixels[(std::size_t(j) * kSize + i) * 4 + c], want[c], 2e-3)
                        << "pixel " << i << "," << j << " channel " << c;
                ++checked;
            }
        }
        EXPECT_EQ(checked, kSize * kSize);
    }
}

/// A 1 × 1 float texture of `target` holding one colour, bound on `unit`.
unsigned constantTexture(Rasterine::GL& gl, unsigned unit, unsigned target, const float (&rgba)[4])
{
    // The texture stays bound on `unit` while unit 0 becomes active again. The name belongs to the
    // caller, who deletes it.
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.activeTexture(GLe::kTexture0 + unit);
    gl.bindTexture(target, name);
    // The default minifying filter of a 2-D texture reads mipmaps; with only level 0 filled the
    // texture would be incomplete.
    gl.texParameteri(target, GLe::kTextureMinFilter, static_cast<int>(GLe::kNearest));
    gl.texParameteri(target, GLe::kTextureMagFilter, static_cast<int>(GLe::kNearest));
    gl.texImage2D(target, 0, GLe::kRGBA32F, 1, 1, 0, GLe::kRGBA, GLe::kFloat, rgba);
    gl.activeTexture(GLe::kTexture0);
    return name;
}

TEST_F(RadialGradient, SecondTextureProgramsDrawTheirRowsOfTheTable)
{
    // The second textures are constant, so every pixel's expectation is the
    // table's formula over the gradient texel at its ρ. The caller sets up
    // the texture units; coordinate sets other than the generated one stay
    // at (0, 0), the single texel.
    constexpr int kSize = 16;
    constexpr int kSamples = 8;
    const float second[4] = {0.5f, 0.25f, 1.0f, 0.75f}; // unit 1 (2-D, or the rectangle mask)
    const float outline[4] = {0.2f, 0.1f, 0.3f, 0.4f};  // unit 2, the outline
    struct Case {
        const char* what;
        bool premultiplied, textMask, withOutline, outlineOnTop;
    } const cases[] = {
        {"radialGradientMulti", false, false, false, true},
        {"radialGradientMultiFloat without outline", true, false, false, true},
        {"radialGradientMultiFloat, outline on top", true, false, true, true},
        {"radialGradientMultiFloat, outline below", true, false, true, false},
        {"radialGradientMultiText", false, true, false, true},
    };
    Rasterine::GL gl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVGLGradientRadial g(channel, kSamples, linear(), c.textMask);
        g.setVector({0, 0}, {1, 0});
        g.multiTexture = true;
        g.premultiplied = c.premultiplied;
        g.withOutline = c.withOutline;
        g.outlineOnTop = c.outlineOnTop;
        // The text-mask program reads ρ from set 1 and the gradient on unit
        // 1, the mask on unit 0; the others the gradient on unit 0.
        const unsigned gradientUnit = c.textMask ? 1 : 0;
        const unsigned maskUnit = c.textMask ? 0 : 1;
        // The premultiplied and text-mask programs sample a rectangle texture, radialGradientMulti
        // a 2-D one; a texture on the wrong target would not be seen by the sampler.
        const unsigned maskTarget = c.premultiplied || c.textMask ? GLe::kTextureRectangle : GLe::kTexture2D;
        const unsigned mask = constantTexture(gl, maskUnit, maskTarget, second);
        const unsigned edge = constantTexture(gl, 2, GLe::kTextureRectangle, outline);

        const std::vector<float> pixels = drawRadial(g, kSize, gradientUnit);
        // Clears the three targets on each unit the cases use, because unit roles and targets
        // change from case to case and a leftover binding would reach the next one.
        for (unsigned unit : {0u, 1u, 2u}) {
            gl.activeTexture(GLe::kTexture0 + unit);
            gl.bindTexture(GLe::kTexture1D, 0);
            gl.bindTexture(GLe::kTexture2D, 0);
            gl.bindTexture(GLe::kTextureRectangle, 0);
        }
        gl.activeTexture(GLe::kTexture0);
        gl.deleteTextures(1, &mask);
        gl.deleteTextures(1, &edge);
        EXPECT_EQ(gl.getError(), 0u);

        const float* s = g.getSamples();
        const double color[4] = {0.5, 1, 1, 0.5};
        // Weights of 0 or 1: x switches the outline on, y puts it above the gradient. With x = 0
        // the result is s0 and y has no effect.
        const double x = c.withOutline ? 1 : 0, y = c.outlineOnTop ? 1 : 0;
        for (int j = 0; j < kSize; ++j) {
            for (int i = 0; i < kSize; ++i) {
                const double px = (i + 0.5) / kSize * 2 - 1, py = (j + 0.5) / kSize * 2 - 1;
                const double at = std::clamp(std::hypot(px, py) * kSamples - 0.5, 0.0, kSamples - 1.0);
                const int lo = static_cast<int>(std::floor(at));
                const int hi = std::min(lo + 1, kSamples - 1);
                const double f = at - lo;
                double gt[4], want[4];
                for (int k = 0; k < 4; ++k)
                    gt[k] = s[4 * lo + k] * (1 - f) + s[4 * hi + k] * f;
                // The gradient texel premultiplied by its own alpha, which the two branches
                // without a text mask build on. Those branches leave out the primary colour,
                // although drawRadial sets one.
                const double pre[4] = {gt[0] * gt[3], gt[1] * gt[3], gt[2] * gt[3], gt[3]};
                if (c.textMask) {
                    // (1, 1, 1, mask alpha) · primary colour · g.
                    for (int k = 0; k < 4; ++k)
                        want[k] = (k == 3 ? second[3] : 1.0) * color[k] * gt[k];
                } else if (!c.premultiplied) {
                    // (g.rgb·g.a, g.a) · the 2-D texture of unit 1.
                    for (int k = 0; k < 4; ++k)
                        want[k] = pre[k] * second[k];
                } else {
                    // Only the mask's alpha counts here; its rgb values differ from it, so a
                    // program that used them would miss the expectation.
                    double s0[4], over[4], under[4];
                    for (int k = 0; k < 4; ++k)
                        s0[k] = pre[k] * second[3];
                    for (int k = 0; k < 4; ++k) {
                        // For an opaque red texel s0 is (0.75, 0, 0, 0.75). Outline on top gives
                        // red 0.2 + 0.6·0.75 = 0.65, outline below 0.75 + 0.25·0.2 = 0.8. Alpha is
                        // 0.85 both ways, so only the colour channels tell the two orders apart.
                        over[k] = outline[k] + (1 - outline[3]) * s0[k];
                        under[k] = s0[k] + (1 - s0[3]) * outline[k];
                        const double m = y * over[k] + (1 - y) * under[k];
                        want[k] = x * m + (1 - x) * s0[k];
                    }
                }
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(pixels[(std::size_t(j) * kSize + i) * 4 + k], want[k], 2e-3)
                        << "pixel " << i << "," << j << " channel " << k;
            }
        }
    }
}

} // namespace
