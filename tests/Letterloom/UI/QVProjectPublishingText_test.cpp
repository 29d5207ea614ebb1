// The published parameters of a project whose targets belong to a text
// layer (offscreen, no window): the controls of a style's channel, of a
// paragraph's alignment and line spacing, and of a style's material are
// bound by their layer and a channel path, so that after the text
// selection changes (document flag 0x200000, or the host's text-selection
// notification) they edit every style or paragraph of that layer; a
// material control whose material no longer covers its facets leaves the
// pane.
#include "TextInspectorFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>

#include <paneline/QVLabeledParamController.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint16.h>

#include <reelbase/RBNotificationCenter.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>

#include <ui/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace publishedtexttest {

/// A behaviour with one channel of its own.
class AmountBehavior : public QVBehavior {
public:
    AmountBehavior() : QVBehavior(nullptr, KWString("Amount Behaviour"), 0)
    {
        amount = new QVChannelDouble(0.5, KWString("Amount"), getRootChannel(), 900, 0);
    }
    QVChannelDouble* amount;
};

class PublishedTextTest : public txtest::TextInspectorFixture {
protected:
    PublishedTextTest()
    {
        for (auto it = scene->begin_t<QVProjectNode>(); it != scene->end_t<QVProjectNode>() && !project; ++it)
            project = *it;
        layer = TXTextInput::create(KWString("Title"), 0);
        layer->setText(kCMTimeZero, KWString("Hello\nworld"));
        layer->setUserNamed(true);
        scene->addRootNode(layer);
    }
    ~PublishedTextTest() override
    {
        pane.reset();
        settle();
    }
    QVPublishSettings& publish() { return *scene->getPublishSettings(); }
    QVProjectPublishingCtlr* published() { return pane ? pane->publishingController() : nullptr; }
    /// The published control bound to target when the pane was built.
    QVViewController* controlOf(QVChannelBase* target)
    {
        for (QVViewController* c : published()->selfReassociatingControllers())
            if (c->channel() == target)
                return c;
        for (const auto& [c, description] : published()->materialControllers())
            if (c->channel() == target)
                return c;
        return nullptr;
    }
    /// The control's own channel and its associated ones, in no order.
    static std::vector<QVChannelBase*> boundTo(const QVViewController& control)
    {
        std::vector<QVChannelBase*> bound = control.associatedChannelList();
        bound.push_back(control.channel());
        std::sort(bound.begin(), bound.end());
        return bound;
    }
    static std::vector<QVChannelBase*> sorted(std::vector<QVChannelBase*> channels)
    {
        std::sort(channels.begin(), channels.end());
        return channels;
    }
    static double valueOf(QVChannelBase* channel)
    {
        auto* value = dynamic_cast<QVChannel*>(channel);
        return value ? value->getValueAsDouble(kCMTimeZero) : -1;
    }
    /// A second style of the layer: the second paragraph's text styled on
    /// its own.
    std::shared_ptr<TXTextStyle> addSecondStyle()
    {
        layer->splitStyleRunsInRange(KWRange{6, 5});
        return layer->getStyleList().size() > 1 ? layer->getStyleList().back() : nullptr;
    }

    QVProjectNode* project = nullptr;
    TXTextInput* layer = nullptr;
    std::unique_ptr<QVProjectObjectCtlr> pane;
};

// Each kind of text target records its layer and paths; after the text
// changes and the selection is announced, one edit reaches the channel in
// every style or paragraph of the layer.
TEST_F(PublishedTextTest, TextControlsAreBoundByLayerAndPathAndFollowTheSelection)
{
    std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
    ASSERT_GE(layer->getParagraphStyles().size(), 2u);
    TXParagraphStyle& para0 = *layer->getParagraphStyles()[0];
    TXParagraphStyle& para1 = *layer->getParagraphStyles()[1];
    QVChannelBase* size = &first->getSizeChannel();
    ASSERT_NE(publish().addChannel(size, false, nullptr), nullptr);
    ASSERT_NE(publish().addChannel(&para0.getAlignmentChannel(), false, nullptr), nullptr);
    ASSERT_NE(publish().addChannel(&para0.getLineSpacingChannel(), false, nullptr), nullptr);
    auto* behavior = new AmountBehavior;
    layer->addBehavior(behavior, nullptr);
    ASSERT_NE(publish().addChannel(behavior->amount, false, nullptr), nullptr);
    const KWString behaviorPath = QVChannelRef(behavior->amount, layer->getRootChannel()).getRef();
    ASSERT_FALSE(behaviorPath.empty());

    ASSERT_NE(project, nullptr);
    pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(published(), nullptr);
    ASSERT_EQ(published()->selfReassociatingControllers().size(), 4u);

    struct Case {
        QVChannelBase* target;
        const char* chanPath;
        const char* folderPath;
        std::vector<QVChannelBase*> boundAfterBuild;
    };
    const std::vector<Case> cases = {
        {size, nullptr, "./5", {size}},
        {&para0.getAlignmentChannel(), "./401", "./2/354", {&para0.getAlignmentChannel(), &para1.getAlignmentChannel()}},
        {&para0.getLineSpacingChannel(), "./404", "./2/354",
         {&para0.getLineSpacingChannel(), &para1.getLineSpacingChannel()}},
        {behavior->amount, nullptr, "", {behavior->amount}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->getName().toUTF8());
        QVViewController* control = controlOf(c.target);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->associatedSceneNodeIDs(), (std::vector<std::uint32_t>{layer->getObjectID()}));
        if (c.chanPath) {
            EXPECT_EQ(control->associatedChanPath(), KWString(c.chanPath));
        } else if (c.target == behavior->amount) {
            EXPECT_EQ(control->associatedChanPath(), behaviorPath) << "below the layer's root, no folder";
        } else {
            EXPECT_EQ(control->associatedChanPath(), QVChannelRef(size, first->getRootChannel()).getRef());
        }
        EXPECT_EQ(control->associatedFolderChanPath(), KWString(c.folderPath));
        EXPECT_EQ(boundTo(*control), sorted(c.boundAfterBuild)) << "the build binds every paragraph at once";
    }
    ASSERT_EQ(published()->retainedStyles().size(), 1u);
    EXPECT_EQ(published()->retainedStyles().front(), first);

    // A second style: the size control knows nothing of it until the text
    // selection is announced, then edits both.
    std::shared_ptr<TXTextStyle> second = addSecondStyle();
    ASSERT_NE(second, nullptr);
    QVViewController* sizeControl = controlOf(size);
    EXPECT_TRUE(sizeControl->associatedChannelList().empty());
    pane->notify(0x200000);
    EXPECT_EQ(boundTo(*sizeControl), sorted({size, &second->getSizeChannel()}));
    EXPECT_EQ(sizeControl->channel(), size) << "the published channel stays the one the row shows";
    EXPECT_EQ(published()->retainedStyles().size(), 2u) << "both styles stay alive until the next binding";
    ASSERT_TRUE(dynamic_cast<QVLabeledParamController*>(sizeControl)->setValueFromString("61"));
    EXPECT_DOUBLE_EQ(valueOf(&first->getSizeChannel()), 61.0);
    EXPECT_DOUBLE_EQ(valueOf(&second->getSizeChannel()), 61.0);

    // The style goes: the pane keeps it while the control still shows it;
    // the host's notification binds again and lets it go.
    layer->removeStyle(second);
    const auto& kept = published()->retainedStyles();
    EXPECT_NE(std::find(kept.begin(), kept.end(), second), kept.end());
    RBNotificationCenter().post(RBTextSelectionChangedNotification, nullptr);
    EXPECT_EQ(boundTo(*sizeControl), std::vector<QVChannelBase*>{size});
    EXPECT_EQ(published()->retainedStyles(), std::vector<std::shared_ptr<QVStyle>>{first});
}

// A material channel of a style records the material's facets and where the
// channel lies in it; the control follows the material of the same facets in
// every style, and leaves the pane (which closes the gap) when no style has
// one any more.
TEST_F(PublishedTextTest, AMaterialControlFollowsItsFacetsAndLeavesWhenNoneIsLeft)
{
    std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
    ASSERT_FALSE(first->getMaterials().empty());
    QVMaterialBase* material = first->getMaterials().front();
    auto* layered = dynamic_cast<QVLayeredMaterial*>(material);
    ASSERT_NE(layered, nullptr);
    ASSERT_GE(layered->getNumberOfLayers(), 1u);
    QVChannelFolder* substance = layered->getLayer(0);
    // A value channel of the layer (depth first).
    QVChannelBase* target = nullptr;
    std::function<void(QVChannelBase*)> findValue = [&](QVChannelBase* at) {
        auto* folder = dynamic_cast<QVChannelFolder*>(at);
        for (std::size_t i = 0; folder && i < folder->getNumberOfChildren() && !target; ++i) {
            QVChannelBase* child = folder->getChild(i);
            if (dynamic_cast<QVChannel*>(child) && !child->isFolder() && !child->testFlag(0x2))
                target = child;
            else
                findValue(child);
        }
    };
    findValue(substance);
    ASSERT_NE(target, nullptr);
    // A second parameter below it (each goes first), to see the gap closed.
    ASSERT_NE(publish().addChannel(&first->getSizeChannel(), false, nullptr), nullptr);
    ASSERT_NE(publish().addChannel(target, false, nullptr), nullptr);

    ASSERT_NE(project, nullptr);
    pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(published(), nullptr);
    ASSERT_EQ(published()->materialControllers().size(), 1u);
    const auto& [control, description] = published()->materialControllers().front();
    EXPECT_EQ(control->channel(), target);
    EXPECT_EQ(control->associatedSceneNodeIDs(), (std::vector<std::uint32_t>{layer->getObjectID()}));
    EXPECT_EQ(control->associatedChanPath(), QVChannelRef(target, material->getRootChannel()->getParent()).getRef());
    EXPECT_EQ(control->associatedFolderChanPath(), KWString("./5"));
    EXPECT_EQ(description.materialFacets,
              static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)));
    ASSERT_TRUE(description.layerID.has_value());
    EXPECT_EQ(*description.layerID, substance->getID());
    EXPECT_EQ(description.layerToChanPath, QVChannelRef(target, substance).getRef());
    ASSERT_TRUE(description.layerClassUUID.has_value());
    EXPECT_EQ(*description.layerClassUUID, substance->getFactory()->getClassID());
    EXPECT_FALSE(description.materialToChanPath.has_value());

    // A second style: after the material change the control edits the
    // channel in both styles' materials.
    std::shared_ptr<TXTextStyle> second = addSecondStyle();
    ASSERT_NE(second, nullptr);
    RBNotificationCenter().post(RBTextInspectorControllerDidChangeMaterialNotification, nullptr);
    const std::vector<QVChannelBase*> bound = boundTo(*control);
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_NE(std::find(bound.begin(), bound.end(), target), bound.end());
    QVChannelBase* inSecond = bound.front() == target ? bound.back() : bound.front();
    EXPECT_EQ(inSecond->getObjectManipulator(), second->getMaterials().front());
    EXPECT_EQ(inSecond->getName(), target->getName());

    // No style has a material covering those facets any more: the control
    // leaves the pane and the row below moves up into its place.
    QVViewController* sizeRow = published()->getControllerForChan(&first->getSizeChannel());
    ASSERT_NE(sizeRow, nullptr);
    ASSERT_NE(control->view(), nullptr);
    const double height = control->view()->frame().height();
    const double sizeY = sizeRow->view()->frame().minY();
    ASSERT_NE(published()->keyView(), nullptr);
    const double paneHeight = published()->keyView()->frame().height();
    // The channel path no longer leads anywhere and no material has the facets.
    const std::uint32_t facets = description.materialFacets;
    for (const auto& style : layer->getStyleList())
        for (QVMaterialBase* m : style->getMaterials())
            m->facetAssignmentChannel().setValue(kCMTimeZero, 0);
    layer->removeStyle(second);
    second.reset();
    control->setAssociatedChanPath(KWString("./999999"));
    pane->notify(0x200000);
    EXPECT_TRUE(published()->materialControllers().empty());
    EXPECT_EQ(published()->getControllerForChan(target), nullptr);
    EXPECT_EQ(sizeRow->view()->frame().minY(), sizeY - height);
    EXPECT_EQ(published()->keyView()->frame().height(), paneHeight - height);
    (void)facets;
}

} // namespace publishedtexttest
