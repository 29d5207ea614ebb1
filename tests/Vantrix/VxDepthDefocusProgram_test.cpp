// The three stand-alone GL programs of the depth blurs (the disc defocus, the
// four-texel sum and the summed-area box blur): their declared sampler, and
// their output on a float target against the same formulas worked out here
// on the processor in double precision, plus known answers (a constant image
// stays constant, a radius of exactly 1 leaves the image as it is).

#include <Vantrix/VxDepthDefocusProgram.h>
#include <Vantrix/VxSATBlurProgram.h>
#include <Vantrix/VxSumProgram.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vxdepthdefocusprogram_test {

using namespace Rasterine::GLenums;
using D4 = std::array<double, 4>;

// With width and height unequal, a swap of x and y shows up in the comparisons.
constexpr int kW = 24;
constexpr int kH = 20;

/// A W × H image of RGBA floats, row 0 first.
struct Image {
    std::vector<float> v = std::vector<float>(std::size_t(kW * kH * 4));
    D4 at(int x, int y) const
    {
        // The references rely on this matching the wrap mode set in draw, because with a radius of
        // 64 they read far beyond a 24 x 20 image.
        x = std::clamp(x, 0, kW - 1); // the texture clamps to its edge
        y = std::clamp(y, 0, kH - 1);
        const float* p = &v[std::size_t((y * kW + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    void set(int x, int y, const D4& c)
    {
        for (int k = 0; k < 4; ++k)
            v[std::size_t((y * kW + x) * 4 + k)] = float(c[std::size_t(k)]);
    }
};

Image randomImage(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Image im;
    for (float& f : im.v)
        f = u(rng);
    return im;
}

Image constantImage(double c)
{
    Image im;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            im.set(x, y, {c, c, c, c});
    return im;
}

/// Texel of the rectangle texture at position p (nearest).
D4 texel(const Image& im, double px, double py) { return im.at(int(std::floor(px)), int(std::floor(py))); }

class VxDepthDefocusProgramGL : public plexa::test::GLContextTest {
protected:
    /// Draws `program` over the whole target with `input` bound to unit 0
    /// as a rectangle texture; coordinate set 0 carries the pixel position
    /// (z 0, w 1), set 1 the eye position `eye` at every corner.
    Image draw(const Rasterine::ProgramHandle& program, const Image& input, const D4& eye,
               const std::function<void(Rasterine::GL&)>& uniforms)
    {
        Rasterine::GL gl;
        // A float target keeps values above 1, which the sum of four texels can produce, without
        // clamping or 8-bit rounding.
        plexa::test::OffscreenTarget target(gl, kW, kH, Rasterine::GLenums::kRGBA32F);
        Rasterine::TextureHandle texture =
            Rasterine::TextureHandle::create(gl, {kTextureRectangle, kW, kH, Rasterine::GLenums::kRGBA32F});
        texture.texImage2D(gl, 0, kRGBA, kFloat, input.v.data());
        gl.activeTexture(kTexture0);
        gl.bindTexture(kTextureRectangle, texture.getName());
        // Nearest filtering is what the references assume: texel takes the texel under a position,
        // and satBilinear does its own mixing between whole texels.
        gl.texParameteri(kTextureRectangle, kTextureMinFilter, int(kNearest));
        gl.texParameteri(kTextureRectangle, kTextureMagFilter, int(kNearest));
        gl.texParameteri(kTextureRectangle, kTextureWrapS, int(kClampToEdge));
        gl.texParameteri(kTextureRectangle, kTextureWrapT, int(kClampToEdge));
        target.bind(gl);
        gl.matrixMode(kProjection);
        gl.loadIdentity();
        // One unit per pixel, with coordinate set 0 equal to the vertex position, means that a
        // fragment at pixel x gets x + 0.5, the centre the references start from.
        gl.ortho(0, kW, 0, kH, -1, 1);
        gl.matrixMode(kModelview);
        gl.loadIdentity();
        Rasterine::Program::useSampler(gl, program, "texIn", 0);
        // glUniform writes to the program in use, and nothing else here puts it in use before this
        // point, so the uniforms have to follow the sampler call.
        uniforms(gl);
        gl.begin(kQuads);
        for (const auto& c : {std::array<float, 2>{0, 0}, {float(kW), 0}, {float(kW), float(kH)}, {0, float(kH)}}) {
            gl.multiTexCoord4f(kTexture0, c[0], c[1], 0.0f, 1.0f);
            gl.multiTexCoord4f(kTexture0 + 1, float(eye[0]), float(eye[1]), float(eye[2]), 1.0f);
            gl.vertex2f(c[0], c[1]);
        }
        gl.end();
        gl.useProgram(0);
        gl.bindTexture(kTextureRectangle, 0);
        Image out;
        out.v = target.readRGBA(gl);
        return out;
    }

    static void uniform1f(Rasterine::GL& gl, const Rasterine::ProgramHandle& p, const char* name, float v)
    {
        const int l = p.uniformLocation(gl, name);
        // A location of −1 means the linked program has no such uniform in use, and glUniform
        // would ignore it silently. The assertion returns from this helper only; the test goes on.
        ASSERT_GE(l, 0) << name;
        gl.uniform1f(l, v);
    }
};

double maxDifference(const Image& a, const Image& b, int border = 0)
{
    double d = 0;
    for (int y = border; y < kH - border; ++y)
        for (int x = border; x < kW - border; ++x)
            for (std::size_t k = 0; k < 4; ++k)
                d = std::max(d, std::fabs(a.at(x, y)[k] - b.at(x, y)[k]));
    return d;
}

double radiusOf(double depth, double near, double far, double aperture)
{
    depth = std::max(0.01, depth);
    // Depths between near and far give 0. At depth 20 with both limits at 10 and aperture 6 the
    // radius is 10 · 6 / 20 = 3.
    return std::max({0.0, near - depth, depth - far}) * aperture / depth;
}

TEST(VxDepthBlurPrograms, DeclareOneRectangleSamplerTheirTextsLeaveOut)
{
    const VxDepthDefocusProgram defocus;
    const VxSumProgram sum;
    const VxSATBlurProgram sat;
    for (const Rasterine::Program* p : {static_cast<const Rasterine::Program*>(&defocus),
                                        static_cast<const Rasterine::Program*>(&sum),
                                        static_cast<const Rasterine::Program*>(&sat)}) {
        ASSERT_EQ(p->samplers().size(), 1u);
        EXPECT_EQ(p->samplers()[0].name, "texIn");
        EXPECT_EQ(p->samplers()[0].type, 35683u);
        // The programs list their sampler through samplers() and leave it out of their own text;
        // the text for the compiler has the declaration. Writing it in the source as well would
        // declare it twice.
        EXPECT_EQ(p->fragmentSource().find("sampler"), std::string::npos);
        EXPECT_NE(p->compiledFragmentSource().find("uniform sampler2DRect texIn;\n"), std::string::npos);
        EXPECT_TRUE(p->varyingSource().empty());
    }
    EXPECT_TRUE(sum.vertexSource().empty()) << "the sum leaves the vertex stage to the fixed function";
    EXPECT_TRUE(sum.compiledVertexSource().empty());
    EXPECT_EQ(defocus.vertexSource(), sat.vertexSource());
    EXPECT_EQ(defocus.vertexSource().substr(0, 13), "void main()\n{");
    EXPECT_EQ(sum.fragmentSource().substr(0, 24), "uniform vec2 offset[4];\n");
}

TEST_F(VxDepthDefocusProgramGL, SumAddsFourTexels)
{
    const Rasterine::ProgramHandle p = VxSumProgram::instance();
    EXPECT_EQ(p.fragmentSource(), VxSumProgram::instance().fragmentSource()) << "one handle per process";
    const Image in = randomImage(1);
    // Read in pairs: (0, 0), (1, 0), (0, 1) and (−2, −1). At pixel (0, 0) the last one falls
    // outside the image and clamps to the corner texel.
    const float offsets[8] = {0, 0, 1, 0, 0, 1, -2, -1};
    const Image out = draw(p, in, {0, 0, 0, 1}, [&](Rasterine::GL& gl) {
        const int l = p.uniformLocation(gl, "offset");
        ASSERT_GE(l, 0);
        for (int k = 0; k < 4; ++k)
            gl.uniform2f(l + k, offsets[2 * k], offsets[2 * k + 1]);
    });
    Image want;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            D4 s{};
            for (int k = 0; k < 4; ++k) {
                const D4 t = texel(in, x + 0.5 + offsets[2 * k], y + 0.5 + offsets[2 * k + 1]);
                for (std::size_t c = 0; c < 4; ++c)
                    s[c] += t[c];
            }
            want.set(x, y, s);
        }
    EXPECT_LT(maxDifference(out, want), 1e-5);
}

/// The disc defocus worked out on the processor, every pixel at depth D
/// (eye position (0, 0, −D) from the matrix columns).
Image defocusReference(const Image& in, double D, double near, double far, double aperture)
{
    Image out;
    double r = radiusOf(D, near, far, aperture);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double u = x + 0.5, v = y + 0.5;
            // A radius of exactly 1 takes this branch too, so the pixel is copied rather than
            // averaged.
            if (!(r > 1.0)) {
                out.set(x, y, texel(in, u, v));
                continue;
            }
            // Caps the loops at 128 x 128 steps, so aperture 200 with its radius of 100 gives the
            // same image as a radius of 64.
            const double rr = std::min(64.0, r);
            D4 s{};
            double total = 0;
            // Offsets start at −rr and stop short of rr, so the disc is not symmetric: for radius
            // 3 they run from −3 to 2, and 27 of the 36 points pass the test below. The start has
            // to agree with the program's, since a fractional radius shifts the samples.
            for (double dy = -rr; dy < rr; dy += 1.0)
                for (double dx = -rr; dx < rr; dx += 1.0) {
                    if (dx * dx + dy * dy > rr * rr)
                        continue;
                    const D4 t = texel(in, u + dx, v + dy);
                    for (std::size_t c = 0; c < 4; ++c)
                        s[c] += t[c];
                    total += 1;
                }
            for (double& c : s)
                c /= total;
            out.set(x, y, s);
        }
    return out;
}

TEST_F(VxDepthDefocusProgramGL, DefocusMatchesTheProcessor)
{
    struct Case {
        const char* what;
        double aperture;
        double tolerance;
    };
    // Depth 20, focus 10 … 10: radius aperture / 2.
    for (const Case& c : {Case{"radius 3", 6, 1e-5}, Case{"radius exactly 1: not blurred", 2, 0},
                          Case{"radius 0.5", 1, 0}, Case{"radius 100, capped at 64", 200, 1e-4}}) {
        SCOPED_TRACE(c.what);
        const Rasterine::ProgramHandle p = VxDepthDefocusProgram::instance();
        const Image in = randomImage(2);
        // The eye position in coordinate set 1 is zero here; the depth comes from the matrix
        // columns instead.
        const Image out = draw(p, in, {0, 0, 0, 1}, [&](Rasterine::GL& gl) {
            uniform1f(gl, p, "aperture", float(c.aperture));
            uniform1f(gl, p, "focalDistanceNear", 10.0f);
            uniform1f(gl, p, "focalDistanceFar", 10.0f);
            // With m0 to m2 at zero the pixel position drops out, and m3 alone, times w = 1, puts
            // each pixel at (0, 0, −20).
            const float cols[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -20, 1}};
            const char* names[4] = {"m0", "m1", "m2", "m3"};
            for (int k = 0; k < 4; ++k) {
                const int l = p.uniformLocation(gl, names[k]);
                ASSERT_GE(l, 0) << names[k];
                gl.uniform4f(l, cols[k][0], cols[k][1], cols[k][2], cols[k][3]);
            }
        });
        const Image want = defocusReference(in, 20, 10, 10, c.aperture);
        // Less or equal, not less: the cases that leave the image alone have a tolerance of 0 and
        // must match exactly.
        EXPECT_LE(maxDifference(out, want), c.tolerance);
        if (c.tolerance == 0) {
            EXPECT_EQ(maxDifference(out, in), 0.0);
        }
    }
    // A constant image stays constant under the disc.
    const Rasterine::ProgramHandle p = VxDepthDefocusProgram::instance();
    const Image flat = constantImage(0.375);
    const Image out = draw(p, flat, {0, 0, 0, 1}, [&](Rasterine::GL& gl) {
        uniform1f(gl, p, "aperture", 10.0f);
        uniform1f(gl, p, "focalDistanceNear", 10.0f);
        uniform1f(gl, p, "focalDistanceFar", 10.0f);
        // A program keeps its uniform values between draws, so m0 to m2 still hold the zeros set
        // in the loop. The radius is 10 · 10 / 20 = 5.
        gl.uniform4f(p.uniformLocation(gl, "m3"), 0, 0, -20, 1);
    });
    EXPECT_LT(maxDifference(out, flat), 1e-6);
}

/// The summed-area table of an image: entry (i, j) sums pixels (a, b) with
/// a ≤ i and b ≤ j.
Image summedArea(const Image& in)
{
    Image out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            D4 s = in.at(x, y);
            // The entries to the left and above are already final because x and y count upwards.
            // Both contain the diagonal block, which is taken off once: in an image of ones, entry
            // (1, 1) is 1 + 2 + 2 − 1 = 4. Outside the image the sums are 0.
            const D4 left = x > 0 ? out.at(x - 1, y) : D4{}, up = y > 0 ? out.at(x, y - 1) : D4{},
                     diag = x > 0 && y > 0 ? out.at(x - 1, y - 1) : D4{};
            for (std::size_t c = 0; c < 4; ++c)
                s[c] += left[c] + up[c] - diag[c];
            out.set(x, y, s);
        }
    return out;
}

/// The program's read of the table, its quirk included: the pair that
/// differs in y is mixed by the x fraction.
D4 satBilinear(const Image& t, double u, double v)
{
    const D4 p00 = t.at(int(std::floor(u)), int(std::floor(v)));
    const D4 p01 = t.at(int(std::floor(u)), int(std::ceil(v)));
    const D4 p10 = t.at(int(std::ceil(u)), int(std::floor(v)));
    const D4 p11 = t.at(int(std::ceil(u)), int(std::ceil(v)));
    // The quirk shows only where fx and fy differ. Whole radii put the reads at half positions,
    // with both fractions 0.5; radius 2.7 reads for example (x − 2.2, y + 3.2), with fractions 0.8
    // and 0.2, so the aperture 5.4 case depends on it.
    const double fx = u - std::floor(u), fy = v - std::floor(v);
    D4 r{};
    for (std::size_t c = 0; c < 4; ++c) {
        const double t0 = p00[c] + (p01[c] - p00[c]) * fx;
        const double t1 = p10[c] + (p11[c] - p10[c]) * fx;
        r[c] = t0 + (t1 - t0) * fy;
    }
    return r;
}

Image satReference(const Image& table, double depth, double aperture)
{
    Image out;
    const double r = radiusOf(depth, 10, 10, aperture);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double u = x + 0.5, v = y + 0.5;
            D4 s{};
            // Above radius 1 the box runs from −r to r and its sum is divided by (2r)², 16 for
            // radius 2. Up to 1 it runs from −1 to 0, one pixel wide, with no scaling.
            const double a = r > 1.0 ? r : 1.0;
            const D4 pp = satBilinear(table, u + (r > 1.0 ? a : 0), v + (r > 1.0 ? a : 0));
            const D4 mp = satBilinear(table, u - a, v + (r > 1.0 ? a : 0));
            const D4 pm = satBilinear(table, u + (r > 1.0 ? a : 0), v - a);
            const D4 mm = satBilinear(table, u - a, v - a);
            const double scale = r > 1.0 ? 1.0 / ((2 * r) * (2 * r)) : 1.0;
            // The box sum comes from its four corners: the parts left of it and below it are taken
            // off, and their overlap, taken off twice, is added back. Alpha stays out of this.
            for (std::size_t c = 0; c < 3; ++c)
                s[c] = (pp[c] - mp[c] - pm[c] + mm[c]) * scale;
            s[3] = 1.0;
            out.set(x, y, s);
        }
    return out;
}

TEST_F(VxDepthDefocusProgramGL, SummedAreaBoxBlurMatchesTheProcessor)
{
    const Rasterine::ProgramHandle p = VxSATBlurProgram::instance();
    auto run = [&](const Image& table, double aperture) {
        return draw(p, table, {0, 0, 20, 1}, [&](Rasterine::GL& gl) {
            uniform1f(gl, p, "aperture", float(aperture));
            uniform1f(gl, p, "focalDistanceNear", 10.0f);
            uniform1f(gl, p, "focalDistanceFar", 10.0f);
        });
    };
    // Depth 20: radius aperture / 2; 5.4 gives a radius of 2.7, between
    // texels; 2 gives exactly 1 (the pixel itself).
    const Image table = summedArea(randomImage(3));
    for (double aperture : {4.0, 5.4, 2.0}) {
        SCOPED_TRACE(aperture);
        // Looser than for the disc: the table adds up as many as 480 pixels, so its last entries
        // run into the hundreds, where floats lie more than 1e-5 apart, and the box is a small
        // difference between such entries.
        EXPECT_LT(maxDifference(run(table, aperture), satReference(table, 20, aperture)), 2e-3);
    }
    // Away from the clamped edges, a constant image comes back constant
    // from its table for a whole radius, and as itself for radius 1.
    const Image flat = constantImage(0.5);
    Image want = constantImage(0.5);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            want.v[std::size_t((y * kW + x) * 4 + 3)] = 1.0f;
    // A border of 4 is skipped: for radius 2 the reads reach from x − 2 to x + 3, and before the
    // first column or row the clamp returns the first entry, where an empty sum would be 0.
    for (double aperture : {4.0, 2.0})
        EXPECT_LT(maxDifference(run(summedArea(flat), aperture), want, 4), 1e-4) << aperture;
}

} // namespace vxdepthdefocusprogram_test
