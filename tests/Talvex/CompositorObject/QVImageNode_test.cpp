// What an image node does until a subclass says otherwise.

#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxElementTimeRender.h>

#include <cmtime/CMTime.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>

#include <gtest/gtest.h>

#include <string>

namespace qvimagenodetest {

// Supplies only a working colour space and a blending gamma and leaves every other answer to
// QVImageNode, so what the tests read from it are the base class's defaults.
class PlainNode : public QVImageNode {
public:
    KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceCache::linearRec709(); }
    double getBlendingGamma() const override { return 1.0; }
};

/// Overrides only makeRender; its image source is empty.
class RenderOnlyNode : public PlainNode {
public:
    // Returns the same object on each call until a test replaces made, so comparing pointers shows
    // whether a result came through here.
    KWPtr<VxImageSource> makeRender(const QVRenderParams&, QVRenderGraphState&, bool) override { return made; }
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams&, QVRenderGraphState&, bool) override
    {
        // A null pointer, unlike the VxEmptyImage that made holds at first: makeRender gives an
        // object without an image, this gives no object.
        return KWPtr<VxImageSource>();
    }
    KWPtr<VxImageSource> made{new VxEmptyImage()};
};

TEST(QVImageNode, DefaultsOfANodeWithoutBounds)
{
    PlainNode node;
    float width = 0, height = 0;
    node.getDimensions(&width, &height, QVRenderState());
    EXPECT_EQ(width, -1.0f);
    EXPECT_EQ(height, -1.0f);
    double x = 0, y = 0;
    node.getResolution(x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    // Four different values show which fields the call writes: x keeps its 3 while width turns
    // from 5 to -1.
    KWRect<double> image(3, 4, 5, 6);
    node.getImageBoundsWithEffects(&image, QVRenderState());
    EXPECT_EQ(image.x, 3.0);
    EXPECT_EQ(image.width, -1.0);
    EXPECT_FALSE(node.areEffectsAppliedInScreenSpace());
    EXPECT_EQ(node.getObjectManipulator(), nullptr);

    // No graph of its own: it says so and changes nothing.
    QVRenderParams params;
    // The call could write to both the space and the matrix, so each gets a recognizable value
    // first and is read again after the exception.
    KWColorSpaceHandle space = KWColorSpaceCache::sRGB();
    KWMatrix44Tmpl<double> transform;
    transform[0][3] = 7.0;
    try {
        node.getNimbrelGraph(params, nullptr, space, transform);
        // Reached only when the call returns without throwing. An exception of another type passes
        // the handler below and fails the test through GoogleTest.
        ADD_FAILURE() << "no exception";
    } catch (const KWUnsupportedOperationException& error) {
        EXPECT_NE(std::string(error.what()).find("subclass must implement"), std::string::npos) << error.what();
        EXPECT_EQ(error.file().toUTF8(), "CompositorObject/QVImageNode");
        EXPECT_EQ(error.line(), 47);
    }
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(space), KWColorSpaceCache::kSRGB);
    EXPECT_EQ(transform[0][3], 7.0);
}

TEST(QVImageNode, SizesAndHashesOfTheRenderNodePart)
{
    PlainNode node;
    // The boundary is the bounds: no bounds, the origin left as it was.
    KWRect<double> boundary(3, 4, 5, 6);
    node.getBoundary(&boundary, QVRenderState());
    EXPECT_EQ(boundary.x, 3.0);
    EXPECT_EQ(boundary.y, 4.0);
    EXPECT_EQ(boundary.width, -1.0);
    EXPECT_EQ(boundary.height, -1.0);
    EXPECT_EQ(node.getPixelAspectRatioRN(), 1.0);
    EXPECT_FALSE(node.needsDepthBuffer(QVRenderState()));

    // Colour size and floating point follow the state's pixel format.
    const struct {
        KWPixelFormat::ChannelOrder order;
        int bits;
        bool isFloat;
    } formats[] = {{KWPixelFormat::kRGBA8, 32, false},
                   {KWPixelFormat::kRGBA16, 64, false},
                   {KWPixelFormat::kRGBAHalf, 64, true},
                   {KWPixelFormat::kRGBAFloat, 128, true}};
    for (const auto& f : formats) {
        // A new state for each row, so no format carries over from the one before. The bits are
        // those of a whole pixel: four channels of 16 bits make 64 for both kRGBA16 and kRGBAHalf,
        // and only useFloat tells the two apart.
        QVRenderState state;
        state.setPixelFormat(f.order);
        EXPECT_EQ(node.getColorSize(state), f.bits) << f.order;
        EXPECT_EQ(node.useFloat(state), f.isFloat) << f.order;
    }

    // The hash for a state is cleared; the static hash is the stored one.
    KWHashWriteStream stream;
    QVRenderParams params;
    QVRenderNode::ObjectList visited;
    EXPECT_TRUE(node.getHashForStateRN(stream, params, visited).isZero());
    EXPECT_TRUE(node.getStaticHashRN(stream, visited).isZero()) << "created cleared";
    // Not zero, so that the stored hash can't be mistaken for the cleared one returned before it
    // was set.
    const KWHash128 stored(1, 2, 3, 4);
    node.setRenderNodeStaticHash(stored);
    EXPECT_EQ(node.getStaticHashRN(stream, visited), stored);
    // Neither hash call adds the node to the list of visited objects.
    EXPECT_TRUE(visited.empty());
}

TEST(QVImageNode, MakeOperationsAndTheFlatGeode)
{
    QVRenderParams params;
    QVRenderGraphState state;
    PlainNode plain;
    KWPtr<VxImageSource> source = plain.makeRender(params, state, false);
    auto* render = dynamic_cast<QVImageNodeRender*>(source.get());
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->getNode(), &plain);
    EXPECT_TRUE(dynamic_cast<QVImageNodeRender*>(plain.makeImageSource(params, state, false).get()));

    // The temporal source wraps the image source and rebuilds the node's
    // source for any time, the same time too; it keeps no graph builder.
    KWPtr<VxGroup> scratch(new VxGroup());
    VxGraphBuilder scratchBuilder(scratch, VxAASettings());
    // Set before the temporal source is made: the null builder found in the wrapper's graph state
    // below then shows that it was dropped, not merely absent from the start.
    state.graphBuilder = &scratchBuilder;
    KWPtr<VxImageSource> temporal = plain.makeRenderTemporalSource(params, state, false);
    auto* wrapper = dynamic_cast<QVVxElementTimeRender*>(temporal.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(dynamic_cast<QVImageNodeRender*>(wrapper->getInner().get()), nullptr);
    EXPECT_EQ(wrapper->getGraphState().graphBuilder, nullptr);
    const CMTime later = CMTimeMake(3, 1);
    KWPtr<VxImageSource> atLater = temporal->getSourceAtTime(later, false, params);
    auto* rebuilt = dynamic_cast<QVVxElementTimeRender*>(atLater.get());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, wrapper);
    auto* rebuiltInner = dynamic_cast<QVImageNodeRender*>(rebuilt->getInner().get());
    ASSERT_NE(rebuiltInner, nullptr);
    // The time asked for is 3 seconds (3 at a timescale of 1), and CMTimeCompare gives 0 for equal
    // times, so the rebuilt inner source carries that time.
    EXPECT_EQ(CMTimeCompare(rebuiltInner->getParams().getTime(), later), 0);
    EXPECT_NE(temporal->getSourceAtTime(params.getTime(), false, params).get(), temporal.get());
    state.graphBuilder = nullptr;

    RenderOnlyNode node;
    // The result is made itself: makeImageSource goes through makeRender, so a subclass that
    // overrides makeRender changes both.
    EXPECT_EQ(node.makeImageSource(params, state, false).get(), node.made.get());
    EXPECT_FALSE(node.makeRenderTemporalSource(params, state, false)); // empty image: no wrapper

    // A node adds one geode to the builder, even one without an image.
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    state.graphBuilder = &builder;
    // From here makeRender returns null too, so buildRenderGraph has no image to put on the geode.
    node.made = KWPtr<VxImageSource>();
    node.buildRenderGraph(params, builder, state);
    // A wrong count must stop the test here, since child(0) is read next.
    ASSERT_EQ(root->numChildren(), 1);
    EXPECT_NE(dynamic_cast<VxGeode*>(root->child(0).get()), nullptr);
}

} // namespace qvimagenodetest
