// The defaults an element gives its render interface.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

TEST(QVElement, TheEffectsRootIsTheFirstEffectOnceAnyIsEnabled)
{
    QVElement element(nullptr, KWString("E"), 0);
    EXPECT_EQ(element.getEffectsRoot(), element.getImageSource());
    EXPECT_EQ(element.getImageSource(), static_cast<QVImageNode*>(&element));

    auto* first = new QVEffect(nullptr, KWString("First"), 0);
    auto* second = new QVEffect(nullptr, KWString("Second"), 0);
    element.insertEffectBefore(first, nullptr);
    element.insertEffectBefore(second, nullptr);
    first->disable(false);
    second->disable(false);
    EXPECT_EQ(element.getEffectsRoot(), element.getImageSource());

    // One enabled effect: the first of the list, though it is disabled.
    second->enable(false);
    EXPECT_EQ(element.getEffectsRoot(), static_cast<QVImageNode*>(first));
    const QVEffectList copy = element.getEffectListForGeode();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.front(), first);
    EXPECT_EQ(copy.back(), second);
}

TEST(QVElement, TheRenderInterfaceDefaults)
{
    QVElement element(nullptr, KWString("E"), 0);
    QVRenderState state;
    KWRect<double> bounds(1, 2, 3, 4);
    KWRect<double> ui(1, 2, 3, 4);
    element.getBounds(&bounds, state);
    element.getUIBounds(&ui, state);
    EXPECT_EQ(ui.width, bounds.width);
    EXPECT_EQ(ui.height, bounds.height);

    double x = 5, y = 6;
    element.getBorderSize(state, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_FALSE(element.shouldDoLocalRender());
    EXPECT_FALSE(element.isRLTEditable());
    EXPECT_EQ(element.getNumberOfMissingFonts(), 0);
    int kind = 7;
    KWString name("kept");
    EXPECT_FALSE(element.getMissingFontName(0, kind, name));
    EXPECT_FALSE(element.getMissingFontKind(0, kind, name));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(name.toUTF8(), "kept");
    EXPECT_FALSE(element.isMissingFile(name));
    element.setPixelAspectRatio(2.0);
    EXPECT_EQ(element.getPixelAspectRatioRN(), 2.0);

    // The render-node hashes are the object's.
    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 staticHash = element.getStaticHash(stream, visited);
    QVRenderNode& node = element;
    EXPECT_EQ(node.getStaticHashRN(stream, visited), staticHash);
    QVRenderParams params;
    const KWHash128 state1 = element.getHashForState(stream, params, visited);
    EXPECT_EQ(node.getHashForStateRN(stream, params, visited), state1);
}
