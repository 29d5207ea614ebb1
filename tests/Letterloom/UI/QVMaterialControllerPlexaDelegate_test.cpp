// The delegate the Style pane gives the material editors of 3D text: a
// preset dropped on a material row whose associated materials come from
// several styles of two text layers is dropped once per text layer, inside
// the text inspector's material change; a reset material folder asks for the
// inspector's rebuild.

#include "../TextLayerFixture.h"

#include <Letterloom/UI/QVMaterialControllerPlexaDelegate.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paneline/QVViewController.h>
#include <paneline/YNBuildContext.h>
#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qvmaterialplexadelegate_test {

/// Records every drop instead of handing it to the drag manager; the drop
/// numbered `failAt` (from 0) fails.
class RecordingDelegate final : public QVMaterialControllerPlexaDelegate {
public:
    using QVMaterialControllerPlexaDelegate::QVMaterialControllerPlexaDelegate;
    std::vector<QVChannelBase*> dropped;
    int failAt = -1;

protected:
    bool performDrop(rt::Pasteboard&, QVDropTargetInfo& info) override
    {
        dropped.push_back(info.channel);
        return static_cast<int>(dropped.size()) - 1 != failAt;
    }
};

/// The text inspector above the row: counts the material bracket.
class Root final : public QVViewController, public TXMaterialControllerDelegate {
public:
    explicit Root(YNBuildContext* context) : QVViewController(nullptr, context) {}
    void willChangeMaterial() override { ++will; }
    void didChangeMaterial(bool) override { ++did; }
    void update() override {}
    void rebuildInspector() override {}
    void setInhibitUpdates(bool on) override { inhibited = inhibited || on; }
    bool isInhibitingUpdates() override { return false; }
    void reassociateAllStyles() override {}
    void didCreateNewMaterialLayerControllers() override {}
    int will = 0, did = 0;
    bool inhibited = false;
};

class PlexaDelegateTest : public txtest::TextLayerFixture {
protected:
    TXTextInput* addLayer(const char* text)
    {
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        layer->setText(kCMTimeZero, KWString(text));
        scene()->addRootNode(layer);
        return layer;
    }
    QVScene* scene() { return doc.getDocument()->getScene(); }
    static QVChannelBase* materialOf(const std::shared_ptr<TXTextStyle>& style)
    {
        return style && style->getNumberOfMaterials() ? style->getMaterials()[0]->getRootChannel() : nullptr;
    }
    /// A material row below a counting root: its own material first, then
    /// the others as associated channels.
    QVViewController& rowFor(const std::vector<QVChannelBase*>& materials)
    {
        auto row = std::make_unique<QVViewController>(materials.front(), &context);
        for (std::size_t i = 1; i < materials.size(); ++i)
            row->addOrResetAssociatedChannel(materials[i], true, false);
        root.addController(std::move(row), false);
        return *root.controllers().back();
    }
    static QVDraggingInfo drag()
    {
        QVDraggingInfo info;
        info.pasteboard = &rt::Pasteboard::drag();
        info.sourceOperationMask = 1;
        return info;
    }

    QVObjCDocument doc;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    Root root{&context};
};

TEST_F(PlexaDelegateTest, APresetDroppedOnThreeStylesOfTwoLayersIsDroppedOncePerLayer)
{
    TXTextInput* a = addLayer("abcdef");
    TXTextInput* b = addLayer("xyz");
    a->splitStyleRunsInRange(KWRange{0, 3});
    std::vector<std::shared_ptr<TXTextStyle>> stylesOfA;
    a->getStylesInRange(stylesOfA, KWRange{0, 6});
    ASSERT_EQ(stylesOfA.size(), 2u) << "two style runs";
    QVChannelBase* a1 = materialOf(stylesOfA[0]);
    QVChannelBase* a2 = materialOf(stylesOfA[1]);
    QVChannelBase* b1 = materialOf(b->getStyleList().front());
    ASSERT_TRUE(a1 && a2 && b1);
    ASSERT_NE(a1, a2);
    EXPECT_EQ(QVMaterialControllerPlexaDelegate::textLayerOfMaterialChannel(a2), a);
    EXPECT_EQ(QVMaterialControllerPlexaDelegate::textLayerOfMaterialChannel(b1), b);

    struct Case {
        const char* what;
        std::vector<QVChannelBase*> materials;
        int failAt;
        bool result;
        std::vector<QVChannelBase*> dropped;
    };
    const std::vector<Case> cases{
        {"own style, its layer's other style, the other layer", {a1, a2, b1}, -1, true, {a1, b1}},
        {"the other layer first", {a1, b1, a2}, -1, true, {a1, b1}},
        {"one layer only", {a1, a2}, -1, true, {a1}},
        {"the first drop fails: no more", {a1, a2, b1}, 0, false, {a1}},
        {"the second fails: its answer", {a1, a2, b1}, 1, false, {a1, b1}},
    };
    for (const Case& c : cases) {
        RecordingDelegate delegate(scene());
        delegate.failAt = c.failAt;
        QVViewController& row = rowFor(c.materials);
        const int will = root.will;
        EXPECT_EQ(delegate.controllerPerformDragOperation(&row, drag(), 1), c.result) << c.what;
        EXPECT_EQ(delegate.dropped, c.dropped) << c.what;
        EXPECT_EQ(root.will, will + 1) << c.what << ": one material change opened";
        EXPECT_TRUE(root.inhibited) << c.what;
        root.removeController(&row);
    }
    // A row without a channel refuses, after opening the change.
    RecordingDelegate delegate(scene());
    root.addController(std::make_unique<QVViewController>(nullptr, &context), false);
    QVViewController& bare = *root.controllers().back();
    EXPECT_FALSE(delegate.controllerPerformDragOperation(&bare, drag(), 1));
    EXPECT_TRUE(delegate.dropped.empty());
}

TEST_F(PlexaDelegateTest, AResetMaterialFolderAsksForTheInspectorsRebuild)
{
    TXTextInput* a = addLayer("abc");
    QVChannelBase* material = materialOf(a->getStyleList().front());
    ASSERT_NE(material, nullptr);
    QVMaterialControllerPlexaDelegate delegate(scene());
    QVViewController& row = rowFor({material});
    row.setDelegate(&delegate);
    QVNotificationManager* manager = doc.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    manager->processNotifications();
    ASSERT_EQ(manager->getPendingFlags() & 0x80000u, 0u);
    delegate.controllerDidResetChannelFolder(&row, material, false);
    EXPECT_EQ(manager->getPendingFlags() & 0x80000u, 0x80000u);
}

} // namespace qvmaterialplexadelegate_test
