// Flow-compensated retiming: the tile path against the formula (nearest and
// bilinear), the selector, the clamp rectangle, rectangles, program choice,
// texture binding and GL against the tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcRetimeOpticalFlow.h>

#include <nimbrel/core/NBHandler.h>

#include <support/GLTestContext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using namespace vxnodetest;

// Recomputes a flow-compensated blend of two frames in double precision and holds the node's tile
// path to it, then takes that tile path as the reference for the GL programs. A FlowCase goes
// through setCase into the node's three parameters and filter, while makeFlow wires the two frames
// to inputs 0 and 1 and the vectors to input 2. The formula reads the same Pixels back from the
// FlowGraph, so both sides see identical data. The other tests check the rectangles, the choice of
// program and, through a logging handler, the exact order of binding calls.
const NBRect kFrame = NBRectMake4i(0, 0, 24, 18);

/// Vector pixels whose lanes are whole numbers plus a quarter in [-3, 3]: at
/// t = s = 0.5 the sample points stay 1/8 pixel away from pixel edges.
Pixels quarterVectors(NBRect rect, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> n(-3, 2);
    Pixels p;
    // Whole parts run from -3 to 2, so lanes lie between -2.75 and 2.25. At t = 0.5 a lane of 1.25
    // moves the centre 4.5 to 5.125, and float and double rounding still floor to the same pixel.
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    // Braced initialisers are evaluated left to right, so the four draws fill x, y, z and w in
    // that order.
    for (NBVec4f& v : p.v)
        v = NBVec4f{n(rng) + 0.25f, n(rng) + 0.25f, n(rng) + 0.25f, n(rng) + 0.25f};
    return p;
}

// Meant for the bilinear cases: their result varies continuously with position, so a tiny rounding
// difference cannot jump to another pixel as it could with nearest sampling.
Pixels randomVectors(NBRect rect, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    Pixels p;
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (NBVec4f& v : p.v)
        v = NBVec4f{u(rng), u(rng), u(rng), u(rng)};
    return p;
}

/// The frame's pixel at (i, j), transparent outside it.
NBVec4f pixelOf(const Pixels& f, int i, int j)
{
    // The rectangle is half open: for kFrame, (23, 17) is the last pixel inside and (24, 17) is
    // already transparent.
    if (i < f.rect.x0 || j < f.rect.y0 || i >= f.rect.x1 || j >= f.rect.y1)
        return NBVec4f{};
    return f.at(i, j);
}

// The product and sum run in double because t is double, and the result is rounded to float at the
// end. With a = 0.2, b = 0.6 and t = 0.25 a lane gives 0.3.
NBVec4f lerp(const NBVec4f& a, const NBVec4f& b, double t)
{
    return NBVec4f{static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t),
                   static_cast<float>(a.z + (b.z - a.z) * t), static_cast<float>(a.w + (b.w - a.w) * t)};
}

/// Nearest: the pixel whose square holds q; bilinear: the four pixel
/// centres around q, x first.
NBVec4f sampleOf(const Pixels& f, double qx, double qy, bool bilinear)
{
    if (!bilinear)
        return pixelOf(f, static_cast<int>(std::floor(qx)), static_cast<int>(std::floor(qy)));
    // Pixel centres lie at half coordinates, so half a pixel comes off first. For qx = 3.25, gx is
    // 2.75, giving i = 2 and fx = 0.75: a quarter of column 2 and three quarters of column 3.
    // Flooring matters at the left edge, where qx = 0.25 must give column -1, not 0.
    const double gx = qx - 0.5, gy = qy - 0.5;
    const int i = static_cast<int>(std::floor(gx)), j = static_cast<int>(std::floor(gy));
    const double fx = gx - i, fy = gy - j;
    const NBVec4f top = lerp(pixelOf(f, i, j), pixelOf(f, i + 1, j), fx);
    const NBVec4f bottom = lerp(pixelOf(f, i, j + 1), pixelOf(f, i + 1, j + 1), fx);
    return lerp(top, bottom, fy);
}

// One parameter set for the node and the formula alike. clampRect holds the x and y minimum in its
// first two lanes and the maximum in the last two; a selector below 0 picks the z and w lanes of
// the vectors.
struct FlowCase {
    float t, s, selector;
    NBVec4f clampRect;
    NBVec4f scale;
    int filter;
    const char* what;
};

const FlowCase kFlowCases[] = {
    {0.5f, 0.5f, 1.0f, {0.5f, 0.5f, 23.5f, 17.5f}, {1, 1, 1, 1}, 0, "nearest, first two lanes"},
    {0.5f, 0.5f, -1.0f, {0.5f, 0.5f, 23.5f, 17.5f}, {1, 1, 1, 1}, 0, "nearest, negative selector"},
    {0.5f, 0.5f, 1.0f, {4.25f, 3.75f, 12.75f, 9.25f}, {1, 1, 1, 1}, 0, "nearest, tight clamp"},
    {0.3f, 0.7f, 1.0f, {0.5f, 0.5f, 23.5f, 17.5f}, {0.5f, 1.5f, 2, 1}, 1, "bilinear, scaled vectors"},
    {0.75f, 0.25f, -2.0f, {1.5f, 1.5f, 20.0f, 15.0f}, {1, 1, -1, 0.5f}, 1, "bilinear, negative selector"},
};

// makeFlow fills this as an aggregate, so the order of the members is the order of its
// initialisers.
struct FlowGraph {
    Pixels a, b, v;
    NBRef<NbcRetimeOpticalFlow> node;
};

FlowGraph makeFlow(Pixels vectors, unsigned seed)
{
    // The two frames get different seeds, so reading one in place of the other shows up as a
    // mismatch.
    FlowGraph g{randomPixels(kFrame, seed), randomPixels(kFrame, seed + 1), std::move(vectors),
                NBMakeRef<NbcRetimeOpticalFlow>()};
    g.node->SetInput(0, sourceOf(g.a));
    g.node->SetInput(1, sourceOf(g.b));
    g.node->SetInput(2, sourceOf(g.v));
    return g;
}

void setCase(NbcRetimeOpticalFlow& n, const FlowCase& c)
{
    n.SetParameter(0, c.t, c.s, c.selector, 0);
    n.SetParameter(1, c.clampRect.x, c.clampRect.y, c.clampRect.z, c.clampRect.w);
    n.SetParameter(2, c.scale.x, c.scale.y, c.scale.z, c.scale.w);
    n.SetFilter(c.filter);
}

TEST(NbcRetimeOpticalFlow, TilePathFollowsTheFormula)
{
    for (const FlowCase& c : kFlowCases) {
        FlowGraph g = makeFlow(c.filter ? randomVectors(kFrame, 31) : quarterVectors(kFrame, 31), 32);
        setCase(*g.node, c);
        const Pixels out = renderPixelsCPU(g.node.get(), kFrame);
        for (int y = kFrame.y0; y < kFrame.y1; ++y)
            for (int x = kFrame.x0; x < kFrame.x1; ++x) {
                // The vector is taken at the output pixel itself and is neither displaced nor
                // filtered.
                const NBVec4f vp = g.v.at(x, y);
                const double v[4] = {vp.x * c.scale.x, vp.y * c.scale.y, vp.z * c.scale.z, vp.w * c.scale.w};
                const double dx = c.selector < 0 ? v[2] : v[0];
                const double dy = c.selector < 0 ? v[3] : v[1];
                const double px0 = x + 0.5, py0 = y + 0.5;
                // The first frame is read forward along the vector and the second backward. For x
                // = 10, dx = 2.25 and t = s = 0.5 the points are 11.625 and 9.375, so nearest
                // sampling reads columns 11 and 9.
                const double ax = std::clamp(px0 + c.t * dx, double(c.clampRect.x), double(c.clampRect.z));
                const double ay = std::clamp(py0 + c.t * dy, double(c.clampRect.y), double(c.clampRect.w));
                const double bx = std::clamp(px0 - c.s * dx, double(c.clampRect.x), double(c.clampRect.z));
                const double by = std::clamp(py0 - c.s * dy, double(c.clampRect.y), double(c.clampRect.w));
                const NBVec4f a = sampleOf(g.a, ax, ay, c.filter > 0);
                const NBVec4f b = sampleOf(g.b, bx, by, c.filter > 0);
                // Only t weighs the blend; s does nothing but scale the displacement into the
                // second frame.
                const NBVec4f want = lerp(a, b, c.t);
                const NBVec4f got = out.at(x, y);
                ASSERT_NEAR(got.x, want.x, 2e-5f) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(got.y, want.y, 2e-5f) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(got.z, want.z, 2e-5f) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(got.w, want.w, 2e-5f) << c.what << " at " << x << ", " << y;
            }
    }
}

TEST(NbcRetimeOpticalFlow, ZeroVectorsBlendTheFramesAtTheSamePixel)
{
    Pixels zero;
    zero.rect = kFrame;
    zero.v.assign(static_cast<std::size_t>(kFrame.Width() * kFrame.Height()), NBVec4f{});
    for (int filter : {0, 1}) {
        FlowGraph g = makeFlow(zero, 41);
        g.node->SetParameter(0, 0.25f, 0.75f, 0, 0);
        // The clamp is wider than the frame and so moves no point. Each sample stays on a pixel
        // centre, where the bilinear fractions are 0 and both filters must return the same pixel.
        g.node->SetParameter(1, -100, -100, 100, 100);
        g.node->SetParameter(2, 1, 1, 1, 1);
        g.node->SetFilter(filter);
        const Pixels out = renderPixelsCPU(g.node.get(), kFrame);
        for (int y = 0; y < kFrame.y1; ++y)
            for (int x = 0; x < kFrame.x1; ++x) {
                const NBVec4f want = lerp(g.a.at(x, y), g.b.at(x, y), 0.25);
                const NBVec4f got = out.at(x, y);
                ASSERT_NEAR(got.x, want.x, 1e-6f) << filter;
                ASSERT_NEAR(got.y, want.y, 1e-6f) << filter;
                ASSERT_NEAR(got.z, want.z, 1e-6f) << filter;
                ASSERT_NEAR(got.w, want.w, 1e-6f) << filter;
            }
    }
}

TEST(NbcRetimeOpticalFlow, VectorsPointingOutsideSampleTheClampBorder)
{
    Pixels far;
    far.rect = kFrame;
    // Half of 1000 is 500, more than the frame's size, so every point hits the clamp: the first
    // frame at (10.5, 3.5) and the second at (2.5, 12.5).
    far.v.assign(static_cast<std::size_t>(kFrame.Width() * kFrame.Height()), NBVec4f{1000, -1000, 0, 0});
    FlowGraph g = makeFlow(far, 51);
    g.node->SetParameter(0, 0.5f, 0.5f, 1, 0);
    g.node->SetParameter(1, 2.5f, 3.5f, 10.5f, 12.5f);
    g.node->SetParameter(2, 1, 1, 1, 1);
    g.node->SetFilter(0);
    const Pixels out = renderPixelsCPU(g.node.get(), kFrame);
    // A is read at (xmax, ymin), B at (xmin, ymax), for every pixel.
    const NBVec4f want = lerp(g.a.at(10, 3), g.b.at(2, 12), 0.5);
    for (const NBVec4f& v : out.v) {
        ASSERT_NEAR(v.x, want.x, 1e-6f);
        ASSERT_NEAR(v.w, want.w, 1e-6f);
    }
}

TEST(NbcRetimeOpticalFlow, RectanglesAndProgramChoice)
{
    Pixels vectors = quarterVectors(kFrame, 61);
    FlowGraph g = makeFlow(vectors, 62);
    NbcRetimeOpticalFlow& n = *g.node;
    const NBRect r = NBRectMake4i(3, 4, 7, 9);
    // The frames put no bound on the output, the vector input passes its rectangle through, and
    // index 3, which is no input, gives the null rectangle.
    EXPECT_EQ(n.GetDOD(nullptr, 0, r), NBRectInfinite());
    EXPECT_EQ(n.GetDOD(nullptr, 1, r), NBRectInfinite());
    EXPECT_EQ(n.GetDOD(nullptr, 2, r), r);
    EXPECT_EQ(n.GetDOD(nullptr, 3, r), NBRectNull());
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    // Whatever is asked, a frame input is needed whole (one pixel more when filtered).
    n.SetFilter(0);
    EXPECT_EQ(n.GetROI(cpu.get(), 0, r), kFrame);
    EXPECT_EQ(n.GetROI(cpu.get(), 1, NBRectMake4i(0, 0, 1, 1)), kFrame);
    n.SetFilter(1);
    EXPECT_EQ(n.GetROI(cpu.get(), 0, r), NBRectMake4i(-1, -1, 25, 19));
    EXPECT_EQ(n.GetROI(cpu.get(), 2, r), r);
    EXPECT_EQ(n.GetROI(cpu.get(), 3, r), NBRectNull());
    // Bit 0 is set for the two frames, read at displaced positions, and clear for the vectors,
    // read at the output pixel.
    EXPECT_EQ(n.GetFlags(0) & 1u, 1u);
    EXPECT_EQ(n.GetFlags(1) & 1u, 1u);
    EXPECT_EQ(n.GetFlags(2) & 1u, 0u);

    // Effective target: raw targets below 0x60600 count as 0x60320 unless filtered.
    struct TargetCase {
        int target, filter, effective;
    };
    // 0x60600 is the first target kept without filtering, and the last row shows that filter 2
    // counts as filtered just as 1 does.
    for (const TargetCase& c : {TargetCase{0x60400, 0, 0x60320}, TargetCase{0x60400, 1, 0x60400},
                                TargetCase{0x60600, 0, 0x60600}, TargetCase{0x60610, 0, 0x60610},
                                TargetCase{0x60B10, 0, 0x60B10}, TargetCase{0x60000, 2, 0x60000}})
        EXPECT_EQ(NbcRetimeOpticalFlow::EffectiveTarget(c.target, c.filter), c.effective) << std::hex << c.target;

    // On a GLSL renderer the filter mode chooses between the two texts.
    n.SetFilter(0);
    // This text is still read after the filter has changed, so the pointer has to outlive the next
    // GetProgram call.
    const char* nearest = n.GetProgram(cpu.get());
    n.SetFilter(1);
    const char* bilinear = n.GetProgram(cpu.get());
    ASSERT_NE(nearest, nullptr);
    ASSERT_NE(bilinear, nullptr);
    EXPECT_NE(std::string(nearest), std::string(bilinear));
    EXPECT_TRUE(NBProgramText::Check(nearest));
    EXPECT_TRUE(NBProgramText::Check(bilinear));
    EXPECT_EQ(NBProgramText::Length(bilinear), static_cast<long long>(std::strlen(bilinear)));
}

// Appends a short tag for each call to one string, so a single comparison checks the calls, their
// arguments and their order without a GL context.
class FlowHandler : public NBHandler {
public:
    NBRenderer* Renderer() const override { return nullptr; }
    void TexCoord(int set, int, int, const float*) override { log += "T" + std::to_string(set); }
    void ActiveTexture(int unit, int) override { log += "A" + std::to_string(unit); }
    void SetFilter(int a, int b) override { log += "F" + std::to_string(a) + std::to_string(b); }
    void NormalizeTexCoord() override { log += "N"; }
    void LoadTexMatrix(const float*) override { log += "M"; }
    void SetProgramLocal(int i, float x, float y, float z, float w) override
    {
        char buf[80];
        // %g prints at most six significant digits, so the float nearest to 1/20 appears as 0.05.
        std::snprintf(buf, sizeof buf, "P%d(%g,%g,%g,%g)", i, x, y, z, w);
        log += buf;
    }
    void SetProgramLocalv(int i, const float* v, int) override
    {
        char buf[80];
        std::snprintf(buf, sizeof buf, "V%d(%g,%g,%g,%g)", i, v[0], v[1], v[2], v[3]);
        log += buf;
    }
    // This rectangle is 20 by 16 pixels, which gives the reciprocals 0.05 and 0.0625 expected in
    // the frame placements.
    NBRect BoundTextureRect() const override { return NBRectMake4i(-2, -4, 18, 12); }
    void BoundTextureOffset(int* x, int* y) const override
    {
        *x = 2;
        *y = 4;
    }
    std::string log;
};

TEST(NbcRetimeOpticalFlow, BindsPlacementsVectorsAndParameters)
{
    NBRef<NbcRetimeOpticalFlow> n = NBMakeRef<NbcRetimeOpticalFlow>();
    n->SetParameter(0, 0.5f, 0.25f, -1, 0);
    n->SetParameter(1, 1, 2, 3, 4);
    n->SetParameter(2, 2, 2, 2, 2);
    FlowHandler h;
    EXPECT_EQ(n->Bind(&h), 0);
    EXPECT_EQ(h.log, "T0V0(0.5,0.25,-1,0)V1(1,2,3,4)V2(2,2,2,2)");
    // The log is emptied between calls so that each expected string covers one binding only.
    h.log.clear();
    EXPECT_EQ(n->BindTexture(&h, 0), 0);
    EXPECT_EQ(h.log, "A0F00P3(2,4,0.05,0.0625)");
    h.log.clear();
    EXPECT_EQ(n->BindTexture(&h, 1), 0);
    EXPECT_EQ(h.log, "A1F00P4(2,4,0.05,0.0625)");
    h.log.clear();
    EXPECT_EQ(n->BindTexture(&h, 2), 0);
    // The vectors get a normalised texture coordinate set of their own and no placement parameter,
    // unlike the frames.
    EXPECT_EQ(h.log, "A2F00T1N");
    EXPECT_EQ(n->BindTexture(&h, 3), -1);
}

class NbcRetimeOpticalFlowGL : public plexa::test::GLContextTest {};

TEST_F(NbcRetimeOpticalFlowGL, ProgramsMatchTheTilePath)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const FlowCase& c : kFlowCases) {
        // The vectors follow the filter as in the tile test, since nearest sampling close to a
        // pixel edge could fall on either side in the two paths.
        FlowGraph g = makeFlow(c.filter ? randomVectors(kFrame, 71) : quarterVectors(kFrame, 71), 72);
        setCase(*g.node, c);
        const Pixels gpu = renderPixels(gl.get(), g.node.get(), kFrame);
        const Pixels cpu = renderPixelsCPU(g.node.get(), kFrame);
        EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << c.what;
        // At least one page must have been drawn by a program, so the agreement cannot come from a
        // render that used none.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << c.what;
    }
}

} // namespace
