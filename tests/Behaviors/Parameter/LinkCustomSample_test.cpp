// samples/behaviours/links.plxn: a 30 fps, 60-frame project with three
// layers. "Leader" moves along X from 0 to 590 (keys at frames 0 and 59);
// "Follower" links its Position X to the leader's, easing in over the first
// 10 frames (mix mode Ease In); "Custom" carries a Custom behaviour whose
// added Opacity is keyed from 0 to −0.5 over the 60 frames.
// PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is read
// back and the driven channels checked at frames 0, 5, 30 and 59, and a
// frame read alone against the same frame of a batch over 0 to 59. Edits of
// the structure, as the window makes them, reach the link at the
// notification pass that follows them.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bhparamtest {
namespace {

QVLayer* sampleLayerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

double sampleSmoothStep(double u) { return u * u * (3 - 2 * u); }

class LinkCustomSampleTest : public ParameterFixture {};

TEST_F(LinkCustomSampleTest, TheLinkedAndCustomChannelsFollowTheirBehaviours)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/links.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        QVLayer* leader = layer();
        leader->setName(KWString("Leader"));
        linearKeys(positionX(leader), {{0, 0}, {59, 590}});
        QVLayer* follower = makeLayer("Follower");
        scene().addRootNodeBefore(follower, nullptr);
        auto* link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        ASSERT_NE(link, nullptr);
        link->addToChannel(positionX(follower));
        link->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        link->getMixModeChannel()->setValue(kCMTimeZero, 0);
        link->getSourceObjectChannel()->setObject(leader);
        link->sourceObjectChanged();
        ASSERT_EQ(link->getExpressionCount(), 1u);
        QVLayer* custom = makeLayer("Custom");
        scene().addRootNodeBefore(custom, nullptr);
        auto* generic = dynamic_cast<QVGenericBehavior*>(
            QVGenericBehavior_Factory::_instance->createBehavior(KWString("Custom"), 0));
        ASSERT_NE(generic, nullptr);
        custom->addBehavior(generic, nullptr);
        generic->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        auto* added = dynamic_cast<QVChannel*>(generic->addChannel(&dynamic_cast<QVElement*>(custom)->getOpacityChannel()));
        ASSERT_NE(added, nullptr);
        linearKeys(added, {{0, 0}, {60, -0.5}});
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    QVLayer* follower = sampleLayerNamed(*read.getScene(), "Follower");
    QVLayer* custom = sampleLayerNamed(*read.getScene(), "Custom");
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(custom, nullptr);
    QVChannel* x = positionX(follower);
    QVChannel* opacity = &dynamic_cast<QVElement*>(custom)->getOpacityChannel();
    struct Case {
        double frame, x, opacity;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{5, 50 * sampleSmoothStep(0.5), 1 - 0.5 * 5 / 60}, Case{30, 300, 0.75},
                          Case{59, 590, 1 - 0.5 * 59 / 60}}) {
        EXPECT_NEAR(x->getValueAsDouble(frame(c.frame)), c.x, 1e-9) << c.frame;
        EXPECT_NEAR(opacity->getValueAsDouble(frame(c.frame)), c.opacity, 1e-9) << c.frame;
    }
    // A frame alone equals the same frame of a whole run.
    for (QVChannel* channel : {x, opacity}) {
        std::vector<double> run(60);
        QVCurveNode outside;
        channel->getSamples(&outside, frame(0), frame(1), 60, nullptr, run.data());
        std::vector<double> alone(1);
        channel->getSamples(&outside, frame(40), frame(1), 1, nullptr, alone.data());
        EXPECT_EQ(alone[0], run[40]);
        EXPECT_EQ(alone[0], channel->getValueAsDouble(frame(40)));
    }
}

/// The layers list's drop of `object`'s row into the group `into`, as the
/// window makes it: false when the list refuses it.
bool dropRowInto(QVScene& scene, QVObjectManipulator* object, QVObjectManipulator* into)
{
    const QVLayerListModule::DropPosition drop = QVLayerListModule::dropPosition(&scene, into, -1, true);
    if (!drop.allowed)
        return false;
    rt::Pasteboard board("link edit test");
    scene.clearSelection();
    if (!QVLayerListModule::writeObjects(scene, {object}, board, false))
        return false;
    QVDropTargetInfo info;
    QVLayerListModule::fillDropInfo(info, &scene, into, drop.afterNode, drop.kind, std::string(),
                                    ui::kDragOperationMove | ui::kDragOperationGeneric, false, false);
    QVDragManager& manager = QVDragManager::dragManager();
    const bool done = manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info) &&
                      manager.performDrop(board, &info);
    QVPasteList::SetForPasteboard(board, nullptr);
    return done;
}

// In a document with the notifications of a window that has finished
// loading the sample, a link follows each edit of the structure. A drop
// registers the rows it moves, and the scene then tells every behaviour at
// once; a deletion only posts the scene change, which reaches the link at
// the notification pass after it. Either way the link ends off when its
// source is gone or lies inside the group that carries it, and on otherwise.
TEST_F(LinkCustomSampleTest, AnEditReachesTheLinkAtTheNotificationPassAfterIt)
{
    std::ifstream in(std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/links.plxn"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    enum class Edit { moveIntoFollower, moveIntoCustom, deleteLeader };
    const struct {
        const char* what;
        Edit edit;
        bool onBeforeThePass;
        bool on;
        double x30;
    } cases[] = {
        {"the source dropped into the carrying group", Edit::moveIntoFollower, false, false, 0},
        {"the source dropped into another group", Edit::moveIntoCustom, true, true, 300},
        {"the source deleted", Edit::deleteLeader, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(true);
        ASSERT_TRUE(doctest::readXML(document, text.str())) << document.getReadError().toUTF8();
        QVNotificationManager* notifications = document.getNotificationManager();
        ASSERT_NE(notifications, nullptr);
        _app.setCurrentDoc(&document);
        // The window's first pass delivers the reading's notices; the
        // document has finished loading after it.
        notifications->processNotifications();
        document.setIsReady(true);
        QVScene& scene = *document.getScene();
        QVLayer* leader = sampleLayerNamed(scene, "Leader");
        QVLayer* follower = sampleLayerNamed(scene, "Follower");
        QVLayer* custom = sampleLayerNamed(scene, "Custom");
        ASSERT_TRUE(leader && follower && custom);
        QVLinkBehavior* link = nullptr;
        for (QVBehavior* b : follower->getBehaviors())
            if (auto* l = dynamic_cast<QVLinkBehavior*>(b))
                link = l;
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->isEnabled());

        switch (c.edit) {
        case Edit::moveIntoFollower:
            ASSERT_TRUE(dropRowInto(scene, leader, follower));
            break;
        case Edit::moveIntoCustom:
            ASSERT_TRUE(dropRowInto(scene, leader, custom));
            break;
        case Edit::deleteLeader:
            scene.deleteNodes({leader->getInstanceID()}, 0, KWString("Delete"), 0, false);
            break;
        }
        EXPECT_EQ(link->isEnabled(), c.onBeforeThePass) << "before the pass";
        EXPECT_NE(notifications->getPendingFlags() & 0x10, 0u) << "the edit posted a scene change";
        notifications->processNotifications();
        EXPECT_EQ(link->isEnabled(), c.on);
        EXPECT_NEAR(positionX(follower)->getValueAsDouble(frame(30)), c.x30, 1e-9);
        _app.setCurrentDoc(nullptr);
    }
}

} // namespace
} // namespace bhparamtest
