// The materials of a text layer's styles: the front substance, the flat
// look carried to 3D and back, facets and unused materials.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelUint16.h>

#include <gtest/gtest.h>

namespace txtextlayoutmaterials_test {

class TXTextLayoutMaterialsTest : public txtest::TextLayerFixture {
protected:
    /// A substance layer of the type at the bottom of the style's first
    /// material.
    static QVMaterialSubstanceLayer* addSubstance(TXTextStyle& style, std::int32_t type)
    {
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        EXPECT_NE(material, nullptr);
        auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(
            QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"), QVChannelBase::nextID()));
        EXPECT_NE(layer, nullptr);
        if (!material || !layer)
            return nullptr;
        layer->makeShadingChannels();
        layer->setSubstanceType(type);
        material->appendLayer(layer);
        return layer;
    }
    static void setFace(TXTextStyle& style, float r, float g, float b)
    {
        style.getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero, KWColor(r, g, b, 1.0f, KWColorSpaceCache::sRGB()));
    }
};

TEST_F(TXTextLayoutMaterialsTest, TheFlatFaceColourBecomesTheFrontSubstancesColourAndBack)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVMaterialSubstanceLayer* substance = addSubstance(*style, QVMaterialSubstanceLayer::kGeneric);
    ASSERT_NE(substance, nullptr);
    ASSERT_EQ(GetTopmostSubstanceLayer(style, 1), substance);
    EXPECT_EQ(GetTopmostSubstanceLayer(style, 0), nullptr);
    setFace(*style, 1.0f, 0.0f, 0.0f);
    Copy2DAppearanceTo3D(style);
    KWColor c = substance->getColor(kCMTimeZero);
    EXPECT_FLOAT_EQ(c.getRed(), 1.0f);
    EXPECT_FLOAT_EQ(c.getGreen(), 0.0f);
    auto* color = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    ASSERT_NE(color, nullptr);
    EXPECT_NE(color->getRed().getFlags() & 0x100000000ull, 0u);

    // Back: a solid generic substance gives the face its colour.
    color->setColor(kCMTimeZero, KWColor(0.0f, 0.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
    Copy3DAppearanceTo2D(style);
    EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getBlue(), 1.0f);
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 0);

    // A generic substance shown as a gradient leaves the face as it is.
    substance->setGenericColorType(1);
    color->setColor(kCMTimeZero, KWColor(0.0f, 1.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
    Copy3DAppearanceTo2D(style);
    EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getGreen(), 0.0f);
}

TEST_F(TXTextLayoutMaterialsTest, AMetalSubstanceTakesNoFlatColour)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVMaterialSubstanceLayer* substance = addSubstance(*style, QVMaterialSubstanceLayer::kMetal);
    ASSERT_NE(substance, nullptr);
    setFace(*style, 1.0f, 0.0f, 0.0f);
    Copy2DAppearanceTo3D(style);
    EXPECT_FLOAT_EQ(substance->getColor(kCMTimeZero).getGreen(), 0.8f);
}

TEST_F(TXTextLayoutMaterialsTest, FacetsAreAddedAndUnusedMaterialsGo)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    for (int i = 0; i < 2; ++i) {
        QVMaterialBase* m =
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Unused"), QVChannelBase::nextID());
        ASSERT_NE(m, nullptr);
        m->facetAssignmentChannel().setValue(kCMTimeZero, 0.0);
        style->addMaterial(m);
    }
    ASSERT_EQ(style->getNumberOfMaterials(), 3u);
    // An index equal to the count changes nothing.
    layer->setFacetAssignmentForMaterialAtIndex(4, 3);
    layer->setFacetAssignmentForMaterialAtIndex(0, 0);
    const int first = style->getMaterials()[0]->facetAssignmentChannel().getValueAsInt(kCMTimeZero);
    EXPECT_NE(first, 0);
    // Two adjacent materials serving nothing both go.
    EXPECT_TRUE(layer->deleteUnusedMaterials());
    EXPECT_EQ(style->getNumberOfMaterials(), 1u);
    EXPECT_FALSE(layer->deleteUnusedMaterials());
    EXPECT_EQ(layer->getMaterial(style->getMaterials()[0]->getObjectID()), style->getMaterials()[0]);

    layer->setMaterialAssignmentModeValue(1);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
}

TEST_F(TXTextLayoutMaterialsTest, DropsOfStylesMaterialsAndGradients)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    std::unique_ptr<TXTextLayout> other = laidOutLayer(u"C", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> otherStyle = other->getStyleList().front();
    std::uint32_t operation = 7, position = 1;

    // A style of drop kind 0 is refused.
    EXPECT_FALSE(layer->allowDrag(otherStyle.get(), layer->getRootChannel(), 3, &operation, &position, 0));
    EXPECT_EQ(operation, 0u);
    // A material of kind 1 is taken with operation 1 wherever it lands.
    QVMaterialBase* dropped =
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Dropped"), QVChannelBase::nextID());
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(layer->allowDrag(dropped, layer->getRootChannel(), 3, &operation, &position, 1));
    EXPECT_EQ(operation, 1u);
    EXPECT_FALSE(layer->allowDrag(dropped, layer->getRootChannel(), 2, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);

    // Dropped on the text it becomes the first material, serving every facet.
    QVMaterialBase* first = style->getMaterials().front();
    const std::uint32_t firstID = first->getObjectID();
    first->facetAssignmentChannel().setValue(kCMTimeZero, 1.0);
    dropped->presetChannel().setValue(kCMTimeZero, 5.0);
    EXPECT_TRUE(layer->performDragOperation(dropped, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    EXPECT_EQ(style->getMaterials().front()->getObjectID(), firstID);
    EXPECT_EQ(style->getMaterials().front()->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 31);
    EXPECT_DOUBLE_EQ(style->getMaterials().front()->presetChannel().getValueAsDouble(kCMTimeZero), 5.0);
    delete dropped;

    // A gradient dropped on the face gradient itself is copied, the colour
    // source stays.
    QVChannelBase* gradient = otherStyle->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(gradient, nullptr);
    EXPECT_TRUE(layer->performDragOperation(gradient, style->getGradientChannel(TXTextStyle::kFace), 1, 1, 1, 0,
                                            kCMTimeZero));
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 0);
    // On the text it gives the face its gradient.
    EXPECT_TRUE(layer->performDragOperation(gradient, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 1);
}

} // namespace txtextlayoutmaterials_test
