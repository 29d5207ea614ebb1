// The crop filter: its boundary, the region of interest and crop polygon a
// pull hands on, and a golden frame of a gradient node cropped to half its
// width.

#include "RenderSourceTestKit.h"

#include "../../support/GradientImageNode.h"

#include <Talvex/RenderEngine/QVCrop.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace qvcroptest {

using namespace rendersourcetest;
using plexa::test::GradientImageNode;

/// An input with a boundary of choice that records the region of interest
/// and crop mode of the agent it is pulled through.
class BoundarySource : public VxImageSource {
public:
    BoundarySource(bool known, const KWRect<double>& r) : known(known), rect(r) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new BoundarySource(*this)); }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        // Without a known boundary, out is left untouched. The boundary test relies on this to see
        // that its preset value comes through unchanged.
        if (known)
            *out = rect;
        return known;
    }
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        ++pulls;
        hadROI = agent.haveROI();
        roi = agent.getROI();
        // Gives -1 for an agent without a parent. The initial -2 means the source was never
        // pulled, so the two cases can be told apart.
        parentCropMode = agent.parent ? agent.parent->cropMode : -1;
        return NBRef<NBNode>(new NBSolidColor(1, 0, 0, 1));
    }
    // An arbitrary non-zero figure that lets a test recognise the input's own estimate when the
    // crop passes it on.
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 1234; }

    bool known;
    KWRect<double> rect;
    int pulls = 0;
    bool hadROI = false;
    KWRect<int> roi;
    int parentCropMode = -2;
};

TEST(QVCrop, BoundaryIsTheInputsNarrowedToTheCrop)
{
    struct Case {
        const char* name;
        bool known;
        KWRect<double> input;
        KWRect<double> crop;
        bool result;
        KWRect<double> expected;
    };
    // The result runs from the larger left edge to the smaller right edge and is not clamped at
    // zero. Overlapping: x goes from 80 to min(100, 130), a width of 20. Disjoint: x goes from 20
    // to min(10, 25), a width of -10, and y from 30 to 10, a height of -20.
    const Case cases[] = {
        {"inside", true, {0, 0, 100, 50}, {10, 5, 30, 20}, true, {10, 5, 30, 20}},
        {"overlapping", true, {0, 0, 100, 50}, {80, 40, 50, 50}, true, {80, 40, 20, 10}},
        {"disjoint: negative size", true, {0, 0, 10, 10}, {20, 30, 5, 5}, true, {20, 30, -10, -20}},
        {"new crop", true, {-5, -5, 10, 10}, {0, 0, -1, -1}, true, {0, 0, -1, -1}},
        {"input without area passes", true, {3, 4, -1, -1}, {0, 0, 10, 10}, true, {3, 4, -1, -1}},
        {"input without boundary", false, {0, 0, 0, 0}, {0, 0, 10, 10}, false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        QVCrop crop;
        crop.setCropRect(c.crop);
        crop.setInput(new BoundarySource(c.known, c.input));
        VxRenderParameters vx;
        VxAgent agent(vx, true);
        // Preset to 7s so that a rectangle nobody wrote can be told from one that was computed.
        KWRect<double> out(7, 7, 7, 7);
        EXPECT_EQ(crop.getBoundary(agent, &out), c.result) << c.name;
        EXPECT_TRUE(out == c.expected) << c.name << ": " << out.x << ", " << out.y << ", " << out.width << ", "
                                       << out.height;
    }
}

TEST(QVCrop, NewCropsSlotsAndMissingInput)
{
    QVCrop crop;
    EXPECT_TRUE(crop.getCropRect() == KWRect<double>(0, 0, -1, -1));
    VxRenderParameters vx;
    VxAgent agent(vx, true);
    KWRect<double> out;
    // Of the calls made without an input, only the boundary throws. The pixel transform support
    // and the memory estimate still give an answer.
    EXPECT_THROW(crop.getBoundary(agent, &out), KWNullPointerException);
    EXPECT_EQ(crop.pixelTransformSupport(vx), 6);
    std::set<KWHash128> counted;
    EXPECT_EQ(crop.estimateRenderMemory(counted), 0u);

    crop.setInput(new BoundarySource(true, KWRect<double>(0, 0, 4, 4)));
    crop.setPriority(3);
    crop.setCropRect(1, 2, 3, 4);
    EXPECT_EQ(crop.estimateRenderMemory(counted), 1234u);
    KWPtr<VxImageSource> copy = crop.clone();
    auto* twin = dynamic_cast<QVCrop*>(copy.get());
    ASSERT_NE(twin, nullptr);
    // Both crops point at the same input: cloning copies the crop's settings but not the source
    // behind it.
    EXPECT_EQ(twin->getInput(), crop.getInput());
    EXPECT_EQ(twin->getPriority(), 3);
    EXPECT_TRUE(twin->getCropRect() == KWRect<double>(1, 2, 3, 4));
}

TEST(QVCrop, PullsNarrowTheRegionOfInterestAndHandTheCropUp)
{
    // Doubles x and y and leaves the other entries as Matrix() sets them, so crop units and pixels
    // differ by a factor of two.
    Matrix twice;
    twice[0][0] = 2;
    twice[1][1] = 2;
    struct Case {
        const char* name;
        KWRect<double> crop;
        Matrix pixel;
        bool agentROI;
        KWRect<int> roi;
        KWRect<int> expectedROI;
        KWRect<int> expectedCrop; // whole pixels around the handed-up polygon
    };
    // Fractional edges are widened to whole pixels: x from 10.5 to 30.5 becomes 10 to 31, a width
    // of 21, and y from 5.25 to 15.25 becomes 5 to 16, a height of 11. An agent's region narrows
    // what the input is asked for, but the polygon handed up keeps the full crop.
    const Case cases[] = {
        {"no region of interest", {10, 5, 30, 20}, Matrix(), false, {}, {10, 5, 30, 20}, {10, 5, 30, 20}},
        {"fractional crop", {10.5, 5.25, 20, 10}, Matrix(), false, {}, {10, 5, 21, 11}, {10, 5, 21, 11}},
        {"scaled", {10, 5, 30, 20}, twice, false, {}, {20, 10, 60, 40}, {20, 10, 60, 40}},
        {"agent's region narrows it", {10, 5, 30, 20}, Matrix(), true, {0, 0, 20, 20}, {10, 5, 10, 15},
         {10, 5, 30, 20}},
        // The narrowed region has no area; the agent hands that on as (-1, -1).
        {"disjoint region", {10, 5, 30, 20}, Matrix(), true, {50, 50, 10, 10}, {50, 50, -1, -1},
         {10, 5, 30, 20}},
    };
    for (const Case& c : cases) {
        QVCrop crop;
        crop.setCropRect(c.crop);
        auto* input = new BoundarySource(true, KWRect<double>(0, 0, 100, 50));
        crop.setInput(input);
        VxRenderParameters vx;
        VxAgent root(vx, &c.pixel, true);
        if (c.agentROI)
            root.setInputROI(c.roi);
        // The pull goes through the agent rather than straight to the crop, because the handed-up
        // polygon is read from this agent afterwards.
        NBRef<NBNode> node = root.getNimbrel(&crop);
        EXPECT_TRUE(node) << c.name;
        EXPECT_EQ(input->pulls, 1) << c.name;
        // Holds even in the cases where the root agent was given no region: the crop then supplies
        // its own rectangle as the region of interest.
        EXPECT_TRUE(input->hadROI) << c.name;
        EXPECT_TRUE(input->roi == c.expectedROI)
            << c.name << ": " << input->roi.x << ", " << input->roi.y << ", " << input->roi.width << ", "
            << input->roi.height;
        EXPECT_EQ(input->parentCropMode, 1) << c.name << ": the crop reports its own crop";
        const KWRect<int> handed = root.getCrop().getDOD(0.0);
        EXPECT_TRUE(handed == c.expectedCrop)
            << c.name << ": " << handed.x << ", " << handed.y << ", " << handed.width << ", " << handed.height;
    }
}

TEST(QVCrop, ACropWithoutAreaPullsNothing)
{
    // Covers a new crop, a zero width, a zero height and a width that is not a number. Every
    // ordered comparison with NaN is false, so a plain test for width <= 0 would let the last one
    // through.
    for (const KWRect<double>& r : {KWRect<double>(0, 0, -1, -1), KWRect<double>(0, 0, 0, 10),
                                    KWRect<double>(0, 0, 10, 0),
                                    KWRect<double>(0, 0, std::numeric_limits<double>::quiet_NaN(), 10)}) {
        QVCrop crop;
        crop.setCropRect(r);
        auto* input = new BoundarySource(true, KWRect<double>(0, 0, 100, 50));
        crop.setInput(input);
        VxRenderParameters vx;
        VxAgent root(vx, true);
        EXPECT_FALSE(root.getNimbrel(&crop));
        EXPECT_EQ(input->pulls, 0);
        // The agent receives no crop polygon either, so an empty crop leaves no trace in it.
        EXPECT_EQ(root.getCrop().size(), 0);
    }
}

// ---- Golden frame ---------------------------------------------------------------------------------------

class QVCropGoldenTest : public RenderSourceFixture {};

TEST_F(QVCropGoldenTest, GoldenGradientNodeCroppedToHalfItsWidth)
{
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        if (!cpu)
            requireGL();
        // Declared before the crop so that it is destroyed after it, because the render source
        // below is given the node's address.
        GradientImageNode node;
        QVRenderParams params = frameParams(cpu, 200, 100);
        KWPtr<QVCrop> crop(new QVCrop());
        crop->setInput(new QVImageNodeRender(&node, params));
        // The origin lies at the centre of the 200 × 100 frame. The rectangle runs from x = -100
        // to 0 and y = -50 to 50, so only pixel columns 0 to 99 show the gradient.
        crop->setCropRect(-100, -50, 100, 100); // the left half
        std::shared_ptr<KWBitmap> frame = renderWorld(params, worldOf(KWPtr<VxImageSource>(crop)));
        expectGolden(frame, "image_node_crop_half.png", what);
        // The pixel check below dereferences the frame, so a missing one has to end the test here.
        ASSERT_TRUE(frame);
        // The right half shows the background.
        const std::array<int, 4> right = pixelAt(*frame, 150, 50);
        EXPECT_NEAR(right[0], 51, 2) << what;
        EXPECT_NEAR(right[1], 102, 2) << what;
        EXPECT_NEAR(right[2], 153, 2) << what;
    }
}

} // namespace qvcroptest
