// The Align To behaviour's interface pieces on a Target and a Source
// element of a window document: the control's handle point for every
// alignment of the table, the drag's offset arithmetic, the control and
// the two panes made by the bundle's components, and the alignment labels
// of the HUD and the inspector page with the notifications that refresh
// them.

#include "Talvex/CompositorObject/QVSceneCommandTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/UI/QVAlignBehaviorHUDController.h>
#include <Behaviors/UI/QVAlignBehaviorInspectorController.h>
#include <Behaviors/UI/QVAlignBehaviorOSC.h>
#include <Behaviors/UI/detail/QVAlignBehaviorLabels.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace bhalignuitest {
namespace {

using qvcmdtest::CmdTestElement;

const KWUUID kAlignPageID{0x60AB242Du, 0xD2A74E97u, 0xA6EBB00Cu, 0xED293D63u};
const KWUUID kAlignOSCID{0xD97C9A6Cu, 0xF1904CA8u, 0x84FE6F3Eu, 0x36652753u};
const KWUUID kAlignHUDID{0x7203AA7Eu, 0x278E4351u, 0xB8E962ECu, 0xAB662761u};

// The Part's table of points on the rectangle (x, y, w, h) = (−50, −25,
// 100, 50), custom fractions (0.25, 0.75), pivot (7, −3).
TEST(QVAlignBehaviorOSCTable, EveryAlignmentTagNamesItsPointOfTheBounds)
{
    const KWRect<double> r(-50, -25, 100, 50);
    const KWVector3<double> pivot(7, -3, 4);
    struct Case {
        int tag;
        double x, y;
    };
    const Case cases[] = {
        {0, 0, 0},       {2, -50, 0},     {3, 50, 0},      {4, 0, 25},      {18, 0, 25},     {21, 0, 25},
        {27, 0, 25},     {5, 0, -25},     {15, 0, -25},    {24, 0, -25},    {7, -50, 25},    {17, -50, 25},
        {20, -50, 25},   {26, -50, 25},   {8, 50, 25},     {19, 50, 25},    {22, 50, 25},    {28, 50, 25},
        {9, -50, -25},   {14, -50, -25},  {23, -50, -25},  {10, 50, -25},   {16, 50, -25},   {25, 50, -25},
        {12, -25, 12.5}, {34, 7, -3},     {1, 0, 0},       {6, 0, 0},       {11, 0, 0},      {13, 0, 0},
        {29, 0, 0},      {33, 0, 0},      {35, 0, 0},      {-1, 0, 0},
    };
    for (const Case& c : cases) {
        const KWVector2<double> p = QVAlignBehaviorOSC::alignmentPointOfRect(c.tag, r, 0.25, 0.75, pivot);
        EXPECT_DOUBLE_EQ(p.x, c.x) << "tag " << c.tag;
        EXPECT_DOUBLE_EQ(p.y, c.y) << "tag " << c.tag;
    }
}

/// Film = 2 × world + (10, 20); the target turned a quarter about Z,
/// scaled by 3 and moved to (5, 6) (with the offset (4, −2, 0) applied).
struct DragMatrices {
    KWMatrix44Tmpl<double> W, L;
    KWVector3<double> o{4, -2, 0};
    DragMatrices()
    {
        W(0, 0) = 2;
        W(1, 1) = 2;
        W(2, 2) = 2;
        W(0, 3) = 10;
        W(1, 3) = 20;
        L(0, 0) = 0;
        L(0, 1) = -3;
        L(1, 0) = 3;
        L(1, 1) = 0;
        L(2, 2) = 3;
        L(0, 3) = 5;
        L(1, 3) = 6;
    }
    KWVector2<double> film(double x, double y) const
    {
        const KWMatrix44Tmpl<double> m = W * L;
        return KWVector2<double>(m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3));
    }
};

TEST(QVAlignBehaviorOSCDrag, APointerOverTheHandleKeepsTheOffsetAndOneUnitAlongLocalXRaisesX)
{
    const DragMatrices m;
    const KWVector2<double> b(12, -7);
    const KWVector2<double> over =
        QVAlignBehaviorOSC::offsetForFilmPoint(m.film(b.x, b.y), m.W, m.L, m.o, b);
    EXPECT_NEAR(over.x, 4, 1e-12);
    EXPECT_NEAR(over.y, -2, 1e-12);
    const KWVector2<double> along =
        QVAlignBehaviorOSC::offsetForFilmPoint(m.film(b.x + 1, b.y), m.W, m.L, m.o, b);
    EXPECT_NEAR(along.x, 5, 1e-12);
    EXPECT_NEAR(along.y, -2, 1e-12);
    const KWVector2<double> up = QVAlignBehaviorOSC::offsetForFilmPoint(m.film(b.x, b.y + 2), m.W, m.L, m.o, b);
    EXPECT_NEAR(up.x, 4, 1e-12);
    EXPECT_NEAR(up.y, 0, 1e-12);
}

TEST(QVAlignBehaviorOSCDrag, ADegenerateProjectionMapsThePointerThroughItself)
{
    // A world-to-film that flattens everything onto the film's origin: the
    // X, Y, W matrix has rows (0, 0, 0), (0, 0, 0), (0, 0, 1).
    KWMatrix44Tmpl<double> W;
    W(0, 0) = 0;
    W(1, 1) = 0;
    const KWMatrix44Tmpl<double> L;
    const KWVector2<double> n =
        QVAlignBehaviorOSC::offsetForFilmPoint(KWVector2<double>(30, 40), W, L, KWVector3<double>(0, 0, 0),
                                               KWVector2<double>(3, 4));
    EXPECT_DOUBLE_EQ(n.x, -3);
    EXPECT_DOUBLE_EQ(n.y, -4);
}

/// An Align To behaviour on Target (100 × 50 about its origin) following
/// Source, with the bundle's components registered.
class AlignUITest : public qvcmdtest::SceneCommandTest {
protected:
    AlignUITest() : _bundle(theApp)
    {
        rt::MainLoop::install(&_loop);
        layer = rootGroup("Layer");
        target = new CmdTestElement("Target", KWBox<double>(-50, 50, -25, 25, 0, 0));
        layer->addDescendantBefore(target, nullptr);
        source = element(layer, "Source", 200);
        behavior = new QVAlignToBehavior(&qvnodetest::behaviorFactory(), KWString("Align To"), 0);
        target->addBehavior(behavior, nullptr);
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        behavior->getSourceChannel().setObjectID(source->getObjectID());
    }
    ~AlignUITest() override
    {
        target->removeBehavior(behavior);
        delete behavior;
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    /// Marks channels modified in a fresh notification pass.
    QVNotificationManager* modified(std::initializer_list<const QVChannelBase*> channels)
    {
        QVNotificationManager* manager = qvalignlabels::notificationManagerOf(*behavior);
        EXPECT_NE(manager, nullptr) << "the document has no notification manager";
        if (!manager)
            return nullptr;
        // A delivered pass forgets what the last one modified.
        dynamic_cast<QVScene*>(behavior->getScene())->getDocument()->postNotification(0x8);
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        for (const QVChannelBase* c : channels)
            manager->willModifyChannel(c, 1);
        return manager;
    }
    static KWString labelOf(QVViewController& root, const QVChannelBase& channel)
    {
        QVChanLabelController* label = qvalignlabels::labelControllerOf(root, &channel);
        EXPECT_NE(label, nullptr) << channel.getName().toUTF8();
        return label ? label->labelTextForChannel(label->channel()) : KWString();
    }

    rt::ManualLoop _loop;
    BHBehaviorsBundle _bundle;
    QVGroup* layer = nullptr;
    CmdTestElement* target = nullptr;
    CmdTestElement* source = nullptr;
    QVAlignToBehavior* behavior = nullptr;
};

// The handle on the 100 × 50 rectangle at (−50, −25): the centre for
// alignment 0, the right edge's middle for 3, the custom fractions for 12
// (read at the time asked), the pivot for 34.
TEST_F(AlignUITest, TheHandleSitsAtTheTargetsAlignmentPoint)
{
    QVChannelBase* offset = &behavior->getSourceOffsetChannel();
    KWVector2<double> p = QVAlignBehaviorOSC::getOSCPosition(offset, kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, 0);
    behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, 3);
    p = QVAlignBehaviorOSC::getOSCPosition(offset, kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, 50);
    EXPECT_DOUBLE_EQ(p.y, 0);
    behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, 12);
    behavior->getCustomTargetAlignmentChannel().setValue(kCMTimeZero, 0.25, 0.75);
    p = QVAlignBehaviorOSC::getOSCPosition(offset, kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, -25);
    EXPECT_DOUBLE_EQ(p.y, 12.5);
    behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, 34);
    target->setPivot(6, -4, 0, kCMTimeZero);
    p = QVAlignBehaviorOSC::getOSCPosition(offset, kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, 6);
    EXPECT_DOUBLE_EQ(p.y, -4);
    // A channel of no Align To behaviour: the origin.
    p = QVAlignBehaviorOSC::getOSCPosition(&target->getPositionChannel(), kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, 0);
}

// The bundle's three components make the three pieces: the control with
// exactly one handle, the Source Offset; the HUD and the page on the
// behaviour.
TEST_F(AlignUITest, TheBundlesComponentsMakeTheControlTheHUDAndThePage)
{
    auto* osc = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(kAlignOSCID);
    ASSERT_NE(osc, nullptr) << "the Align To control's component is not registered";
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), nullptr, nullptr);
    std::unique_ptr<QVUIObject> made = osc->create(nullptr, behavior->getRootChannel(), nullptr, nullptr, &delegate);
    auto* control = dynamic_cast<QVAlignBehaviorOSC*>(made.get());
    ASSERT_NE(control, nullptr) << "the component makes the control";
    EXPECT_EQ(control->handleCount(), 1u);
    EXPECT_EQ(control->channelOfHandle(1), static_cast<QVChannelBase*>(&behavior->getSourceOffsetChannel()));
    EXPECT_EQ(control->channelOfHandle(0), nullptr);
    EXPECT_EQ(control->channelOfHandle(2), nullptr);
    EXPECT_EQ(control->getBehavior(), behavior);

    auto* hud = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(kAlignHUDID);
    ASSERT_NE(hud, nullptr);
    std::unique_ptr<QVUIObject> hudMade = hud->create({behavior});
    EXPECT_NE(dynamic_cast<QVAlignBehaviorHUDController*>(hudMade.get()), nullptr);

    auto* page = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(kAlignPageID);
    ASSERT_NE(page, nullptr);
    std::unique_ptr<QVUIObject> pageMade = page->create({behavior});
    auto* pane = dynamic_cast<QVAlignBehaviorInspectorController*>(pageMade.get());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->alignBH(), behavior);
    EXPECT_NE(pane->getControllerForChan(&behavior->getTransitionChannel()), nullptr) << "the general rows";
}

// The handle is drawn where its channel puts it (through the identity
// without a view), skipped while the channel carries flag 0x4 or 0x8000,
// and at the origin once its behaviour is gone.
TEST_F(AlignUITest, AHandleIsSkippedForAFlaggedChannelAndDrawnAtTheOriginWithoutOne)
{
    auto* osc = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(kAlignOSCID);
    ASSERT_NE(osc, nullptr);
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), nullptr, nullptr);
    std::unique_ptr<QVUIObject> made = osc->create(nullptr, behavior->getRootChannel(), nullptr, nullptr, &delegate);
    auto* control = dynamic_cast<QVAlignBehaviorOSC*>(made.get());
    ASSERT_NE(control, nullptr);
    behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, 3);
    KWVector2<double> at(9, 9);
    ASSERT_TRUE(control->handleViewPoint(1, at));
    EXPECT_DOUBLE_EQ(at.x, 50) << "the right edge's middle";
    EXPECT_DOUBLE_EQ(at.y, 0);
    QVChannelBase& offset = behavior->getSourceOffsetChannel();
    for (std::uint64_t flag : {std::uint64_t{0x4}, std::uint64_t{0x8000}}) {
        offset.setFlag(flag, true);
        EXPECT_FALSE(control->handleViewPoint(1, at)) << "flag " << flag;
        offset.resetFlag(flag);
        EXPECT_TRUE(control->handleViewPoint(1, at)) << "flag " << flag << " cleared";
    }
    EXPECT_FALSE(control->handleViewPoint(0, at)) << "no handle 0";
    EXPECT_FALSE(control->handleViewPoint(2, at)) << "one handle only";

    target->removeBehavior(behavior);
    EXPECT_EQ(control->channelOfHandle(1), nullptr) << "the handle's behaviour is gone";
    at = KWVector2<double>(9, 9);
    ASSERT_TRUE(control->handleViewPoint(1, at)) << "still drawn";
    EXPECT_DOUBLE_EQ(at.x, 0) << "at the origin";
    EXPECT_DOUBLE_EQ(at.y, 0);
    target->addBehavior(behavior, nullptr);
    EXPECT_NE(control->channelOfHandle(1), nullptr);
}

// Both panes name the objects in the alignment labels: the target and a
// named source in double quotes; without a source the plain name.
TEST_F(AlignUITest, TheAlignmentLabelsNameTheTargetAndTheSource)
{
    const std::string targetLabel = behavior->getTargetAlignmentChannel().getName().toUTF8() + " \"Target\"";
    const std::string sourceLabel = behavior->getSourceAlignmentChannel().getName().toUTF8() + " \"Source\"";
    auto hud = QVHUDController::make<QVAlignBehaviorHUDController>({behavior});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVViewCtlrRoot* rows = hud->viewController();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(labelOf(*rows, behavior->getTargetAlignmentChannel()).toUTF8(), targetLabel);
    EXPECT_EQ(labelOf(*rows, behavior->getSourceAlignmentChannel()).toUTF8(), sourceLabel);
    std::unique_ptr<QVAlignBehaviorInspectorController> page =
        QVAlignBehaviorInspectorController::initWithBehaviors({behavior});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(labelOf(*page, behavior->getTargetAlignmentChannel()).toUTF8(), targetLabel);
    EXPECT_EQ(labelOf(*page, behavior->getSourceAlignmentChannel()).toUTF8(), sourceLabel);

    // The source cleared: the plain channel name once the change is told.
    behavior->getSourceChannel().setObjectID(0);
    ASSERT_EQ(behavior->getSourceObject(), nullptr);
    ASSERT_NE(modified({&behavior->getSourceChannel()}), nullptr);
    hud->notify(0x8);
    page->notify(0x8);
    const std::string plain = behavior->getSourceAlignmentChannel().getName().toUTF8();
    EXPECT_EQ(labelOf(*rows, behavior->getSourceAlignmentChannel()).toUTF8(), plain);
    EXPECT_EQ(labelOf(*page, behavior->getSourceAlignmentChannel()).toUTF8(), plain);
    EXPECT_EQ(qvalignlabels::labelText(KWString("Source Alignment"), KWString()).toUTF8(), "Source Alignment");
}

// A notification names the first change that applies: a new source (with
// the target alignment also edited) only refreshes the source label; an
// edited alignment alone marks that side's bounds as chosen.
TEST_F(AlignUITest, ANotificationActsOnTheFirstChangeThatApplies)
{
    auto hud = QVHUDController::make<QVAlignBehaviorHUDController>({behavior});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    std::unique_ptr<QVAlignBehaviorInspectorController> page =
        QVAlignBehaviorInspectorController::initWithBehaviors({behavior});
    ASSERT_NE(page, nullptr);
    struct Pane {
        const char* name;
        std::function<void(std::uint32_t)> notify;
    };
    const Pane panes[] = {{"HUD", [&](std::uint32_t f) { hud->notify(f); }},
                          {"page", [&](std::uint32_t f) { page->notify(f); }}};
    for (const Pane& pane : panes) {
        behavior->setTargetAlignmentUntouched(true);
        behavior->setSourceAlignmentUntouched(true);
        source->setName(KWString(std::string("Renamed ") + pane.name));
        ASSERT_NE(modified({&behavior->getSourceChannel(), &behavior->getTargetAlignmentChannel()}), nullptr);
        pane.notify(0x8);
        EXPECT_TRUE(behavior->isTargetAlignmentUntouched()) << pane.name << ": only the source label";
        QVViewController& rows = pane.name == std::string("HUD") ? static_cast<QVViewController&>(*hud->viewController())
                                                                  : static_cast<QVViewController&>(*page);
        EXPECT_NE(labelOf(rows, behavior->getSourceAlignmentChannel()).toUTF8().find(std::string("Renamed ") + pane.name),
                  std::string::npos)
            << pane.name;

        modified({&behavior->getTargetAlignmentChannel()});
        pane.notify(0x8);
        EXPECT_FALSE(behavior->isTargetAlignmentUntouched()) << pane.name;
        EXPECT_TRUE(behavior->isSourceAlignmentUntouched()) << pane.name;
        modified({&behavior->getSourceAlignmentChannel()});
        pane.notify(0x8);
        EXPECT_FALSE(behavior->isSourceAlignmentUntouched()) << pane.name;
    }
}

} // namespace
} // namespace bhalignuitest
