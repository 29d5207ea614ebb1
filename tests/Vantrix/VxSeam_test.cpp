/*
 * These tests check the strip drawn where two layers of a scene cross, and the drawer that cuts a
 * layer away along such strips. Layers are stood in for by a drawer with one solid node, and a
 * recording blender keeps the nodes handed to it, so a test can read the node tree without
 * rendering a pixel. A seam is built from a segment, its two layers and a depth line, then asked
 * for its band, its mask, its blend mode or its drawing. Seams learn of each other through the
 * layers, so a test that wants them to cut one another registers them there before asking for a
 * mask.
 */
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxMaskBlender.h>
#include <Vantrix/VxMaskDrawer.h>
#include <Vantrix/VxNbGradientMix.h>
#include <Vantrix/VxNbGradientPlanarMix.h>
#include <Vantrix/VxNbGradientRadialMix.h>

#include <kernwell/KWBlend.h>

#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBStencil.h>

#include "VxGeometryTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vxseam_test {
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;
using SeamV3 = KWVector3<double>;

/// A layer of a chosen blend mode that draws one solid node, and may have
/// depth of field in a chosen depth mode.
class LayerDrawer : public TestDrawer {
public:
    // With the default mode 0, the one the tests below call normal, two such layers share an
    // associative mode and their seam is drawn as a plain mix.
    LayerDrawer(const VxImagePolygon& bounds, std::string name, KWBlendMode mode = static_cast<KWBlendMode>(0))
        : TestDrawer(bounds, std::move(name)), mode(mode), node(new NBSolidColor(1, 0, 0, 1))
    {
    }
    KWBlendMode getBlendMode() override { return mode; }
    // The node goes to the blender itself, not wrapped or copied, so a test can compare pointers
    // to learn whether something cut the layer on its way.
    void draw(VxBlender& blender) override
    {
        blender.add(node, mode, 1.0, false, false, KWPtr<KWBlendOptions>());
    }
    bool defocus(KWMatrix44Tmpl<double>* m, VxDofInfo* info) override
    {
        // A negative mode means no depth of field; both outputs are then left untouched.
        if (depthMode < 0)
            return false;
        // Either output may be null when the caller wants just the other one, or only the answer.
        if (m)
            m->setIdentity();
        // Nothing but the depth mode is set after init(), so the remaining values are the ones
        // init() leaves.
        if (info) {
            info->init();
            info->depthMode = depthMode;
        }
        return true;
    }
    KWBlendMode mode;
    NBRef<NBNode> node;
    int depthMode = -1; // no depth of field
};

/// Records what is added; its output is a fixed node.
class RecordingBlender : public VxBlender {
public:
    // The output is opaque black and stays the same whatever is added, so a seam that reads the
    // composite so far has a node to work on.
    RecordingBlender() : VxBlender(1.0f), output(new NBSolidColor(0, 0, 0, 1)) {}
    struct Added {
        NBRef<NBNode> node;
        KWBlendMode mode;
    };
    // Opacity, flags and options are dropped; the tests look at the node and the mode alone.
    void add(const NBRef<NBNode>& node, KWBlendMode mode, double, bool, bool, const KWPtr<KWBlendOptions>&) override
    {
        added.push_back({node, mode});
    }
    NBRef<NBNode> getOutput() override { return output; }
    // The new blender has lists of its own: what is added there does not show up in this one until
    // its result is added here.
    VxBlender* newInstance() override { return new RecordingBlender(); }
    void addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte) override
    {
        patches.push_back({patch, matte});
    }
    // Added layers and patches are kept apart, because which of the two lists fills up is what
    // tells a seam's two ways of drawing from one another. The references keep the nodes alive
    // after draw() has returned.
    std::vector<Added> added;
    std::vector<std::pair<NBRef<NBNode>, NBRef<NBNode>>> patches;
    NBRef<NBNode> output;
};

// The layer in the plane z = 0. It meets the one below, where z = y, along the line y = 0, and so
// the seams here mostly run from (0, 0) to (10, 0).
VxImagePolygon flat() { return makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}); }
VxImagePolygon tilted() { return makePolygon({{0, 0, 0}, {0, 10, 10}, {10, 10, 10}, {10, 0, 0}}); }
} // namespace vxseam_test

using namespace vxseam_test;

TEST(VxSeam, bandAlongTheSegment)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "A");
    TestDrawer b(makePolygon({{0, 0, 0}, {0, 10, 10}, {10, 10, 10}, {10, 0, 0}}), "B");
    // The last argument is the line in x and y on which both planes have the same depth, here y =
    // 0.
    VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, zIntersection(a.getPlane(), b.getPlane()));
    VxPolygon* band = seam.getBounds();
    ASSERT_EQ(band->size(), 4);
    // The band reaches 0.85 to both sides of the segment, 1.7 pixels in total. Corners 0 and 1 lie
    // on the positive side, 2 and 3 on the negative side, running back.
    EXPECT_NEAR(band->pos()[0].y, 0.85, 1e-12);
    EXPECT_NEAR(band->pos()[2].y, -0.85, 1e-12);
    EXPECT_EQ(band->pos()[1].x, 10.0);
    EXPECT_EQ(band->pos()[3].x, 0.0);
    // The band lies in the bisecting plane, which passes through the segment.
    const KWVector4<double> p = seam.getPlane();
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-12);
    for (int i = 0; i < 4; ++i) {
        const SeamV3& v = band->pos()[i];
        EXPECT_NEAR(p.x * v.x + p.y * v.y + p.z * v.z + p.w, 0.0, 1e-12);
    }
    EXPECT_EQ(seam.name(), VxString("VxSeam(A/B)"));
    EXPECT_TRUE(seam.isPlanar());
    EXPECT_EQ(seam.getSceneObject(), nullptr);
    EXPECT_EQ(seam.getFilterIntersections(), 0);
    EXPECT_FALSE(seam.reset());
    EXPECT_EQ(seam.getBlendMode(), static_cast<KWBlendMode>(0)) << "both layers normal";

    // The band's corners are moved onto the new plane in place, so the pointer taken earlier sees
    // it: z - 2 = 0 gives z = 2.
    seam.setPlane(KWVector4<double>(0, 0, 1, -2));
    EXPECT_EQ(band->pos()[0].z, 2.0);

    ::testing::internal::CaptureStderr();
    // The prefix is repeated on each line, and the two layers are indented by two more spaces
    // below the seam.
    seam.dump(VxString("> "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "> seam\n>   sa A\n>   sb B\n");
}

TEST(VxSeam, zeroLengthHasNoBand)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}), "A");
    // Start and end coincide, so the segment has no direction to set the band's width across.
    // Without depth of field the bounds stay empty.
    VxSeam seam(KWVector2<double>(3, 3), KWVector2<double>(3, 3), &a, &a, KWVector4<double>());
    EXPECT_EQ(seam.getBounds()->size(), 0);
}

TEST(VxSeam, splittingASeamMakesPieces)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "A");
    VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &a, KWVector4<double>());
    VxShard pos, neg;
    // The shards are filled by hand with three and four points, so that the size of a piece shows
    // which shard it was made from.
    pos.points = {SeamV3(0, 0, 0), SeamV3(1, 0, 0), SeamV3(1, 1, 0)};
    neg.points = {SeamV3(5, 0, 0), SeamV3(6, 0, 0), SeamV3(6, 1, 0), SeamV3(5, 1, 0)};
    VxDrawerCollector collector;
    VxIntersection record(&a, &pos, &neg, &collector);
    // The seam leaves a new drawer in the result of each shard, with itself as parent, and both
    // are entered in the collector.
    seam.intersect(record);
    ASSERT_NE(pos.result, nullptr);
    EXPECT_EQ(pos.result->getBounds()->size(), 3);
    EXPECT_EQ(neg.result->getBounds()->size(), 4);
    EXPECT_EQ(pos.result->parent(), &seam);
    EXPECT_EQ(collector.count(), 2);
}

TEST(VxSeam, blendModeOfTheTwoLayers)
{
    const KWBlendMode normal = static_cast<KWBlendMode>(0), invisible = static_cast<KWBlendMode>(48),
                      patch = static_cast<KWBlendMode>(34);
    // The first mode that is not associative is searched for rather than written down, so the
    // table holds for whatever mode KWBlend reports. If none were found the value would still be
    // normal, and the assertion after the loop stops the test.
    KWBlendMode nonAssociative = normal;
    for (int m = 1; m < 48; ++m)
        if (!KWBlend::isAssociative(static_cast<KWBlendMode>(m))) {
            nonAssociative = static_cast<KWBlendMode>(m);
            break;
        }
    ASSERT_NE(nonAssociative, normal);
    ASSERT_TRUE(KWBlend::isAssociative(normal));
    const struct {
        KWBlendMode a, b, want;
        const char* what;
    } cases[] = {
        {invisible, nonAssociative, nonAssociative, "A invisible: B's mode"},
        {nonAssociative, invisible, nonAssociative, "B invisible: A's mode"},
        {normal, normal, normal, "one associative mode"},
        {normal, nonAssociative, patch, "different modes"},
        {nonAssociative, nonAssociative, patch, "a mode that is not associative"},
    };
    // An invisible layer leaves the choice to the other one. Otherwise the seam keeps a mode just
    // when both layers share it and it is associative; any other pair in the table gives the patch
    // mode.
    for (const auto& c : cases) {
        LayerDrawer a(flat(), "A", c.a), b(tilted(), "B", c.b);
        VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b,
                    zIntersection(b.getPlane(), a.getPlane()));
        EXPECT_EQ(seam.getBlendMode(), c.want) << c.what;
        RecordingBlender blender;
        seam.draw(blender);
        // In patch mode the seam goes through addPatch with its mask as the matte and adds no
        // layer; in the other modes it adds one layer and no cut of the composite is needed.
        if (c.want == patch) {
            ASSERT_EQ(blender.patches.size(), 1u) << c.what << ": the composite is patched";
            EXPECT_TRUE(blender.added.empty());
            EXPECT_EQ(blender.patches[0].second.get(), seam.getMask()) << "inside the mask";
        } else {
            ASSERT_EQ(blender.added.size(), 1u) << c.what;
            EXPECT_EQ(blender.added[0].mode, c.want);
            // The mask is input 1 of the stencil and the mix input 0, so outside the band the mix
            // contributes nothing.
            auto* stencil = dynamic_cast<NBStencil*>(blender.added[0].node.get());
            ASSERT_TRUE(stencil) << c.what << ": the mix cut by the mask";
            EXPECT_EQ(stencil->GetInput(1), seam.getMask());
            EXPECT_STREQ(stencil->GetInput(0)->GetClassName(), "VxNbGradientMix");
        }
    }
    // A seam of no length without depth of field draws nothing.
    LayerDrawer a(flat(), "A"), b(tilted(), "B");
    VxSeam empty(KWVector2<double>(3, 3), KWVector2<double>(3, 3), &a, &b, KWVector4<double>(0, 1, 0, -3));
    RecordingBlender blender;
    empty.draw(blender);
    EXPECT_TRUE(blender.added.empty() && blender.patches.empty());
    // With depth of field it gets a band twice as wide, along y.
    b.depthMode = 0;
    VxSeam blurred(KWVector2<double>(3, 3), KWVector2<double>(3, 3), &a, &b, KWVector4<double>(0, 1, 0, -3));
    EXPECT_EQ(blurred.getBounds()->size(), 4);
}

TEST(VxSeam, mixWithAndWithoutDepthOfField)
{
    const struct {
        int depthMode;
        const char* want;
    } cases[] = {{-1, "VxNbGradientMix"}, {0, "VxNbGradientRadialMix"}, {1, "VxNbGradientPlanarMix"},
                 {2, "VxNbGradientMix"}}; // a mode the ramps do not know still mixes
    for (const auto& c : cases) {
        LayerDrawer a(flat(), "A"), b(tilted(), "B");
        // Depth of field on one of the two layers is enough to choose the ramp; B has none here.
        a.depthMode = c.depthMode;
        VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, KWVector4<double>(0, 2, 0, -4));
        RecordingBlender blender;
        // Asking for the mix directly gives the ramp node itself, without the stencil that draw()
        // puts around it.
        const NBRef<NBNode> mix = seam.mixed(blender, NBRef<NBNode>());
        ASSERT_TRUE(mix) << c.depthMode;
        EXPECT_STREQ(mix->GetClassName(), c.want);
        float v[4];
        if (c.depthMode == -1) {
            // The ramp: 1.7 pixels across the depth line y = 2, over the
            // edge texture's texel centres (resolution 64).
            mix->GetParameter(0, v);
            // Here k = 62.998, the distance from 0.501 to 63.499. At y = 2 the ramp gives -37.058
            // · 2 + 106.115 = 32, the middle of the texture; at y = 2.85 it gives 0.501 and at y =
            // 1.15 it gives 63.499, the two limits held in parameter 1.
            const float k = 64 - 1.002f;
            EXPECT_NEAR(v[1], -2 / (1.7f * 2) * k, 1e-4);
            EXPECT_NEAR(v[3], (4 / (1.7f * 2) + 0.5f) * k + 0.501f, 1e-4);
            mix->GetParameter(1, v);
            EXPECT_NEAR(v[0], 0.501f, 1e-6);
            EXPECT_NEAR(v[1], 63.499f, 1e-4);
        }
        if (c.depthMode == 0 || c.depthMode == 1) {
            mix->GetParameter(6, v);
            EXPECT_FLOAT_EQ(v[2], 15.0f) << "1.5 times the aperture of 10";
        }
        // LayerDrawer hands out the identity, so its first column has its 1 in slot 0 and its last
        // column has it in slot 3.
        if (c.depthMode == 0) {
            mix->GetParameter(2, v);
            EXPECT_FLOAT_EQ(v[0], 1.0f) << "the matrix's first column in parameter 2";
            mix->GetParameter(5, v);
            EXPECT_FLOAT_EQ(v[3], 1.0f) << "its last column in parameter 5";
        }
    }
}

TEST(VxSeam, aFrontAndABackFacingLayerCrossingSquarelyGetABand)
{
    // Both at 45 degrees to the view axis, crossing at 90 degrees; B wound
    // so that its normal points away from the eye.
    LayerDrawer a(makePolygon({{0, 0, 0}, {0, 10, 10}, {10, 10, 10}, {10, 0, 0}}), "A");
    LayerDrawer b(makePolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, -10}, {0, 10, -10}}), "B");
    ASSERT_LT(a.getPlane().z * b.getPlane().z, 0) << "one faces the eye, one faces away";
    // The unit normals are along (0, 1, -1) and (0, 1, 1). Their sum (0, 2, 0) is a plane seen
    // edge-on, while their difference (0, 0, -2) faces the eye; the band needs the second of these
    // bisecting planes.
    VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b,
                zIntersection(b.getPlane(), a.getPlane()));
    ASSERT_EQ(seam.getBounds()->size(), 4);
    // Four corners alone prove little: on a plane without a z part, solving for a corner's depth
    // divides by zero, which would show up here as an infinite or undefined coordinate.
    for (int i = 0; i < 4; ++i) {
        const SeamV3& v = seam.getBounds()->pos()[i];
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
    }
    // Two layers seen edge-on: no band.
    LayerDrawer c(makePolygon({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}), "C");
    LayerDrawer d(makePolygon({{0, 0, 0}, {0, 0, 10}, {0, 10, 10}, {0, 10, 0}}), "D");
    // C lies in y = 0 and D in x = 0. Neither normal has a z part, so neither bisecting plane has
    // one, and no depth can be found for the corners.
    VxSeam edgeOn(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &c, &d, KWVector4<double>());
    EXPECT_EQ(edgeOn.getBounds()->size(), 0);
}

TEST(VxSeam, seamsSharingALayerCutEachOtherAlongTheirEquidistance)
{
    // C lies exactly where B does but is a drawer of its own, so A with C counts as another pair
    // than A with B.
    LayerDrawer a(flat(), "A"), b(tilted(), "B"), c(tilted(), "C");
    VxSeam ab(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, KWVector4<double>(0, 1, 0, 0));
    VxSeam ac(KWVector2<double>(0, 0.5), KWVector2<double>(10, 0.5), &a, &c, KWVector4<double>(0, 1, 0, -0.5));
    VxSeam ab2(KWVector2<double>(0, 0.2), KWVector2<double>(10, 0.2), &a, &b, KWVector4<double>(0, 1, 0, -0.2));
    // A seam is entered with both of its layers. ab holds no pointer to ac; it finds it through A,
    // the layer they share.
    a.addIntersection(&ab);
    b.addIntersection(&ab);
    a.addIntersection(&ac);
    c.addIntersection(&ac);
    a.addIntersection(&ab2);
    b.addIntersection(&ab2);
    // ab meets ac (another pair of layers): cut once. ab2 joins the same
    // two layers as ab: no cut between them.
    NBNode* mask = ab.getMask();
    ASSERT_STREQ(mask->GetClassName(), "VxNbSeamVoronoi");
    float v[4];
    mask->GetParameter(2, v);
    // 0.5 is the y of ac's segment; a cut against ab2 would show 0.2.
    EXPECT_EQ(v[1], 0.5f) << "against ac's segment";
    EXPECT_STREQ(mask->GetInput(0)->GetClassName(), "NBGLNode") << "only one cut";
    // Making the mask left something to drop, so the first reset reports a change. The second
    // finds nothing, like the reset of a seam whose mask was never asked for.
    EXPECT_TRUE(ab.reset());
    EXPECT_FALSE(ab.reset());
}

TEST(VxMaskDrawer, holdsTheDrawerOutAlongItsSeams)
{
    LayerDrawer a(flat(), "A"), b(tilted(), "B");
    VxSeam s1(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, KWVector4<double>(0, 1, 0, 0));
    VxSeam s2(KWVector2<double>(0, 5), KWVector2<double>(10, 5), &a, &b, KWVector4<double>(0, 1, 0, -5));
    VxDrawerCollector collector;
    // The qualified call bypasses virtual dispatch and runs the base class's version whatever a
    // derived drawer does.
    VxDrawer* held = a.VxDrawer::holdOut(&s1, &collector); // the drawers' own hold-out
    auto* mask = dynamic_cast<VxMaskDrawer*>(held);
    ASSERT_TRUE(mask);
    EXPECT_EQ(collector.count(), 1);
    EXPECT_EQ(mask->name(), VxString("mask(A)"));
    VxDrawer* again = mask->holdOut(&s2, &collector);
    auto* twice = dynamic_cast<VxMaskDrawer*>(again);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->wrapped(), &a) << "over the drawer, not over the mask drawer";
    // The new mask drawer takes over the seams held so far and appends its own, s1 before s2.
    ASSERT_EQ(twice->getSeams().count(), 2);
    EXPECT_EQ(twice->getSeams()[1], &s2);
    EXPECT_EQ(twice->getBlendMode(), a.getBlendMode());

    // Drawn, the layer is cut by the union of the masks (mode 27) first.
    RecordingBlender blender;
    twice->draw(blender);
    ASSERT_EQ(blender.added.size(), 1u);
    // Another node than the layer's own arrives, which shows that a cut was put in between.
    EXPECT_NE(blender.added[0].node.get(), a.node.get());

    // Without seams the layer goes through unchanged.
    VxMaskDrawer plain(&a);
    RecordingBlender direct;
    plain.draw(direct);
    ASSERT_EQ(direct.added.size(), 1u);
    EXPECT_EQ(direct.added[0].node.get(), a.node.get());

    ::testing::internal::CaptureStderr();
    // The number in brackets is the count of seams, and the wrapped drawer follows one step
    // further in.
    twice->dump(VxString("> "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "> mask[2]\n>   m A\n");
}
