// What a layer answers: the group's behaviour, the defaults every editable
// object gives, and those of the image-node side.

#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWPixelFormat.h>
#include <paramlink/QVChannelRef.h>

#include <gtest/gtest.h>

#include <vector>

TEST(QVLayer, GivesTheEditableObjectDefaults)
{
    QVLayer layer(nullptr, KWString("Layer"), 0);
    // The calls below go through the QVObjectManipulator reference, so the answers are those seen
    // by a caller who knows only that interface.
    QVObjectManipulator& object = layer;
    EXPECT_TRUE(object.canCopy());
    EXPECT_EQ(object.getPreviewSceneNode(), nullptr);
    EXPECT_EQ(object.getNaturalDurationFlags(), 6u);
    EXPECT_FALSE(object.onScreenControlsActive());
    // The setter has no lasting effect on a layer: the getter still answers false afterwards.
    object.setOnScreenControlsActive(true);
    EXPECT_FALSE(object.onScreenControlsActive());
    EXPECT_TRUE(object.wantsHUDDisplayed());
    EXPECT_TRUE(object.canChanRefBeSetTo(nullptr, nullptr));
    EXPECT_TRUE(object.canRigChannel(nullptr));
    EXPECT_FALSE(object.doEval(nullptr, kCMTimeZero));
    EXPECT_EQ(object.getIndexOfMaterial(nullptr), 0xffffffffu);
    EXPECT_FALSE(object.hasCustomGradientChannels());
    EXPECT_FALSE(object.shouldDrawGradientOSC());
    // Two entries go in so that the size check notices both a call that clears the vector and one
    // that adds to it.
    std::vector<QVChannelRef> channels(2);
    object.getCustomGradientChannels(channels);
    EXPECT_EQ(channels.size(), 2u);
    object.setNewName(KWString("Renamed"), false);
    EXPECT_EQ(object.getName().toUTF8(), "Renamed");
}

TEST(QVLayer, IsAGroupInEveryRespect)
{
    QVLayer layer(nullptr, KWString("Layer"), 0);
    EXPECT_TRUE(layer.canHaveDescendants());
    auto* child = new QVLayer(nullptr, KWString("Child"), 0);
    // A null sibling names no place to follow; the child must still get the layer as its parent.
    layer.addDescendantAfter(child, nullptr);
    EXPECT_EQ(child->getParent(), &layer);
    layer.setDimensionType(QVGroup::kDimension360, false);
    EXPECT_TRUE(layer.is360Group());
}

TEST(QVLayer, TheImageNodeSideReadsThePixelFormatOfTheState)
{
    QVLayer layer(nullptr, KWString("Layer"), 0);
    QVImageNode& image = layer;
    double x = 0, y = 0;
    image.getResolution(x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);

    struct Case {
        KWPixelFormat::ChannelOrder format;
        int bits;
        bool isFloat;
    };
    // The size is channels times channel width: one 8-bit channel gives 8, four 16-bit channels
    // give 64. kRGBA16 and kRGBAHalf therefore agree in size and differ only in isFloat.
    const Case cases[] = {
        {KWPixelFormat::kARGB8, 32, false},   {KWPixelFormat::kGray8, 8, false},
        {KWPixelFormat::kRGBA16, 64, false},  {KWPixelFormat::kRGBAHalf, 64, true},
        {KWPixelFormat::kRGBAFloat, 128, true},
    };
    QVRenderState state;
    // Read before the loop, which overwrites the format a new state starts with.
    EXPECT_EQ(state.getPixelFormat().getChannelOrder(), KWPixelFormat::kARGB8);
    for (const Case& c : cases) {
        // One state serves all rows, so an answer remembered from an earlier format would fail a
        // later row.
        state.setPixelFormat(c.format);
        EXPECT_EQ(image.getColorSize(state), c.bits) << c.format;
        EXPECT_EQ(image.useFloat(state), c.isFloat) << c.format;
        EXPECT_FALSE(image.needsDepthBuffer(state));
    }
}
