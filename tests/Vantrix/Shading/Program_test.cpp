// Programs drawn with real GL: what the GPU computes against the CPU
// evaluation of the same graph, and texture lookups with their wrap modes.

#include "ShadingGLSupport.h"
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDTexture.h>

#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

using namespace Tintwork;
using namespace shadingtest;

namespace {

using Var = VarT<Node>;

class ProgramGPUTest : public plexa::test::GLContextTest {};

// The same color node is drawn as the fragment color and evaluated on the CPU, so the two results
// can differ only in how they are computed; what labels failures through SCOPED_TRACE.
struct GraphCase {
    const char* what;
    Var color; // a vec4
};

TEST_F(ProgramGPUTest, DrawnPixelsMatchTheCPUEvaluation)
{
    // x, y and p are all read from this one attribute, so giving the CPU visitor a single value
    // for tc covers each of them.
    const Attr& tc = vertex.gl_MultiTexCoord[0];
    Var x(tc.x);
    Var y(tc.y);
    Var p(tc.xy);
    Uniform u("gpuU", TypeFloat, ShapeScalar, material);
    Uniform w("gpuW", TypeFloat, ShapeVec3, material);
    Var uv(u);
    Var wv(w);
    Var q = Vec4(x, y, x * y, 1.0 - x);
    // The constant third component keeps the length at 1 or more, so normalize never divides by
    // zero.
    Var d3 = Vec3(x - 0.5, y - 0.25, 1.0);

    // Pixel centres lie strictly between 0 and 1, which keeps divisors, asin, acos, sqrt and the
    // pow base inside their domains. They also miss the jumps: x * 4.0 is 0.25, 0.75, 1.25 and so
    // on, never whole; x is never 0.5; and x never equals y, since 6i + 3 is odd and 8j + 4 even.
    // Rounding differences between GPU and CPU therefore cannot flip a branch.
    std::vector<GraphCase> cases = {
        {"arithmetic", Vec4(x + y, x - y, x * y, x / (y + 1.0))},
        {"negation and constants", Vec4(-x, 2.0 * y - 1.0, (x + 0.25) * 3.0, 0.5)},
        {"trigonometry", Vec4(sin(x * 3.0), cos(y * 2.0), atan(y / (x + 1.0)), asin(x * 0.5) + acos(y * 0.5))},
        {"powers", Vec4(sqrt(x), exp(y), pow(x + 0.1, y + 0.5), abs(x - 0.5))},
        {"ranges", Vec4(min(x, y), max(x, y), clamp(x * 2.0 - 0.5, 0.0, 1.0), floor(x * 4.0) / 4.0)},
        {"interpolation", Vec4(mix(x, y, 0.25), step(0.5, x), smoothstep(0.2, 0.8, y), 1.0)},
        {"geometry", Vec4(normalize(d3), length(d3))},
        {"products of vectors", Vec4(d3 * Vec3(y, 1.0, x), dot(d3, Vec3(1.0, 2.0, 3.0)))},
        {"swizzles", Vec4(Var(q.zw), Var(q.xy)) + Var(q.wwww) * 0.5 + Vec4(Var(p.yy), Var(p.xx))},
        {"selection", cond(x < y, Vec4(x, 0.0, 0.0, 1.0), Vec4(0.0, y, 1.0, 0.0))},
        {"uniforms computed on the CPU",
         Vec4(x * (sin(uv) * 2.0 + uv * uv), y + uv, Var(wv.x) * Var(wv.y) + x, dot(wv, Vec3(x, y, 1.0)))},
    };
    // One list serves both sides: drawProgram sends it to the shader's workspace, and the loop
    // below hands the same values to the CPU visitor.
    std::vector<UniformSetting> settings = {{u, floatValue(ShapeScalar, {0.7})},
                                            {w, floatValue(ShapeVec3, {0.5, -1.5, 2.0})}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<Program> program(new Program());
        program->fragmentProgram.gl_FragColor = c.color;
        std::vector<float> pixels;
        try {
            pixels = drawProgram(*program, settings);
        } catch (const KWException& error) {
            // An exception fails this case with the shader text printed, and the loop goes on with
            // the remaining graphs.
            ADD_FAILURE() << error.message().toUTF8() << "\n"
                          << program->wholeVertexShader().str() << program->wholeFragmentShader().str();
            continue;
        }
        int mismatches = 0;
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                ValueVisitor visitor;
                // z and w must match the 0 and 1 that drawQuad sends with every corner.
                visitor.addResult(tc.get(), floatValue(ShapeVec4, {pixelX(i), pixelY(j), 0.0, 1.0}));
                for (const auto& s : settings)
                    visitor.addResult(s.uniform.get(), s.value);
                Value expected;
                c.color->getValue(expected, visitor);
                for (int k = 0; k < 4; ++k) {
                    // Pixels are stored row by row with four floats each: pixel (2, 1), component
                    // 3 is at (1 * 8 + 2) * 4 + 3 = 43.
                    float got = pixels[(std::size_t(j) * kWidth + std::size_t(i)) * 4 + std::size_t(k)];
                    double want = expected.elementAsDouble(k);
                    // The count rises on every mismatch but only the first three are printed, so a
                    // broken graph does not flood the log.
                    if (std::fabs(got - want) > 1e-3 && ++mismatches <= 3)
                        ADD_FAILURE() << "pixel " << i << "," << j << " component " << k << ": GPU " << got
                                      << ", CPU " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << program->wholeFragmentShader().str();
    }
}

TEST_F(ProgramGPUTest, UniformOnlyExpressionsBecomeComputedUniforms)
{
    Uniform u("gpuK", TypeFloat, ShapeScalar, material);
    Var x(vertex.gl_MultiTexCoord[0].x);
    KWPtr<Program> program(new Program());
    // Everything inside the parentheses depends on the uniform alone; x is the only factor that
    // varies across the quad.
    program->fragmentProgram.gl_FragColor = Vec4(x * (sin(Var(u)) * 2.0 + Var(u) * Var(u)));
    drawProgram(*program, {{u, floatValue(ShapeScalar, {0.3})}});
    // This is checked after the draw, and a single variable means that the sine, the square and
    // their sum were folded together instead of being sent as separate pieces.
    ASSERT_EQ(program->insertUniform.variables.size(), 1u);
    // The sine is the CPU's: the shader reads one uniform and calls no sin().
    EXPECT_EQ(program->wholeFragmentShader().str().find("sin("), std::string::npos);
}

// ------------------------------------------------------------ textures ----

constexpr int kTexels = 4;

// Red identifies the column, green the row, and blue both: texel (1, 2) is 0.35, 0.6, 0.5625, 1.
// Neighbouring values differ by at least 1/16, far above the 1e-3 tolerance, so a read of the
// wrong texel shows.
float texel(int i, int j, int k)
{
    const float v[4] = {i / 4.0f + 0.1f, j / 4.0f + 0.1f, (i + 4 * j) / 16.0f, 1.0f};
    return v[k];
}

// In C++ the remainder takes the sign of a, so -1 % 4 is -1; adding n and reducing again gives 3.
// n must be positive.
int positiveMod(int a, int n)
{
    return ((a % n) + n) % n;
}

// The texel index a coordinate reads with nearest filtering under a wrap mode.
int wrapIndex(double coordinate, WrapMode mode)
{
    // The floor matters for negative coordinates: -0.1 scales to -0.4 and belongs to index -1,
    // while a bare cast would give 0.
    int i = static_cast<int>(std::floor(coordinate * kTexels));
    switch (mode) {
    case WrapRepeat: return positiveMod(i, kTexels);
    case WrapMirror: {
        // Mirroring has a period of two texture widths, the second half running backwards: index 5
        // gives 2, and index -1 becomes 7 and then 0.
        int m = positiveMod(i, 2 * kTexels);
        return m < kTexels ? m : 2 * kTexels - 1 - m;
    }
    // WrapNone and WrapClamp both land here and are expected to hold the edge texel.
    default: return std::clamp(i, 0, kTexels - 1);
    }
}

Rasterine::TextureHandle makeTexture(Rasterine::GL& gl)
{
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, {GLe::kTexture2D, kTexels, kTexels, kRGBA32F});
    std::vector<float> data;
    // i runs fastest, so the upload order is row by row, and row j is found at the second
    // coordinate (j + 0.5) / 4.
    for (int j = 0; j < kTexels; ++j)
        for (int i = 0; i < kTexels; ++i)
            for (int k = 0; k < 4; ++k)
                data.push_back(texel(i, j, k));
    gl.bindTexture(GLe::kTexture2D, texture.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, kTexels, kTexels, GLe::kRGBA, GLe::kFloat, data.data());
    // Linear filtering would blend neighbours, and the result would no longer equal one texel.
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kNearest); // nearest
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
    gl.bindTexture(GLe::kTexture2D, 0);
    return texture;
}

TEST_F(ProgramGPUTest, Sampler2DLookupsFollowTheWrapMode)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle texture = makeTexture(gl);
    Sampler2D sampler("gpuTexture");
    // Coordinates from about -0.9 to 1.7, none on a texel edge.
    Var coords = Var(vertex.gl_MultiTexCoord[0].xy) * 3.0 - 1.1;
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = sampler(coords);
    sampler.setTexture(static_cast<int>(texture.getName()));

    // One program and one sampler serve all modes, so a mode set after an earlier draw must still
    // take effect. The modes part at the borders: column 0 has coordinate -0.9125, index -4, which
    // reads texel 0 when repeated or clamped and 3 when mirrored; column 7 has index 6, which
    // reads 2, 1 and 3 for repeat, mirror and clamp.
    for (WrapMode mode : {WrapNone, WrapRepeat, WrapMirror, WrapClamp}) {
        SCOPED_TRACE("wrap mode " + std::to_string(mode));
        sampler.setWrapMode(mode);
        std::vector<float> pixels = drawProgram(*program);
        int mismatches = 0;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                int ti = wrapIndex(pixelX(i) * 3.0 - 1.1, mode);
                int tj = wrapIndex(pixelY(j) * 3.0 - 1.1, mode);
                for (int k = 0; k < 4; ++k) {
                    float got = pixels[(std::size_t(j) * kWidth + std::size_t(i)) * 4 + std::size_t(k)];
                    if (std::fabs(got - texel(ti, tj, k)) > 1e-3 && ++mismatches <= 3)
                        ADD_FAILURE() << "pixel " << i << "," << j << " component " << k << ": " << got
                                      << ", texel " << ti << "," << tj << " has " << texel(ti, tj, k);
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// A sampler given no texture in this context reads texture 0 (incomplete in
// the compatibility profile: black with alpha 1), also when another texture
// was left bound to its unit.
TEST_F(ProgramGPUTest, SamplerWithoutTextureReadsTextureZero)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle texture = makeTexture(gl);
    Sampler2D sampler("gpuUnbound");
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = sampler(Var(vertex.gl_MultiTexCoord[0].xy)) + Vec4(0.0, 0.0, 0.5, 0.0);
    int id = 0;
    ASSERT_FALSE(sampler->getTextureID(id));
    gl.activeTexture(GLe::kTexture0);
    // makeTexture leaves the target unbound, so the leftover binding has to be made here. Reading
    // it would give red and green of at least 0.1.
    gl.bindTexture(GLe::kTexture2D, texture.getName());
    std::vector<float> pixels = drawProgram(*program);
    for (std::size_t px = 0; px < pixels.size(); px += 4) {
        ASSERT_EQ(pixels[px + 0], 0.0f);
        ASSERT_EQ(pixels[px + 1], 0.0f);
        // The 0.5 added in the shader shows that the quad was drawn, since the target is cleared
        // to 0.25. It is exact in a float, so plain equality holds.
        ASSERT_EQ(pixels[px + 2], 0.5f);
        ASSERT_EQ(pixels[px + 3], 1.0f);
    }
}

// Rectangle textures refuse repeating wrap modes; a rectangle sampler left at
// its default (repeat) binds without a GL error and clamps.
TEST_F(ProgramGPUTest, RectangleSamplerClampsItsDefaultRepeat)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(gl, {GLe::kTextureRectangle, 2, 1, kRGBA32F});
    const float data[8] = {0.25f, 0, 0, 1, 0.75f, 0, 0, 1};
    gl.bindTexture(GLe::kTextureRectangle, texture.getName());
    gl.texSubImage2D(GLe::kTextureRectangle, 0, 0, 0, 2, 1, GLe::kRGBA, GLe::kFloat, data);
    gl.texParameteri(GLe::kTextureRectangle, GLe::kTextureMinFilter, GLe::kNearest);
    gl.texParameteri(GLe::kTextureRectangle, GLe::kTextureMagFilter, GLe::kNearest);
    gl.bindTexture(GLe::kTextureRectangle, 0);
    SamplerT<GLe::kTextureRectangle, false, false, false> sampler("gpuRect");
    sampler.setTexture(static_cast<int>(texture.getName()));
    // The sampler still reports repeat; the clamping shows only in the pixels drawn below.
    EXPECT_EQ(sampler->getWrapMode(), WrapRepeat);
    KWPtr<Program> program(new Program());
    // x from 0 to 4 texels over a texture two texels wide.
    program->fragmentProgram.gl_FragColor = sampler(Var(vertex.gl_MultiTexCoord[0].xy) * Vec2(4.0, 1.0));
    // drawProgram itself expects no pending GL error, which covers the binding.
    std::vector<float> pixels = drawProgram(*program);
    for (int i = 0; i < kWidth; ++i) {
        // Columns 0 and 1 fall in the first texel and 2 and 3 in the second. From column 4, at
        // 2.25, the coordinate is past the edge: clamping keeps 0.75 where repeating would return
        // to 0.25.
        double sx = pixelX(i) * 4.0;
        float want = sx < 1.0 ? 0.25f : 0.75f;
        EXPECT_EQ(pixels[std::size_t(i) * 4], want) << "pixel " << i;
    }
}

} // namespace
