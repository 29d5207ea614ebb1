// The view check nodes: zebra stripes, the gamut and exposure checks, the
// alpha view and unpremultiplying on the tile path against hand-worked
// values, then every program against its tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Host/NViewAlpha.h>
#include <Talvex/RenderEngine/Nodes/NbcOutOfGamutCheck.h>
#include <Talvex/RenderEngine/Nodes/NbcOverexposureCheck.h>
#include <Talvex/RenderEngine/Nodes/NbcStraight.h>
#include <Talvex/RenderEngine/Nodes/NbcViewAlpha.h>
#include <Talvex/RenderEngine/Nodes/NbcZebraStripe.h>

#include <support/GLTestContext.h>

#include <random>

namespace nbcviewchecktest {

using namespace vxnodetest;

// Runs the view check nodes on flat pictures whose results can be worked out by hand, then
// compares the GL programs with the tile path over random pixels. A check node leaves its result
// in the red lane, and the zebra node takes such a result as input 0 and the picture to show as
// input 1. The helpers build a small graph, render it and return pixels; zebra also accepts a
// renderer, so one graph can be drawn on both paths. The tile values are tested first because the
// GL test relies on them as its reference.
Pixels flat(NBRect rect, NBVec4f v)
{
    Pixels p;
    p.rect = rect;
    p.v.assign(static_cast<std::size_t>(rect.Width() * rect.Height()), v);
    return p;
}

/// Pixels in [-0.5, 1.5] in every lane, alpha in (0, 1]: colours below 0
/// and above 1 for the checks.
Pixels wideRange(NBRect rect, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    // Starting at 0.05 keeps every pixel from being fully transparent.
    std::uniform_real_distribution<float> a(0.05f, 1.0f);
    Pixels p;
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (NBVec4f& q : p.v)
        q = NBVec4f{u(rng), u(rng), u(rng), a(rng)};
    return p;
}

// The Rec. 709 luma weights. They add up to 1, so white keeps the level 1 when weighted.
const NBVec4f kLuma{0.2126f, 0.7152f, 0.0722f, 0.0f};
const NBRect kOne = NBRectMake4i(0, 0, 1, 1);

/// The one-input node over a flat picture of `in`, rendered on the tile path
/// at pixel (0, 0).
NBVec4f shadeOne(NBRef<NBNode> node, NBVec4f in)
{
    // The picture and its source stay in named locals until the render below has returned.
    Pixels picture = flat(kOne, in);
    NBRef<NBNode> source = sourceOf(picture);
    node->SetInput(0, source.get());
    return renderPixelsCPU(node.get(), kOne).at(0, 0);
}

/// A zebra node with a flat check result `m` over a flat picture `picture`.
Pixels zebra(float m, NBVec4f picture, NBVec4f floorColour, NBRect out, NBRenderer* renderer = nullptr)
{
    // Only the red lane carries the check result; green and blue are left at 0.
    Pixels check = flat(out, NBVec4f{m, 0, 0, 1});
    Pixels image = flat(out, picture);
    NBRef<NBNode> a = sourceOf(check), b = sourceOf(image);
    NBRef<NBNode> node = NBMakeRef<NbcZebraStripe>();
    // Parameter 0 holds the weights for the grey picture and parameter 1 the colour the stripes
    // run down to.
    node->SetParameter(0, kLuma.x, kLuma.y, kLuma.z, 0);
    node->SetParameter(1, floorColour.x, floorColour.y, floorColour.z, floorColour.w);
    node->SetInput(0, a.get());
    node->SetInput(1, b.get());
    // Without a renderer the tile path is used, so leaving out the last argument gives the
    // reference image.
    return renderer ? renderPixels(renderer, node.get(), out) : renderPixelsCPU(node.get(), out);
}


TEST(NbcZebraStripe, TheThresholdChoosesStripeOrGreyPicture)
{
    // Fourteen pixels are two full periods of 7 along each axis, which the comparison at the end
    // needs.
    const NBRect out = NBRectMake4i(0, 0, 14, 14);
    // The negative green makes the clamp visible: with it the grey is 0.1063 + 0.0722 = 0.1785,
    // without it about -0.0003.
    const NBVec4f picture{0.5f, -0.25f, 1.0f, 1.0f};
    // The grey picture clamps the negative green before weighting.
    const float grey = 0.5f * kLuma.x + 1.0f * kLuma.z;
    const Pixels below = zebra(0.0049f, picture, NBVec4f{0, 0, 0, 0}, out);
    for (const NBVec4f& v : below.v) {
        EXPECT_NEAR(v.x, grey, 1e-6);
        EXPECT_NEAR(v.z, grey, 1e-6);
        EXPECT_EQ(v.w, 1.0f);
    }
    // The threshold itself already counts as striped: 0.0049 shows the grey picture and 0.005 the
    // stripes.
    const Pixels at = zebra(0.005f, picture, NBVec4f{0, 0, 0, 0}, out);
    // The extremes start at the opposite ends of the range, so any level between 0 and 1 can
    // replace them.
    float lo = 1, hi = 0;
    for (const NBVec4f& v : at.v) {
        lo = std::min(lo, v.x);
        hi = std::max(hi, v.x);
        EXPECT_EQ(v.x, v.y);
        EXPECT_EQ(v.w, 1.0f);
    }
    // Levels t − 2·0.3 + 1 where the pixel centres put t at odd sevenths:
    // from 0.4 + 1/7 up to 1.
    EXPECT_NEAR(lo, 0.4f + 1.0f / 7.0f, 1e-5);
    // The level is cut off at 1: t = 5/7 would otherwise give 0.4 + 5/7, about 1.11.
    EXPECT_EQ(hi, 1.0f);
    // Period 7 along each axis.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_NEAR(at.at(x, y).x, at.at(x + 7, y).x, 1e-5) << x << "," << y;
            EXPECT_NEAR(at.at(x, y).x, at.at(x, y + 7).x, 1e-5) << x << "," << y;
        }
}

TEST(NbcZebraStripe, RedStripesGoFromWhiteToRed)
{
    const NBRect out = NBRectMake4i(0, 0, 7, 7);
    bool sawWhite = false, sawRed = false;
    // One value below 1, one at the limit and one beyond it, to show that a larger result changes
    // nothing further.
    for (float m : {0.3f, 1.0f, 2.0f}) {
        const Pixels s = zebra(m, NBVec4f{0, 0, 0, 1}, NBVec4f{1, 0, 0, 1}, out);
        for (const NBVec4f& v : s.v) {
            // White and the red floor colour both have red 1, so that lane stays at 1 while green
            // and blue fall together from 1 to 0.
            EXPECT_EQ(v.x, 1.0f) << m;
            EXPECT_EQ(v.w, 1.0f) << m;
            EXPECT_EQ(v.y, v.z) << m;
            // White can only come from m = 0.3, since the larger values require green to be 0 at
            // each pixel.
            sawWhite = sawWhite || v.y == 1.0f;
            sawRed = sawRed || v.y == 0.0f;
            if (m >= 1.0f) {
                EXPECT_EQ(v.y, 0.0f) << "at m ≥ 1 the stripe is the floor colour alone";
            }
        }
    }
    EXPECT_TRUE(sawWhite);
    EXPECT_TRUE(sawRed);
}

TEST(NbcViewChecks, TileValues)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Their
        // return type has to match exactly, which is why each wraps its node in NBRef<NBNode>.
        NBRef<NBNode> (*make)();
        NBVec4f parameter;
        NBVec4f in;
        NBVec4f expected;
    };
    const auto gamut = [] { return NBRef<NBNode>(NBMakeRef<NbcOutOfGamutCheck>()); };
    const auto exposure = [] { return NBRef<NBNode>(NBMakeRef<NbcOverexposureCheck>()); };
    const auto alpha = [] { return NBRef<NBNode>(NBMakeRef<NbcViewAlpha>()); };
    const auto straight = [] { return NBRef<NBNode>(NBMakeRef<NbcStraight>()); };
    const NBVec4f ones{1, 1, 1, 0};
    // Worked values: the gamut row gives 0.2 · 0.5 + 0.1 · 2 = 0.3 from the two negative lanes.
    // The exposure row counts -3 as 0, so 0.8 + 0.6 - 1 = 0.4. Straight divides by alpha, 0.1 /
    // 0.5 = 0.2, and a transparent pixel stays all 0.
    const Case cases[] = {
        {"gamut, in range", gamut, ones, {0.2f, 0.5f, 0.9f, 1}, {0, 0, 0, 1}},
        {"gamut, negative parts weighted", gamut, {0.5f, 0.25f, 2, 0}, {-0.2f, 0.5f, -0.1f, 1}, {0.3f, 0, 0, 1}},
        {"exposure, at most 1", exposure, kLuma, {1, 1, 1, 1}, {0, 0, 0, 1}},
        {"exposure, above 1", exposure, ones, {0.8f, 0.6f, -3, 1}, {0.4f, 0, 0, 1}},
        {"alpha", alpha, {0, 0, 0, 0}, {0.1f, 0.2f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 1}},
        {"alpha inverted", alpha, {1, 7, 7, 7}, {0.1f, 0.2f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f, 1}},
        {"straight", straight, {}, {0.1f, 0.2f, 0.4f, 0.5f}, {0.2f, 0.4f, 0.8f, 1}},
        {"straight, transparent", straight, {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new node for each row keeps parameters and inputs from carrying over.
        NBRef<NBNode> node = c.make();
        // The straight node has no parameter and answers -1 here; the result is ignored so that
        // all rows can share the loop.
        node->SetParameter(0, c.parameter.x, c.parameter.y, c.parameter.z, c.parameter.w);
        const NBVec4f v = shadeOne(node, c.in);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3) << c.what << ": " << px(v);
        EXPECT_NEAR(v.y, c.expected.y, 1e-3) << c.what << ": " << px(v);
        EXPECT_NEAR(v.z, c.expected.z, 1e-3) << c.what << ": " << px(v);
        EXPECT_NEAR(v.w, c.expected.w, 1e-3) << c.what << ": " << px(v);
    }
}

TEST(NbcViewAlpha, UnchangedIsJudgedOnTheStoredFormAndTheRawValuesComeBack)
{
    NbcViewAlpha node;
    // SetParameter returns 1 for a change, 0 for none and -1 for an index the node lacks. Only x
    // enters the stored form, which repeats it in three lanes and sets w to 0, so 5, 6 and 7 make
    // no difference.
    EXPECT_EQ(node.SetParameter(0, 0, 5, 6, 7), 0) << "(0, 0, 0, 0) is already stored";
    EXPECT_EQ(node.SetParameter(0, 1, 2, 3, 4), 1);
    float raw[4] = {};
    EXPECT_EQ(node.GetParameter(0, raw), 0);
    // The values come back as they were passed in, although the stored form has 1 in this lane and
    // 0 in the last.
    EXPECT_EQ(raw[1], 2.0f);
    EXPECT_EQ(raw[3], 4.0f);
    EXPECT_EQ(node.SetParameter(0, 1, 9, 9, 9), 0) << "the stored form is still (1, 1, 1, 0)";
    EXPECT_EQ(node.ProgramSlot(0).y, 1.0f);
    EXPECT_EQ(node.ProgramSlot(0).w, 0.0f);
    EXPECT_EQ(node.SetParameter(1, 0, 0, 0, 0), -1);
    // NaN compares unequal to the stored 1, so setting it counts as a change.
    EXPECT_EQ(node.SetParameter(0, NAN, 0, 0, 0), 1);

    NbcStraight straight;
    EXPECT_EQ(straight.SetParameter(0, 0, 0, 0, 0), -1);
    EXPECT_EQ(straight.GetParameter(0, raw), -1);
}

TEST(NViewAlpha, CoversThePlaneAndReadsWhatIsAsked)
{
    NViewAlpha node;
    const NBRect r = NBRectMake4i(3, 4, 9, 10);
    // The output has no bound because the inverted view is white even where the picture has no
    // pixels.
    EXPECT_TRUE(NBRectIsInfinite(node.GetDOD(nullptr, 0, r)));
    EXPECT_EQ(node.GetROI(nullptr, 0, r), r);
    // Outside the picture (transparent there) the inverted view is white.
    Pixels picture = flat(NBRectMake4i(0, 0, 2, 2), NBVec4f{0.5f, 0.5f, 0.5f, 0.5f});
    NBRef<NBNode> source = sourceOf(picture);
    NBRef<NViewAlpha> inverted = NBMakeRef<NViewAlpha>();
    inverted->SetParameter(0, 1, 0, 0, 0);
    inverted->SetInput(0, source.get());
    // The row runs past the picture on both sides: columns -2 and 3 are outside and give 1 - 0 =
    // 1, while column 0 gives 1 - 0.5 = 0.5.
    const Pixels out = renderPixelsCPU(inverted.get(), NBRectMake4i(-2, 0, 4, 1));
    EXPECT_NEAR(out.at(-2, 0).x, 1.0f, 1e-6);
    EXPECT_EQ(out.at(-2, 0).w, 1.0f);
    EXPECT_NEAR(out.at(0, 0).x, 0.5f, 1e-6);
    EXPECT_NEAR(out.at(3, 0).x, 1.0f, 1e-6);
}

class NbcViewCheckGL : public plexa::test::GLContextTest {};

TEST_F(NbcViewCheckGL, ProgramsMatchTheTilePath)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // The origin is off zero, and neither -3 nor 2 is a multiple of the stripe period 7, so
    // stripes counted from the corner of the output instead of from absolute positions would not
    // match.
    const NBRect out = NBRectMake4i(-3, 2, 29, 21);
    Pixels picture = wideRange(out, 76);
    NBRef<NBNode> source = sourceOf(picture);
    // Unpremultiplying takes the reciprocal estimate alone, so it is compared
    // on premultiplied pixels (quotients at most 1).
    Pixels premultiplied = randomPixels(out, 78);
    NBRef<NBNode> premultipliedSource = sourceOf(premultiplied);
    struct Case {
        const char* what;
        NBRef<NBNode> node;
        NBVec4f parameter;
    };
    Case cases[] = {
        {"gamut", NBMakeRef<NbcOutOfGamutCheck>(), kLuma},
        {"exposure", NBMakeRef<NbcOverexposureCheck>(), {1, 1, 1, 0}},
        {"alpha", NBMakeRef<NbcViewAlpha>(), {0, 0, 0, 0}},
        {"alpha inverted", NBMakeRef<NbcViewAlpha>(), {1, 0, 0, 0}},
        {"straight", NBMakeRef<NbcStraight>(), {}},
    };
    for (Case& c : cases) {
        // The program text is checked before rendering, so a bad text is reported on its own and
        // not only as a pixel difference.
        expectProgramText(*c.node);
        c.node->SetParameter(0, c.parameter.x, c.parameter.y, c.parameter.z, c.parameter.w);
        // Building a std::string compares the characters; comparing the two pointers would not be
        // reliable.
        c.node->SetInput(0, std::string(c.what) == "straight" ? premultipliedSource.get() : source.get());
        EXPECT_LE(maxDifference(renderPixels(gl.get(), c.node.get(), out), renderPixelsCPU(c.node.get(), out)),
                  1e-3f)
            << c.what;
    }
    // Zebra over a varying check result and picture.
    Pixels check = wideRange(out, 77);
    NBRef<NBNode> checkSource = sourceOf(check);
    NBRef<NBNode> z = NBMakeRef<NbcZebraStripe>();
    expectProgramText(*z);
    z->SetParameter(0, kLuma.x, kLuma.y, kLuma.z, 0);
    z->SetParameter(1, 0, 0, 1, 1);
    z->SetInput(0, checkSource.get());
    z->SetInput(1, source.get());
    EXPECT_LE(maxDifference(renderPixels(gl.get(), z.get(), out), renderPixelsCPU(z.get(), out)), 1e-3f) << "zebra";
    // Random results seldom land near the threshold, so flat ones cover both sides of 0.005, a
    // partial stripe and one beyond 1.
    for (float m : {0.0049f, 0.005f, 0.4f, 1.5f})
        EXPECT_LE(maxDifference(zebra(m, NBVec4f{0.3f, 0.6f, -0.2f, 1}, NBVec4f{1, 0, 0, 1}, out, gl.get()),
                                zebra(m, NBVec4f{0.3f, 0.6f, -0.2f, 1}, NBVec4f{1, 0, 0, 1}, out)),
                  1e-3f)
            << "flat zebra at " << m;
}

} // namespace nbcviewchecktest
