// The shape drawing's shader nodes: hand-worked pixels on the tile path,
// the GL programs against the tile path, parameters and domains.

#include "platform/nimbrel/gl/NBGLTestSupport.h"

#include <Contourkit/HRotoshapeGradientBlend.h>
#include <Contourkit/NbcShapeAlphaBias.h>
#include <Contourkit/NbcShapeGradientBlend.h>
#include <Contourkit/NbcShapeSoftEdgeClr.h>
#include <Contourkit/NbcShapeSoftEdgeClrInPlace.h>
#include <Contourkit/NbcShapeSoftEdgeFalloff.h>
#include <Contourkit/NbcShapeSoftEdgeSubtractAlpha.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <functional>

namespace nbcshapenodes_test {

using nbtest::Image;

// The source covers x 0 to 1 and y 0 to 1, the same rectangle renderOne asks for, so the one value
// given is the one value the node under test reads.
NBRef<NBNode> pixel(NBVec4f v) { return nbtest::source(Image{NBRectMake4i(0, 0, 1, 1), {v}}); }

// Asks for the single pixel at the origin. A node that moved its image would not find the value
// set by pixel() here.
NBVec4f renderOne(NBNode* node) { return nbtest::render(node, NBRectMake4i(0, 0, 1, 1)).at(0, 0); }

// Each case builds a node from a factory, renders one pixel and compares it with a result worked
// out by hand, so a failure points at the arithmetic and not at sampling or domains.
TEST(NbcShapeNodes, HandWorkedPixels)
{
    // The factory runs inside the loop below, so a node and its inputs exist just while their own
    // case is rendered.
    struct Case {
        const char* what;
        std::function<NBRef<NBNode>()> make;
        NBVec4f want;
    };
    // The order of a and b matters: a becomes input 0 and b input 1. The subtraction takes the
    // alpha of input 0 away from that of input 1, so swapping them would turn 0.75 - 0.25 into a
    // negative difference.
    const auto two = [](NBRef<NBNode> node, NBVec4f a, NBVec4f b) {
        node->SetInput(0, pixel(a));
        node->SetInput(1, pixel(b));
        return node;
    };
    // The exponent travels in the first value of parameter 0. The returned reference is made from
    // n.get() while n still holds the node, so the node outlives this lambda.
    const auto bias = [](float e, NBVec4f a) {
        NBRef<NbcShapeAlphaBias> n = NBMakeRef<NbcShapeAlphaBias>();
        n->SetParameter(0, e, 0, 0, 0);
        n->SetInput(0, pixel(a));
        return NBRef<NBNode>(n.get());
    };
    // The subtraction multiplies the colour by the alpha difference, not by a ratio: 0.75 - 0.25 =
    // 0.5, and 0.6 * 0.5 = 0.3. The bias raises alpha to the exponent and scales colour by new
    // alpha over old: with 2, alpha 0.5 becomes 0.25 and the colour is halved; with 0.5, alpha
    // 0.25 becomes 0.5 and the colour doubles. Alpha 0 has no such ratio, so that pixel is
    // expected back unchanged. In the gradient blend every lane of input 0 is 0.5, which halves
    // input 1.
    const Case cases[] = {
        {"subtract 0.75 - 0.25",
         [&] { return two(NBMakeRef<NbcShapeSoftEdgeSubtractAlpha>(), {0, 0, 0, 0.25f}, {0.6f, 0.4f, 0.2f, 0.75f}); },
         {0.3f, 0.2f, 0.1f, 0.5f}},
        {"subtract equal alphas",
         [&] { return two(NBMakeRef<NbcShapeSoftEdgeSubtractAlpha>(), {0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}); },
         {0, 0, 0, 0}},
        // Input 0 covering more than the band: nothing, never below 0.
        {"subtract past the band",
         [&] { return two(NBMakeRef<NbcShapeSoftEdgeSubtractAlpha>(), {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}); },
         {0, 0, 0, 0}},
        {"bias 1", [&] { return bias(1, {0.3f, 0.2f, 0.1f, 0.4f}); }, {0.3f, 0.2f, 0.1f, 0.4f}},
        {"bias 2", [&] { return bias(2, {0.5f, 0.5f, 0.5f, 0.5f}); }, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"bias 0.5", [&] { return bias(0.5f, {0.25f, 0.125f, 0, 0.25f}); }, {0.5f, 0.25f, 0, 0.5f}},
        {"bias of alpha 0", [&] { return bias(2, {0.3f, 0, 0, 0}); }, {0.3f, 0, 0, 0}},
        {"bias of alpha below 1e-6", [&] { return bias(2, {0, 0, 0, 5e-7f}); }, {0, 0, 0, 5e-7f}},
        {"gradient blend",
         [&] { return two(NBMakeRef<NbcShapeGradientBlend>(), {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0, 1}); },
         {0.5f, 0.25f, 0, 0.5f}},
        {"falloff multiplier",
         [&] {
             NBRef<NbcShapeSoftEdgeFalloff> n = NBMakeRef<NbcShapeSoftEdgeFalloff>();
             // One factor per lane: 0.4 * -0.5 = -0.2, 0.25 * 2 = 0.5, 0.1 * 1 = 0.1 and 0.8 * 0.5
             // = 0.4. The negative result must come through without being clamped to 0.
             n->SetParameter(0, -0.5f, 2, 1, 0.5f);
             n->SetInput(0, pixel({0.4f, 0.25f, 0.1f, 0.8f}));
             return NBRef<NBNode>(n.get());
         },
         {-0.2f, 0.5f, 0.1f, 0.4f}},
        {"colour multiplier",
         [&] {
             NBRef<NbcShapeSoftEdgeClr> n = NBMakeRef<NbcShapeSoftEdgeClr>();
             // Lane by lane again: 0.1 * 0.25 = 0.025 in blue and 0.8 * 0.5 = 0.4 in alpha, with
             // red staying negative.
             n->SetParameter(0, -0.5f, 1, 0.25f, 0.5f);
             n->SetInput(0, pixel({0.4f, 0.25f, 0.1f, 0.8f}));
             return NBRef<NBNode>(n.get());
         },
         {-0.2f, 0.25f, 0.025f, 0.4f}},
        {"colour multiplier by default", [&] {
             // No parameter is set here. The expected zeros mean that the multiplier starts as (0,
             // 0, 0, 0), so a caller who forgets to set it gets an empty image.
             NBRef<NbcShapeSoftEdgeClr> n = NBMakeRef<NbcShapeSoftEdgeClr>();
             n->SetInput(0, pixel({0.4f, 0.25f, 0.1f, 0.8f}));
             return NBRef<NBNode>(n.get());
         },
         {0, 0, 0, 0}},
        {"two colours: (1, 1, 1, 1) and a half halve the image",
         [&] {
             NBRef<NbcShapeSoftEdgeClrInPlace> n = NBMakeRef<NbcShapeSoftEdgeClrInPlace>();
             // With ones in parameter 0 the result depends on parameter 1 alone, which shows that
             // the second colour is applied.
             n->SetParameter(0, 1, 1, 1, 1);
             n->SetParameter(1, 0.5f, 0.5f, 0.5f, 0.5f);
             n->SetInput(0, pixel({0.4f, 0.25f, 0.1f, 0.8f}));
             return NBRef<NBNode>(n.get());
         },
         {0.2f, 0.125f, 0.05f, 0.4f}},
        {"two colours multiply lane by lane",
         [&] {
             NBRef<NbcShapeSoftEdgeClrInPlace> n = NBMakeRef<NbcShapeSoftEdgeClrInPlace>();
             // The two colours multiply to (1, 2, -1, 0.25), giving 0.4, 0.25 * 2 = 0.5, -0.1 and
             // 0.8 * 0.25 = 0.2. A sum of the colours would give 2.5 in the first lane instead of
             // 1.
             n->SetParameter(0, 2, 0.5f, -1, 1);
             n->SetParameter(1, 0.5f, 4, 1, 0.25f);
             n->SetInput(0, pixel({0.4f, 0.25f, 0.1f, 0.8f}));
             return NBRef<NBNode>(n.get());
         },
         {0.4f, 0.5f, -0.1f, 0.2f}},
        {"rotoshape gradient blend",
         [&] { return two(NBMakeRef<HRotoshapeGradientBlend>(), {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}); },
         {0.2f, 0.4f, 0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        const NBRef<NBNode> node = c.make();
        const NBVec4f got = renderOne(node.get());
        // These are EXPECT checks, so a wrong case still reports all four lanes and the later
        // cases still run.
        EXPECT_NEAR(got.x, c.want.x, 1e-6) << c.what;
        EXPECT_NEAR(got.y, c.want.y, 1e-6) << c.what;
        EXPECT_NEAR(got.z, c.want.z, 1e-6) << c.what;
        EXPECT_NEAR(got.w, c.want.w, 1e-6) << c.what;
    }
}

// SetParameter answers 1 when the stored value changes, 0 when it is already the same and -1 for
// an index the node does not have.
TEST(NbcShapeNodes, ParametersReportChangesOnce)
{
    NBRef<NbcShapeAlphaBias> bias = NBMakeRef<NbcShapeAlphaBias>();
    EXPECT_EQ(bias->SetParameter(0, 2, 0, 0, 0), 1);
    EXPECT_EQ(bias->SetParameter(0, 2, 0, 0, 0), 0);
    // Only the first value counts; the others are not stored alone.
    EXPECT_EQ(bias->SetParameter(0, 2, 5, 6, 7), 0);
    float v[4];
    // The array is uninitialised until GetParameter succeeds, hence an ASSERT before its lanes are
    // read.
    ASSERT_EQ(bias->GetParameter(0, v), 0);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 0.0f);
    // The exponent sits in lane 0 for GetParameter but in lane w for the GL program. Both places
    // must keep agreeing with the shader source.
    EXPECT_EQ(bias->ProgramSlot(0).w, 2.0f) << "the program reads the exponent in lane w";
    EXPECT_EQ(bias->ProgramSlot(0).x, 0.0f);
    EXPECT_EQ(bias->SetParameter(1, 1, 1, 1, 1), -1);
    NBRef<NbcShapeGradientBlend> blend = NBMakeRef<NbcShapeGradientBlend>();
    EXPECT_EQ(blend->SetParameter(1, 0, 0, 0, 0), -1);
    NBRef<NbcShapeSoftEdgeClr> clr = NBMakeRef<NbcShapeSoftEdgeClr>();
    // Unlike the bias, this node keeps all four values: the fourth one, 1, is read back below.
    EXPECT_EQ(clr->SetParameter(0, 0.5f, 0.5f, 0.5f, 1), 1);
    EXPECT_EQ(clr->SetParameter(0, 0.5f, 0.5f, 0.5f, 1), 0);
    ASSERT_EQ(clr->GetParameter(0, v), 0);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(clr->SetParameter(1, 1, 1, 1, 1), -1);
}

TEST(NbcShapeNodes, TheTwoColourNodesDomainIsItsInputsGrownByOnePixel)
{
    // The crop gives the solid colour known edges, 3 to 13 by 4 to 14, so growth by one pixel can
    // be seen on each side as 2, 3, 14 and 15.
    NBRef<NBNode> image(new NBCrop(3, 4, 13, 14));
    image->SetInput(0, NBMakeRef<NBSolidColor>(1.0f, 1.0f, 1.0f, 1.0f));
    NBRef<NbcShapeSoftEdgeClrInPlace> node = NBMakeRef<NbcShapeSoftEdgeClrInPlace>();
    node->SetInput(0, image);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(node.get()), NBRectMake4i(2, 3, 14, 15));
    // The region read from the input grows by the same pixel as the domain: a request for 0 to 4
    // needs -1 to 5.
    EXPECT_EQ(node->GetROI(r.get(), 0, NBRectMake4i(0, 0, 4, 4)), NBRectMake4i(-1, -1, 5, 5));
    EXPECT_EQ(node->GetDOD(r.get(), 1, NBRectMake4i(0, 0, 4, 4)), NBRectNull()) << "one input only";
    // Index 1 is accepted and reported as a change, which also shows that the second colour does
    // not start as all ones.
    EXPECT_EQ(node->SetParameter(1, 1, 1, 1, 1), 1);
    EXPECT_EQ(node->SetParameter(2, 1, 1, 1, 1), -1) << "two parameters";
}

// The blend of a bounded fill with an unbounded gradient must stay as large as the fill, whichever
// rectangle the gradient reports.
TEST(NbcShapeNodes, RotoshapeGradientBlendTakesTheFillsDomain)
{
    NBRef<NBNode> fill(new NBCrop(3, 4, 13, 14));
    fill->SetInput(0, NBMakeRef<NBSolidColor>(1.0f, 1.0f, 1.0f, 1.0f));
    NBRef<NBGradient> gradient = NBMakeRef<NBGradient>(0);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The test depends on this: with a bounded gradient, taking the fill's domain and taking a
    // union might give the same rectangle.
    ASSERT_TRUE(NBRectIsInfinite(r->GetDOD(gradient.get())));
    NBRef<HRotoshapeGradientBlend> roto = NBMakeRef<HRotoshapeGradientBlend>();
    roto->SetInput(0, fill);
    roto->SetInput(1, gradient);
    const NBRect dod = r->GetDOD(roto.get());
    EXPECT_EQ(dod.x0, 3);
    EXPECT_EQ(dod.y0, 4);
    EXPECT_EQ(dod.x1, 13);
    EXPECT_EQ(dod.y1, 14);
    // The plain blend keeps the union.
    NBRef<NbcShapeGradientBlend> plain = NBMakeRef<NbcShapeGradientBlend>();
    plain->SetInput(0, fill);
    plain->SetInput(1, gradient);
    // The same two inputs in the same order give an infinite domain here, so the difference lies
    // in the node and not in the setup.
    EXPECT_TRUE(NBRectIsInfinite(r->GetDOD(plain.get())));
}

class NbcShapeNodesGL : public nbtest::NBGLTest {};

// Runs each node through both paths over the same rectangle and expects equal pictures. A change
// to a shader has to be made in the tile code too, or this fails.
TEST_F(NbcShapeNodesGL, ProgramsMatchTheTilePath)
{
    // 37 × 23 random images with transparent edges; the second is offset so
    // that the domains differ.
    const Image a = nbtest::randomImage(NBRectMake4i(0, 0, 37, 23), 11);
    // Both images are 37 by 23, but this one spans 2 to 39 by 1 to 24, leaving strips where just
    // one input has pixels.
    const Image b = nbtest::randomImage(NBRectMake4i(2, 1, 39, 24), 12);
    // Reaches two pixels beyond the union of both images, 0 to 39 by 0 to 24, on every side. That
    // takes in the pixel by which the two-colour node grows its domain, and empty pixels past it.
    const NBRect rect = NBRectMake4i(-2, -2, 41, 26);
    // Exponents below, at and above 1, so alpha is raised, kept and lowered.
    for (float e : {0.5f, 1.0f, 2.7f}) {
        NBRef<NbcShapeAlphaBias> bias = NBMakeRef<NbcShapeAlphaBias>();
        bias->SetParameter(0, e, 0, 0, 0);
        bias->SetInput(0, nbtest::source(a));
        expectSame(bias.get(), rect);
    }
    NBRef<NbcShapeSoftEdgeFalloff> falloff = NBMakeRef<NbcShapeSoftEdgeFalloff>();
    // A negative factor and one above 1 would expose a path that clamps its results when the other
    // does not.
    falloff->SetParameter(0, 0.25f, -1.5f, 2, 0.75f);
    falloff->SetInput(0, nbtest::source(a));
    expectSame(falloff.get(), rect);
    NBRef<NbcShapeSoftEdgeClr> clr = NBMakeRef<NbcShapeSoftEdgeClr>();
    clr->SetParameter(0, -0.75f, 0.5f, 1.25f, 0.5f);
    clr->SetInput(0, nbtest::source(a));
    expectSame(clr.get(), rect);
    NBRef<NbcShapeSoftEdgeClrInPlace> twoColours = NBMakeRef<NbcShapeSoftEdgeClrInPlace>();
    // The lanes multiply to 0.75, -0.25, 1 and 0.75, which differ from either colour alone, so a
    // path that dropped one of them would not match.
    twoColours->SetParameter(0, 0.5f, -1, 2, 0.75f);
    twoColours->SetParameter(1, 1.5f, 0.25f, 0.5f, 1);
    twoColours->SetInput(0, nbtest::source(a));
    expectSame(twoColours.get(), rect);
    // The nodes with two inputs need no parameters here, so they share one setup and differ just
    // in how they are made.
    const std::function<NBRef<NBNode>()> makers[] = {
        [] { return NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeSubtractAlpha>().get()); },
        [] { return NBRef<NBNode>(NBMakeRef<NbcShapeGradientBlend>().get()); },
        [] { return NBRef<NBNode>(NBMakeRef<HRotoshapeGradientBlend>().get()); },
    };
    for (const auto& make : makers) {
        NBRef<NBNode> node = make();
        node->SetInput(0, nbtest::source(a));
        node->SetInput(1, nbtest::source(b));
        expectSame(node.get(), rect);
    }
}

} // namespace nbcshapenodes_test
