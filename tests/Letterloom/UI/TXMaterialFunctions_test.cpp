// The helpers of the material controls and the material swatch, on text
// layers built in code: facet sets in words, materials found and assigned by
// index, the menus, the facet selection and new names, the reset to one
// default material, the rendered swatch (its size, the render cache, a node
// without a boundary) and the render manager of a swatch's own project.

#include "../TextLayerFixture.h"
#include "../TextMaterialSupport.h"

#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint16.h>
#include <rasterine/Context.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <paneline/YNBuildContext.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace txmaterialfunctions_test {

using txtest::layered;
using txtest::newSubstanceLayer;

// Facets are a five-bit set stored as a number: 1 front, 2 front edge, 4 sides, 8 back edge, 16
// back, so 31 is all five. The value is read at time zero, the time at which addMaterial writes
// it.
std::uint32_t facetsOf(const QVMaterialBase* material)
{
    return static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
}

/// Counts the bracket calls a material change makes.
class RecordingDelegate final : public TXMaterialControllerDelegate {
public:
    // Each recorded callback appends its own token, so one string comparison checks which calls
    // came, in what order and with which argument.
    void willChangeMaterial() override { calls += "will;"; }
    void didChangeMaterial(bool full) override { calls += full ? "did(full);" : "did;"; }
    void update() override {}
    void rebuildInspector() override {}
    void setInhibitUpdates(bool inhibit) override { calls += inhibit ? "inhibit;" : "uninhibit;"; }
    // The answer stays false even after setInhibitUpdates(true), so code that asks this delegate
    // goes on as if no updates were held back.
    bool isInhibitingUpdates() override { return false; }
    void reassociateAllStyles() override {}
    void didCreateNewMaterialLayerControllers() override {}
    std::string calls;
};

/// A wide render node that shows a material's preview object: the
/// material's own preview, framed as a 200 × 100 node.
class WideNode final : public QVImageNode {
public:
    // The inner node is borrowed, not owned, and has to outlive this one. It may be null for a
    // node that is only asked for its bounds or its manipulator.
    WideNode(QVImageNode* inner, double w, double h) : _inner(inner), _w(w), _h(h) {}
    // The rectangle is centred on the origin: a 200 × 100 node starts at (-100, -50). The sizes
    // are passed on unchecked, so a test can also pass zero or negative ones to get a node without
    // a boundary.
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(-_w / 2, -_h / 2, _w, _h); }
    // A material is found through the inner node's manipulator. With a null inner node there is
    // none, which is how a test makes a node that stands for no material.
    QVObjectManipulator* getObjectManipulator() override { return _inner ? _inner->getObjectManipulator() : nullptr; }
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override
    {
        // The inner node is used without a null check, so a WideNode built on null must not reach
        // rendering.
        _inner->buildRenderGraph(params, builder, state);
    }
    KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    double getBlendingGamma() const override { return 1.0; }

private:
    QVImageNode* _inner;
    double _w, _h;
};

// Each test gets its own main loop and a silenced log, both put in place by the constructor and
// taken away by the destructor.
class TXMaterialFunctionsTest : public txtest::TextLayerFixture {
protected:
    TXMaterialFunctionsTest()
    {
        _app.noUI = true;
        rt::MainLoop::install(&loop);
        // The sink that was installed before is kept, so that the destructor can put it back for
        // the tests that follow.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    }
    ~TXMaterialFunctionsTest() override
    {
        // Pending work runs first, while the loop is still installed and the log still silent. The
        // loop is a member and is destroyed only after this body, so it is uninstalled here before
        // it goes away.
        loop.runUntilIdle();
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    /// A 3D text layer of the document's scene.
    TXTextInput* addLayer(QVObjCDocument& doc, const char* text)
    {
        // The layer is handed to the document's scene, and the tests use the returned pointer
        // without deleting it. The document therefore has to stay in scope as long as the layer is
        // used.
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        layer->setText(kCMTimeZero, KWString(text));
        doc.getDocument()->getScene()->addRootNode(layer);
        return layer;
    }
    /// A new material serving facets, at the end of the style's list.
    static QVMaterialBase* addMaterial(TXTextStyle& style, const char* name, std::uint32_t facets)
    {
        QVMaterialBase* m = QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), QVChannelBase::nextID());
        // The facets go straight into the new material's channel before it joins the style.
        // SetActiveMaterial would instead also take those facets away from the other materials of
        // the style.
        m->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
        style.addMaterial(m);
        return m;
    }

    rt::ManualLoop loop;
    rt::Log::Sink sink;
};

TEST_F(TXMaterialFunctionsTest, AFacetSetInWords)
{
    const std::string front = QVLocalizedUTF8("Material Front Facet"), side = QVLocalizedUTF8("Material Side Facet"), back = QVLocalizedUTF8("Material Back Facet");
    struct Row {
        std::uint32_t facets;
        std::string text;
    };
    // No facets and all facets have texts of their own; other sets are listed from the lowest bit
    // up, joined by a comma and a space. So 21 = 1 + 4 + 16 reads front, side, back.
    const Row rows[] = {
        {0, QVLocalizedUTF8("Material No Facet Assignment")},
        {31, QVLocalizedUTF8("Material All Facets")},
        {16, back},
        {5, front + ", " + side},
        {21, front + ", " + side + ", " + back},
        {2 | 8, QVLocalizedUTF8("Material Front Edge Facet") + ", " + QVLocalizedUTF8("Material Back Edge Facet")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StringForFacetAssignment(row.facets).toUTF8(), row.text) << row.facets;
    // The table's texts are real words, not the keys.
    EXPECT_EQ(QVLocalizedUTF8("Material Side Facet"), "Sides");
}

TEST_F(TXMaterialFunctionsTest, AHeadingsPopUpIsSmallInTheInspectorFontRightAlignedAndFlat)
{
    WGPopUpButton popUp(ui::Rect(0, 0, 300, 22));
    // The button starts out regular in size and bordered, the opposite of what is expected later,
    // so the checks below can pass only if the call changed both.
    popUp.cell().setControlSize(WGControlSize::regular);
    EXPECT_TRUE(popUp.cell().isBordered());
    SetUIOfBrickHeaderPopUp(popUp, nullptr);
    const WGPopUpButtonCell& cell = popUp.cell();
    EXPECT_EQ(cell.controlSize(), WGControlSize::small);
    EXPECT_EQ(cell.font(), YNBuildContext::inspectorFont11Regular());
    EXPECT_EQ(cell.font().size, 11);
    EXPECT_EQ(cell.font().weight, 400);
    EXPECT_FALSE(cell.font().italic);
    EXPECT_EQ(cell.alignment(), ui::TextAlignment::right);
    EXPECT_FALSE(cell.isBordered());
}

TEST_F(TXMaterialFunctionsTest, MaterialsAreFoundAndAssignedByIndex)
{
    std::unique_ptr<TXTextLayout> a = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    std::unique_ptr<TXTextLayout> b = laidOutLayer(u"B", "NimbusSans-Bold", 72.0);
    TXTextStyle& sa = *a->getStyleList().front();
    TXTextStyle& sb = *b->getStyleList().front();
    // The style's own material holds index 0, so the one added next gets index 1. The indices used
    // below depend on this.
    ASSERT_EQ(sa.getNumberOfMaterials(), 1u);
    // Both added materials start with no facets, so whatever they serve later comes from the calls
    // under test.
    QVMaterialBase* sides = addMaterial(sa, "Sides", 0);
    QVMaterialBase* other = addMaterial(sb, "Other", 0);

    const TXTextLayoutSet both{a.get(), b.get()};
    // The index counts within the style that holds the material, not across the layers: both added
    // materials are second in their own style and give 1. A material in none of the given layouts
    // gives -1.
    EXPECT_EQ(IndexOfMaterialFromMaterialMenu(sides, both, &sa), 1);
    EXPECT_EQ(IndexOfMaterialFromMaterialMenu(other, both, &sa), 1);  // found in b's style
    EXPECT_EQ(IndexOfMaterialFromMaterialMenu(other, {a.get()}, &sa), -1);

    // Exactly the facets: the other material gives them up.
    SetActiveMaterial(sa, 1, kTXFacetSide | kTXFacetBack);
    // Side and back are 4 + 16 = 20. The first material keeps the rest, 31 - 20 = 11, so no facet
    // is served by two materials of the style.
    EXPECT_EQ(facetsOf(sides), 20u);
    EXPECT_EQ(facetsOf(sa.getMaterials()[0]), 11u);
    // Out of range: a range error and nothing changed.
    EXPECT_THROW(SetActiveMaterial(sa, 2, kTXAllFacets), std::out_of_range);
    // Both materials are compared again because the index has to be checked before the first
    // write; a late check would throw with the facets already half moved.
    EXPECT_EQ(facetsOf(sides), 20u);
    EXPECT_EQ(facetsOf(sa.getMaterials()[0]), 11u);

    // Added to, across both layers, and selected.
    SetExistingMaterialFacetAssignment(1, both, kTXFacetFront);
    // Here the facet joins those already served: 20 + 1 = 21 in the first layer and 0 + 1 = 1 in
    // the second. The first material of the first layer gives up front, 11 - 1 = 10.
    EXPECT_EQ(facetsOf(sides), 21u);
    EXPECT_EQ(facetsOf(other), 1u);
    EXPECT_EQ(facetsOf(sa.getMaterials()[0]), 10u);
    EXPECT_TRUE(sides->isSelected());
    EXPECT_TRUE(other->isSelected());
    // Past a style's list: that style is left alone.
    SetExistingMaterialFacetAssignment(5, both, kTXAllFacets);
    // Both styles have two materials, so index 5 is past the end of each. Unlike
    // SetActiveMaterial, this call does not throw, since styles with lists of different lengths
    // may be handled together.
    EXPECT_EQ(facetsOf(sides), 21u);

    // Two channels of one layer give that layer once.
    TXTextLayoutSet gathered;
    // The style's root and the material's root are different channels of the same layer, so the
    // result shows that both are traced up to their layout and that the set merges the duplicate.
    GetTextLayoutsFromChannels(gathered, sa.getRootChannel(), {sa.getRootChannel(), sides->getRootChannel()});
    EXPECT_EQ(gathered, (TXTextLayoutSet{a.get()}));
    // Emptied so that the first layer, if it is in the next result, was found by the next call and
    // not left over from this one.
    gathered.clear();
    GetTextLayoutsFromMaterialChannels(gathered, sides->getRootChannel(), {other->getRootChannel()});
    EXPECT_EQ(gathered, both);
}

TEST_F(TXMaterialFunctionsTest, TheMenusOfMaterialsAndPresets)
{
    std::unique_ptr<TXTextLayout> a = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    TXTextStyle& style = *a->getStyleList().front();
    // The first material takes front and sides, 1 + 4 = 5, and the one added next gets the
    // remaining 2 + 8 + 16 = 26, so the two divide all 31 between them.
    SetActiveMaterial(style, 0, 5);
    addMaterial(style, "Gold", 26);
    ui::Menu plain, facets;
    AddExistingMaterialsToMenu(style, plain, nullptr, false);
    AddExistingMaterialsToMenu(style, facets, nullptr, true);
    ASSERT_EQ(plain.items().size(), 2u);
    EXPECT_EQ(plain.items()[1]->title(), "Gold");
    // Only the menu built with the last argument true adds the facet words in brackets after the
    // name; the order of the items is that of the style's list in both.
    EXPECT_EQ(facets.items()[1]->title(), "Gold (" + StringForFacetAssignment(26).toUTF8() + ")");
    EXPECT_EQ(facets.items()[0]->command(), kTXSetExistingMaterialCommand);
    // The item carries the material itself, so whoever handles the command can tell which material
    // was chosen without relying on the title, which need not be unique.
    EXPECT_EQ(facets.items()[1]->representedObject(), style.getMaterials()[1]);

    // Folders first, then presets, each in map order; the create-icons
    // preference is back as it was.
    QVLibraryPresetsMap map;
    auto* folder = new QVLibraryPresetsMap();
    // The cast makes the null pointer an entry, that is a preset, and not a folder. Titles, order
    // and submenus come from the map alone, so no real library entry is needed here.
    folder->insert(KWString("Inner"), QVLibraryPresetsMapDatum(static_cast<QVLibraryEntry*>(nullptr)));
    map.insert(KWString("A preset"), QVLibraryPresetsMapDatum(static_cast<QVLibraryEntry*>(nullptr)));
    // The folder's name sorts between the two presets, so plain map order would give A, B, C. The
    // expected B, A, C shows that folders are moved to the front.
    map.insert(KWString("B folder"), QVLibraryPresetsMapDatum(folder));
    map.insert(KWString("C preset"), QVLibraryPresetsMapDatum(static_cast<QVLibraryEntry*>(nullptr)));
    // A known value is set first, so the check after the call can tell a restored preference from
    // one that the menu code left changed.
    QVPreferenceManager::Instance()->setLibraryCreateIcons(false);
    ui::Menu presets;
    AddMaterialPresetsToMenu(map, presets, nullptr);
    EXPECT_FALSE(QVPreferenceManager::Instance()->getLibraryCreateIcons());
    ASSERT_EQ(presets.items().size(), 3u);
    EXPECT_EQ(presets.items()[0]->title(), "B folder");
    ASSERT_TRUE(presets.items()[0]->submenu());
    EXPECT_EQ(presets.items()[0]->submenu()->items().at(0)->title(), "Inner");
    EXPECT_EQ(presets.items()[1]->title(), "A preset");
    EXPECT_EQ(presets.items()[2]->title(), "C preset");
    EXPECT_EQ(presets.items()[2]->command(), kTXLoadPresetCommand);
    // A folder item only opens its submenu; with a command it could be taken for a preset to load.
    EXPECT_TRUE(presets.items()[0]->command().empty());
}

TEST_F(TXMaterialFunctionsTest, FacetSelectionAndNewNames)
{
    QVObjCDocument doc;
    TXTextInput* a = addLayer(doc, "A");
    TXTextStyle& style = *a->getStyleList().front();
    QVMaterialBase* sides = addMaterial(style, "Sides", 0);
    // Sides and back edge, 4 + 8 = 12, a value that differs from the plain front facet 1, so the
    // rows below can tell the two answers apart.
    SetActiveMaterial(style, 1, 12);
    style.selectMaterialAtIndex(1);
    QVChannelEnum& mode = style.getExtrusionProperties().getAssignmentModeChannel();
    struct Row {
        int mode;
        bool selected;
        std::uint32_t want;
    };
    // In mode 0 the answer is front, 1, even with a material selected. In mode 1 it is the
    // selected material's set, 12, and it falls back to 1 once that material is deselected.
    for (const Row& row : {Row{0, true, 1}, Row{1, true, 12}, Row{1, false, 1}}) {
        mode.setValue(kCMTimeZero, row.mode);
        if (row.selected)
            style.selectMaterialAtIndex(1);
        else
            sides->deselect();
        EXPECT_EQ(FacetSelectionForStyle(style), row.want) << row.mode << " " << row.selected;
    }

    // The first material of each style that serves a facet of the set.
    style.getMaterials()[0]->deselect();
    // The last row above left this material deselected, so its selection can come only from this
    // call. Its 12 contains the side bit 4, which the first material gave up when 12 was assigned.
    SetFacetAssignmentInStyles(kTXFacetSide, {&style});
    EXPECT_TRUE(sides->isSelected());

    // One pass over the list, as it comes.
    const std::string D = QVLocalizedUTF8("Material Default Name");
    // Builds materials with the given names in the given order and returns the owners together
    // with a list of plain pointers to them.
    auto named = [](std::vector<std::string> names) {
        std::vector<std::unique_ptr<QVMaterialBase>> made;
        for (const std::string& n : names)
            made.emplace_back(QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(n), QVChannelBase::nextID()));
        std::vector<QVMaterialBase*> list;
        for (auto& m : made) {
            list.push_back(m.get());
        }
        // Moving the vector moves the owners, not the materials they point to, so the pointers in
        // the list stay valid.
        return std::make_pair(std::move(made), list);
    };
    struct NameRow {
        std::vector<std::string> names;
        std::string want;
    };
    const std::string D1 = D + " 1", D2 = D + " 2";
    // The candidate starts as the default name and moves on by one number whenever the current
    // entry equals it. The list D, D 1 gives D 2; the list D 1, D gives D 1, because the pass was
    // already beyond D 1 when that became the candidate.
    for (const NameRow& row : {NameRow{{}, D}, NameRow{{"Gold"}, D}, NameRow{{D, D1}, D2}, NameRow{{D1, D}, D1},
                               NameRow{{D}, D1}}) {
        // The owners have to stay bound while the list is used, since the list only points to
        // their materials.
        auto [owned, list] = named(row.names);
        EXPECT_EQ(NewMaterialName(list).toUTF8(), row.want) << row.names.size();
    }
}

TEST_F(TXMaterialFunctionsTest, ResetLeavesOneDefaultMaterialPerStyle)
{
    QVObjCDocument doc;
    TXTextInput* layer = addLayer(doc, "AB");
    // A mode other than the default, so that the 0 checked after the reset is the work of the
    // reset.
    layer->setMaterialAssignmentModeValue(1);
    TXTextStyle& style = *layer->getStyleList().front();
    addMaterial(style, "Gold", 2);
    addMaterial(style, "Silver", 4);
    // Counted after both materials were added, so this is the number of folders for three
    // materials in the style, which the reset may not exceed.
    const std::size_t sequenceFolders = layer->getSequenceChannels().getNumberOfMaterialFolders();

    RecordingDelegate delegate;
    ResetChannelWithTextLayoutUndo(&delegate, {layer});
    // The string fixes the order: the change is announced first, then updates are held back, and
    // the full notice comes last, when the new materials are in place. Notices per material would
    // show up here as extra tokens.
    EXPECT_EQ(delegate.calls, "will;inhibit;did(full);");
    for (const auto& s : layer->getStyleList()) {
        ASSERT_EQ(s->getNumberOfMaterials(), 1u);
        // One material is left to serve the whole letter, so it has to hold all five facets, 31.
        EXPECT_EQ(facetsOf(s->getMaterials()[0]), 31u);
        EXPECT_TRUE(s->getMaterials()[0]->isSelected());
        EXPECT_EQ(s->getMaterials()[0]->getName().toUTF8(), QVLocalizedUTF8("Material Default Name"));
    }
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u);
    // The old materials' channel sets went, the new one's came.
    EXPECT_LE(layer->getSequenceChannels().getNumberOfMaterialFolders(), sequenceFolders);
    EXPECT_GE(layer->getSequenceChannels().getNumberOfMaterialFolders(), 1u);
}

TEST_F(TXMaterialFunctionsTest, APreviewOfNothingIsEmpty)
{
    std::unique_ptr<TXTextLayout> a = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    TXMaterialRenderNode own(a->getStyleList().front()->getMaterials()[0]);
    QVImageNode* node = &own;
    // No node, no size, or a node without a boundary (size −1 or 0).
    EXPECT_FALSE(MakeMaterialPreviewImage(nullptr, 64, kCMTimeZero));
    EXPECT_FALSE(MakeMaterialPreviewImage(node, 0, kCMTimeZero));
    EXPECT_FALSE(MakeMaterialPreviewImage(node, -5, kCMTimeZero));
    // One node has negative sides, the other a width but no height: a single side without extent
    // is enough to give no image.
    WideNode none(node, -1, -1), flat(node, 200, 0);
    EXPECT_FALSE(MakeMaterialPreviewImage(&none, 64, kCMTimeZero));
    EXPECT_FALSE(MakeMaterialPreviewImage(&flat, 64, kCMTimeZero));
}

TEST_F(TXMaterialFunctionsTest, TheSwatchIsRenderedOnceAndFitsItsSize)
{
    std::string why;
    // Without a GL context the test stops here with the reason, instead of failing later on an
    // empty bitmap.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    QVObjCDocument doc;
    TXTextInput* layer = addLayer(doc, "A");
    TXTextStyle& style = *layer->getStyleList().front();
    QVLayeredMaterial& material = layered(layer->getStyleList().front(), 0);
    // The colour edit further down works on layer 0, so the material has to have at least one
    // layer.
    if (material.getNumberOfLayers() == 0)
        material.appendLayer(newSubstanceLayer("Substance"));
    // Swatches are cached by the material's state: an earlier case may have
    // shown one of a new material in the same state at another size.
    QVCacheManager::Instance()->clearImageCache();

    TXMaterialRenderNode node(&material);
    // A 200 × 100 node at 64 pixels: scale 0.32, 64 × 32.
    WideNode wide(&node, 200, 100);
    std::shared_ptr<KWBitmap> bitmap = MakeMaterialPreviewImage(&wide, 64, kCMTimeZero);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 64);
    EXPECT_EQ(bitmap->getHeight(), 32);
    // Smaller than the size: never enlarged.
    WideNode small(&node, 40, 20);
    bitmap = MakeMaterialPreviewImage(&small, 64, kCMTimeZero);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 40);
    EXPECT_EQ(bitmap->getHeight(), 20);
    // The material's own preview object is lit: some pixel is opaque, and
    // no colour is above its alpha.
    bitmap = MakeMaterialPreviewImage(&node, 48, kCMTimeZero);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 48);
    int opaque = 0;
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        // The address is asked for row by row, so the loop does not depend on how far apart the
        // rows lie in memory.
        const unsigned char* p = bitmap->getRowAddress(y);
        // A pixel is four bytes with alpha last. The colours are premultiplied by alpha, so none
        // of them may exceed it; a larger value would mean that they were written unmultiplied.
        for (int x = 0; x < bitmap->getWidth(); ++x, p += 4) {
            opaque += p[3] == 255;
            ASSERT_LE(p[0], p[3]);
            ASSERT_LE(p[1], p[3]);
            ASSERT_LE(p[2], p[3]);
        }
    }
    // More than a quarter of the 48 × 48 pixels, 576, has to be opaque, so a stray pixel or a thin
    // edge is not enough to pass.
    EXPECT_GT(opaque, 48 * 48 / 4);

    // Two swatches of one state: the second takes the cached image. A
    // changed material renders again.
    auto first = std::make_shared<TXMaterialImagePreview>(ui::Rect(0, 0, 56, 56));
    auto second = std::make_shared<TXMaterialImagePreview>(ui::Rect(0, 0, 56, 56));
    // Taken before any edit, so that the colour change below can be seen to give a different key.
    const KWHash128 before = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
    first->display(&node);
    second->display(&node);
    // Both swatches have the same size and show the same state, so the first display has filled
    // the cache under the key that the second one looks up.
    EXPECT_FALSE(second->lastDisplayRendered());
    EXPECT_FALSE(second->image().isNull());
    EXPECT_EQ(second->image().pixelWidth(), 40);  // 56 less twice the inset of 8
    EXPECT_EQ(second->image().scale(), 2.0);
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(material.getLayer(0));
    ASSERT_NE(substance, nullptr);
    auto* color = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    ASSERT_NE(color, nullptr);
    color->setColor(kCMTimeZero, KWColor(0.1f, 0.9f, 0.2f, 1.0f, KWColorSpaceCache::sRGB()));
    EXPECT_NE(TXMaterialImagePreview::stateHash(&node, kCMTimeZero), before);
    // The changed colour gives a new key with no picture in the cache yet, so this display has to
    // render.
    second->display(&node);
    EXPECT_TRUE(second->lastDisplayRendered());
    // The environment of the style enters the key too.
    const KWHash128 lit = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
    QVChannelEnum& map = style.getExtrusionProperties().getEnvironmentMapSelectionChannel();
    // Switches to a value that differs from the current one whatever that is: 5 becomes 6, and
    // anything else becomes 5. A fixed value could equal the current one and leave the key as it
    // was.
    map.setValue(kCMTimeZero, map.getValueAsInt(kCMTimeZero) == 5 ? 6 : 5);
    EXPECT_NE(TXMaterialImagePreview::stateHash(&node, kCMTimeZero), lit);
    // Not a material: the key of the render parameters alone, no render.
    WideNode notMaterial(nullptr, 200, 100);
    // This node has no manipulator and a null inner node, so the display has to give up before it
    // renders; building the render graph would go through the null pointer.
    second->display(&notMaterial);
    EXPECT_FALSE(second->lastDisplayRendered());
}

// The key a swatch keeps for a material is the key of its whole state: after
// every kind of edit (of the material's tree or its style's environment) and
// at another time it is the one made afresh, and a new one.
TEST_F(TXMaterialFunctionsTest, TheKeptSwatchKeyFollowsEveryEditOfTheMaterial)
{
    QVObjCDocument doc;
    TXTextInput* layer = addLayer(doc, "K");
    TXTextStyle& style = *layer->getStyleList().front();
    QVLayeredMaterial& material = layered(layer->getStyleList().front(), 0);
    material.appendLayer(newSubstanceLayer("Substance"));
    TXMaterialRenderNode node(&material);
    // Layer 0 is looked up again on each use, because the edits below add and delete layers and a
    // pointer kept from the start would not survive the deletion.
    auto substance = [&material] { return dynamic_cast<QVMaterialSubstanceLayer*>(material.getLayer(0)); };
    ASSERT_NE(substance(), nullptr);

    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The order matters: a second layer is added before layer 0 is deleted, so the material is not
    // left without layers, and the edits that use layer 0 come before its deletion.
    const std::vector<Edit> edits = {
        {"a colour", [&] {
             auto* color = dynamic_cast<QVChannelColorNoAlpha*>(substance()->colorChannel());
             color->setColor(kCMTimeZero, KWColor(0.3f, 0.6f, 0.9f, 1.0f, KWColorSpaceCache::sRGB()));
         }},
        {"a keyframe", [&] {
             auto* rgb = dynamic_cast<QVChannelFolder*>(substance()->colorChannel());
             // A failed ASSERT returns only from this lambda, not from the test; the loop below
             // goes on and still compares the keys.
             ASSERT_NE(rgb, nullptr);
             auto* red = dynamic_cast<QVChannel*>(rgb->getChild(0));
             ASSERT_NE(red, nullptr);
             // The keyframe lies at one second while the compared keys are those for time zero.
             // The key has to change all the same, so it covers the channel's animation and not
             // only its current value.
             red->addKeypointAt(CMTimeMake(1, 1));
             red->setValue(CMTimeMake(1, 1), 0.25, true);
         }},
        {"a layer's flag", [&] { substance()->setFlag(0x8000); }},
        {"a layer's name", [&] { substance()->setName(KWString("Renamed")); }},
        {"a layer added", [&] { material.appendLayer(newSubstanceLayer("Second")); }},
        {"a layer deleted", [&] { material.deleteLayer(0); }},
        {"the environment", [&] {
             QVChannelEnum& map = style.getExtrusionProperties().getEnvironmentMapSelectionChannel();
             map.setValue(kCMTimeZero, map.getValueAsInt(kCMTimeZero) == 5 ? 6 : 5);
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const KWHash128 before = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
        EXPECT_EQ(TXMaterialImagePreview::stateHash(&node, kCMTimeZero), before) << "unchanged, the same key";
        edit.apply();
        const KWHash128 after = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
        // The two checks catch different errors: this one a kept key that was not renewed after
        // the edit, the next one a computation that does not see the edit at all.
        EXPECT_EQ(after, TXMaterialImagePreview::computeStateHash(&node, kCMTimeZero));
        EXPECT_NE(after, before);
    }
    // Another time: the key of that time (the environment animated there).
    QVChannelEnum& map = style.getExtrusionProperties().getEnvironmentMapSelectionChannel();
    // A keypoint at zero holds the present value there, so that the different value set at three
    // seconds animates the channel and leaves time zero as it is.
    map.addKeypointAt(kCMTimeZero);
    const CMTime later = CMTimeMake(3, 1);
    map.setValue(later, map.getValueAsInt(kCMTimeZero) == 5 ? 6 : 5);
    const KWHash128 atZero = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
    EXPECT_EQ(TXMaterialImagePreview::stateHash(&node, later), TXMaterialImagePreview::computeStateHash(&node, later));
    EXPECT_NE(TXMaterialImagePreview::stateHash(&node, later), atZero);
    // Asking for the first time again has to give its own key back, not the one kept for the later
    // time.
    EXPECT_EQ(TXMaterialImagePreview::stateHash(&node, kCMTimeZero), atZero);
}

// A swatch shown again from the render cache takes the interface image made
// the first time (the same object, shared by every swatch of that picture);
// a picture put anew under the same key, after the cache dropped the first,
// is shown as itself.
TEST_F(TXMaterialFunctionsTest, ASwatchShownAgainSharesItsImageUntilTheCachedPictureChanges)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    QVObjCDocument doc;
    TXTextInput* layer = addLayer(doc, "B");
    QVLayeredMaterial& material = layered(layer->getStyleList().front(), 0);
    TXMaterialRenderNode node(&material);
    TXMaterialImagePreview first(ui::Rect(0, 0, 56, 56));
    TXMaterialImagePreview second(ui::Rect(0, 0, 56, 56));
    first.display(&node);
    ASSERT_NE(first.swatchImage(), nullptr);
    second.display(&node);
    EXPECT_FALSE(second.lastDisplayRendered());
    // The pointers are compared, not the pixels: both swatches have to hold the very same image
    // object.
    EXPECT_EQ(second.swatchImage(), first.swatchImage()) << "one image for one cached picture";
    first.display(&node);
    EXPECT_EQ(first.swatchImage(), second.swatchImage());

    // The cache's picture replaced by a red one under the same key.
    const KWHash128 key = TXMaterialImagePreview::stateHash(&node, kCMTimeZero);
    QVCacheManager* cache = QVCacheManager::Instance();
    // The old picture is removed first, so that the red one takes its place under an unchanged
    // key. A swatch that went by the key alone would go on showing the old image.
    cache->removeImage(key);
    // 40 × 40 is the picture size of a 56-point swatch, 56 less twice 8.
    auto red = std::make_shared<KWBitmap>(40, 40, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < 40; ++y) {
        unsigned char* p = red->getRowAddress(y);
        for (int x = 0; x < 40; ++x, p += 4)
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    cache->addImage(red, key, TXMaterialImagePreview::kCacheCost, kCMTimeZero);
    // Holding the old image here keeps it alive, so its address cannot be reused by the new one
    // and the pointer comparison below means something.
    const std::shared_ptr<const ui::Image> before = first.swatchImage();
    second.display(&node);
    EXPECT_FALSE(second.lastDisplayRendered());
    ASSERT_NE(second.swatchImage(), nullptr);
    EXPECT_NE(second.swatchImage(), before);
    // Row 20, pixel 20 at four bytes each, is in the middle of the 40 × 40 picture.
    const std::uint8_t* middle = second.swatchImage()->row(20) + 4 * 20;
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 0);
    EXPECT_EQ(second.image().row(20)[4 * 20], 255) << "the copy the view draws is the same picture";
    // The cache is shared by the whole process, so the red picture is taken out before another
    // test with the same material state can be served it.
    cache->removeImage(key);
}

/// Records the swatch's calls to its controller.
class SwatchController final : public TXMaterialImagePreviewControllerIF {
public:
    // Returns an empty menu rather than null, so the swatch has something to hand to its presenter
    // and the call can be counted.
    std::shared_ptr<ui::Menu> materialMenu(int) override
    {
        ++menus;
        return std::make_shared<ui::Menu>();
    }
    void loadPreset(QVPasteList*, TXMaterialImagePreview*) override {}
    void materialImagePreviewViewDidMoveToWindow(TXMaterialImagePreview*) override {}
    // Says that the controller wants to hear of clicks, so that previewWasClicked is expected for
    // each click.
    bool answersPreviewWasClicked() const override { return true; }
    void previewWasClicked(TXMaterialImagePreview*) override { ++clicks; }
    int menus = 0, clicks = 0;
};

TEST_F(TXMaterialFunctionsTest, ClicksHoverAndTheMultipleMaterialsPicture)
{
    auto swatch = std::make_shared<TXMaterialImagePreview>(ui::Rect(0, 0, 56, 56));
    SwatchController controller;
    swatch->setController(&controller);
    int shown = 0;
    // The presenter stands in for the real pop-up: it only counts, so nothing waits for a choice.
    swatch->setMenuPresenter([&](const std::shared_ptr<ui::Menu>&, const ui::Event&) { ++shown; });
    ui::Event click;
    // A click with the command key selects the swatch and is reported, but opens no menu. The
    // plain click after it does all three, which is why the menu counts end at 1 and the click
    // count at 2.
    click.modifierFlags = ui::kCommandKeyMask;
    swatch->mouseDown(click);
    EXPECT_TRUE(swatch->isSelected());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(controller.clicks, 1);
    click.modifierFlags = 0;
    swatch->mouseDown(click);
    EXPECT_TRUE(swatch->isSelected());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(controller.menus, 1);
    EXPECT_EQ(controller.clicks, 2);

    EXPECT_FALSE(swatch->isMouseHovering());
    swatch->mouseEntered(click);
    EXPECT_TRUE(swatch->isMouseHovering());
    swatch->mouseExited(click);
    EXPECT_FALSE(swatch->isMouseHovering());
    // The delete key is taken and does nothing.
    EXPECT_TRUE(swatch->perform("delete:", nullptr));

    swatch->setUseMultipleMaterialsImage(true);
    EXPECT_FALSE(swatch->image().isNull());
    // Displaying a node ends the state for several materials, even when the node is null.
    swatch->display(nullptr);
    EXPECT_FALSE(swatch->useMultipleMaterialsImage());
}

TEST_F(TXMaterialFunctionsTest, EachProjectsSwatchesRenderThroughItsOwnScene)
{
    QVObjCDocument first, second;
    TXTextInput* a = addLayer(first, "A");
    TXTextInput* b = addLayer(second, "B");
    TXMaterialRenderNode ownA(a->getStyleList().front()->getMaterials()[0]);
    TXMaterialRenderNode ownB(b->getStyleList().front()->getMaterials()[0]);
    QVImageNode* na = &ownA;
    QVImageNode* nb = &ownB;
    QVScene* sa = first.getDocument()->getScene();
    QVScene* sb = second.getDocument()->getScene();
    // A scene without a manager gets one of its own, which it keeps.
    sb->setRenderManager(nullptr);
    // Only the second scene was stripped of its manager, so this lookup has to return the manager
    // of the first scene, and the next one has to create one and store it in its own scene.
    QVRenderManager* ma = TXMaterialImagePreview::renderManager(na);
    QVRenderManager* mb = TXMaterialImagePreview::renderManager(nb);
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    EXPECT_NE(ma, mb);
    EXPECT_EQ(ma, sa->getRenderManager());
    EXPECT_EQ(mb, sb->getRenderManager());
    // A second lookup returns the same manager, which shows that the created one was kept and not
    // made anew for each call.
    EXPECT_EQ(TXMaterialImagePreview::renderManager(nb), mb);
    auto swatch = std::make_shared<TXMaterialImagePreview>();
    EXPECT_EQ(swatch->renderManagerForNode(nb), mb);
}

TEST_F(TXMaterialFunctionsTest, APresetNameNeverLeavesThePresetFolder)
{
    struct Row {
        const char* name;
        // No value means that the name is refused; otherwise this is the name after its separators
        // were replaced.
        std::optional<std::string> safe;
    };
    // A slash or colon inside a name becomes a space, while an empty name or one starting with a
    // dot is refused. For "../x", which has both, the refusal wins.
    const Row rows[] = {
        {"Gold", std::string("Gold")}, {"a/b", std::string("a b")}, {"a:b", std::string("a b")},
        {"../x", std::nullopt},        {"..", std::nullopt},        {".hidden", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TXMaterialLibraryPresetsSavePanel::safePresetName(row.name), row.safe) << row.name;

    // A crafted name is refused with a beep before the library is asked;
    // the material keeps its name.
    std::unique_ptr<TXTextLayout> a = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    QVMaterialBase* material = a->getStyleList().front()->getMaterials()[0];
    const KWString name = material->getName();
    TXMaterialLibraryPresetsSavePanel::openWithFactoryBase(material, QVLibraryModule::kMaterialType);
    // The panel is one shared object, so the name field, the beep and the open state set here
    // would carry over into later tests if they were not undone at the end.
    TXMaterialLibraryPresetsSavePanel& panel = TXMaterialLibraryPresetsSavePanel::shared();
    EXPECT_EQ(panel.nameField(), name.toUTF8());
    int beeps = 0;
    panel.setBeep([&] { ++beeps; });
    struct Crafted {
        const char* typed;
        const char* field;  // after the refusal: the suggestion, or what was typed
    };
    // "sub/dir" has an acceptable form, so the field then offers "sub dir", yet this save is still
    // refused and the user has to confirm again. The other two have no such form and stay as
    // typed.
    for (const Crafted& c : {Crafted{"../../escaped", "../../escaped"}, Crafted{"sub/dir", "sub dir"}, Crafted{"..", ".."}}) {
        panel.setNameField(c.typed);
        EXPECT_FALSE(panel.saveNotify()) << c.typed;
        EXPECT_EQ(panel.nameField(), c.field) << c.typed;
    }
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(material->getName(), name);
    panel.cancelNotify();
    // The beep handler refers to a local counter, so it has to be removed from the shared panel
    // before this function returns.
    panel.setBeep(nullptr);
}

TEST_F(TXMaterialFunctionsTest, ThePresetIconIs512OnItsLongerSide)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    QVObjCDocument doc;
    TXTextInput* layer = addLayer(doc, "A");
    TXMaterialRenderNode node(layer->getStyleList().front()->getMaterials()[0]);
    // A 1024 × 256 material renders at 512 × 128, drawn unscaled at the
    // icon's origin.
    WideNode wide(&node, 1024, 256);
    std::shared_ptr<KWBitmap> render = TXMaterialLibraryPresetsSavePanel::renderIcon(&wide);
    ASSERT_TRUE(render);
    EXPECT_EQ(render->getWidth(), 512);
    EXPECT_EQ(render->getHeight(), 128);
    std::shared_ptr<KWBitmap> icon = TXMaterialLibraryPresetsSavePanel::iconFromRender(*render);
    ASSERT_EQ(icon->getWidth(), 512);
    ASSERT_EQ(icon->getHeight(), 512);
    // Row 64 is halfway down the 128 rows of the render. Equal bytes over its full width, 512 × 4,
    // show that the render was neither scaled nor shifted when it was copied.
    EXPECT_EQ(std::memcmp(icon->getRowAddress(64), render->getRowAddress(64), 512 * 4), 0);
    EXPECT_EQ(icon->getRowAddress(300)[3], 0);  // below the render: clear
    // The material's own 80 × 80 preview object is enlarged to 512.
    std::shared_ptr<KWBitmap> own = TXMaterialLibraryPresetsSavePanel::customIcon(node.material());
    // The factor here is 512 / 80 = 6.4, so unlike the swatch image, the icon is scaled up as well
    // as down.
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getWidth(), 512);
    EXPECT_FALSE(TXMaterialLibraryPresetsSavePanel::customIcon(nullptr));
}

} // namespace txmaterialfunctions_test
