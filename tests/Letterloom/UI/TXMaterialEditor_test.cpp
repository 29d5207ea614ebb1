// The material editor and the material assignment of 3D text, on layers
// built in code (offscreen): one material or one per facet and back, an
// existing material for every facet, the editor tree and its re-association
// with differing facets, the layer rows' show/hide rules, the add-layer
// menu's tags and the editor's commands, and the 3D switch's count; the
// layer folders' type pop-up and their rows of channels shown later.

#include "../TextLayerFixture.h"
#include "../TextMaterialSupport.h"

#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGButton.h>
#include <Letterloom/UI/TXMaterialLabelCtlr.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/UI/QVMixedLabeledParamController.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewController.h>
#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <ui/ImagePainting.h>

#include <reelbase/HostBridgeFake.h>

#include <Talvex/Document/QVDocumentImportHooks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    /// Two substance layers, "Top" then "Bottom", added to the first
    /// style's first material of each text layer as the editor adds them
    /// (the text layers keep copies and their sequence folders), with no
    /// layer of those materials selected.
    static void addTopAndBottomLayers(std::initializer_list<TXTextInput*> texts)
    {
        for (const char* name : {"Top", "Bottom"}) {
            std::unique_ptr<QVChannelBase> made(
                QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString(name), QVChannelBase::nextID()));
            auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(made.get());
            ASSERT_NE(layer, nullptr);
            layer->makeShadingChannels();
            for (TXTextInput* text : texts) {
                const std::size_t end = layered(text->getStyleList().front(), 0).getNumberOfLayers();
                text->addNewMaterialLayer(layer, static_cast<std::uint32_t>(end), 0);
            }
        }
        for (TXTextInput* text : texts) {
            QVLayeredMaterial& material = layered(text->getStyleList().front(), 0);
            for (std::size_t i = 0; i < material.getNumberOfLayers(); ++i)
                material.getLayer(i)->resetFlag(kQVChannelFlagSelected);
        }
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

// Multiple materials asked for by name set mode 1 on the layer as a value
// change of the mode channel (the pop-up's selection following, the facet
// summary back on the front facet); no material is made, unlike the
// pop-up's item. A mode set by pop-up index takes the same way.
TEST_F(TXMaterialEditorTest, UsingMultipleMaterialsByNameSetsTheModeAloneAndTheModeRowFollows)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialAssignmentLabelController* mode = f->materialAssignmentLabelCtrl();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(mode->materialModePopUp(), nullptr);
    ASSERT_NE(mode->disclosureButton(), nullptr);
    EXPECT_TRUE(mode->disclosureButton()->isHidden()) << "the mode row hides its triangle from the start";
    EXPECT_EQ(mode->materialModePopUp()->indexOfSelectedItem(), 0);
    const TXTextStyle& style = *layer->getStyleList().front();
    const std::size_t materials = style.getNumberOfMaterials();
    mode->setUseMultipleMaterials();
    EXPECT_EQ(style.getNumberOfMaterials(), materials) << "the mode alone changes";
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    EXPECT_EQ(mode->materialModePopUp()->indexOfSelectedItem(), 1) << "the pop-up shows multiple materials";
    EXPECT_EQ(root.will, 0) << "a value change, not a material change";
    ASSERT_NE(f->materialAssignmentCtrl(), nullptr);
    EXPECT_EQ(f->materialAssignmentCtrl()->facetSelection(), kTXFacetFront);
    EXPECT_EQ(f->materialAssignmentCtrl()->primaryFacetSelection(), kTXFacetFront);
    mode->setUseMultipleMaterials();
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    EXPECT_EQ(mode->materialModePopUp()->indexOfSelectedItem(), 1);

    // By pop-up index: 0 one material; the channels being equal, the index
    // is the value.
    mode->setMaterialAssignmentMode(0);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u);
    EXPECT_EQ(style.getNumberOfMaterials(), materials);
    mode->setMaterialAssignmentMode(1);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    EXPECT_EQ(root.will, 0);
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
    // Another substance type (5): the editor leaves the colour-source rows
    // as the layer's own rules for that type put them.
    substance->setSubstanceType(5);
    substance->layerUIParameterChanged();
    const bool colorHidden = hidden(color), gradientHidden = hidden(gradient), imageHidden = hidden(image);
    substance->setGenericColorType(1);
    editor.updateShowHideStateForMaterialLayerChannel(substance);
    EXPECT_EQ(hidden(color), colorHidden);
    EXPECT_EQ(hidden(gradient), gradientHidden);
    EXPECT_EQ(hidden(image), imageHidden);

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
    // Not hosted: the ninth distress entry (custom bumps) is there; hosted
    // it is left out and the entries after it keep their tags.
    EXPECT_NE(menu->items()[3]->submenu()->itemWithTag(kTXAddDistressLayerTag + 8), nullptr);
    const std::size_t distressItems = menu->items()[3]->submenu()->items().size();
    const bool hasNinth = menu->items()[3]->submenu()->itemWithTag(kTXAddDistressLayerTag + 9) != nullptr;
    {
        QVApplication* const running = theApp;
        theApp = &_app;
        _app.hosted = true;
        std::shared_ptr<ui::Menu> hostedMenu = MakeAddLayerMenu(nullptr);
        _app.hosted = false;
        theApp = running;
        const ui::Menu& distress = *hostedMenu->items()[3]->submenu();
        EXPECT_EQ(distress.itemWithTag(kTXAddDistressLayerTag + 8), nullptr);
        EXPECT_EQ(distress.items().size(), distressItems - 1);
        EXPECT_EQ(distress.itemWithTag(kTXAddDistressLayerTag + 9) != nullptr, hasNinth);
    }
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

// The editor's rows are built as a folder's rows whatever the context is
// building: the context's root switch is off while it builds and as it was
// afterwards.
TEST_F(TXMaterialEditorTest, BuildingTheEditorLeavesTheContextsRootSwitchAsItWas)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    for (const bool root : {true, false}) {
        context.setIsRoot(root);
        TXMaterialController editor(&material, &context);
        EXPECT_EQ(context.isRoot(), root);
        ASSERT_FALSE(editor.materialLayerCtrls().empty());
    }
    context.setIsRoot(false);
}

// The material options are set off from the rows above them by the
// secondary separator along their top edge (the layer folders are not);
// the options' view keeps the heading and rows it was built with, and the
// build leaves the context's animation indicator as it found it.
TEST_F(TXMaterialEditorTest, TheOptionsDrawTheSecondarySeparatorAndTheIndicatorSwitchIsKept)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    for (const bool indicator : {true, false}) {
        SCOPED_TRACE(indicator ? "indicator on" : "indicator off");
        context.setShouldDisplayAnimIndicator(indicator);
        TXMaterialController editor(&material, &context);
        EXPECT_EQ(context.shouldDisplayAnimIndicator(), indicator);
        ASSERT_NE(editor.materialOptionsCtrl(), nullptr);
        auto* options = dynamic_cast<QVFlippedView*>(editor.materialOptionsCtrl()->view());
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(options->isSecondarySeparatorEnabled());
        ASSERT_NE(options->superview(), nullptr) << "in the editor's rows";
        auto* folder = dynamic_cast<QVFolderGroupController*>(editor.materialOptionsCtrl());
        ASSERT_NE(folder, nullptr);
        ASSERT_NE(folder->heading(), nullptr);
        EXPECT_EQ(folder->heading()->view()->superview(), options) << "the heading stays in the options' view";
        ASSERT_FALSE(editor.materialLayerCtrls().empty());
        for (QVViewController* layer : editor.materialLayerCtrls()) {
            auto* view = dynamic_cast<QVFlippedView*>(layer->view());
            EXPECT_FALSE(view && view->isSecondarySeparatorEnabled());
        }
    }
    context.setShouldDisplayAnimIndicator(true);
}

int gTxmeVRAMWarnings = 0;

// Turning 3D on warns about graphics memory, turning it off does not;
// inside a host the effect showing the layers counts its 3D objects anew
// after each switch, outside one no effect is asked.
TEST_F(TXMaterialEditorTest, TheThreeDSwitchWarnsWhenTurnedOnAndTheHostsEffectRecounts)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVDocumentImportHooks hooks;
    hooks.show3DTextVRAMWarning = [] { ++gTxmeVRAMWarnings; };
    QVDocument::setImportHooks(hooks);
    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setHosted(true);
    host->setPlexaEffect(effect);
    HostBridge::Scope scope(host);
    struct Case {
        bool hosted;
        bool on;
        int warnings;
        std::size_t resyncs;
    };
    TX3DExtrusionPropsLabelController row(&a->getStyleList().front()->getExtrusionProperties(), &context);
    row.addOrResetAssociatedChannel(&b->getStyleList().front()->getExtrusionProperties(), true, false);
    for (const Case& c : {Case{false, true, 1, 0}, Case{false, false, 0, 0}, Case{true, true, 1, 1},
                          Case{true, true, 1, 1}, Case{true, false, 0, 1}}) {
        _app.hosted = c.hosted;
        gTxmeVRAMWarnings = 0;
        effect->clearCalls();
        EXPECT_EQ(row.plexaEffects().size(), c.hosted ? 1u : 0u) << "one effect for both layers";
        row.setEnable(c.on);
        EXPECT_EQ(a->is3D(), c.on);
        EXPECT_EQ(gTxmeVRAMWarnings, c.warnings) << c.hosted << c.on;
        const std::vector<std::string> calls = effect->calls();
        EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "resyncCountOf3DObjects")),
                  c.resyncs)
            << c.hosted << c.on;
    }
    _app.hosted = false;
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

    // Both laid out in the heading size: the swatch or the box, then the
    // name from x 31; each row boxed.
    const ui::Size heading = YNBuildContext::headingFrameSize();
    struct Layout {
        TXMaterialLabelCtlr* row;
        ui::Rect leading; // the swatch's or the box's frame
    };
    for (const Layout& l : {Layout{&row, ui::Rect(2, std::floor((heading.height - 24) / 2 + 1e-7), 24, 24)},
                            Layout{&boxed, ui::Rect(8, std::floor((heading.height - 20) / 2 + 1e-7), 18, 20)}}) {
        ui::View* leading = l.row->materialPreview() ? static_cast<ui::View*>(l.row->materialPreview())
                                                     : static_cast<ui::View*>(l.row->enableButton());
        ASSERT_NE(leading, nullptr);
        EXPECT_EQ(leading->frame(), l.leading);
        ASSERT_NE(l.row->labelText(), nullptr);
        EXPECT_EQ(l.row->labelText()->frame(), ui::Rect(31, 0, heading.width, heading.height));
        EXPECT_EQ(l.row->labelText()->stringValue(), material->getName().toUTF8());
        EXPECT_EQ(l.row->labelText()->controller(), l.row);
        EXPECT_EQ(l.row->labelText()->textColor(), WGColor::genericGamma22GrayWithWhite(0.704, 1));
        EXPECT_EQ(l.row->labelText()->font(), YNBuildContext::inspectorFont11Regular());
        EXPECT_TRUE(l.row->isEnclosedInBox());
        EXPECT_EQ(l.row->view()->frame().size, heading);
    }
    EXPECT_STREQ(TXMaterialLabelCtlr::enableButtonClass(), "WGButton");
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
    // The kit's texts come from the application's table, as the program
    // installs them with its first inspector delegate (whatever ran before).
    YNBuildContext::setLocalizer([](const KWString& key) { return QVLocalizedString(key); });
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
    // Assistive technology reads it out as a pop-up.
    EXPECT_EQ(popUp->accessibilityDescription(),
              YNBuildContext::localizedString(KWString("Pop Up Accessibility Format")).toUTF8());
    EXPECT_NE(popUp->accessibilityDescription(), "Pop Up Accessibility Format") << "the kit's table has the key";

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
    label->mapValue(valueOf(0), valueOf(1));
    label->update();
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    label->mapValue(valueOf(0), valueOf(0));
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

// A type chosen from the heading starts every shown layer at the new type's
// default subtype with that type's subtype items, shown or hidden by it; the
// type a layer already has keeps its subtype.
TEST_F(TXMaterialEditorTest, ATypeChosenFromTheLayerHeadingStartsEachLayerAtTheTypesDefaultSubtype)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVMaterialSubstanceLayer* own = topSubstance(a, QVMaterialSubstanceLayer::kPlastic);
    QVMaterialSubstanceLayer* other = topSubstance(b, QVMaterialSubstanceLayer::kPlastic);
    ASSERT_TRUE(own && other);
    TXMaterialLayerFolderGroupController folder(own, &context);
    TXMaterialLayerFolderLabelController* label = folder.labelController();
    ASSERT_NE(label, nullptr);
    label->addOrResetAssociatedChannel(other, true, false);
    WGPopUpButton* popUp = label->typeButton();
    ASSERT_NE(popUp, nullptr);
    const QVChannelEnum& types = *own->getLayerTypeChannel();
    auto choose = [&](int type) {
        label->update();
        for (int i = 0; i < popUp->numberOfItems(); ++i)
            if (!popUp->itemAtIndex(i)->isSeparator() &&
                (types.hasTags() ? types.getTag(static_cast<std::uint32_t>(i)) : i) == type)
                popUp->selectItemAtIndex(i);
        label->setSubtype();
    };
    auto subtypeOf = [](QVMaterialSubstanceLayer* layer) {
        return static_cast<int>(layer->getSubTypeChannel()->getValueAsInt(kCMTimeZero));
    };
    for (QVMaterialSubstanceLayer* layer : {own, other})
        layer->getSubTypeChannel()->setValue(kCMTimeZero, 1.0); // Matte plastic

    struct Step {
        std::int32_t type;
        int subtypeBefore;  // set on both layers before the choice (-1: left)
        int subtype;        // after
        const char* items;  // the subtype items' key
        std::size_t count;
        bool shown;
    };
    const Step steps[] = {
        {QVMaterialSubstanceLayer::kMetal, -1, 0, "Material Metal Selection Enum", 10, true},
        {QVMaterialSubstanceLayer::kMetal, 3, 3, "Material Metal Selection Enum", 10, true},
        {QVMaterialSubstanceLayer::kStone, -1, 9, "Material Stone Selection Enum", 12, true},
        {QVMaterialSubstanceLayer::kWood, -1, 0, "Material Wood Selection Enum", 12, true},
        // Flat has no subtypes: the row is hidden, its items stay.
        {QVMaterialSubstanceLayer::kFlat, -1, 0, "Material Wood Selection Enum", 12, false},
        {QVMaterialSubstanceLayer::kPlastic, -1, 0, "Material Plastic Selection Enum", 3, true},
    };
    for (const Step& step : steps) {
        if (step.subtypeBefore >= 0) {
            for (QVMaterialSubstanceLayer* layer : {own, other})
                layer->getSubTypeChannel()->setValue(kCMTimeZero, static_cast<double>(step.subtypeBefore));
        }
        choose(step.type);
        for (QVMaterialSubstanceLayer* layer : {own, other}) {
            const QVChannelEnum& subtypes = *layer->getSubTypeChannel();
            EXPECT_EQ(typeOf(layer), step.type);
            EXPECT_EQ(subtypeOf(layer), step.subtype) << "type " << step.type;
            EXPECT_EQ(subtypes.getStrings(), QVLocalizedString(step.items)) << "type " << step.type;
            EXPECT_EQ(subtypes.getNumberOfStrings(), step.count) << "type " << step.type;
            EXPECT_EQ(!subtypes.testFlag(kQVChannelFlagHiddenForNow), step.shown) << "type " << step.type;
        }
    }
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

TEST_F(TXMaterialEditorTest, AChosenPresetNamesOnlyAnUnnamedMaterial)
{
    TXTextInput* a = addLayer("AB");
    QVLayeredMaterial& own = layered(a->getStyleList().front(), 0);
    TXMaterialController editor(&own, &context);
    QVLibraryEntry entry(nullptr, "gold.plxm");
    entry.setDisplayName("Gold");
    const QVLibraryPresetsMapDatum datum(&entry);
    // Unnamed: the preset's display name.
    ASSERT_FALSE(own.isUserNamed());
    editor.setPreset(&datum);
    EXPECT_EQ(own.getName().toUTF8(), "Gold");
    // Named by the user: kept.
    own.setName(KWString("Mine"), false);
    own.setUserNamed(true);
    editor.setPreset(&datum);
    EXPECT_EQ(own.getName().toUTF8(), "Mine");
    // A folder's datum (no entry) and none change nothing.
    own.setUserNamed(false);
    const QVLibraryPresetsMapDatum folder;
    editor.setPreset(nullptr);
    editor.setPreset(&folder);
    EXPECT_EQ(own.getName().toUTF8(), "Mine");
}

TEST_F(TXMaterialEditorTest, TheFacetSummaryNamesAnExistingMaterialAsTheStylesMode)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialAssignmentController* summary = f->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    TXTextStyle& style = *layer->getStyleList().front();
    for (std::uint32_t index : {0u, 3u}) {
        summary->setNewMaterialAssignmentMode(style, index);
        EXPECT_EQ(layer->getMaterialAssignmentModeValue(), index + 2) << index;
    }
}

TEST_F(TXMaterialEditorTest, TheHeadingsAddButtonsFollowThePointerAndAddAtTheirLayer)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    while (material.getNumberOfLayers() < 2)
        material.appendLayer(newSubstanceLayer("Substance"));
    RootController root(&context);
    root.addController(std::make_unique<TXMaterialController>(&material, &context), false);
    auto* editor = dynamic_cast<TXMaterialController*>(root.controllers().back().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_GE(editor->materialLayerCtrls().size(), 2u);
    // The options heading carries the add-layer button, always shown.
    QVFolderLabelController* options = TXMaterialController::chanFolderControllerForLayerController(editor->materialOptionsCtrl());
    ASSERT_NE(options, nullptr);
    ASSERT_NE(editor->addLayerButton(), nullptr);
    EXPECT_EQ(options->customButton(), editor->addLayerButton());
    EXPECT_TRUE(options->isDisplayingCustomButton());
    EXPECT_EQ(editor->addLayerButton()->cell().shownTitle(),
              QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8());

    QVViewController* first = editor->materialLayerCtrls()[0];
    QVViewController* second = editor->materialLayerCtrls()[1];
    QVFolderLabelController* firstHeading = TXMaterialController::chanFolderControllerForLayerController(first);
    QVFolderLabelController* secondHeading = TXMaterialController::chanFolderControllerForLayerController(second);
    ASSERT_TRUE(firstHeading && secondHeading);
    ASSERT_NE(firstHeading->customButton(), nullptr);
    ASSERT_NE(secondHeading->customButton(), nullptr);
    auto shown = [&] { return std::make_pair(firstHeading->isDisplayingCustomButton(), secondHeading->isDisplayingCustomButton()); };
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "the first layer's, after building";
    EXPECT_EQ(editor->ctrlShowingAddLayerButton(), firstHeading);
    editor->mouseEnteredLayerController(second);
    EXPECT_EQ(shown(), std::make_pair(false, true));
    editor->mouseExitedLayerController(second);
    EXPECT_EQ(shown(), std::make_pair(false, true)) << "until the next pass";
    loop.runUntilIdle();
    EXPECT_EQ(shown(), std::make_pair(true, false));
    // From one heading straight onto the other: the other keeps its button.
    editor->mouseEnteredLayerController(first);
    editor->mouseExitedLayerController(first);
    editor->mouseEnteredLayerController(second);
    loop.runUntilIdle();
    EXPECT_EQ(shown(), std::make_pair(false, true));
    EXPECT_EQ(editor->ctrlShowingAddLayerButton(), secondHeading);

    // The second heading's button pops up the second layer folder's menu,
    // which adds at the second layer's place; the options button adds at
    // the top.
    auto* secondFolder = dynamic_cast<TXMaterialLayerFolderGroupController*>(second);
    ASSERT_NE(secondFolder, nullptr);
    auto* secondButton = dynamic_cast<WGButton*>(secondHeading->customButton());
    ASSERT_NE(secondButton, nullptr);
    secondButton->performClick();
    std::shared_ptr<ui::Menu> headingMenu = secondFolder->addLayerButtonAction(*secondButton);
    ASSERT_NE(headingMenu, nullptr);
    ui::MenuItem* headingEmit = headingMenu->items().back().get();
    ASSERT_EQ(headingEmit->tag(), kTXAddEmitLayerTag);
    ASSERT_NE(headingEmit->target(), nullptr);
    EXPECT_TRUE(headingEmit->target()->perform(headingEmit->command(), headingEmit));
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(material.getLayer(1)), nullptr);
    // The options button pulls its own menu down: its last item adds at the
    // top, whatever heading's menu came before.
    WGPopUpButton& pullDown = *editor->addLayerButton();
    pullDown.popUp();
    ASSERT_NE(pullDown.pulledMenu(), nullptr);
    ui::MenuItem* emit = pullDown.pulledMenu()->items().back().get();
    ASSERT_EQ(emit->tag(), kTXAddEmitLayerTag);
    pullDown.pulledMenu()->chosen(emit);
    pullDown.pulledMenu()->closed();
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(material.getLayer(0)), nullptr);
    EXPECT_EQ(root.will, 2);
}

// A layer folder of an editor that shows the same material of two text
// layers: selecting it selects that layer in both (or leaves the excluded
// one), its facet summary is the assignment folder's, and an item of its
// heading's add-layer menu adds the layer at the folder's place in both
// materials as one material change.
TEST_F(TXMaterialEditorTest, ALayerFolderSelectsAndAddsInEveryShownTextLayer)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& ma = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& mb = layered(b->getStyleList().front(), 0);
    // The same layers in both, as layers added through the editor are (the
    // copies keep their template's identifier).
    for (const char* name : {"Top", "Bottom"}) {
        const std::uint32_t id = QVChannelBase::nextID();
        for (QVLayeredMaterial* material : {&ma, &mb}) {
            auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(
                QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString(name), id));
            ASSERT_NE(layer, nullptr);
            layer->makeShadingChannels();
            material->appendLayer(layer);
        }
    }
    ASSERT_EQ(ma.getNumberOfLayers(), mb.getNumberOfLayers());
    const std::size_t before = ma.getNumberOfLayers();
    const std::size_t top = before - 2;
    QVYtViewCtlrDelegate delegate(doc.getDocument()->getScene());
    RootController root(&context);
    root.setDelegate(&delegate);
    root.addController(folderFor({a, b}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    QVChannelBase* own = ma.getLayer(top);
    QVChannelBase* other = mb.getLayer(top);
    auto* second = dynamic_cast<TXMaterialLayerFolderGroupController*>(editor->getControllerForLayerChan(own));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->associatedChannelList(), std::vector<QVChannelBase*>{other});

    // Selection through the delegate, for both layers.
    for (std::size_t i = 0; i < before; ++i) {
        ma.getLayer(i)->resetFlag(kQVChannelFlagSelected);
        mb.getLayer(i)->resetFlag(kQVChannelFlagSelected);
    }
    auto selected = [&] {
        return std::make_pair(own->testFlag(kQVChannelFlagSelected), other->testFlag(kQVChannelFlagSelected));
    };
    second->select(true);
    EXPECT_EQ(selected(), std::make_pair(true, true));
    EXPECT_FALSE(ma.getLayer(top + 1)->testFlag(kQVChannelFlagSelected)) << "only the folder's layer";
    second->select(false, other);
    EXPECT_EQ(selected(), std::make_pair(false, true)) << "the excluded one stays";
    second->select(false);
    EXPECT_EQ(selected(), std::make_pair(false, false));
    second->select(true, own);
    EXPECT_EQ(selected(), std::make_pair(false, true));
    second->select(false);

    // The facet summary it tells before a change is the assignment folder's.
    ASSERT_NE(f->materialAssignmentCtrl(), nullptr);
    EXPECT_EQ(second->materialAssignmentController(), f->materialAssignmentCtrl());

    // Its heading's menu adds at its place, in both materials, in one change.
    QVFolderLabelController* heading = TXMaterialController::chanFolderControllerForLayerController(second);
    ASSERT_NE(heading, nullptr);
    auto* button = dynamic_cast<WGButton*>(heading->customButton());
    ASSERT_NE(button, nullptr);
    std::shared_ptr<ui::Menu> menu = second->addLayerButtonAction(*button);
    ASSERT_NE(menu, nullptr);
    ui::MenuItem* emit = menu->items().back().get();
    ASSERT_EQ(emit->tag(), kTXAddEmitLayerTag);
    ASSERT_NE(emit->target(), nullptr);
    const int will = root.will, did = root.did;
    EXPECT_TRUE(emit->target()->perform(emit->command(), emit));
    EXPECT_EQ(root.will, will + 1);
    EXPECT_EQ(root.did, did + 1);
    ASSERT_EQ(ma.getNumberOfLayers(), before + 1);
    ASSERT_EQ(mb.getNumberOfLayers(), before + 1);
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(ma.getLayer(top)), nullptr);
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(mb.getLayer(top)), nullptr);
    EXPECT_EQ(ma.getLayer(top + 1), own) << "the folder's layer moves down one";
    // A tag of no layer kind adds nothing and closes the change.
    EXPECT_FALSE(second->addLayer(999));
    EXPECT_EQ(ma.getNumberOfLayers(), before + 1);
    EXPECT_EQ(root.did, did + 2);
}

/// Records the folder resets it is told of.
class ResetRecordingDelegate final : public QVYtViewCtlrDelegate {
public:
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    void controllerWillResetChannelFolder(QVViewController* controller, QVChannelBase* folder, bool) override
    {
        calls.push_back({"will", controller, folder});
    }
    void controllerDidResetChannelFolder(QVViewController* controller, QVChannelBase* folder, bool) override
    {
        calls.push_back({"did", controller, folder});
    }
    struct Call {
        std::string what;
        QVViewController* controller;
        QVChannelBase* folder;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// The editors of an assignment folder answer to the folder's material
// delegate, and the editor's reset is told to it as a folder reset around
// the reset.
TEST_F(TXMaterialEditorTest, TheEditorsAnswerToTheFoldersDelegateAndTellItOfTheirReset)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    QVYtViewCtlrDelegate inherited(doc.getDocument()->getScene());
    ResetRecordingDelegate material(doc.getDocument()->getScene());
    RootController root(&context);
    root.setDelegate(&inherited);
    root.addController(folderFor({a}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->materialOptionsCtrl(), nullptr);
    EXPECT_EQ(editor->delegate(), &inherited) << "without a material delegate: the inherited one";
    f->setMaterialControllerDelegate(&material);
    EXPECT_EQ(editor->delegate(), &material);
    EXPECT_EQ(editor->materialOptionsCtrl()->delegate(), &material) << "and its rows";
    EXPECT_EQ(f->delegate(), &inherited) << "the folder itself keeps the inherited one";

    QVChannelBase* folder = editor->associatedChannel();
    ASSERT_NE(folder, nullptr);
    editor->resetChannel();
    const std::vector<ResetRecordingDelegate::Call> expected{{"will", editor, folder}, {"did", editor, folder}};
    EXPECT_EQ(material.calls, expected);

    f->setMaterialControllerDelegate(nullptr);
    EXPECT_EQ(editor->delegate(), &inherited);
}

TEST_F(TXMaterialEditorTest, TheFixedRowsHaveTheirOutletsAndTheLayerFoldersFollowThePointer)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    while (material.getNumberOfLayers() < 2)
        material.appendLayer(newSubstanceLayer("Substance"));
    RootController root(&context);
    root.addController(std::make_unique<TXMaterialController>(&material, &context), false);
    auto* editor = dynamic_cast<TXMaterialController*>(root.controllers().back().get());
    ASSERT_NE(editor, nullptr);

    // The add-new-layer row: the kit's add image beside the button, boxed,
    // the button's border shown only while the pointer is over it.
    TXAddNewLayerController* add = editor->addNewLayerCtrl();
    ASSERT_NE(add, nullptr);
    ASSERT_NE(add->addNewLayerButton(), nullptr);
    ASSERT_NE(add->addNewLayerImage(), nullptr);
    EXPECT_TRUE(add->isEnclosedInBox());
    EXPECT_EQ(add->view()->frame().width(), TXAddNewLayerController::kRowWidth);
    EXPECT_FALSE(KWImageIsPlaceholder(add->addNewLayerImage()->image()));
    WGButton& button = *add->addNewLayerButton();
    EXPECT_EQ(button.title(), QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8());
    EXPECT_TRUE(button.showsBorderOnlyWhileMouseInside());
    ASSERT_EQ(button.trackingAreas().size(), 1u);
    ui::Event e;
    e.type = ui::EventType::mouseEntered;
    button.dispatch(e);
    EXPECT_TRUE(button.isMouseInside());
    e.type = ui::EventType::mouseExited;
    button.dispatch(e);
    EXPECT_FALSE(button.isMouseInside());

    // The notice row: its field holds the text in the field's attributes.
    TXMultipleLayersNoticeController* notice = editor->multipleLayersCtrl();
    ASSERT_NE(notice->textField(), nullptr);
    EXPECT_EQ(notice->textField()->stringValue(), notice->text().toUTF8());
    notice->setString(KWString("Two materials"));
    EXPECT_EQ(notice->textField()->stringValue(), "Two materials");
    EXPECT_EQ(notice->text(), KWString("Two materials"));
    EXPECT_EQ(notice->stringAttributes().font, WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
    EXPECT_EQ(notice->stringAttributes().alignment, ui::TextAlignment::centre);

    // Each layer folder follows the pointer over its whole view: entering
    // the second folder gives its heading the add button.
    ASSERT_GE(editor->materialLayerCtrls().size(), 2u);
    auto* second = dynamic_cast<TXMaterialLayerFolderGroupController*>(editor->materialLayerCtrls()[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isViewTrackingAreaEnabled());
    const auto& areas = second->view()->trackingAreas();
    const auto owned = std::find_if(areas.begin(), areas.end(), [](const ui::TrackingArea& t) { return t.owner; });
    ASSERT_NE(owned, areas.end());
    EXPECT_TRUE(owned->options & ui::kTrackInVisibleRect);
    ui::Responder* owner = owned->owner;
    QVFolderLabelController* heading = TXMaterialController::chanFolderControllerForLayerController(second);
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->isDisplayingCustomButton());
    e.type = ui::EventType::mouseEntered;
    owner->dispatch(e);
    EXPECT_TRUE(heading->isDisplayingCustomButton());
    EXPECT_EQ(heading->topChannelController(), second) << "a heading's views stand for its folder";
    second->disableViewTracking();
    EXPECT_FALSE(second->isViewTrackingAreaEnabled());
    EXPECT_TRUE(std::none_of(second->view()->trackingAreas().begin(), second->view()->trackingAreas().end(),
                             [](const ui::TrackingArea& t) { return t.owner; }));
}

// Rows the editor shows or hides take or give back their height at once:
// a hidden row leaves no blank behind, in every combination.
TEST_F(TXMaterialEditorTest, TheEditorsRowsStackWithoutTheHiddenOnes)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    ASSERT_GT(material.getNumberOfLayers(), 0u);
    TXMaterialController editor(&material, &context);
    TXMaterialInnerGroupController* inner = editor.enclosedGroup();
    ASSERT_NE(inner, nullptr);
    auto shownHeight = [&] {
        double bottom = 0;
        for (const auto& row : inner->controllers())
            if (row->view() && !row->view()->isHidden())
                bottom = std::max(bottom, row->view()->frame().maxY());
        return bottom;
    };
    auto stackedWithoutGaps = [&] {
        double y = 0;
        for (const auto& row : inner->controllers()) {
            ui::View* v = row->view();
            if (!v || v->isHidden())
                continue;
            if (v->frame().minY() != y + row->stackOffsetY())
                return false;
            y += v->frame().height();
        }
        return true;
    };
    struct Step {
        bool notice, layers;
    };
    for (const Step& step : {Step{false, true}, Step{true, false}, Step{true, true}, Step{false, false},
                             Step{false, true}}) {
        editor.showMultipleLayersController(step.notice);
        editor.showHideSharedTransformController();
        editor.showHideMaterialLayerControllers(step.layers);
        EXPECT_EQ(editor.multipleLayersCtrl()->isShown(), step.notice);
        EXPECT_EQ(inner->view()->frame().height(), shownHeight()) << step.notice << step.layers;
        EXPECT_TRUE(stackedWithoutGaps()) << step.notice << step.layers;
    }
    EXPECT_FALSE(editor.addNewLayerCtrl()->isShown()) << "the material has layers";
}

TEST_F(TXMaterialEditorTest, FacetSummarySelectsLinksAndUnlinksFacets)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialAssignmentController* summary = f->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(f->materialAssignmentLabelCtrl(), nullptr);
    EXPECT_GE(summary->minWidth(), TXMaterialAssignmentController::kMinWidth);
    // One material: the front tab alone, captioned for all facets.
    EXPECT_EQ(summary->facetsToDisplayInUI(), kTXFacetFront);
    summary->updateMaterialButtons();
    EXPECT_EQ(summary->captionForFacet(kTXFacetFront)->stringValue(),
              QVLocalizedString(KWString("Material Assignment Controller All Facets")).toUTF8());
    EXPECT_TRUE(summary->materialViewForFacet(kTXFacetSide)->isHidden());

    TXMaterialAssignmentLabelController(f).setChannelValue(1);
    const TXTextStyle& style = *layer->getStyleList().front();
    ASSERT_EQ(style.getNumberOfMaterials(), 5u);
    EXPECT_EQ(summary->facetsToDisplayInUI(), kTXAllFacets);
    summary->updateMaterialButtons();
    EXPECT_FALSE(summary->materialViewForFacet(kTXFacetSide)->isHidden());
    EXPECT_EQ(summary->facetSelection(), kTXFacetFront) << "a mode change goes back to the front";

    // Clicks on the tabs, one after the other: (facet, modifiers) →
    // (selection, primary).
    struct Click {
        std::uint32_t facet;
        ui::ModifierFlags modifiers;
        std::uint32_t selection, primary;
    };
    const Click clicks[] = {
        {kTXFacetSide, 0, kTXFacetSide, kTXFacetSide},
        {kTXFacetBack, ui::kShiftKeyMask, kTXFacetSide | kTXFacetBack, kTXFacetSide},
        {kTXFacetFront, ui::kCommandKeyMask, kTXFacetSide | kTXFacetBack | kTXFacetFront, kTXFacetSide},
        // The selection less the side: the primary left it, the first left.
        {kTXFacetSide, ui::kShiftKeyMask, kTXFacetBack | kTXFacetFront, kTXFacetFront},
        {kTXFacetBack, 0, kTXFacetBack, kTXFacetBack},
        // Shift on the only selected facet keeps it.
        {kTXFacetBack, ui::kShiftKeyMask, kTXFacetBack, kTXFacetBack},
    };
    for (const Click& c : clicks) {
        summary->materialViewForFacet(c.facet)->mouseDown([&] {
            ui::Event e;
            e.modifierFlags = c.modifiers;
            return e;
        }());
        EXPECT_EQ(summary->facetSelection(), c.selection) << c.facet << " " << c.modifiers;
        EXPECT_EQ(summary->primaryFacetSelection(), c.primary) << c.facet << " " << c.modifiers;
        // The link buttons follow the primary at once: none on its own tab
        // (each facet has a material of its own here), one on every other.
        for (std::uint32_t facet : TXMaterialAssignmentController::kFacets)
            EXPECT_EQ(summary->linkButtonForFacet(facet)->isHidden(), facet == c.primary)
                << c.facet << " " << c.modifiers << ": the link of " << facet;
    }
    // Each facet's swatch and name field answer their facet; anything else none.
    for (std::uint32_t facet : TXMaterialAssignmentController::kFacets) {
        EXPECT_EQ(summary->_getFacetFromPreview(summary->previewForFacet(facet)), facet);
        EXPECT_EQ(summary->facetAssignmentFromTF(summary->previewLabelForFacet(facet)), facet);
    }
    EXPECT_EQ(summary->_getFacetFromPreview(nullptr), 0u);
    EXPECT_EQ(summary->facetAssignmentFromTF(nullptr), 0u);
    // The outlets by facet name are the views of the facet tables.
    struct Outlets {
        std::uint32_t facet;
        TXMaterialImagePreview* preview;
        WGTextField* caption;
        TXMaterialAssignmentLabelText* name;
        TXMaterialAssignmentMaterialView* tab;
        TXButton* link;
    };
    const TXMaterialAssignmentController& s = *summary;
    for (const Outlets& o :
         {Outlets{kTXFacetFront, s.front(), s.frontLabel(), s.frontName(), s.frontMaterialView(), s.frontLink()},
          Outlets{kTXFacetFrontEdge, s.frontCorner(), s.frontCornerLabel(), s.frontCornerName(),
                  s.frontCornerMaterialView(), s.frontCornerLink()},
          Outlets{kTXFacetSide, s.side(), s.sideLabel(), s.sideName(), s.sideMaterialView(), s.sideLink()},
          Outlets{kTXFacetBackEdge, s.backCorner(), s.backCornerLabel(), s.backCornerName(), s.backCornerMaterialView(),
                  s.backCornerLink()},
          Outlets{kTXFacetBack, s.back(), s.backLabel(), s.backName(), s.backMaterialView(), s.backLink()}}) {
        EXPECT_EQ(o.preview, s.previewForFacet(o.facet)) << o.facet;
        EXPECT_EQ(o.caption, s.captionForFacet(o.facet)) << o.facet;
        EXPECT_EQ(o.name, s.previewLabelForFacet(o.facet)) << o.facet;
        EXPECT_EQ(o.tab, s.materialViewForFacet(o.facet)) << o.facet;
        EXPECT_EQ(o.link, s.linkButtonForFacet(o.facet)) << o.facet;
        ASSERT_NE(o.link, nullptr);
        // The link shows its "linked" picture while on.
        EXPECT_FALSE(o.link->alternateImage().isNull()) << o.facet;
    }
    EXPECT_EQ(summary->folderGroupController(), summary->materialAssignmentFolderController());
    EXPECT_NE(summary->folderGroupController(), nullptr);
    // The back's editor shows, and its swatch is marked selected.
    EXPECT_TRUE(summary->previewForFacet(kTXFacetBack)->isSelected());
    EXPECT_FALSE(summary->previewForFacet(kTXFacetSide)->isSelected());
    EXPECT_EQ(summary->captionColorForFacet(kTXFacetBack), ui::Color::bytes(147, 181, 229));
    TXMaterialController* back = f->materialControllerForFacet(kTXFacetBack);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->view()->isHidden());

    // Link the side to the back's material (the primary): the side's own
    // material goes; one bracket, the inspector rebuilt.
    summary->updateMaterialLabelsAndLinkButtons();
    TXButton* sideLink = summary->linkButtonForFacet(kTXFacetSide);
    EXPECT_FALSE(sideLink->isHidden());
    EXPECT_EQ(sideLink->state(), WGButton::kOffState);
    const int will = root.will;
    summary->linkFacetButtonAction(*sideLink);
    EXPECT_EQ(root.will, will + 1);
    EXPECT_TRUE(root.lastFull);
    ASSERT_EQ(style.getNumberOfMaterials(), 4u);
    QVMaterialBase* shared = TXMaterialAssignmentController::materialForFacet(&style, kTXFacetBack);
    EXPECT_EQ(facetsOf(shared), kTXFacetBack | kTXFacetSide);
    EXPECT_EQ(summary->facetSelection(), kTXFacetBack | kTXFacetSide);
    summary->updateMaterialLabelsAndLinkButtons();
    EXPECT_EQ(summary->linkButtonForFacet(kTXFacetSide)->state(), WGButton::kOnState);

    // Unlink it again: the side gets a copy of its own; the back keeps its
    // material and the selection.
    summary->linkFacetButtonAction(*summary->linkButtonForFacet(kTXFacetSide));
    ASSERT_EQ(style.getNumberOfMaterials(), 5u);
    EXPECT_EQ(facetsOf(shared), kTXFacetBack);
    QVMaterialBase* side = TXMaterialAssignmentController::materialForFacet(&style, kTXFacetSide);
    ASSERT_NE(side, shared);
    EXPECT_EQ(facetsOf(side), kTXFacetSide);
    EXPECT_EQ(side->getName(), shared->getName());
    EXPECT_EQ(summary->facetSelection(), kTXFacetBack);
    EXPECT_FALSE(root.lastFull);
    EXPECT_NE(f->materialControllerForFacet(kTXFacetSide), nullptr) << "an editor for the unlinked facet";
}

TEST_F(TXMaterialEditorTest, FacetSummaryNamesDifferingMaterialsAndRenames)
{
    TXTextInput* a = addLayer("AB");
    TXTextInput* b = addLayer("CD");
    RootController root(&context);
    root.addController(folderFor({a}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentController* summary = f->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    // One text layer: no facet differs.
    for (std::uint32_t facet : TXMaterialAssignmentController::kFacets)
        EXPECT_FALSE(summary->areMultipleMaterialsSelectedForFacet(facet)) << facet;
    // A second layer with the same default material: equal by static hash.
    f->addOrResetAssociatedChannel(assignmentFolder(*b), true, false);
    EXPECT_FALSE(summary->areMultipleMaterialsSelectedForFacet(kTXFacetFront));
    // By hand: the front's editor edits the material of every selected
    // style of both layers (the first resets, the other is added).
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    a->setSelection(0, 2);
    b->setSelection(0, 2);
    f->manuallyAssociateChannelsToMaterialController(*editor);
    std::vector<QVChannelBase*> edited = editor->associatedChannelList();
    edited.push_back(editor->associatedChannel());
    std::sort(edited.begin(), edited.end());
    std::vector<QVChannelBase*> roots{a->getStyleList().front()->getMaterials()[0]->getRootChannel(),
                                      b->getStyleList().front()->getMaterials()[0]->getRootChannel()};
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(edited, roots);
    // Its material gets a layer more: it differs, and the name says so.
    layered(b->getStyleList().front(), 0).pushLayer(newSubstanceLayer("Extra"));
    EXPECT_TRUE(summary->areMultipleMaterialsSelectedForFacet(kTXFacetFront));
    summary->updateMaterialLabelsAndLinkButtons();
    TXMaterialAssignmentLabelText* name = summary->previewLabelForFacet(kTXFacetFront);
    EXPECT_EQ(name->stringValue(), QVLocalizedString(KWString("Material Inspector Multiple Materials Selected")).toUTF8());
    EXPECT_TRUE(name->font().italic);
    // No rename while the materials differ.
    summary->didDoubleMouseDownOnTF(name);
    EXPECT_FALSE(name->isEditable());

    // Alone again: a double click makes the name editable, Return renames.
    f->addOrResetAssociatedChannel(assignmentFolder(*a), false, false);
    summary->updateMaterialLabelsAndLinkButtons();
    QVMaterialBase* own = a->getStyleList().front()->getMaterials()[0];
    EXPECT_EQ(name->stringValue(), own->getName().toUTF8());
    summary->didDoubleMouseDownOnTF(name);
    ASSERT_TRUE(name->isEditable());
    EXPECT_TRUE(name->typeText("Brushed"));
    EXPECT_EQ(own->getName().toUTF8(), "Brushed");
    EXPECT_EQ(name->stringValue(), "Brushed");
    EXPECT_FALSE(name->isEditable());
}

TEST_F(TXMaterialEditorTest, NewExistingAndPresetMaterialsFromTheFacetSummary)
{
    TXTextInput* layer = addLayer("AB");
    RootController root(&context);
    root.addController(folderFor({layer}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentController* summary = f->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    const TXTextStyle& style = *layer->getStyleList().front();
    QVMaterialBase* first = style.getMaterials()[0];

    // The preset: the material with one layer more.
    QVLayeredMaterial preset(layered(layer->getStyleList().front(), 0), 0);
    preset.pushLayer(newSubstanceLayer("Preset Substance"));
    const std::size_t presetLayers = preset.getNumberOfLayers();
    auto listOf = [&preset] {
        auto list = std::make_unique<QVPasteList>();
        list->append(new QVPasteEntry(&preset, &preset, nullptr, KWString(), KWString(), 0));
        return list;
    };
    // Mode 0: the swatch's preset would load into the one material; the
    // heading's makes a new material for all facets.
    std::uint32_t target = 0;
    EXPECT_FALSE(summary->presetMakesNewMaterial(target));
    EXPECT_EQ(target, kTXAllFacets);
    f->applyPresetInPasteList(listOf(), f->style(), kTXAllFacets, true);
    ASSERT_EQ(style.getNumberOfMaterials(), 1u) << "the replaced material goes";
    EXPECT_NE(style.getMaterials()[0], first);
    EXPECT_EQ(layered(layer->getStyleList().front(), 0).getNumberOfLayers(), presetLayers);
    EXPECT_EQ(facetsOf(style.getMaterials()[0]), kTXAllFacets);
    EXPECT_TRUE(root.lastFull);

    // Mode 1, the side clicked: it has its own material, which takes the
    // preset in place.
    TXMaterialAssignmentLabelController(f).setChannelValue(1);
    ASSERT_EQ(style.getNumberOfMaterials(), 5u);
    summary->materialViewForFacet(kTXFacetSide)->mouseDown(ui::Event());
    summary->setClickedPreview(summary->previewForFacet(kTXFacetSide));
    EXPECT_FALSE(summary->presetMakesNewMaterial(target));
    EXPECT_EQ(target, kTXFacetSide);
    QVLayeredMaterial& side = layered(layer->getStyleList().front(), 2);
    side.pushLayer(newSubstanceLayer("Other"));
    ASSERT_NE(side.getNumberOfLayers(), presetLayers);
    f->applyPresetInPasteList(listOf(), f->style(), target, false);
    EXPECT_EQ(style.getNumberOfMaterials(), 5u);
    EXPECT_EQ(layered(layer->getStyleList().front(), 2).getNumberOfLayers(), presetLayers);
    // The side and the back selected, the side clicked: they share no
    // material, so a new one is made for both.
    summary->materialViewForFacet(kTXFacetBack)->mouseDown([] {
        ui::Event e;
        e.modifierFlags = ui::kShiftKeyMask;
        return e;
    }());
    EXPECT_TRUE(summary->presetMakesNewMaterial(target));
    EXPECT_EQ(target, kTXFacetSide | kTXFacetBack);

    // A new default material for the clicked facet.
    const int will = root.will;
    summary->newLayeredMaterial();
    EXPECT_EQ(root.will, will + 1);
    ASSERT_EQ(style.getNumberOfMaterials(), 6u);
    EXPECT_EQ(facetsOf(style.getMaterials()[5]), kTXFacetSide);
    EXPECT_EQ(summary->facetSelection(), kTXFacetSide);
    f->deleteUnusedMaterials();
    EXPECT_EQ(style.getNumberOfMaterials(), 5u) << "the side's former material served nothing";
    // An existing material (the front's) for the clicked facet.
    summary->setExistingMaterial(style.getMaterials()[0]);
    EXPECT_EQ(facetsOf(style.getMaterials()[0]), kTXFacetFront | kTXFacetSide);
    EXPECT_EQ(style.getNumberOfMaterials(), 4u);
}

TEST_F(TXMaterialEditorTest, TheModePopUpAndTheAddLayerButton)
{
    TXTextInput* a = addLayer("AB");
    TXTextInput* b = addLayer("CD");
    RootController root(&context);
    root.addController(folderFor({a}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    TXMaterialAssignmentLabelController* label = f->materialAssignmentLabelCtrl();
    ASSERT_NE(label, nullptr);
    WGPopUpButton* popUp = label->materialModePopUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->numberOfItems(), 2);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    // At the row's right end, 24 points in.
    EXPECT_DOUBLE_EQ(popUp->frame().maxX(), label->view()->frame().width() - 24);
    // A second layer in another mode: the mixed item and a separator first.
    b->setMaterialAssignmentModeValue(1);
    f->addOrResetAssociatedChannel(assignmentFolder(*b), true, false);
    label->update();
    ASSERT_EQ(popUp->numberOfItems(), 4);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->titleOfSelectedItem(), QVLocalizedString(KWString("Enum Unequal Multiselection")).toUTF8());
    // The mixed item does nothing; item 3 (multiple) gives the first layer
    // five materials and leaves the second as it was.
    const int will = root.will;
    popUp->selectItemAtIndex(0);
    label->popUpAction();
    EXPECT_EQ(root.will, will);
    const std::size_t others = b->getStyleList().front()->getNumberOfMaterials();
    popUp->selectItemAtIndex(3);
    label->popUpAction();
    EXPECT_EQ(a->getStyleList().front()->getNumberOfMaterials(), 5u);
    EXPECT_EQ(b->getStyleList().front()->getNumberOfMaterials(), others);
    EXPECT_EQ(root.will, will + 1);

    // The add-layer menu's items go to the editor: the emit item adds an
    // emissive layer at the top.
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_NE(material, nullptr);
    const std::size_t before = material->getNumberOfLayers();
    ui::View button(ui::Rect(0, 0, 20, 20));
    std::shared_ptr<ui::Menu> menu = editor->addLayerButtonAction(button);
    ASSERT_NE(menu, nullptr);
    ui::MenuItem* emit = menu->items().back().get();
    ASSERT_EQ(emit->tag(), kTXAddEmitLayerTag);
    ASSERT_EQ(emit->target(), editor->addLayerTarget());
    EXPECT_TRUE(emit->target()->perform(emit->command(), emit));
    ASSERT_EQ(material->getNumberOfLayers(), before + 1);
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(material->getLayer(0)), nullptr);
}

TEST_F(TXMaterialEditorTest, LayerFoldersTakeOnlyLayersOfTheirOwnStructure)
{
    TXRegisterMaterialLayerFolderControllers();
    std::unique_ptr<QVChannelFolder> own(newSubstanceLayer("Own"));
    std::unique_ptr<QVChannelFolder> same(newSubstanceLayer("Same"));
    std::unique_ptr<QVChannelFolder> fewer(newSubstanceLayer("Fewer"));
    std::unique_ptr<QVMaterialPaintLayer> paint(txtest::newSamplePaint(txtest::SamplePaint::smoothLatex));
    ASSERT_TRUE(own && same && fewer && paint);
    QVChannelBase* gone = fewer->getChildren().back();
    fewer->removeDescendant(gone);
    delete gone;
    TXMaterialLayerFolderGroupController folder(own.get(), &context);
    // A layer of another kind, or with another number of channels: refused,
    // nothing associated.
    EXPECT_FALSE(folder.addOrResetAssociatedChannel(paint.get(), true, false));
    EXPECT_FALSE(folder.addOrResetAssociatedChannel(fewer.get(), true, false));
    EXPECT_TRUE(folder.associatedChannelList().empty());
    EXPECT_TRUE(folder.addOrResetAssociatedChannel(same.get(), true, false));
    ASSERT_EQ(folder.associatedChannelList().size(), 1u);
    EXPECT_EQ(folder.associatedChannelList()[0], same.get());
    // Replacing with force takes any folder.
    EXPECT_TRUE(folder.addOrResetAssociatedChannel(fewer.get(), false, true));
}


// A change of values (flag 0x8) brings each layer's rows up to date: an
// emissive layer's colour source picks its row, and the finish's
// environment components follow the style's environment choice.
TEST_F(TXMaterialEditorTest, AValuesChangeRefreshesEachLayersRowsAndEnvironmentComponents)
{
    TXTextInput* a = addLayer("A");
    TXTextStyle& style = *a->getStyleList().front();
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    auto* emissive = dynamic_cast<QVChannelFolder*>(
        QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(KWString("Glow"), QVChannelBase::nextID()));
    ASSERT_NE(emissive, nullptr);
    material.appendLayer(emissive);
    auto* finish = dynamic_cast<QVMaterialFinishLayer*>(
        QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("Finish"), QVChannelBase::nextID()));
    ASSERT_NE(finish, nullptr);
    finish->makeFinishChannels();
    finish->makeSpecularChannels();
    material.appendLayer(finish);
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(
        KWString("Substance"), QVChannelBase::nextID()));
    ASSERT_NE(substance, nullptr);
    substance->makeAllSubstanceChannels();
    material.appendLayer(substance);
    auto* generic = dynamic_cast<QVChannelFolder*>(substance->brightnessChannel());
    ASSERT_TRUE(generic && generic->getNumberOfChildren() > 1);
    QVChannelBase* selection = emissive->getChildWithID(QVMaterialEmissiveLayer::kSelectionID);
    QVChannelBase* color = emissive->getChildWithID(QVMaterialEmissiveLayer::kColorID);
    QVChannelBase* gradient = emissive->getChildWithID(QVMaterialEmissiveLayer::kGradientID);
    QVChannelBase* image = emissive->getChildWithID(QVMaterialEmissiveLayer::kImageID);
    ASSERT_TRUE(selection && color && gradient && image);
    auto* source = dynamic_cast<QVChannel*>(selection);
    ASSERT_NE(source, nullptr);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    auto* brightness = dynamic_cast<QVChannelFolder*>(finish->getChildWithID(QVMaterialFinishLayer::kSpecularBrightnessID));
    ASSERT_TRUE(brightness && brightness->getNumberOfChildren() > 1);
    QVChannelEnum& environment = style.getExtrusionProperties().getEnvironmentMapSelectionChannel();

    TXMaterialController editor(&material, &context);
    struct Row {
        int source;
        bool color, gradient, image;  // hidden
    };
    for (const Row& row : {Row{2, true, true, false}, Row{1, true, false, true}, Row{0, false, true, true}}) {
        source->setValue(kCMTimeZero, row.source);
        editor.notify(0x8);
        EXPECT_EQ(hidden(color), row.color) << row.source;
        EXPECT_EQ(hidden(gradient), row.gradient) << row.source;
        EXPECT_EQ(hidden(image), row.image) << row.source;
    }
    // Another flag alone leaves the rows.
    source->setValue(kCMTimeZero, 2);
    editor.notify(0x10);
    EXPECT_FALSE(hidden(color));

    // No environment: the environment's components are off; one chosen: on.
    environment.setValue(kCMTimeZero, 0);
    editor.notify(0x8);
    EXPECT_FALSE(brightness->getChild(1)->isEnabled());
    EXPECT_FALSE(generic->getChild(1)->isEnabled()) << "the substance's environment brightness";
    EXPECT_TRUE(generic->getChild(0)->isEnabled());
    environment.setValue(kCMTimeZero, 2);
    editor.notify(0x8);
    EXPECT_TRUE(brightness->getChild(1)->isEnabled());
    EXPECT_TRUE(generic->getChild(1)->isEnabled());
}

// The options hold the shared texture transform, shown only while a layer
// places its texture by it, and the global placement with the owner style's
// seed, which follows the styles of further selected text layers.
TEST_F(TXMaterialEditorTest, TheOptionsHoldTheSharedTransformAndTheGlobalPlacementWithTheStylesSeed)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    QVChannelMaterialMapTransform* shared = material.getSharedTransform();
    ASSERT_NE(shared, nullptr) << "every layered material has its shared transform";
    auto* finish = dynamic_cast<QVMaterialFinishLayer*>(
        QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("Finish"), QVChannelBase::nextID()));
    ASSERT_NE(finish, nullptr);
    finish->makeFinishChannels();
    finish->setFinishType(QVMaterialFinishLayer::kBrushed);
    material.appendLayer(finish);
    ASSERT_NE(finish->getMapTransform(), nullptr);

    TXMaterialController editor(&material, &context);
    ASSERT_NE(editor.transformCtrl(), nullptr);
    ASSERT_NE(editor.globalPlacementCtrl(), nullptr);
    ASSERT_NE(editor.materialJitterRandomizeSeedCtrl(), nullptr);
    EXPECT_EQ(editor.transformCtrl()->associatedChannel(), shared);
    EXPECT_EQ(editor.globalPlacementCtrl()->associatedChannel()->getID(),
              static_cast<std::uint32_t>(QVLayeredMaterial::kGlobalPlacementFolderID));
    EXPECT_EQ(editor.materialJitterRandomizeSeedCtrl()->associatedChannel(),
              &a->getStyleList().front()->getSeedChannel());

    // No layer uses the shared transform: hidden and off. One does: shown.
    EXPECT_TRUE(shared->testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(editor.transformCtrl()->view()->isHidden());
    finish->getMapTransform()->getTransformSource().setValue(kCMTimeZero, 1);
    editor.update();
    EXPECT_FALSE(shared->testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(shared->isEnabled());
    EXPECT_FALSE(editor.transformCtrl()->view()->isHidden());

    // Another text layer's material of the same facets: the seed row edits
    // that layer's style's seed too.
    QVMaterialBase* other = b->getStyleList().front()->getMaterials()[0];
    ASSERT_TRUE(editor.addOrResetAssociatedChannel(other->getRootChannel(), true, false));
    const std::vector<QVChannelBase*>& seeds = editor.materialJitterRandomizeSeedCtrl()->associatedChannelList();
    EXPECT_NE(std::find(seeds.begin(), seeds.end(), &b->getStyleList().front()->getSeedChannel()), seeds.end());
    // The same style again is no refusal.
    EXPECT_TRUE(editor.addOrResetAssociatedChannel(other->getRootChannel(), true, false));
}

// The folder's heading row: its label edits the mode of each associated
// folder while its value side edits the folders; its reset, reached also
// through the enclosed group, leaves one default material per style.
TEST_F(TXMaterialEditorTest, TheFoldersHeadingRowEditsTheModesAndResetsThroughTheEnclosedGroup)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    RootController root(&context);
    root.addController(folderFor({a}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    QVMixedLabeledParamController* heading = f->materialAssignmentFolderHeadingCtrl();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(f->heading(), heading);
    EXPECT_EQ(heading->labelSide(), f->materialAssignmentLabelCtrl());
    ASSERT_NE(heading->paramSide(), nullptr);
    EXPECT_EQ(heading->paramSide()->associatedChannel(), assignmentFolder(*a));
    EXPECT_EQ(heading->paramResetType(), 1);
    QVChannelBase* modeA = QVMixedLabeledParamController::getMaterialAssignmentModeChanFromMaterialAssignmentFolder(
        assignmentFolder(*a));
    QVChannelBase* modeB = QVMixedLabeledParamController::getMaterialAssignmentModeChanFromMaterialAssignmentFolder(
        assignmentFolder(*b));
    ASSERT_TRUE(modeA && modeB);
    EXPECT_EQ(f->materialAssignmentLabelCtrl()->associatedChannel(), modeA);
    EXPECT_TRUE(heading->isChannelMaterialAssignmentModeChan(modeA));
    EXPECT_FALSE(heading->isChannelMaterialAssignmentModeChan(modeB));
    // Built: the editor of the summary's selection (the front) shows.
    ASSERT_NE(f->materialControllerForFacet(1), nullptr);
    EXPECT_FALSE(f->materialControllerForFacet(1)->view()->isHidden());

    f->addOrResetAssociatedChannel(assignmentFolder(*b), true, false);
    const std::vector<QVChannelBase*>& modes = f->materialAssignmentLabelCtrl()->associatedChannelList();
    EXPECT_NE(std::find(modes.begin(), modes.end(), modeB), modes.end());
    const std::vector<QVChannelBase*>& folders = heading->paramSide()->associatedChannelList();
    EXPECT_NE(std::find(folders.begin(), folders.end(), assignmentFolder(*b)), folders.end());
    EXPECT_TRUE(heading->isChannelMaterialAssignmentModeChan(modeB));

    // Multiple materials on both, then the enclosed group's reset.
    f->materialAssignmentLabelCtrl()->setChannelValue(1);
    ASSERT_EQ(a->getStyleList().front()->getNumberOfMaterials(), 5u);
    ASSERT_EQ(b->getStyleList().front()->getNumberOfMaterials(), 5u);
    // An editor for every material of the style, once.
    f->makeMaterialControllers();
    f->makeMaterialControllers();
    EXPECT_EQ(f->materialCtrls().size(), 5u);
    auto* group = dynamic_cast<TXMaterialAssignmentFolderEnclosedGroupController*>(f->group());
    ASSERT_NE(group, nullptr);
    const int before = root.will;
    group->reset();
    for (TXTextInput* layer : {a, b}) {
        EXPECT_EQ(layer->getStyleList().front()->getNumberOfMaterials(), 1u);
        EXPECT_EQ(facetsOf(layer->getStyleList().front()->getMaterials()[0]), 31u);
        EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u);
    }
    EXPECT_TRUE(f->inhibitUpdates());
    EXPECT_EQ(root.will, before + 1) << "one material change";
}


// Inside the host the image pickers are hidden, so a distress layer offers
// its custom-bumps type only while its bump image names an image node.
TEST_F(TXMaterialEditorTest, InsideTheHostCustomBumpsNeedAnImageAndThePickerIsHidden)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    auto* distress = dynamic_cast<QVMaterialDistressLayer*>(
        QVMaterialDistressLayer_Factory::getInstance()->createChannel(KWString("Wear"), QVChannelBase::nextID()));
    ASSERT_NE(distress, nullptr);
    distress->setDistressType(QVMaterialDistressLayer::kCustomBumps);
    material.appendLayer(distress);
    ASSERT_NE(distress->bumpMapImageChannel(), nullptr);

    struct Hosting {
        QVApplication& app;
        explicit Hosting(QVApplication& a) : app(a) { app.hosted = true; }
        ~Hosting() { app.hosted = false; }
    } hosting(_app);
    TXMaterialController editor(&material, &context);
    auto* folder = dynamic_cast<TXMaterialLayerFolderGroupController*>(editor.getControllerForLayerChan(distress));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(folder->labelController(), nullptr);
    editor.updateShowHideStateForMaterialLayerChannel(distress);
    EXPECT_FALSE(distress->bumpMapImageChannel()->testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(distress->bumpMapImageChannel()->getImage().testFlag(kQVChannelFlagHiddenForNow))
        << "the host brings its own media: no picker";
    const QVChannelEnum* types = folder->labelController()->layerTypeChan();
    ASSERT_NE(types, nullptr);
    int index = QVMaterialDistressLayer::kCustomBumps;
    if (types->hasTags())
        for (std::uint32_t i = 0; i < types->getNumberOfStrings(); ++i)
            if (types->getTag(i) == QVMaterialDistressLayer::kCustomBumps)
                index = static_cast<int>(i);
    EXPECT_FALSE(folder->labelController()->validateMenuItem(index)) << "no image node named";
}

} // namespace txmaterialeditor_test

namespace txmaterialeditor_test {

// The inner group finds a layer's folder by the layer or by its place in the
// stack, and hands another material's layers to the folders one by one
// while the stacks match.
TEST_F(TXMaterialEditorTest, TheInnerGroupFindsLayerFoldersAndTakesAnotherStackOnlyOfItsSize)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& mine = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& theirs = layered(b->getStyleList().front(), 0);
    for (QVLayeredMaterial* m : {&mine, &theirs})
        for (const char* name : {"Top", "Bottom"})
            m->appendLayer(newSubstanceLayer(name));
    TXMaterialController editor(&mine, &context);
    TXMaterialInnerGroupController* inner = editor.enclosedGroup();
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->controllers().size(), 3u + mine.getNumberOfLayers());
    for (std::size_t i = 0; i < mine.getNumberOfLayers(); ++i) {
        QVViewController* folder = inner->controllerForMaterialLayerAtIndex(i);
        ASSERT_NE(folder, nullptr) << i;
        EXPECT_EQ(folder, inner->controllers()[i + 3].get()) << "after the notice, the add row and the options";
        EXPECT_EQ(folder->channel(), mine.getLayer(i)) << i;
        EXPECT_EQ(inner->controllerForMaterialLayer(mine.getLayer(i)), folder) << i;
    }
    EXPECT_EQ(inner->controllerForMaterialLayerAtIndex(mine.getNumberOfLayers()), nullptr);
    EXPECT_EQ(inner->controllerForMaterialLayer(theirs.getLayer(0)), nullptr) << "another material's layer";
    EXPECT_EQ(inner->controllerForMaterialLayer(nullptr), nullptr);

    // Same size: each folder takes the other material's layer at its place.
    ASSERT_TRUE(inner->addOrResetAssociatedMaterialLayersFolder(&theirs.getLayersFolder(), true, false, true));
    for (std::size_t i = 0; i < mine.getNumberOfLayers(); ++i) {
        const std::vector<QVChannelBase*>& list = inner->controllerForMaterialLayerAtIndex(i)->associatedChannelList();
        ASSERT_EQ(list.size(), 1u) << i;
        EXPECT_EQ(list[0], theirs.getLayer(i)) << i;
    }
    // Another size: refused before anything is associated.
    theirs.appendLayer(newSubstanceLayer("Third"));
    TXMaterialController fresh(&mine, &context);
    EXPECT_FALSE(fresh.enclosedGroup()->addOrResetAssociatedMaterialLayersFolder(&theirs.getLayersFolder(), true,
                                                                                 false, true));
    EXPECT_TRUE(fresh.enclosedGroup()->controllerForMaterialLayerAtIndex(0)->associatedChannelList().empty());
    EXPECT_FALSE(fresh.enclosedGroup()->addOrResetAssociatedMaterialLayersFolder(nullptr, true, false, true));
}

TEST_F(TXMaterialEditorTest, OneLayerFolderTakesAnotherMaterialsLayerOnlyOfItsOwnKind)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& mine = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& theirs = layered(b->getStyleList().front(), 0);
    const std::size_t first = mine.getNumberOfLayers();
    ASSERT_EQ(theirs.getNumberOfLayers(), first);
    mine.appendLayer(newSubstanceLayer("Top"));
    theirs.appendLayer(newSubstanceLayer("Same kind"));
    mine.appendLayer(newSubstanceLayer("Bottom"));
    theirs.appendLayer(txtest::newSamplePaint(txtest::SamplePaint::smoothLatex));
    TXMaterialController editor(&mine, &context);
    TXMaterialInnerGroupController* inner = editor.enclosedGroup();
    ASSERT_NE(inner, nullptr);
    QVViewController* top = inner->controllerForMaterialLayerAtIndex(first);
    QVViewController* bottom = inner->controllerForMaterialLayerAtIndex(first + 1);
    ASSERT_TRUE(top && bottom);

    // A layer of the folder's kind is added to it; the folder is the answer.
    EXPECT_EQ(editor.addOrResetAssociatedLayeredMaterial(theirs.getLayer(first), first, true, false, true), top);
    ASSERT_EQ(top->associatedChannelList().size(), 1u);
    EXPECT_EQ(top->associatedChannelList()[0], theirs.getLayer(first));
    // A paint for a substance's folder, a folder past the last, no layer:
    // refused, nothing associated.
    EXPECT_EQ(editor.addOrResetAssociatedLayeredMaterial(theirs.getLayer(first + 1), first + 1, true, false, true),
              nullptr);
    EXPECT_TRUE(bottom->associatedChannelList().empty());
    EXPECT_EQ(editor.addOrResetAssociatedLayeredMaterial(theirs.getLayer(first), first + 2, true, false, true),
              nullptr);
    EXPECT_EQ(editor.addOrResetAssociatedLayeredMaterial(nullptr, first, true, false, true), nullptr);
    // The whole stack goes the same way: the paint stops it at its folder.
    TXMaterialController fresh(&mine, &context);
    EXPECT_FALSE(fresh.enclosedGroup()->addOrResetAssociatedMaterialLayersFolder(&theirs.getLayersFolder(), true,
                                                                                 false, true));
    EXPECT_TRUE(fresh.enclosedGroup()->controllerForMaterialLayerAtIndex(first + 1)->associatedChannelList().empty());
}

TEST_F(TXMaterialEditorTest, SelectedLayersAnswerWithTheirFolderHeadingsAndTheFolderAsksTheFacetsEditor)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    // Two layers more, so that the editor has at least two folders.
    for (const char* name : {"Top", "Bottom"})
        layered(a->getStyleList().front(), 0).appendLayer(newSubstanceLayer(name));
    RootController root(&context);
    root.addController(folderFor({a}), false);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_TRUE(material && material->getNumberOfLayers() >= 2);
    const std::size_t count = material->getNumberOfLayers();
    for (std::size_t i = 0; i < count; ++i)
        material->getLayer(i)->setFlag(kQVChannelFlagSelected, false);

    // Nothing selected: the kit's search finds nothing.
    std::vector<QVViewController*> none;
    editor->getSelectedControllers(none, false);
    EXPECT_TRUE(none.empty());
    // Layers 0 and the last selected: their headings, in the stack's order,
    // whatever the search.
    material->getLayer(0)->setFlag(kQVChannelFlagSelected);
    material->getLayer(count - 1)->setFlag(kQVChannelFlagSelected);
    std::vector<QVViewController*> expected;
    for (std::size_t i : {std::size_t(0), count - 1}) {
        QVFolderLabelController* heading = TXMaterialController::chanFolderControllerForLayerController(
            editor->getControllerForLayerChan(material->getLayer(i)));
        ASSERT_NE(heading, nullptr) << i;
        expected.push_back(heading);
    }
    for (bool shallow : {false, true}) {
        std::vector<QVViewController*> selected;
        editor->getSelectedControllers(selected, shallow);
        EXPECT_EQ(selected, expected) << shallow;
        // The assignment folder hands the question to the editor of its
        // facet selection.
        std::vector<QVViewController*> fromFolder;
        f->getSelectedControllers(fromFolder, shallow);
        EXPECT_EQ(fromFolder, expected) << shallow;
    }
}

TEST_F(TXMaterialEditorTest, TheParameterMenuDuplicatesTheMaterialFromTheEditorAndItsSwatchRow)
{
    TXTextInput* a = addLayer("A");
    RootController root(&context);
    TXTextStyle& style = *a->getStyleList().front();
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    root.addController(std::make_unique<TXMaterialController>(&material, &context), false);
    auto* editor = dynamic_cast<TXMaterialController*>(root.controllers().back().get());
    ASSERT_NE(editor, nullptr);
    const std::string title = QVLocalizedString(KWString("Anim Menu Material Duplicate")).toUTF8();
    EXPECT_NE(title, "Anim Menu Material Duplicate") << "the key has a text";

    // The editor's items end with the duplicate item and a separator.
    ui::Menu menu;
    editor->addCustomItemsToParameterPulldown(menu);
    ASSERT_EQ(menu.items().size(), 2u);
    ui::MenuItem* duplicate = menu.items()[0].get();
    EXPECT_EQ(duplicate->title(), title);
    EXPECT_EQ(duplicate->command(), kTXDuplicateMaterialCommand);
    EXPECT_TRUE(menu.items()[1]->isSeparator());
    ASSERT_NE(duplicate->target(), nullptr);
    const int will = root.will;
    EXPECT_TRUE(duplicate->target()->perform(duplicate->command(), duplicate));
    EXPECT_EQ(style.getNumberOfMaterials(), 2u);
    EXPECT_EQ(root.will, will + 1);

    // The swatch row gives the editor's items and none of its own; without
    // an editor it has none.
    TXMaterialLabelCtlr row(material.getRootChannel(), &context);
    ui::Menu none;
    row.addCustomItemsToParameterPulldown(none);
    EXPECT_TRUE(none.items().empty());
    row.setMaterialController(editor);
    ui::Menu served;
    row.addCustomItemsToParameterPulldown(served);
    ASSERT_EQ(served.items().size(), 2u);
    EXPECT_EQ(served.items()[0]->command(), kTXDuplicateMaterialCommand);
}

TEST_F(TXMaterialEditorTest, TheAddLayerButtonGoesIntoARowsButtonSlotAndOutlivesItsEditorHarmlessly)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    auto editor = std::make_unique<TXMaterialController>(&material, &context);
    // The options heading holds the editor's own button.
    QVFolderLabelController* options =
        TXMaterialController::chanFolderControllerForLayerController(editor->materialOptionsCtrl());
    ASSERT_NE(options, nullptr);
    ASSERT_NE(editor->addLayerButton(), nullptr);
    EXPECT_EQ(options->customButton(), editor->addLayerButton());
    EXPECT_EQ(editor->addLayerButton()->cell().shownTitle(),
              QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8());
    // A borderless, right-aligned small pull-down in the inspector's font,
    // sized to its face: the face, then the add-layer menu's five items.
    {
        WGPopUpButton& b = *editor->addLayerButton();
        EXPECT_TRUE(b.pullsDown());
        EXPECT_FALSE(b.cell().isBordered());
        EXPECT_EQ(b.cell().alignment(), ui::TextAlignment::right);
        EXPECT_EQ(b.cell().controlSize(), WGControlSize::small);
        EXPECT_EQ(b.cell().font(), YNBuildContext::inspectorFont11Regular());
        EXPECT_EQ(b.accessibilityHelp(), "Add Layer");
        EXPECT_EQ(b.toolTip(), QVLocalizedString(KWString("Material Inspector Add Layer Tooltip")).toUTF8());
        EXPECT_EQ(b.frame().height(), 16);
        if (ui::canPaintIntoImage()) {
            EXPECT_GT(b.frame().width(), 24) << "its face's width";
        }
        ASSERT_NE(b.menu(), nullptr);
        const std::shared_ptr<ui::Menu> plain = MakeAddLayerMenu(nullptr);
        ASSERT_EQ(b.menu()->items().size(), plain->items().size() + 1);
        EXPECT_TRUE(b.menu()->items()[0]->command().empty()) << "the face sends nothing";
        for (std::size_t i = 0; i < plain->items().size(); ++i)
            EXPECT_EQ(b.menu()->items()[i + 1]->title(), plain->items()[i]->title()) << i;
    }

    // Another row: the button sits in its slot; the editor's own stays.
    QVViewController row(material.getRootChannel(), &context);
    row.setView(std::make_shared<ui::View>(ui::Rect(0, 0, 300, 24)));
    WGPopUpButton* own = editor->addLayerButton();
    std::shared_ptr<WGPopUpButton> button = editor->addLayerButtonToParameterController(&row, *editor);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(row.rowButton(), button.get());
    EXPECT_EQ(button->frame().maxX(), 300 - 4);
    EXPECT_EQ(editor->addLayerButton(), own);
    EXPECT_EQ(editor->addLayerButtonToParameterController(nullptr, *editor), nullptr);
    // The empty material's row asks the editor holding it for the menu;
    // a row outside any editor has none.
    ASSERT_NE(editor->addNewLayerCtrl(), nullptr);
    ui::View sender(ui::Rect(0, 0, 20, 20));
    std::shared_ptr<ui::Menu> menu = editor->addNewLayerCtrl()->addNewLayer(sender);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->items().empty());
    EXPECT_EQ(menu->items().back()->tag(), kTXAddEmitLayerTag);
    EXPECT_EQ(menu->items().back()->target(), editor->addLayerTarget());
    TXAddNewLayerController alone(material.getRootChannel(), &context);
    EXPECT_EQ(alone.addNewLayer(sender), nullptr);
    // A choice once the editor is gone does nothing.
    editor.reset();
    button->popUp();
    ASSERT_NE(button->pulledMenu(), nullptr);
    button->pulledMenu()->chosen(button->pulledMenu()->items().back().get());
    button->pulledMenu()->closed();
    loop.runUntilIdle();
}

TEST_F(TXMaterialEditorTest, TheTextStyleBehindAnObjectIsSharedWithItsLayer)
{
    TXTextInput* a = addLayer("A");
    const std::shared_ptr<TXTextStyle>& style = a->getStyleList().front();
    EXPECT_EQ(TXTextStylePtrFromObjectManipulator(style.get()), style) << "the layer's own shared style";
    EXPECT_EQ(TXTextStylePtrFromObjectManipulator(a), nullptr) << "a text layer is no style";
    EXPECT_EQ(TXTextStylePtrFromObjectManipulator(nullptr), nullptr);
}

} // namespace txmaterialeditor_test

namespace txmaterialeditor_test {

// A layer folder's rows take the channels of another layer of its structure
// one by one, in the order they were built, the texture transform last.
TEST_F(TXMaterialEditorTest, ALayerFoldersRowsTakeTheChannelsOfAnotherLayerInTheirOrder)
{
    TXRegisterMaterialLayerFolderControllers();
    std::unique_ptr<QVChannelFolder> own(newSubstanceLayer("Own"));
    std::unique_ptr<QVChannelFolder> same(newSubstanceLayer("Same"));
    std::unique_ptr<QVChannelFolder> fewer(newSubstanceLayer("Fewer"));
    ASSERT_TRUE(own && same && fewer);
    QVChannelBase* gone = fewer->getChildren().back();
    fewer->removeDescendant(gone);
    delete gone;
    TXMaterialLayerFolderGroupController folder(own.get(), &context);
    QVViewControllerGroup* rows = folder.group();
    ASSERT_NE(rows, nullptr);
    ASSERT_FALSE(rows->controllers().empty());

    EXPECT_FALSE(folder.addOrResetAssociatedChannelInEnclosedGroup(fewer.get(), *rows, true, false, true))
        << "another number of channels";
    EXPECT_FALSE(folder.addOrResetAssociatedChannelInEnclosedGroup(nullptr, *rows, true, false, true));

    ASSERT_TRUE(folder.addOrResetAssociatedChannel(same.get(), true, false));
    ASSERT_TRUE(folder.addAssociatedChannelsToEnclosedGroup(*rows));
    // Each row edits the counterpart of its own channel, found by place.
    for (const auto& row : rows->controllers()) {
        ASSERT_NE(row->channel(), nullptr);
        const std::vector<QVChannelBase*>& list = row->associatedChannelList();
        ASSERT_FALSE(list.empty()) << row->channel()->getName().toUTF8();
        EXPECT_EQ(list.back()->getID(), row->channel()->getID()) << row->channel()->getName().toUTF8();
        EXPECT_EQ(list.back()->getParent(), same.get());
    }
}


// An editor whose material has layers takes the text-material look: two
// points taller, its layer folders one point below the options on the layer
// background, kept when the rows are laid out again. Without layers the
// kit's layout stands.
TEST_F(TXMaterialEditorTest, AnEditorWithLayersSetsItsFoldersOnePointLowerAndGrowsByTwo)
{
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& bare = layered(b->getStyleList().front(), 0);
    // A text's material starts with its default layer, which its 2D look has
    // already made its own: take every layer out for a bare stack.
    while (bare.getNumberOfLayers() > 0)
        bare.deleteLayer(0);
    ASSERT_EQ(bare.getNumberOfLayers(), 0u);
    TXMaterialController plain(&bare, &context);
    EXPECT_FALSE(plain.isTextMaterialContainer());
    ASSERT_NE(plain.enclosedGroup(), nullptr);
    EXPECT_FALSE(plain.enclosedGroup()->isMaterialLayerBackground());
    ASSERT_NE(plain.outerGroupCtrl(), nullptr);
    EXPECT_DOUBLE_EQ(plain.view()->frame().height(), plain.outerGroupCtrl()->view()->frame().height());

    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    while (material.getNumberOfLayers() > 0)
        material.deleteLayer(0);
    material.appendLayer(newSubstanceLayer("Substance"));
    material.appendLayer(newSubstanceLayer("Substance 2"));
    TXMaterialController editor(&material, &context);
    EXPECT_TRUE(editor.isTextMaterialContainer());
    TXMaterialInnerGroupController* inner = editor.enclosedGroup();
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isMaterialLayerBackground());
    ASSERT_EQ(editor.materialLayerCtrls().size(), 2u);
    ASSERT_NE(editor.materialOptionsCtrl(), nullptr);
    ASSERT_FALSE(editor.materialOptionsCtrl()->view()->isHidden());
    auto checkLayout = [&](const char* when) {
        SCOPED_TRACE(when);
        const ui::Rect options = editor.materialOptionsCtrl()->view()->frame();
        const ui::Rect first = editor.materialLayerCtrls()[0]->view()->frame();
        const ui::Rect second = editor.materialLayerCtrls()[1]->view()->frame();
        EXPECT_DOUBLE_EQ(first.minY(), options.maxY() + 1);
        EXPECT_DOUBLE_EQ(second.minY(), first.maxY());
        EXPECT_DOUBLE_EQ(inner->view()->frame().height(), second.maxY());
        EXPECT_DOUBLE_EQ(editor.view()->frame().height(), editor.outerGroupCtrl()->view()->frame().height() + 2);
    };
    checkLayout("built");
    inner->restack();
    checkLayout("laid out again");
    // A folder folding moves the ones below and keeps the point.
    const double unfolded = editor.materialLayerCtrls()[0]->view()->frame().height();
    editor.materialLayerCtrls()[0]->twiddle();
    EXPECT_LT(editor.materialLayerCtrls()[0]->view()->frame().height(), unfolded);
    checkLayout("folded");
    inner->restack();
    checkLayout("after folding the first layer");
}

// The assignment folder lays each layer and options heading out for its own
// width after building: a heading made wider gets its add button back at the
// right edge.
TEST_F(TXMaterialEditorTest, FixingLabelSizesPutsEachHeadingsAddButtonAtItsRightEdge)
{
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    while (material.getNumberOfLayers() > 0)
        material.deleteLayer(0);
    material.appendLayer(newSubstanceLayer("Substance"));
    TXMaterialController editor(&material, &context);
    std::vector<QVFolderLabelController*> headings;
    for (QVViewController* folder : {editor.materialLayerCtrls().front(), editor.materialOptionsCtrl()})
        headings.push_back(TXMaterialController::chanFolderControllerForLayerController(folder));
    for (QVFolderLabelController* heading : headings) {
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(heading->customButton(), nullptr);
        const ui::Rect f = heading->view()->frame();
        heading->view()->setFrame(ui::Rect(f.minX(), f.minY(), f.width() + 40, f.height()));
        EXPECT_LT(heading->customButton()->frame().maxX(), heading->view()->bounds().maxX() - 40);
    }
    editor.fixLabelParamSizes();
    for (QVFolderLabelController* heading : headings) {
        EXPECT_DOUBLE_EQ(heading->customButton()->frame().maxX(), heading->view()->bounds().maxX() - 4);
    }
}

// The material's heading keeps its disclosure triangle when its folder
// asks to hide it; a plain folder heading hides it.
TEST_F(TXMaterialEditorTest, TheMaterialsHeadingKeepsItsDisclosureTriangle)
{
    TXTextInput* a = addLayer("A");
    QVMaterialBase* material = a->getStyleList().front()->getMaterials()[0];
    auto* root = dynamic_cast<QVChannelFolder*>(material->getRootChannel());
    ASSERT_NE(root, nullptr);
    QVChanFolderController plainFolder(root, &context);
    auto* plain = dynamic_cast<QVFolderLabelController*>(plainFolder.heading());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->disclosureButton(), nullptr);
    plainFolder.setIsDisclosureButtonHidden(true);
    EXPECT_TRUE(plain->disclosureButton()->isHidden());
    plainFolder.setIsDisclosureButtonHidden(false);
    EXPECT_FALSE(plain->disclosureButton()->isHidden());

    QVChanFolderController materialFolder(root, &context, std::make_unique<TXMaterialLabelCtlr>(root, &context));
    auto* label = dynamic_cast<TXMaterialLabelCtlr*>(materialFolder.heading());
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->disclosureButton(), nullptr);
    const bool hiddenBefore = label->disclosureButton()->isHidden();
    materialFolder.setIsDisclosureButtonHidden(true);
    EXPECT_EQ(label->disclosureButton()->isHidden(), hiddenBefore);
}

} // namespace txmaterialeditor_test

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrRoot.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/DragSession.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/Window.h>

namespace txmaterialeditor_test {
namespace {

bool txmeIsColour(const ui::Image& picture, int x, int y, const ui::Color& colour)
{
    const std::uint8_t* p = picture.row(y) + 4 * x;
    auto near = [](std::uint8_t byte, double component) {
        return std::abs(static_cast<int>(byte) - static_cast<int>(std::lround(component * 255))) <= 2;
    };
    return near(p[0], colour.red) && near(p[1], colour.green) && near(p[2], colour.blue);
}

int txmeCountColour(const ui::Image& picture, const ui::Rect& r, const ui::Color& colour)
{
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.minY())); y < std::min(picture.pixelHeight(), static_cast<int>(r.maxY())); ++y)
        for (int x = std::max(0, static_cast<int>(r.minX())); x < std::min(picture.pixelWidth(), static_cast<int>(r.maxX())); ++x)
            n += txmeIsColour(picture, x, y, colour) ? 1 : 0;
    return n;
}

} // namespace

// A row view draws the selection colour behind its subviews only while it
// both always draws its highlight and is selected; a material layer's view
// carries a one-point line along its bottom edge in the separator's colour,
// over the highlight.
TEST_F(TXMaterialEditorTest, ARowDrawsItsHighlightWhenSelectedAndALayerItsBottomLine)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    const ui::Color ground = ui::Color::white(0.0);
    const ui::Color highlight = QVFlippedView::selectionHighlightColor();
    const ui::Color line = QVFlippedView::secondarySeparatorColor();
    struct Case {
        const char* name;
        bool always, selected, layer;
        ui::Color middle, bottom;
    };
    const Case cases[] = {
        {"plain", false, false, false, ground, ground},
        {"selected without the switch", false, true, false, ground, ground},
        {"the switch, not selected", true, false, false, ground, ground},
        {"the switch and selected", true, true, false, highlight, highlight},
        {"a layer", false, false, true, ground, line},
        {"a selected layer with the switch", true, true, true, highlight, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Window shown(application, ui::Rect(0, 0, 40, 12));
        shown.setBackgroundColor(ground);
        auto row = std::make_shared<QVFlippedView>(ui::Rect(0, 0, 40, 12));
        row->setAlwaysDrawsSelectionHighlight(c.always);
        row->setIsSelected(c.selected);
        row->setIsMaterialLayer(c.layer);
        EXPECT_EQ(row->alwaysDrawsSelectionHighlight(), c.always);
        EXPECT_EQ(row->isSelected(), c.selected);
        EXPECT_EQ(row->isMaterialLayer(), c.layer);
        shown.setContentView(row);
        const ui::Image picture = ui::offscreen::renderToImage(shown);
        ASSERT_EQ(picture.pixelHeight(), 12);
        for (const int x : {0, 20, 39}) {
            EXPECT_TRUE(txmeIsColour(picture, x, 0, c.middle)) << "top row, x " << x;
            EXPECT_TRUE(txmeIsColour(picture, x, 6, c.middle)) << "middle, x " << x;
            EXPECT_TRUE(txmeIsColour(picture, x, 10, c.middle)) << "above the bottom row, x " << x;
            EXPECT_TRUE(txmeIsColour(picture, x, 11, c.bottom)) << "bottom row, x " << x;
        }
    }
}

// Every layer folder's heading always draws its selection highlight and
// follows its layer's selection (flag 0x1) on update; the folders are marked
// material layers and the options are not. Drawn, the selected layer's
// heading shows the highlight and the other heading none.
TEST_F(TXMaterialEditorTest, LayerHeadingsDrawTheSelectionHighlightOfTheirSelectedLayer)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* a = addLayer("A");
    QVLayeredMaterial& material = layered(a->getStyleList().front(), 0);
    while (material.getNumberOfLayers() > 0)
        material.deleteLayer(0);
    material.appendLayer(newSubstanceLayer("Substance"));
    material.appendLayer(newSubstanceLayer("Substance 2"));
    const ui::Color highlight = QVFlippedView::selectionHighlightColor();
    struct Case {
        const char* name;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {"none", {false, false}},
        {"the first", {true, false}},
        {"the second", {false, true}},
        {"both", {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 2; ++i) {
            if (c.selected[i])
                material.getLayer(i)->setFlag(0x1);
            else
                material.getLayer(i)->resetFlag(0x1);
        }
        TXMaterialController editor(&material, &context);
        ASSERT_EQ(editor.materialLayerCtrls().size(), 2u);
        auto* options = dynamic_cast<QVFlippedView*>(editor.materialOptionsCtrl()->view());
        ASSERT_NE(options, nullptr);
        EXPECT_FALSE(options->isMaterialLayer());
        auto* optionsFolder = dynamic_cast<QVFolderGroupController*>(editor.materialOptionsCtrl());
        ASSERT_NE(optionsFolder, nullptr);
        auto* optionsHeading = dynamic_cast<QVFlippedView*>(optionsFolder->heading()->view());
        EXPECT_FALSE(optionsHeading && optionsHeading->alwaysDrawsSelectionHighlight());
        std::vector<QVFlippedView*> headings;
        for (std::size_t i = 0; i < 2; ++i) {
            QVViewController* folder = editor.materialLayerCtrls()[i];
            auto* view = dynamic_cast<QVFlippedView*>(folder->view());
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->isMaterialLayer());
            auto* rows = dynamic_cast<QVFolderGroupController*>(folder);
            ASSERT_NE(rows, nullptr);
            ASSERT_NE(rows->heading(), nullptr);
            auto* heading = dynamic_cast<QVFlippedView*>(rows->heading()->view());
            ASSERT_NE(heading, nullptr);
            EXPECT_EQ(heading->superview(), view) << "the heading stays in its folder's view";
            EXPECT_TRUE(heading->alwaysDrawsSelectionHighlight());
            EXPECT_EQ(heading->isSelected(), c.selected[i]) << "layer " << i << " as built";
            headings.push_back(heading);
        }
        // The selection turned over, then the editor updated: the headings follow.
        for (std::size_t i = 0; i < 2; ++i) {
            if (c.selected[i])
                material.getLayer(i)->resetFlag(0x1);
            else
                material.getLayer(i)->setFlag(0x1);
        }
        editor.update();
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(headings[i]->isSelected(), !c.selected[i]) << "layer " << i << " after the update";
        // Back as the case has it, and drawn.
        for (std::size_t i = 0; i < 2; ++i) {
            if (c.selected[i])
                material.getLayer(i)->setFlag(0x1);
            else
                material.getLayer(i)->resetFlag(0x1);
        }
        editor.update();
        const double width = std::ceil(editor.view()->frame().width());
        const double height = std::ceil(editor.view()->frame().height());
        ui::Window shown(application, ui::Rect(0, 0, width, height));
        shown.setBackgroundColor(ui::Color::white(0.18));
        editor.view()->setFrame(ui::Rect(0, 0, width, height));
        shown.setContentView(editor.sharedView());
        const ui::Image picture = ui::offscreen::renderToImage(shown);
        for (std::size_t i = 0; i < 2; ++i) {
            const ui::Rect r = headings[i]->convertRectToWindow(headings[i]->bounds());
            ASSERT_GT(r.width() * r.height(), 0);
            const int lit = txmeCountColour(picture, r, highlight);
            if (c.selected[i])
                EXPECT_GT(lit, r.width() * r.height() / 4) << "layer " << i << "'s heading is highlighted";
            else
                EXPECT_EQ(lit, 0) << "layer " << i << "'s heading is not";
        }
        for (std::size_t i = 0; i < 2; ++i)
            material.getLayer(i)->resetFlag(0x1);
    }
}


/// A pane root that answers the material bracket (counted), as the text
/// inspector's panes do.
class SelectionRoot final : public QVViewCtlrRoot, public TXMaterialControllerDelegate {
public:
    explicit SelectionRoot(YNBuildContext* context)
        : QVViewCtlrRoot(std::make_shared<QVInspectorKeyView>(ui::Rect(0, 0, 400, 0)), context)
    {
        static_cast<QVInspectorKeyView*>(view())->setRootCtlr(this);
    }
    void willChangeMaterial() override { ++will; }
    void didChangeMaterial(bool) override { ++did; }
    void update() override {}
    void rebuildInspector() override {}
    void setInhibitUpdates(bool) override {}
    bool isInhibitingUpdates() override { return false; }
    void reassociateAllStyles() override {}
    void didCreateNewMaterialLayerControllers() override {}
    int will = 0, did = 0;
};

/// A mouse event at the centre of a view, with keys.
ui::Event txmeMouse(ui::EventType type, const ui::View& view, unsigned modifiers = 0, double dx = 0)
{
    ui::Event e;
    e.type = type;
    e.clickCount = type == ui::EventType::leftMouseDragged ? 0 : 1;
    e.modifierFlags = modifiers;
    const ui::Point p = view.convertToWindow(ui::Point{view.bounds().width() / 2 + dx, view.bounds().height() / 2});
    e.locationInWindow = p;
    return e;
}

// A click on a layer heading's name selects that layer in every text layer
// the editor shows, the heading draws it and the pane's document view takes
// the keyboard; a plain click on another heading moves the selection there
// (the first layer deselected in both), Shift adds to it and takes out
// again. The pane root's Delete (the edit menu's) removes the selected
// layers from both materials as one material change. A drag from a selected
// heading puts one layer per text layout on the drag board.
TEST_F(TXMaterialEditorTest, AClickedLayerHeadingSelectsTheLayerThatDeleteAndADragTake)
{
    TXRegisterMaterialLayerFolderControllers();
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& ma = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& mb = layered(b->getStyleList().front(), 0);
    ASSERT_NO_FATAL_FAILURE(addTopAndBottomLayers({a, b}));
    ASSERT_EQ(ma.getNumberOfLayers(), mb.getNumberOfLayers());
    const std::size_t before = ma.getNumberOfLayers();
    QVChannelBase* topA = ma.getLayer(before - 2);
    QVChannelBase* topB = mb.getLayer(before - 2);
    QVChannelBase* bottomA = ma.getLayer(before - 1);
    QVChannelBase* bottomB = mb.getLayer(before - 1);
    QVYtViewCtlrDelegate delegate(doc.getDocument()->getScene());
    SelectionRoot root(&context);
    root.setDelegate(&delegate);
    root.addController(folderFor({a, b}), true);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    ui::Window shown(application, ui::Rect(0, 0, 400, 1200));
    shown.setContentView(root.sharedView());
    auto headingOf = [&](QVChannelBase* layer) {
        QVViewController* folder = editor->getControllerForLayerChan(layer);
        return folder ? TXMaterialController::chanFolderControllerForLayerController(folder) : nullptr;
    };
    QVFolderLabelController* top = headingOf(topA);
    QVFolderLabelController* bottom = headingOf(bottomA);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top->labelText(), nullptr);
    ASSERT_NE(bottom->labelText(), nullptr);
    auto flags = [](std::initializer_list<QVChannelBase*> layers) {
        std::vector<bool> out;
        for (QVChannelBase* l : layers)
            out.push_back(l->testFlag(kQVChannelFlagSelected));
        return out;
    };
    auto highlighted = [](QVViewController* heading) {
        auto* v = dynamic_cast<QVFlippedView*>(heading->view());
        return v && v->isSelected();
    };

    top->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *top->labelText()));
    top->labelText()->mouseUp(txmeMouse(ui::EventType::leftMouseUp, *top->labelText()));
    EXPECT_EQ(flags({topA, topB, bottomA, bottomB}), (std::vector<bool>{true, true, false, false}))
        << "the clicked layer, in both text layers";
    EXPECT_TRUE(highlighted(top));
    EXPECT_FALSE(highlighted(bottom));
    EXPECT_EQ(shown.firstResponder(), root.view()) << "the pane's document view takes the keyboard";

    bottom->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *bottom->labelText()));
    bottom->labelText()->mouseUp(txmeMouse(ui::EventType::leftMouseUp, *bottom->labelText()));
    EXPECT_EQ(flags({topA, topB, bottomA, bottomB}), (std::vector<bool>{false, false, true, true}))
        << "a plain click moves the selection";
    EXPECT_FALSE(highlighted(top));
    EXPECT_TRUE(highlighted(bottom));

    top->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *top->labelText(), ui::kShiftKeyMask));
    EXPECT_EQ(flags({topA, topB, bottomA, bottomB}), (std::vector<bool>{true, true, true, true})) << "Shift adds";
    top->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *top->labelText(), ui::kCommandKeyMask));
    EXPECT_EQ(flags({topA, topB, bottomA, bottomB}), (std::vector<bool>{false, false, true, true}))
        << "and takes out again";

    // A drag of 10 points from the selected heading: one layer per text
    // layout on the drag board; cancelled, nothing moves.
    bottom->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *bottom->labelText()));
    bottom->labelText()->mouseDragged(txmeMouse(ui::EventType::leftMouseDragged, *bottom->labelText(), 0, 2));
    EXPECT_EQ(bottom->dragSession(), nullptr) << "not yet a drag";
    bottom->labelText()->mouseDragged(txmeMouse(ui::EventType::leftMouseDragged, *bottom->labelText(), 0, 10));
    ui::DragSession* session = bottom->dragSession();
    ASSERT_NE(session, nullptr) << "the heading's drag";
    EXPECT_EQ(&session->pasteboard(), &rt::Pasteboard::drag());
    std::unique_ptr<QVPasteList> dragged = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->size(), 2u) << "the layer of each text layer";
    session->cancel();
    loop.runUntilIdle();
    EXPECT_EQ(bottom->dragSession(), nullptr);
    EXPECT_EQ(ma.getLayer(before - 1), bottomA);

    // The edit menu's Delete, sent to the pane's document view: the selected
    // layers go from both materials, in one change.
    const int will = root.will, did = root.did;
    ASSERT_NE(shown.firstResponder(), nullptr);
    EXPECT_TRUE(shown.firstResponder()->perform("delete:", nullptr));
    EXPECT_EQ(root.will, will + 1);
    EXPECT_EQ(root.did, did + 1);
    ASSERT_EQ(ma.getNumberOfLayers(), before - 1);
    ASSERT_EQ(mb.getNumberOfLayers(), before - 1);
    EXPECT_EQ(ma.getLayer(before - 2), topA) << "the unselected layer stays";
    EXPECT_EQ(mb.getLayer(before - 2), topB);
}

// A selected layer's heading dragged onto another layer's heading: over the
// upper half of that heading the layer goes above it, over the lower half
// below it, in both text layers the editor shows, each drop one undo step.
TEST_F(TXMaterialEditorTest, ALayerHeadingDroppedOnAnotherMovesTheLayerAboveOrBelowIt)
{
    TXRegisterMaterialLayerFolderControllers();
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* a = addLayer("A");
    TXTextInput* b = addLayer("B");
    QVLayeredMaterial& ma = layered(a->getStyleList().front(), 0);
    QVLayeredMaterial& mb = layered(b->getStyleList().front(), 0);
    ASSERT_NO_FATAL_FAILURE(addTopAndBottomLayers({a, b}));
    const std::size_t n = ma.getNumberOfLayers();
    ASSERT_EQ(mb.getNumberOfLayers(), n);
    ASSERT_GE(n, 2u);
    QVChannelBase* topA = ma.getLayer(n - 2);
    QVChannelBase* topB = mb.getLayer(n - 2);
    QVChannelBase* bottomA = ma.getLayer(n - 1);
    QVChannelBase* bottomB = mb.getLayer(n - 1);
    QVYtViewCtlrDelegate delegate(doc.getDocument()->getScene());
    SelectionRoot root(&context);
    root.setDelegate(&delegate);
    root.addController(folderFor({a, b}), true);
    auto* f = dynamic_cast<TXMaterialAssignmentFolderController*>(root.controllers().back().get());
    ASSERT_NE(f, nullptr);
    TXMaterialController* editor = f->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    ui::Window shown(application, ui::Rect(0, 0, 400, 1200));
    shown.setContentView(root.sharedView());
    auto headingOf = [&](QVChannelBase* layer) {
        QVViewController* folder = editor->getControllerForLayerChan(layer);
        return folder ? TXMaterialController::chanFolderControllerForLayerController(folder) : nullptr;
    };
    QVFolderLabelController* top = headingOf(topA);
    QVFolderLabelController* bottom = headingOf(bottomA);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top->labelText(), nullptr);
    ASSERT_NE(bottom->labelText(), nullptr);
    auto order = [&](QVLayeredMaterial& m) { return std::vector<QVChannelBase*>{m.getLayer(n - 2), m.getLayer(n - 1)}; };
    // A point of the heading's label, `fraction` of the heading's height down.
    auto over = [](QVFolderLabelController* heading, double fraction) {
        ui::View* row = heading->view();
        const ui::Rect name = heading->labelText()->frame();
        const ui::Point inRow{name.minX() + name.width() / 2, row->bounds().height() * fraction};
        return row->convertToWindow(inRow);
    };
    auto dragFrom = [&](QVFolderLabelController* heading) -> ui::DragSession* {
        heading->labelText()->mouseDown(txmeMouse(ui::EventType::leftMouseDown, *heading->labelText()));
        heading->labelText()->mouseDragged(txmeMouse(ui::EventType::leftMouseDragged, *heading->labelText(), 0, 10));
        return heading->dragSession();
    };
    EXPECT_EQ(top->dropLocationAt(over(top, 0.25)), 2u) << "before, over the upper half";
    EXPECT_EQ(top->dropLocationAt(over(top, 0.75)), 3u) << "after, over the lower half";
    rt::UndoManager& undo = *doc.getDocument()->getUndoManager();
    undo.removeAllActions();

    // The lower layer onto the upper half of the upper one: it goes above.
    ui::DragSession* session = dragFrom(bottom);
    ASSERT_NE(session, nullptr) << "the heading's drag";
    EXPECT_NE(session->moveTo(shown, over(top, 0.25), 0), ui::kDragOperationNone)
        << "the heading of a material layer takes the layer";
    EXPECT_EQ(session->destinationView(), top->labelText());
    EXPECT_NE(session->drop(), ui::kDragOperationNone);
    loop.runUntilIdle();
    EXPECT_EQ(order(ma), (std::vector<QVChannelBase*>{bottomA, topA})) << "moved above in the first text layer";
    EXPECT_EQ(order(mb), (std::vector<QVChannelBase*>{bottomB, topB})) << "and in the second";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one undo step for both text layers";

    // The same layer, now the upper one, onto the lower half of the other
    // one's heading: it goes below it again.
    session = dragFrom(bottom);
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->moveTo(shown, over(top, 0.75), 0), ui::kDragOperationNone);
    EXPECT_NE(session->drop(), ui::kDragOperationNone);
    loop.runUntilIdle();
    EXPECT_EQ(order(ma), (std::vector<QVChannelBase*>{topA, bottomA})) << "moved below";
    EXPECT_EQ(order(mb), (std::vector<QVChannelBase*>{topB, bottomB}));
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 2u);

    // Each Ctrl+Z takes one drop back in both text layers (the undo brings
    // the layers back as copies with their identifiers).
    const std::vector<std::uint32_t> topThenBottom{topA->getID(), bottomA->getID()};
    const std::vector<std::uint32_t> bottomThenTop{bottomA->getID(), topA->getID()};
    ASSERT_EQ(topB->getID(), topA->getID());
    ASSERT_EQ(bottomB->getID(), bottomA->getID());
    auto ids = [&](QVLayeredMaterial& m) { return std::vector<std::uint32_t>{m.getLayer(n - 2)->getID(), m.getLayer(n - 1)->getID()}; };
    undo.undo();
    EXPECT_EQ(ids(ma), bottomThenTop) << "the second drop undone";
    EXPECT_EQ(ids(mb), bottomThenTop);
    undo.undo();
    EXPECT_EQ(ids(ma), topThenBottom) << "the first drop undone";
    EXPECT_EQ(ids(mb), topThenBottom);
}

// A type chosen from a layer's heading is one undo step: undone, the subtype
// pop-up lists the subtypes of the type put back, at the subtype it had;
// redone, those of the chosen type again.
TEST_F(TXMaterialEditorTest, UndoingATypeChosenFromTheHeadingPutsBackTheSubtypeItemsOfTheOldType)
{
    TXRegisterMaterialLayerFolderControllers();
    TXTextInput* a = addLayer("A");
    QVMaterialSubstanceLayer* own = topSubstance(a, QVMaterialSubstanceLayer::kPlastic);
    ASSERT_NE(own, nullptr);
    QVChannelEnum& subtypes = *own->getSubTypeChannel();
    subtypes.setValue(kCMTimeZero, 1.0); // Matte plastic
    QVYtViewCtlrDelegate delegate(doc.getDocument()->getScene());
    SelectionRoot root(&context);
    root.setDelegate(&delegate);
    root.addController(std::make_unique<TXMaterialLayerFolderGroupController>(own, &context), true);
    auto* folder = dynamic_cast<TXMaterialLayerFolderGroupController*>(root.controllers().back().get());
    ASSERT_NE(folder, nullptr);
    TXMaterialLayerFolderLabelController* label = folder->labelController();
    ASSERT_NE(label, nullptr);
    WGPopUpButton* popUp = label->typeButton();
    ASSERT_NE(popUp, nullptr);
    rt::UndoManager& undo = *doc.getDocument()->getUndoManager();
    undo.removeAllActions();
    label->update();
    const std::string metal = own->getLayerTypeChannel()->getString(QVMaterialSubstanceLayer::kMetal).toUTF8();
    for (int i = 0; i < popUp->numberOfItems(); ++i)
        if (popUp->itemAtIndex(i)->title() == metal)
            popUp->selectItemAtIndex(i);
    ASSERT_EQ(popUp->titleOfSelectedItem(), metal);
    label->setSubtype();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one undo step";

    struct State {
        const char* after;
        std::int32_t type;
        int subtype;
        const char* items;
        std::size_t count;
    };
    const State states[] = {
        {"chosen", QVMaterialSubstanceLayer::kMetal, 0, "Material Metal Selection Enum", 10},
        {"undone", QVMaterialSubstanceLayer::kPlastic, 1, "Material Plastic Selection Enum", 3},
        {"redone", QVMaterialSubstanceLayer::kMetal, 0, "Material Metal Selection Enum", 10},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.after);
        if (std::string(s.after) == "undone")
            undo.undo();
        else if (std::string(s.after) == "redone")
            undo.redo();
        EXPECT_EQ(typeOf(own), s.type);
        EXPECT_EQ(subtypes.getValueAsInt(kCMTimeZero), s.subtype);
        EXPECT_EQ(subtypes.getStrings(), QVLocalizedString(s.items));
        EXPECT_EQ(subtypes.getNumberOfStrings(), s.count);
    }
}

} // namespace txmaterialeditor_test
