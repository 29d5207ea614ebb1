// The OpenEXR tone map node: its tile path against the curve worked out
// here in double precision, for the defaults and a table of settings, and
// its program against its tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcEXRToneMap.h>

#include <support/GLTestContext.h>

#include <cmath>
#include <random>

namespace nbcexrtonemaptest {

using namespace vxnodetest;

/// Premultiplied pixels whose colours reach far above 1 (0 to 40 before
/// premultiplying), alpha in (0, 1], and one fully transparent pixel.
Pixels highRange(NBRect rect, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 40.0f);
    std::uniform_real_distribution<float> a(0.05f, 1.0f);
    Pixels p;
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (NBVec4f& q : p.v) {
        const float alpha = a(rng);
        q = NBVec4f{u(rng) * alpha, u(rng) * alpha, u(rng) * alpha, alpha};
    }
    p.v[0] = NBVec4f{0.5f, 0.5f, 0.5f, 0.0f};
    return p;
}

/// The curve as the node's header states it, written out independently.
double expected(double c, double exposure, double defog, double kneeLow, double kneeHigh)
{
    double v = c - defog;
    if (v < 0)
        v = 0;
    v *= std::pow(2.0, exposure);
    const double lo = std::pow(2.0, kneeLow), hi = std::pow(2.0, kneeHigh);
    if (hi > lo && v > lo)
        v = lo + (hi - lo) * (1.0 - std::exp((lo - v) / (hi - lo)));
    return std::pow(v, 1.0 / 2.2);
}

struct Setting {
    const char* what;
    float exposure, defog, kneeLow, kneeHigh;
};
const Setting kSettings[] = {
    {"defaults", 0, 0, 0, 5},
    {"darker", -1, 0, 0, 5},
    {"brighter", 2, 0, 0, 5},
    {"defogged", 0, 0.05f, 0, 5},
    {"tight knee", 0, 0, 1, 3},
    {"knee high below knee low: no knee", 0, 0, 3, 1},
};

TEST(NbcEXRToneMap, TheTilePathFollowsTheCurve)
{
    const NBRect out = NBRectMake4i(-2, 1, 22, 15);
    Pixels picture = highRange(out, 81);
    NBRef<NBNode> source = sourceOf(picture);
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.what);
        NBRef<NBNode> node = NBMakeRef<NbcEXRToneMap>();
        if (std::string(s.what) != "defaults")
            node->SetParameter(0, s.exposure, s.defog, s.kneeLow, s.kneeHigh);
        node->SetInput(0, source.get());
        const Pixels got = renderPixelsCPU(node.get(), out);
        double worst = 0;
        for (std::size_t i = 0; i < picture.v.size(); ++i) {
            const NBVec4f& p = picture.v[i];
            const NBVec4f& g = got.v[i];
            if (p.w <= 0) {
                EXPECT_EQ(g.x + g.y + g.z + g.w, 0.0f) << "transparent pixel";
                continue;
            }
            EXPECT_EQ(g.w, p.w);
            const float in[3] = {p.x, p.y, p.z};
            const float result[3] = {g.x, g.y, g.z};
            for (int c = 0; c < 3; ++c) {
                const double want = expected(in[c] / double(p.w), s.exposure, s.defog, s.kneeLow, s.kneeHigh) * p.w;
                worst = std::max(worst, std::abs(result[c] - want) / std::max(1.0, want));
            }
        }
        EXPECT_LT(worst, 1e-5);
    }
    // The header's double-precision curve is the same one.
    EXPECT_NEAR(NbcEXRToneMap::curve(10.0, 0.5, 0.1, 0.5, 4.0), expected(10.0, 0.5, 0.1, 0.5, 4.0), 1e-12);
    // Below the knee only the display gamma acts; the knee keeps the curve
    // below knee high however bright the input.
    EXPECT_NEAR(NbcEXRToneMap::curve(0.5, 0, 0, 0, 5), std::pow(0.5, 1 / 2.2), 1e-12);
    EXPECT_LT(NbcEXRToneMap::curve(60.0, 0, 0, 0, 5), std::pow(32.0, 1 / 2.2));
    EXPECT_LT(NbcEXRToneMap::curve(30.0, 0, 0, 0, 5), NbcEXRToneMap::curve(60.0, 0, 0, 0, 5));
}

class NbcEXRToneMapGL : public plexa::test::GLContextTest {};

TEST_F(NbcEXRToneMapGL, TheProgramMatchesTheTilePath)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const NBRect out = NBRectMake4i(-3, 2, 29, 21);
    Pixels picture = highRange(out, 82);
    NBRef<NBNode> source = sourceOf(picture);
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.what);
        NBRef<NBNode> node = NBMakeRef<NbcEXRToneMap>();
        expectProgramText(*node);
        node->SetParameter(0, s.exposure, s.defog, s.kneeLow, s.kneeHigh);
        node->SetInput(0, source.get());
        EXPECT_LE(maxDifference(renderPixels(gl.get(), node.get(), out), renderPixelsCPU(node.get(), out)), 1e-3f);
    }
}

} // namespace nbcexrtonemaptest
