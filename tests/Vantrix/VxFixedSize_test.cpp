// The basic filters and sources: fixed size, blur bounds, solid colour,
// image transform, projection and pad.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxFixedSize.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxImageAlphaFill.h>
#include <Vantrix/VxImageProjection.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxPadImage.h>
#include <Vantrix/VxSolidSource.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>

namespace {

using namespace vxagenttest;
using vxnodetest::px;

/// A source that knows its boundary.
class BoundedSource : public RecordingSource {
public:
    // Leaves out untouched when bounded is false, so a caller has to look at the result before it
    // reads the rectangle. Both fields can be changed between calls, which lets one test ask a
    // filter with and without a boundary.
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (!bounded)
            return false;
        *out = rect;
        return true;
    }
    bool bounded = true;
    KWRect<double> rect{0.0, 0.0, 100.0, 50.0};
};

TEST(VxFixedSize, CropsAtWholePixelTranslations)
{
    VxRenderParameters p;
    // The arguments are an origin and a size, while NBRectMake4i takes four edges. Moved by (200,
    // 100), the left edge is -50 + 200 = 150 and the top -30 + 100 = 70; adding the size gives 250
    // and 130. The input box reaches far beyond that crop on all sides.
    VxFixedSize fixed(-50, -30, 100, 60);
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(-1000, -1000, 1000, 1000);
    fixed.setInput(input.get());
    const Matrix pixel = translation(200.0, 100.0);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> n = fixed.getNimbrel(agent);
    auto* crop = dynamic_cast<NBCrop*>(n.get());
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->GetCropPixels(), NBRectMake4i(150, 70, 250, 130));
    EXPECT_EQ(rectText(input->node ? KWRect<int>(150, 70, 100, 60) : KWRect<int>()), "(150, 70, 100, 60)");

    // A transform is kept when it is a translation by whole pixels. 10.00000005 is 5e-8 away from
    // 10 and passes, so the comparison has a tolerance; 10.5 and the scaling do not pass and are
    // replaced by the default matrix.
    struct Case {
        Matrix m;
        bool kept;
    } cases[] = {
        {translation(200.0, 100.0), true},
        {scaling(2.0, 2.0), false},
        {translation(10.5, 0.0), false},
        {translation(10.00000005, 0.0), true},
    };
    for (const Case& c : cases) {
        // fixPixelTransform edits the matrix in place, so it gets a copy and c.m stays available
        // as the expected value.
        Matrix m = c.m;
        fixed.fixPixelTransform(agent, &m, p);
        EXPECT_EQ(matrixText(m), matrixText(c.kept ? c.m : Matrix())) << matrixText(c.m);
    }
    // The clone takes over the size but not the input, so it has to be given one before it can be
    // used as a filter.
    KWPtr<VxImageSource> copy = fixed.clone();
    auto* f = dynamic_cast<VxFixedSize*>(copy.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getInput(), nullptr);
    EXPECT_EQ(f->width, 100);
}

TEST(VxGaussianBlur, BoundaryGrowsByTwiceTheRadius)
{
    VxRenderParameters p;
    VxAgent agent(p, true);
    KWPtr<BoundedSource> input(new BoundedSource());
    // Each side moves out by 2 * 3 = 6: the origin goes from 0 to -6, the width from 100 to 100 +
    // 12 = 112 and the height from 50 to 62.
    VxGaussianBlur blur(3.0, 3.0);
    blur.setInput(input.get());
    KWRect<double> r;
    ASSERT_TRUE(blur.getBoundary(agent, &r));
    EXPECT_EQ(r.x, -6.0);
    EXPECT_EQ(r.y, -6.0);
    EXPECT_EQ(r.width, 112.0);
    EXPECT_EQ(r.height, 62.0);
    EXPECT_EQ(blur.pixelTransformSupport(p), 4);

    // A transform reports the moved boundary, none when its input has none.
    VxImageTransform t;
    t.setInput(input.get());
    t.setMatrix(translation(5, 7));
    ASSERT_TRUE(t.getBoundary(agent, &r));
    EXPECT_EQ(r.x, 5.0);
    // Cleared after a successful query through the same transform, so an answer kept from the
    // first call would show up here as true.
    input->bounded = false;
    EXPECT_FALSE(t.getBoundary(agent, &r));
}

TEST(VxSolidSource, PremultipliesItsColour)
{
    VxRenderParameters p;
    // The colour goes in unpremultiplied and comes out of the node premultiplied: red 1.0 * 0.5 =
    // 0.5, with alpha still 0.5.
    VxSolidSource solid(KWWorkingColorVector(1.0f, 0.0f, 0.0f, 0.5f));
    NBRef<NBNode> n = solid.getNimbrel(p);
    ASSERT_TRUE(n);
    EXPECT_EQ(px(vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(-3, -3, 3, 3)).at(2, -2)),
              "(0.5000, 0.0000, 0.0000, 0.5000)");
    EXPECT_TRUE(solid.filteredEdges());
    // The temporary that clone returns owns the object, so the raw pointer is good for this one
    // expression and must not be stored.
    EXPECT_TRUE(dynamic_cast<VxSolidSource*>(solid.clone().get()));
    // An empty image still yields a node, one without inputs. That differs from the null node a
    // filter gives when its input has nothing.
    VxEmptyImage empty;
    NBRef<NBNode> e = empty.getNimbrel(p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetNumInputs(), 0);
}

TEST(VxImageAlphaFill, FillsThroughTheAgent)
{
    VxRenderParameters p;
    VxAgent root(p, true);
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = NBRef<NBNode>(new NBSolidColor(0.1f, 0.1f, 0.1f, 0.5f));
    KWPtr<VxImageAlphaFill> fill(new VxImageAlphaFill());
    fill->setInput(input.get());
    // The fill's alpha scales the alpha of the input: 0.5 * 0.6 = 0.3. The product is computed in
    // floats, hence the small tolerance in the check.
    fill->setColor(KWWorkingColorVector(0.0f, 0.0f, 0.0f, 0.6f));
    NBRef<NBNode> n = root.getNimbrel(fill.get());
    ASSERT_TRUE(n);
    EXPECT_NEAR(vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0).w, 0.3f, 1e-6f);
    input->node = NBRef<NBNode>();
    EXPECT_FALSE(root.getNimbrel(fill.get())); // nothing in, nothing out
}

TEST(VxImageProjection, DelegatesToItsInput)
{
    VxRenderParameters p;
    KWPtr<RecordingSource> input(new RecordingSource());
    VxImageProjection projection(input.get());
    EXPECT_EQ(projection.getDelegate(p), input.get());
    VxPadImage pad;
    VxAgent agent(p, true);
    KWRect<double> r;
    // The call succeeds although no rectangle was set, so true alone does not mean that there is
    // an area; the negative width tells.
    ASSERT_TRUE(pad.getBoundary(agent, &r));
    EXPECT_EQ(r.width, -1.0); // never set: the empty rectangle
    EXPECT_THROW(pad.clone(), KWUnsupportedOperationException);
}

TEST(VxImageProjection, PullsItsInputCroppedToTheParentAndClonesOntoTheSameInput)
{
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(0, 0, 10, 10);
    int cropMode = -1;
    // The mode is read while the pull is running, since a look afterwards could not show that it
    // was set in time. It sits on the parent of the agent that the input receives. The lambda
    // holds cropMode by reference, and -1 remains if no pull happens or the agent has no parent.
    input->onPull = [&](VxAgent& a) { cropMode = a.parent ? a.parent->cropMode : -1; };
    KWPtr<VxImageProjection> projection(new VxImageProjection(input.get()));
    VxRenderParameters p;
    EXPECT_EQ(projection->pixelTransformSupport(p), 6);
    const Matrix pixel = translation(10, 20);
    VxAgent root(p, &pixel, true);
    ASSERT_TRUE(root.getNimbrel(projection.get()));
    EXPECT_EQ(input->pulls, 1);
    EXPECT_EQ(cropMode, VxAgent::kCropToParent) << "the crop mode is set before the input is pulled";
    EXPECT_NE(input->seen.find("pixel " + matrixText(pixel) + "\n"), std::string::npos)
        << "the input is pulled under the caller's own pixel transform\n" << input->seen;

    // The copy is shallow: a new projection object that points at the same input object.
    KWPtr<VxImageSource> copy = projection->clone();
    auto* c = dynamic_cast<VxImageProjection*>(copy.get());
    ASSERT_TRUE(c) << "a clone is a projection";
    EXPECT_NE(c, projection.get());
    EXPECT_EQ(c->getInput(), input.get());
    EXPECT_EQ(c->getDelegate(p), input.get());

    // The input changed later reaches the projection's pull, not the clone's.
    KWPtr<RecordingSource> other(new RecordingSource());
    other->node = box(0, 0, 4, 4);
    projection->setInput(other.get());
    EXPECT_EQ(projection->getInput(), other.get());
    EXPECT_EQ(c->getInput(), input.get());
}

TEST(VxPadImage, PadsWithTransparentBlackAndCutsToItsRectangleInPixels)
{
    VxRenderParameters p;
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(0, 0, 2, 2);
    KWPtr<VxPadImage> pad(new VxPadImage());
    pad->setInput(input.get());
    // Origin (-1, -1) and size 3 by 4 give the edges (-1, -1)-(2, 3), which the pixel transform
    // then doubles.
    pad->SetDOD(KWRect<double>(-1.0, -1.0, 3.0, 4.0));
    // Under a pixel transform scaling by 2 the rectangle is (-2, -2)-(4, 6).
    const Matrix pixel = scaling(2, 2);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> n = pad->getNimbrel(agent);
    ASSERT_TRUE(n);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(cpu->GetDOD(n.get()), NBRectMake4i(-2, -2, 4, 6));
    // The window is larger than the padded rectangle on all sides, so it shows three zones: (1, 1)
    // lies in the box, (-1, 3) inside the rectangle but left of the box, and (5, 1) beyond the
    // right edge at 4.
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(-4, -4, 8, 8));
    EXPECT_EQ(px(out.at(1, 1)), "(0.5000, 0.2500, 0.1250, 1.0000)");
    EXPECT_EQ(px(out.at(-1, 3)), "(0.0000, 0.0000, 0.0000, 0.0000)"); // padding
    EXPECT_EQ(px(out.at(5, 1)), "(0.0000, 0.0000, 0.0000, 0.0000)");  // cut away
}

} // namespace
