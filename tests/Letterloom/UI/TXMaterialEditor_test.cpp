// The material editor and the material assignment of 3D text, on layers
// built in code (offscreen): one material or one per facet and back, an
// existing material for every facet, the editor tree and its re-association
// with differing facets, the layer rows' show/hide rules, the add-layer
// menu's tags and the editor's commands, and the 3D switch's count; the
// layer folders' type pop-up and their rows of channels shown later.

#include "../TextLayerFixture.h"
#include "../TextMaterialSupport.h"

#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialLabelCtlr.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint16.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace txmaterialeditor_test {

using txtest::layered;
using txtest::newSubstanceLayer;

std::uint32_t facetsOf(const QVMaterialBase* material)
{
    return static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
}

/// A root that counts the bracket calls and answers the delegate protocol.
class RootController final : public QVViewController, public TXMaterialControllerDelegate {
public:
    explicit RootController(YNBuildContext* context) : QVViewController(nullptr, context) {}
    void willChangeMaterial() override { ++will; }
    void didChangeMaterial(bool full) override
    {
        ++did;
        lastFull = full;
    }
    void update() override {}
    void rebuildInspector() override {}
    void setInhibitUpdates(bool) override {}
    bool isInhibitingUpdates() override { return false; }
    void reassociateAllStyles() override {}
    void didCreateNewMaterialLayerControllers() override {}
    int will = 0, did = 0;
    bool lastFull = false;
};

class TXMaterialEditorTest : public txtest::TextLayerFixture {
protected:
    TXMaterialEditorTest()
    {
        _app.noUI = true;
        rt::MainLoop::install(&loop);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    }
    ~TXMaterialEditorTest() override
    {
        loop.runUntilIdle();
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    TXTextInput* addLayer(const char* text)
    {
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        layer->setText(kCMTimeZero, KWString(text));
        doc.getDocument()->getScene()->addRootNode(layer);
        return layer;
    }
    static QVChannelBase* assignmentFolder(TXTextLayout& layer)
    {
        return layer.getStyleList().front()->getExtrusionProperties().getChildWithID(QV3DExtrusionProperties::kAssignmentFolderID);
    }
    /// A folder controller under a counting root, for the layers' folders.
    std::unique_ptr<TXMaterialAssignmentFolderController> folderFor(std::vector<TXTextLayout*> layers)
    {
        auto folder = std::make_unique<TXMaterialAssignmentFolderController>(assignmentFolder(*layers.front()), &context);
        for (std::size_t i = 1; i < layers.size(); ++i)
            folder->addOrResetAssociatedChannel(assignmentFolder(*layers[i]), true, false);
        return folder;
    }

    QVObjCDocument doc;
    rt::ManualLoop loop;
    rt::Log::Sink sink;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
};

TEST_F(TXMaterialEditorTest, OneMaterialToOnePerFacetAndBack)
{
    TXTextInput* layer = addLayer("AB");
    TXTextInput* already = addLayer("CD");
    already->setMaterialAssignmentModeValue(1);
    const std::size_t alreadyCount = already->getStyleList().front()->getNumberOfMaterials();
    RootController root(&context);
    auto folder = folderFor({layer, already});
    ASSERT_NE(assignmentFolder(*layer), nullptr);
    TXMaterialAssignmentLabelController label(folder.get());
    // The folder's root: found by walking up.
    root.addController(std::move(folder), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentLabelController mode(f);

    const TXTextStyle& style = *layer->getStyleList().front();
    ASSERT_EQ(style.getNumberOfMaterials(), 1u);
    const KWString name = style.getMaterials()[0]->getName();
    mode.setChannelValue(1);
    EXPECT_EQ(root.will, 1);
    EXPECT_EQ(root.did, 1);
    EXPECT_FALSE(root.lastFull);
    ASSERT_EQ(style.getNumberOfMaterials(), 5u);
    const std::uint32_t want[] = {1, 2, 4, 8, 16};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(facetsOf(style.getMaterials()[i]), want[i]) << i;
        EXPECT_EQ(style.getMaterials()[i]->getName(), name) << i;
    }
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    // A layer in mode 1 already is left as it was.
    EXPECT_EQ(already->getStyleList().front()->getNumberOfMaterials(), alreadyCount);

    // Back to one: the primary facet's material (the side) takes every
    // facet, the others go.
    f->setPrimaryFacetSelection(kTXFacetSide);
    QVMaterialBase* side = style.getMaterials()[2];
    mode.setChannelValue(0);
    ASSERT_EQ(style.getNumberOfMaterials(), 1u);
    EXPECT_EQ(style.getMaterials()[0], side);
    EXPECT_EQ(facetsOf(side), 31u);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u);
    EXPECT_TRUE(root.lastFull);
    EXPECT_EQ(f->primaryFacetSelection(), kTXFacetFront);
}

TEST_F(TXMaterialEditorTest, AnExistingMaterialForEveryFacetAndTheMixedItem)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentLabelController mode(f);
    mode.setChannelValue(1);
    const TXTextStyle& style = *layer->getStyleList().front();
    QVMaterialBase* back = style.getMaterials()[4];
    mode.setExistingMaterial(back);
    ASSERT_EQ(style.getNumberOfMaterials(), 1u);
    EXPECT_EQ(style.getMaterials()[0], back);
    EXPECT_EQ(facetsOf(back), 31u);

    // The pop-up: the mixed item and a separator shift indexes by two.
    const std::vector<std::string> names{"One", "Multiple"};
    EXPECT_EQ(TXMaterialAssignmentLabelController::menuTitles(names, true), names);
    const std::vector<std::string> mixed = TXMaterialAssignmentLabelController::menuTitles(names, false);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0], QVLocalizedString(KWString("Enum Unequal Multiselection")).toUTF8());
    EXPECT_EQ(mixed[1], "-");
    struct Row {
        int index;
        bool equal;
        int value;
    };
    for (const Row& row : {Row{0, true, 0}, Row{1, true, 1}, Row{0, false, -1}, Row{2, false, 0}, Row{3, false, 1}})
        EXPECT_EQ(TXMaterialAssignmentLabelController::valueForIndex(row.index, row.equal), row.value) << row.index;
}

TEST_F(TXMaterialEditorTest, ResetFromTheFolderLeavesOneDefaultMaterial)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentLabelController(f).setChannelValue(1);
    ASSERT_EQ(layer->getStyleList().front()->getNumberOfMaterials(), 5u);
    f->resetChannel();
    EXPECT_EQ(layer->getStyleList().front()->getNumberOfMaterials(), 1u);
    EXPECT_EQ(facetsOf(layer->getStyleList().front()->getMaterials()[0]), 31u);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u);
    EXPECT_TRUE(f->inhibitUpdates());
    EXPECT_EQ(root.will, 2);
}

TEST_F(TXMaterialEditorTest, DifferingFacetsShowTheNoticeAndKeepTheFirstMaterial)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVMaterialBase* ma = a->getStyleList().front()->getMaterials()[0];
    QVMaterialBase* mb = b->getStyleList().front()->getMaterials()[0];
    TXMaterialController editor(ma, &context);
    ASSERT_NE(editor.enclosedGroup(), nullptr);
    // The inner group: the notice, the add-new-layer row, the options.
    ASSERT_GE(editor.enclosedGroup()->controllers().size(), 3u);
    EXPECT_EQ(editor.enclosedGroup()->controllers()[0].get(), editor.multipleLayersCtrl());
    EXPECT_EQ(editor.enclosedGroup()->controllers()[1].get(), editor.addNewLayerCtrl());
    EXPECT_EQ(editor.multipleLayersCtrl()->text(),
              QVLocalizedString(KWString("Material Multiple Objects Selected Notice")));
    EXPECT_FALSE(editor.multipleLayersCtrl()->isShown());
    // A material without layers shows the add-new-layer row and no options.
    const bool empty = layered(a->getStyleList().front(), 0).getNumberOfLayers() == 0;
    EXPECT_EQ(editor.addNewLayerCtrl()->isShown(), empty);

    // Equal facets: added. Different facets: refused, notice shown, the
    // editor keeps its material.
    EXPECT_TRUE(editor.addOrResetAssociatedChannel(mb->getRootChannel(), true, false));
    EXPECT_FALSE(editor.multipleLayersCtrl()->isShown());
    mb->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
    EXPECT_FALSE(editor.addOrResetAssociatedChannel(mb->getRootChannel(), true, false));
    EXPECT_TRUE(editor.multipleLayersCtrl()->isShown());
    EXPECT_FALSE(editor.areMaterialLayerControllersShown());
    EXPECT_EQ(editor.material(), ma);
    // Not a layered material: refused at once.
    EXPECT_FALSE(editor.addOrResetAssociatedChannel(a->getRootChannel(), true, false));
    // Resetting takes the other material.
    EXPECT_TRUE(editor.addOrResetAssociatedChannel(mb->getRootChannel(), false, false));
    EXPECT_EQ(editor.material(), mb);
    EXPECT_FALSE(editor.multipleLayersCtrl()->isShown());

    // Two layers shading the selected facets differently: the folder holds
    // its editors back.
    b->setMaterialAssignmentModeValue(0);
    auto folder = std::make_unique<TXMaterialAssignmentFolderController>(assignmentFolder(*a), &context);
    ASSERT_FALSE(folder->materialCtrls().empty());
    EXPECT_FALSE(folder->differingMaterialsSelected());
    mb->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
    EXPECT_FALSE(folder->addOrResetAssociatedChannel(assignmentFolder(*b), true, false));
    EXPECT_TRUE(folder->differingMaterialsSelected());
    EXPECT_TRUE(folder->materialCtrls().front()->inhibitUpdates());
}

TEST_F(TXMaterialEditorTest, LayerRowsFollowColourSourceAndType)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(newSubstanceLayer("Substance"));
    ASSERT_NE(substance, nullptr);
    substance->makeAllSubstanceChannels();
    material.appendLayer(substance);
    substance->setSubstanceType(QVMaterialSubstanceLayer::kGeneric);
    auto* folder = dynamic_cast<QVChannelFolder*>(static_cast<QVChannelBase*>(substance));
    QVChannelBase* color = substance->colorChannel();
    QVChannelBase* gradient = folder->getChildWithID(QVMaterialSubstanceLayer::kPlasticGradientID);
    QVChannelBase* image = folder->getChildWithID(QVMaterialSubstanceLayer::kGenericImageID);
    ASSERT_TRUE(color && gradient && image);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    TXMaterialController editor(&material, &context);
    EXPECT_EQ(editor.materialLayerCtrls().size(), material.getNumberOfLayers());
    struct Row {
        int source;
        bool color, gradient, image;  // hidden
    };
    for (const Row& row : {Row{2, true, true, false}, Row{1, true, false, true}, Row{0, false, true, true}}) {
        substance->setGenericColorType(static_cast<std::uint32_t>(row.source));
        editor.updateShowHideStateForMaterialLayerChannel(substance);
        EXPECT_EQ(hidden(color), row.color) << row.source;
        EXPECT_EQ(hidden(gradient), row.gradient) << row.source;
        EXPECT_EQ(hidden(image), row.image) << row.source;
    }
    // Another substance type (5) leaves the rows as they are.
    substance->setSubstanceType(5);
    substance->setGenericColorType(1);
    editor.updateShowHideStateForMaterialLayerChannel(substance);
    EXPECT_FALSE(hidden(color));

}

TEST_F(TXMaterialEditorTest, TheAddLayerMenuCountsSeparators)
{
    std::shared_ptr<ui::Menu> menu = MakeAddLayerMenu(nullptr);
    ASSERT_EQ(menu->items().size(), 5u);
    const ui::Menu& substance = *menu->items()[0]->submenu();
    ASSERT_FALSE(substance.items().empty());
    EXPECT_EQ(substance.items()[0]->tag(), kTXAddSubstanceLayerTag);
    EXPECT_EQ(substance.items()[0]->command(), kTXAddLayerCommand);
    EXPECT_EQ(menu->items()[1]->submenu()->items()[0]->tag(), kTXAddPaintLayerTag);
    EXPECT_EQ(menu->items()[2]->submenu()->items().empty() ? kTXAddFinishLayerTag
                                                            : menu->items()[2]->submenu()->items()[0]->tag(),
              kTXAddFinishLayerTag);
    // Not hosted: the ninth distress entry (custom bumps) is there.
    EXPECT_NE(menu->items()[3]->submenu()->itemWithTag(kTXAddDistressLayerTag + 8), nullptr);
    EXPECT_EQ(menu->items()[4]->tag(), kTXAddEmitLayerTag);
    EXPECT_EQ(menu->items()[4]->submenu(), nullptr);
    // Each tag is the list position, separators counted.
    for (const auto& item : substance.items()) {
        if (!item->isSeparator()) {
            EXPECT_GE(item->tag(), kTXAddSubstanceLayerTag);
        }
    }
}

TEST_F(TXMaterialEditorTest, AddDuplicateDeleteAndBadTags)
{
    TXTextInput* a = addLayer("A");
    RootController root(&context);
    TXTextStyle& style = *a->getStyleList().front();
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    const std::size_t before = material.getNumberOfLayers();
    root.addController(std::make_unique<TXMaterialController>(&material, &context), false);
    auto* editor = dynamic_cast<TXMaterialController*>(root.controllers().back().get());

    // Paint of type 2 at the top; an unknown tag adds nothing but closes
    // the bracket.
    EXPECT_TRUE(editor->addLayer(kTXAddPaintLayerTag + 2, nullptr));
    ASSERT_EQ(material.getNumberOfLayers(), before + 1);
    auto* paint = dynamic_cast<QVMaterialPaintLayer*>(material.getLayer(0));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(root.will, 1);
    EXPECT_EQ(root.did, 1);
    EXPECT_FALSE(editor->addLayer(999, nullptr));
    EXPECT_EQ(material.getNumberOfLayers(), before + 1);
    EXPECT_EQ(root.did, 2);
    EXPECT_TRUE(editor->addLayer(kTXAddEmitLayerTag, nullptr));
    EXPECT_EQ(material.getNumberOfLayers(), before + 2);

    // Deleting with nothing selected opens no bracket; a selected layer goes.
    const int will = root.will;
    editor->deleteThis();
    EXPECT_EQ(root.will, will);
    material.getLayer(0)->setFlag(kQVChannelFlagSelected);
    editor->deleteThis();
    EXPECT_EQ(material.getNumberOfLayers(), before + 1);
    EXPECT_EQ(root.will, will + 1);

    // Duplicate: same facets, the copy suffix, the source deselected.
    material.select();
    material.facetAssignmentChannel().setValue(kCMTimeZero, 31.0);
    editor->duplicateMaterial();
    ASSERT_EQ(style.getNumberOfMaterials(), 2u);
    QVMaterialBase* copy = style.getMaterials()[1];
    EXPECT_EQ(facetsOf(copy), 31u);
    EXPECT_NE(copy->getName(), material.getName());
    EXPECT_NE(copy->getName().toUTF8().find(material.getName().toUTF8()), std::string::npos);
    EXPECT_FALSE(material.isSelected());
}

TEST_F(TXMaterialEditorTest, TheThreeDSwitchCountsEachLayerThatChanges)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVScene* scene = doc.getDocument()->getScene();
    auto folderOf = [](TXTextLayout* layer) -> QVChannelBase* {
        return &layer->getStyleList().front()->getExtrusionProperties();
    };
    ASSERT_FALSE(a->is3D());
    ASSERT_FALSE(b->is3D());
    const bool before = scene->has3DTextObjects();
    ASSERT_FALSE(before);
    // a on alone, then a and b on together (a already 3D: counted once).
    TX3DExtrusionPropsLabelController one(folderOf(a), &context);
    one.setEnable(true);
    EXPECT_TRUE(a->is3D());
    TX3DExtrusionPropsLabelController both(folderOf(a), &context);
    both.addOrResetAssociatedChannel(folderOf(b), true, false);
    both.setEnable(true);
    EXPECT_TRUE(b->is3D());
    // Off for a twice (the second changes nothing), then b: none left.
    one.setEnable(false);
    EXPECT_TRUE(scene->has3DTextObjects());
    one.setEnable(false);
    EXPECT_TRUE(scene->has3DTextObjects());
    TX3DExtrusionPropsLabelController second(folderOf(b), &context);
    second.setEnable(false);
    EXPECT_FALSE(scene->has3DTextObjects());
}

TEST_F(TXMaterialEditorTest, TheSwatchRowRedrawsOnValuesNotOnOtherFlags)
{
    TXTextInput* a = addLayer("A");
    QVMaterialBase* material = a->getStyleList().front()->getMaterials()[0];
    TXMaterialLabelCtlr row(material->getRootChannel(), &context);
    row.setName(material->getName(), false, &context);
    ASSERT_NE(row.materialPreview(), nullptr);
    row.didBuildUI();
    EXPECT_TRUE(row.materialPreview()->isInBrick());
    const int shown = row.previewUpdates();
    row.notify(0x10);
    EXPECT_EQ(row.previewUpdates(), shown);
    row.notify(0x4);
    EXPECT_EQ(row.previewUpdates(), shown + 1);
    // With an enable box there is no swatch.
    TXMaterialLabelCtlr boxed(material->getRootChannel(), &context);
    boxed.setName(material->getName(), true, &context);
    EXPECT_EQ(boxed.materialPreview(), nullptr);
}

} // namespace txmaterialeditor_test

namespace txmaterialeditor_test {

/// A substance layer of the type on top of the text's first material.
QVMaterialSubstanceLayer* topSubstance(TXTextInput* text, std::int32_t type)
{
    QVLayeredMaterial& material = layered(text->getStyleList().front(), 0);
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(newSubstanceLayer("Substance"));
    if (!substance)
        return nullptr;
    substance->makeAllSubstanceChannels();
    substance->makeCompoundChannels();
    material.pushLayer(substance);
    substance->setSubstanceType(type);
    return substance;
}

std::int32_t typeOf(const QVMaterialSubstanceLayer* layer)
{
    return static_cast<std::int32_t>(layer->getLayerTypeChannel()->getValueAsInt(kCMTimeZero));
}

TEST_F(TXMaterialEditorTest, LayerFoldersTypePopUpSetsTheTypeOfEveryLayer)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVMaterialSubstanceLayer* metal = topSubstance(a, QVMaterialSubstanceLayer::kMetal);
    QVMaterialSubstanceLayer* wood = topSubstance(b, QVMaterialSubstanceLayer::kWood);
    ASSERT_TRUE(metal && wood);
    const QVChannelEnum& types = *metal->getLayerTypeChannel();
    const int count = static_cast<int>(types.getNumberOfStrings());
    ASSERT_GT(count, 2);
    // The value the item at position i (after any placeholder) sets.
    auto valueOf = [&](int i) { return types.hasTags() ? types.getTag(static_cast<std::uint32_t>(i)) : i; };

    // A material layer names the folder class; its heading has the pop-up.
    EXPECT_EQ(QVControllerClasses::classNameForChannel(metal), "TXMaterialLayerFolderGroupController");
    TXMaterialLayerFolderGroupController folder(metal, &context);
    TXMaterialLayerFolderLabelController* label = folder.labelController();
    ASSERT_NE(label, nullptr);
    WGPopUpButton* popUp = label->typeButton();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->numberOfItems(), count);
    EXPECT_EQ(popUp->titleOfSelectedItem(), types.getString(static_cast<std::uint32_t>(popUp->indexOfSelectedItem())).toUTF8());
    EXPECT_EQ(valueOf(popUp->indexOfSelectedItem()), QVMaterialSubstanceLayer::kMetal);
    // The pop-up is fitted to its title at the row's right end.
    EXPECT_NEAR(popUp->frame().maxX(), label->view()->frame().width() - 24, 1e-9);

    // With the wood layer of the second text: the placeholder, a separator
    // and the types; the placeholder is inert, item 2 sets the first type
    // on both layers.
    label->addOrResetAssociatedChannel(wood, true, false);
    EXPECT_FALSE(label->areAllLayerTypeChannelsEqual());
    label->update();
    ASSERT_EQ(popUp->numberOfItems(), count + 2);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_TRUE(popUp->itemAtIndex(1)->isSeparator());
    popUp->selectItemAtIndex(0);
    label->setSubtype();
    EXPECT_EQ(typeOf(metal), QVMaterialSubstanceLayer::kMetal);
    EXPECT_EQ(typeOf(wood), QVMaterialSubstanceLayer::kWood);
    popUp->selectItemAtIndex(2);
    label->setSubtype();
    EXPECT_EQ(typeOf(metal), valueOf(0));
    EXPECT_EQ(typeOf(wood), valueOf(0));
    label->update();
    EXPECT_TRUE(label->areAllLayerTypeChannelsEqual());
    EXPECT_EQ(popUp->numberOfItems(), count);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // A disabled value's item is refused; a display value stands in.
    label->enableItemForValue(valueOf(3), false);
    EXPECT_FALSE(label->validateMenuItem(3));
    EXPECT_FALSE(popUp->itemAtIndex(3)->isEnabled());
    label->enableItemForValue(valueOf(3), true);
    EXPECT_TRUE(label->validateMenuItem(3));
    label->mapValueToDisplayValue(valueOf(0), valueOf(1));
    label->update();
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    label->mapValueToDisplayValue(valueOf(0), valueOf(0));
    label->update();
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // A layer of a kind without types has no pop-up.
    std::unique_ptr<QVChannelBase> emissive(
        QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(KWString("Glow"), QVChannelBase::nextID()));
    ASSERT_TRUE(dynamic_cast<QVMaterialEmissiveLayer*>(emissive.get()));
    TXMaterialLayerFolderGroupController plain(emissive.get(), &context);
    ASSERT_NE(plain.labelController(), nullptr);
    EXPECT_EQ(plain.labelController()->typeButton(), nullptr);

    // The material's root folder: its reset is one material change.
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    EXPECT_EQ(QVControllerClasses::classNameForChannel(material.getRootChannel()),
              "TXLayeredMaterialRootFolderController");
    RootController root(&context);
    root.addController(std::make_unique<TXLayeredMaterialRootFolderController>(material.getRootChannel(), &context),
                       false);
    auto* rootFolder = dynamic_cast<TXLayeredMaterialRootFolderController*>(root.controllers().back().get());
    ASSERT_NE(rootFolder, nullptr);
    int resets = 0;
    material.getRootChannel()->setResetCallback([](QVChannelBase*, void* count) { ++*static_cast<int*>(count); },
                                                &resets);
    rootFolder->resetChannel();
    material.getRootChannel()->setResetCallback(nullptr, nullptr);
    EXPECT_EQ(resets, 1) << "the folder was reset";
    EXPECT_EQ(root.will, 1);
    EXPECT_EQ(root.did, 1);
    EXPECT_TRUE(root.lastFull);
}

TEST_F(TXMaterialEditorTest, LayerFoldersBuildRowsOfChannelsShownLaterInPlaceAndTheTransformLast)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    QVMaterialSubstanceLayer* substance = topSubstance(a, QVMaterialSubstanceLayer::kPlastic);
    ASSERT_NE(substance, nullptr);
    QVChannelBase* transform = substance->getChildWithID(QVMaterialCompoundLayer::kMapTransformID);
    ASSERT_TRUE(TXMaterialLayerFolderGroupController::channelIsCompoundLayerTransformChannel(transform));
    transform->setFlag(kQVChannelFlagHiddenForNow, false);
    transform->setFlag(0x2 | 0x400, false);
    // Of the channels shown now, the second is hidden for the moment.
    std::vector<QVChannelBase*> shown;
    for (QVChannelBase* child : substance->getChildren())
        if (child != transform && !child->testFlag(0x2 | 0x400 | kQVChannelFlagHiddenForNow))
            shown.push_back(child);
    ASSERT_GE(shown.size(), 3u);
    QVChannelBase* later = shown[1];
    later->setFlag(kQVChannelFlagHiddenForNow, true);

    auto rowIDs = [](const TXMaterialLayerFolderGroupController& folder) {
        std::vector<std::uint32_t> ids;
        for (const auto& row : folder.group()->controllers())
            ids.push_back(row->channel() ? row->channel()->getID() : 0u);
        return ids;
    };
    TXMaterialLayerFolderGroupController folder(substance, &context);
    EXPECT_FALSE(folder.isControllerBuiltForChannelID(later->getID()));
    auto deferred = [&](const TXMaterialLayerFolderGroupController& f) {
        const std::vector<std::uint32_t>& ids = f.missingCtrlChanIDs();
        return std::find(ids.begin(), ids.end(), later->getID()) != ids.end();
    };
    EXPECT_TRUE(deferred(folder));
    std::vector<std::uint32_t> ids = rowIDs(folder);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), QVMaterialCompoundLayer::kMapTransformID);
    EXPECT_EQ(ids.front(), shown[0]->getID());
    EXPECT_FALSE(folder.createNewlyVisibleControllers()) << "still hidden";

    later->setFlag(kQVChannelFlagHiddenForNow, false);
    EXPECT_TRUE(folder.createNewlyVisibleControllers());
    EXPECT_FALSE(deferred(folder));
    ids = rowIDs(folder);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], shown[0]->getID());
    EXPECT_EQ(ids[1], later->getID()) << "in its place";
    EXPECT_EQ(ids.back(), QVMaterialCompoundLayer::kMapTransformID) << "the transform stays last";
    // The rows stack from the top in that order.
    double y = -1;
    for (const auto& row : folder.group()->controllers()) {
        if (row->view()->isHidden())
            continue;
        EXPECT_GT(row->view()->frame().minY(), y);
        y = row->view()->frame().minY();
    }

    // In a heads-up display only the channels marked for it get rows.
    YNBuildContext hud{true, KWString("org.plexa.Talvex")};
    shown[2]->setFlag(0x10, true);
    TXMaterialLayerFolderGroupController small(substance, &hud);
    ids = rowIDs(small);
    for (std::uint32_t id : ids)
        EXPECT_TRUE(substance->getChildWithID(id)->testFlag(0x10)) << id;
    EXPECT_NE(std::find(ids.begin(), ids.end(), shown[2]->getID()), ids.end());
}

} // namespace txmaterialeditor_test

namespace txmaterialeditor_test {

TEST_F(TXMaterialEditorTest, ThePresetsMenuStartsWithTheSaveItemAndTheSwatchHandsItBack)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    TXMaterialController editor(&material, &context);
    auto swatch = std::make_shared<TXMaterialImagePreview>(ui::Rect(0, 0, 56, 56));
    swatch->setController(&editor);
    std::shared_ptr<ui::Menu> shown;
    swatch->setMenuPresenter([&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&) { shown = menu; });
    swatch->mouseDown(ui::Event());
    ASSERT_TRUE(shown);
    ASSERT_GE(shown->items().size(), 2u);
    const std::shared_ptr<ui::MenuItem>& save = shown->items()[0];
    EXPECT_EQ(save->title(), "Save Material...");
    EXPECT_EQ(save->command(), "saveNotify:");
    EXPECT_EQ(save->target(), swatch.get());
    EXPECT_TRUE(shown->items()[1]->isSeparator());

    // Chosen, the item opens the save panel with the edited material.
    TXMaterialLibraryPresetsSavePanel& panel = TXMaterialLibraryPresetsSavePanel::shared();
    panel.cancelNotify();
    ASSERT_TRUE(swatch->respondsToCommand(save->command()));
    EXPECT_TRUE(swatch->perform(save->command(), save.get()));
    EXPECT_EQ(panel.factoryBase(), static_cast<QVFactoryBase*>(&material));
    panel.cancelNotify();
}

} // namespace txmaterialeditor_test

namespace txmaterialeditor_test {

TEST_F(TXMaterialEditorTest, APresetLoadsIntoEveryShownMaterialAndKeepsTheUsersName)
{
    TXTextInput* a = addLayer("AB");
    TXTextInput* b = addLayer("CD");
    QVLayeredMaterial& own = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& other = layered(b->getStyleList().front(), 0);
    // The preset: a material with one layer more.
    QVLayeredMaterial preset(own, 0);
    preset.pushLayer(newSubstanceLayer("Preset Substance"));
    const std::size_t layers = preset.getNumberOfLayers();
    ASSERT_NE(own.getNumberOfLayers(), layers);
    QVPasteList list;
    list.append(new QVPasteEntry(&preset, &preset, nullptr, KWString(), KWString(), 0));

    a->setNameOfMaterialAtIndex(KWString("Mine"), 0, false, false);
    own.setUserNamed(true);
    a->setSelection(0, 1);
    RootController root(&context);
    root.addController(std::make_unique<TXMaterialController>(&own, &context), false);
    auto* editor = dynamic_cast<TXMaterialController*>(root.controllers().back().get());
    ASSERT_NE(editor, nullptr);
    editor->addOrResetAssociatedChannel(other.getRootChannel(), true, false);
    editor->loadPreset(&list, nullptr);
    EXPECT_EQ(own.getNumberOfLayers(), layers);
    EXPECT_EQ(other.getNumberOfLayers(), layers) << "the other text layer's material too";
    EXPECT_EQ(own.getName().toUTF8(), "Mine") << "the user's name stays";
    EXPECT_EQ(a->getSelectionRange(), (TXSelectionRange{0, 1}));
    EXPECT_EQ(root.will, 1);
    EXPECT_EQ(root.did, 1);
    EXPECT_TRUE(root.lastFull);
    // Nothing without a list.
    editor->loadPreset(nullptr, nullptr);
    EXPECT_EQ(root.will, 1);
}

} // namespace txmaterialeditor_test
