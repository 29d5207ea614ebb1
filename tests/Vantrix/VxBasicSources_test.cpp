// The texture and node sources, the image transform's pull and print, the
// projection filter's wiring and the blur's grown region of interest.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxImageProjectionFilter.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxNimbrelNode.h>
#include <Vantrix/VxSolidSource.h>
#include <Vantrix/VxTextureImageSource.h>

#include <kernwell/KWException.h>

#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <support/GLTestContext.h>

#include <sstream>

namespace {

using namespace vxagenttest;

/// A source that knows its boundary and what it costs to render.
class SizedSource : public RecordingSource {
public:
    // Ignores the agent and writes through the pointer unchecked, so callers must pass a
    // rectangle. The 100 by 50 size is what the boundary test scales.
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(0.0, 0.0, 100.0, 50.0);
        return true;
    }
    // Leaves the set of counted hashes alone, so a source reached by two paths is charged twice.
    // The projection filter's total of 200 depends on that.
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 100; }
};

/// The least filter on a projection: its input and the projection's.
class ProjectionFilter : public VxImageProjectionFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    // Returns no node, since the wiring test never renders this filter. The override hides the
    // base class's other getNimbrel overloads, and the using-declaration brings them back.
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    using VxImageSource::getNimbrel;
};

/// Asks the sources it pulls to use their own pixel space.
class SourcePixelSpaceFilter : public VxImageFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        // The flag must be set before the pull, because the input looks at its parent agent while
        // it is being pulled.
        agent.setUseSourcePixelSpace(true);
        return agent.getNimbrel(input.get());
    }
    using VxImageSource::getNimbrel;
};

// Creating a texture needs a current OpenGL context, which the fixture's base supplies.
class VxTextureImageSourceGL : public plexa::test::GLContextTest {};

TEST_F(VxTextureImageSourceGL, AHalfFloatTextureNodeAtLevelZero)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, 8, 4, Rasterine::GLenums::kRGBA8));
    ASSERT_FALSE(texture.isNull());
    VxTextureImageSource source(texture);
    VxRenderParameters p;
    EXPECT_EQ(source.pixelTransformSupport(p), 0);
    EXPECT_FALSE(source.filteredEdges());
    // The estimate is the texture's bytes (8 x 4 RGBA8), whatever was counted.
    std::set<KWHash128> counted;
    // 8 * 4 pixels at 4 bytes each is 128. The second call passes the same set and must not drop
    // to 0.
    EXPECT_EQ(source.estimateRenderMemory(counted), 128u);
    EXPECT_EQ(source.estimateRenderMemory(counted), 128u);
    EXPECT_THROW(source.clone(), KWUnsupportedOperationException);

    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    // The renderer goes into the parameters before the agent is built from them.
    p.setNimbrelRenderer(renderer.get());
    VxAgent agent(p, true);
    NBRef<NBNode> n = source.getNimbrel(agent);
    auto* node = dynamic_cast<NBTexture*>(n.get());
    ASSERT_TRUE(node) << treeText(n.get());
    EXPECT_EQ(node->GetFormat(), 26);
    EXPECT_EQ(node->GetTexture().getName(), texture.getName());
    // The node covers the whole texture, from the origin to its full width and height.
    EXPECT_EQ(node->GetRect(), (NBRect{0, 0, 8, 4}));

    // A null texture handle is accepted: it costs nothing and yields a null node instead of an
    // exception.
    VxTextureImageSource none{Rasterine::TextureHandle()};
    EXPECT_EQ(none.estimateRenderMemory(counted), 0u);
    EXPECT_FALSE(none.getNimbrel(agent));
}

TEST(VxNimbrelNode, HandsBackItsNodeRenderedUnderItsMatrix)
{
    NBRef<NBNode> solid(new NBSolidColor(0.5f, 0.5f, 0.5f, 1.0f));
    const Matrix rendered = translation(12, -4) * scaling(2, 2);
    VxNimbrelNode source(solid.get(), rendered);
    VxRenderParameters p;
    EXPECT_EQ(source.imageSpace(), VxImageSource::kImageSpaceObject);
    EXPECT_EQ(VxNimbrelNode().imageSpace(), VxImageSource::kImageSpaceObject);
    EXPECT_EQ(source.pixelTransformSupport(p), 6);
    EXPECT_TRUE(source.filteredEdges());
    std::set<KWHash128> counted;
    EXPECT_EQ(source.estimateRenderMemory(counted), 0u);

    // Whatever transform is asked for, the node's own is what it has.
    VxAgent agent(p, true);
    // Differs from the rendered matrix, so the check shows that fixPixelTransform overwrites its
    // argument in place.
    Matrix asked = scaling(3, 5);
    source.fixPixelTransform(agent, &asked, p);
    EXPECT_EQ(matrixText(asked), matrixText(rendered));

    // The same node comes back, not a wrapper around it, so the matrix is reported through
    // fixPixelTransform alone.
    EXPECT_EQ(source.getNimbrel(agent).get(), solid.get());
    KWPtr<VxImageSource> copy = source.clone();
    auto* c = dynamic_cast<VxNimbrelNode*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->node.get(), solid.get()) << "the copy shares the node";
    EXPECT_EQ(matrixText(c->matrix), matrixText(rendered));
    EXPECT_FALSE(VxNimbrelNode().getNimbrel(agent));
}

TEST(VxImageTransform, PullsItsInputUnderItsMatrixAndHandsTheCropUp)
{
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(0, 0, 10, 10);
    int cropMode = -1;
    // Reads the crop mode while the pull is running, through the parent of the agent that the
    // input receives. The -1 remains if there is no parent or the hook never runs.
    input->onPull = [&](VxAgent& a) { cropMode = a.parent ? a.parent->cropMode : -1; };
    KWPtr<VxImageTransform> t(new VxImageTransform());
    t->setInput(input.get());
    t->setMatrix(scaling(2, 3));
    // An offset of 100 would show up in the recorded pixel matrix if the world transform took
    // part.
    t->setWorld(translation(100, 100)); // plays no part in the pull
    VxRenderParameters p;
    const Matrix pixel = translation(10, 20);
    VxAgent root(p, &pixel, true);
    ASSERT_TRUE(root.getNimbrel(t.get()));
    EXPECT_EQ(cropMode, VxAgent::kCropToParent);
    // The transform's matrix goes on the right, so it applies first: x becomes 2x + 10 and y
    // becomes 3y + 20. The reverse order would scale the offsets to 20 and 60.
    EXPECT_NE(input->seen.find("pixel " + matrixText(pixel * scaling(2, 3)) + "\n"), std::string::npos)
        << input->seen;
    EXPECT_FALSE(input->childParentUseSourcePixelSpace) << "the root does not use the source's pixel space";

    // Under a parent that uses the source's pixel space, so does the transform.
    KWPtr<SourcePixelSpaceFilter> outer(new SourcePixelSpaceFilter());
    outer->setInput(t.get());
    VxAgent again(p, &pixel, true);
    // The flag passes down two levels: the outer filter sets it on its agent, and the transform's
    // agent has to repeat it for the input to see it.
    again.getNimbrel(outer.get());
    EXPECT_TRUE(input->childParentUseSourcePixelSpace);

    // A clone keeps the input and the matrix, not the world.
    KWPtr<VxImageSource> copy = t->clone();
    auto* c = dynamic_cast<VxImageTransform*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getInput(), input.get());
    EXPECT_EQ(matrixText(c->matrix), matrixText(scaling(2, 3)));
    // The original has a world transform, so this shows that clone leaves it out.
    EXPECT_FALSE(c->worldSet);
    EXPECT_EQ(t->pixelTransformSupport(p), 6);
}

TEST(VxImageTransform, PrintsItsMatrixItsWorldAndItsInput)
{
    KWPtr<VxSolidSource> input(new VxSolidSource(KWWorkingColorVector(1.0f, 0.0f, 0.0f, 1.0f)));
    VxImageTransform t;
    t.setInput(input.get());
    t.setMatrix(translation(5, 7));
    std::ostringstream plain;
    // One level of indent is two spaces. At level 1 the title has 2, the matrix rows 6 and the
    // input 4, one level below the title.
    t.print(plain, 1);
    EXPECT_EQ(plain.str(), "  VxImageTransform:\n"
                           "      1 0 0 5\n"
                           "      0 1 0 7\n"
                           "      0 0 1 0\n"
                           "      0 0 0 1\n"
                           "    VxSolidSource\n");
    // The world block appears only once a world transform has been set, between the matrix and the
    // input.
    t.setWorld(scaling(2, 2));
    std::ostringstream world;
    t.print(world, 0);
    EXPECT_EQ(world.str(), "VxImageTransform:\n"
                           "    1 0 0 5\n"
                           "    0 1 0 7\n"
                           "    0 0 1 0\n"
                           "    0 0 0 1\n"
                           "    World transform:\n"
                           "    2 0 0 0\n"
                           "    0 2 0 0\n"
                           "    0 0 1 0\n"
                           "    0 0 0 1\n"
                           "  VxSolidSource\n");
    // Printing goes on to the input, so a transform without one throws.
    VxImageTransform orphan;
    std::ostringstream none;
    EXPECT_THROW(orphan.print(none, 0), KWNullPointerException);
}

TEST(VxImageTransform, AMatrixThatCannotMapTheRectangleGivesNoBoundary)
{
    VxRenderParameters p;
    VxAgent agent(p, true);
    KWPtr<SizedSource> input(new SizedSource());
    VxImageTransform t;
    // At this point the transform has no input and the rectangle is null, and the call throws
    // instead of returning false.
    EXPECT_THROW(t.getBoundary(agent, nullptr), KWNullPointerException);
    t.setInput(input.get());
    // w = 1 - x/50: the corners at x = 0 and x = 100 lie on both sides of w = 0.
    Matrix m;
    // Row 3 gives w. At x = 0 it is 1, at x = 50 it is 0 and at x = 100 it is -1, so the rectangle
    // has no finite image.
    m[3][0] = -0.02;
    t.setMatrix(m);
    // Recognisable values, so a failed call that wrote to the rectangle would be noticed.
    KWRect<double> r(1, 2, 3, 4);
    EXPECT_FALSE(t.getBoundary(agent, &r));
    EXPECT_EQ(r.x, 1.0) << "left as it was";
    t.setMatrix(scaling(2, 2));
    // The same transform works again with an ordinary matrix: 100 by 50 doubles to 200 by 100.
    ASSERT_TRUE(t.getBoundary(agent, &r));
    EXPECT_EQ(r.width, 200.0);
    EXPECT_EQ(r.height, 100.0);
}

TEST(VxImageProjectionFilter, WiresItsProjectionToItsInput)
{
    KWPtr<SizedSource> input(new SizedSource());
    ProjectionFilter f;
    // Setting the input on the filter alone must also pass it to the projection, which is checked
    // below.
    f.setInput(input.get());
    EXPECT_EQ(f.getInput(), input.get());
    ASSERT_TRUE(f.getProjection());
    EXPECT_EQ(f.getProjection()->getInput(), input.get());
    // The filter's estimate (the input's) plus the projection's (the input's).
    std::set<KWHash128> counted;
    EXPECT_EQ(f.estimateRenderMemory(counted), 200u);

    KWPtr<SizedSource> other(new SizedSource());
    ProjectionFilter from;
    from.setInput(other.get());
    from.setPriority(3);
    // The filter already has an input, so the copy has to replace it both on the filter and on its
    // projection.
    f.copyFrom(&from);
    EXPECT_EQ(f.getInput(), other.get());
    EXPECT_EQ(f.getPriority(), 3);
    EXPECT_EQ(f.getProjection()->getInput(), other.get());
    // If the projection were shared, a later setInput on one filter would rewire the other.
    EXPECT_NE(f.getProjection(), from.getProjection()) << "each filter keeps its own projection";
}

TEST(VxGaussianBlur, AsksItsInputForTheRegionGrownByTheBlurExtent)
{
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(0, 0, 50, 40);
    // The two radii differ, so a mix-up of the horizontal and vertical extents would change the
    // region.
    VxGaussianBlur blur(3.0, 1.0);
    blur.setInput(input.get());
    // Extents: ceil(((r + 1)^0.72 * 4 - 3) * 3): 24 for radius 3, 11 for radius 1.
    ASSERT_EQ(VxNimbrel::getBlurExtent(3.0f), 24);
    ASSERT_EQ(VxNimbrel::getBlurExtent(1.0f), 11);
    VxRenderParameters p;
    VxAgent agent(p, true);
    agent.setClientROI(KWRect<int>(0, 0, 50, 40));
    NBRef<NBNode> n = blur.getNimbrel(agent);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetInput(0), input->node.get());
    // The region grows on both sides: the corner moves to (-24, -11), the width is 50 + 2 * 24 =
    // 98 and the height is 40 + 2 * 11 = 62.
    EXPECT_NE(input->seen.find("clientROI (-24, -11, 98, 62)\n"), std::string::npos) << input->seen;

    // Without a region of interest none is set; a null node gives null.
    VxAgent open(p, true);
    ASSERT_TRUE(blur.getNimbrel(open));
    EXPECT_NE(input->seen.find("clientROI none\n"), std::string::npos) << input->seen;
    // The input is still set but now yields no node, and the blur passes the null on instead of
    // wrapping it.
    input->node = NBRef<NBNode>();
    EXPECT_FALSE(blur.getNimbrel(open));
}

} // namespace
