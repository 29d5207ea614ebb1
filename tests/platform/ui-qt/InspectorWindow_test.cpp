// The inspector in the real window: opened on the selected still, a click on
// its object tab shows that tab, and the pin keeps the inspector on the still
// while the camera is selected instead. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVTimeScaleController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGScrubber.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/UndoManager.h>

#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace inspectorwindow_test {

class InspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    // The program registers the interface components at start-up.
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    QVInspectorModule* openOn(std::uint32_t id)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(scene->getNode(id), false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
        return inspector;
    }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
};

TEST_F(InspectorWindowTest, AClickOnTheObjectTabShowsItAndThePinKeepsTheStill)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    ASSERT_NE(inspector->currentTabController(), nullptr);
    shot("inspector-properties.png");

    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(tabs->window(), nullptr) << "the tab bar is in the window";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(3)));
    loop.runUntilIdle();
    EXPECT_EQ(inspector->currentTabIndex(), QVInspectorModule::kObjectTab);
    EXPECT_EQ(tabs->selectedSegment(), 3);
    shot("inspector-object.png");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(0)));
    loop.runUntilIdle();
    EXPECT_EQ(inspector->currentTabIndex(), QVInspectorModule::kPropertiesTab);

    // Pinned on the still, the inspector stays on it when the camera is
    // selected.
    WGButton* pin = inspector->previewModule() ? inspector->previewModule()->lockedButton() : nullptr;
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->window(), nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*pin, pin->bounds()));
    loop.runUntilIdle();
    ASSERT_TRUE(inspector->isInspectorLocked());
    scene->selectObject(scene->getNode(10004), false, false);
    inspector->notify(0x20);
    loop.runUntilIdle();
    std::vector<QVSceneNode*> shown;
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10009u);
    EXPECT_EQ(inspector->lockedTitle(), shown.front()->getName().toUTF8());
    // Unpinned, it follows the selection again.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*pin, pin->bounds()));
    loop.runUntilIdle();
    EXPECT_FALSE(inspector->isInspectorLocked());
    shown.clear();
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10004u);
}

/// The pixels of `r` (window points) of a grab.
std::shared_ptr<KWBitmap> inspectorCrop(const ui::Image& grab, const ui::Rect& r, double scale)
{
    const int x0 = static_cast<int>(r.minX() * scale), y0 = static_cast<int>(r.minY() * scale);
    const int w = std::min(static_cast<int>(r.width() * scale), grab.pixelWidth() - x0);
    const int h = std::min(static_cast<int>(r.height() * scale), grab.pixelHeight() - y0);
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < h; ++y)
        std::copy_n(grab.row(y0 + y) + 4 * x0, 4 * w, bitmap->getRowAddress(y));
    return bitmap;
}

TEST_F(InspectorWindowTest, TheStillsMediaTabShowsItsFileSummary)
{
    QVInspectorModule* inspector = openOn(10006);
    ASSERT_NE(inspector, nullptr);
    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(3)));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_EQ(inspector->currentTabIndex(), QVInspectorModule::kObjectTab);
    QVViewController* tab = inspector->currentTabController();
    auto* media = dynamic_cast<QVFootageInspectorController*>(tab);
    ASSERT_NE(media, nullptr) << "the still's object tab is its media tab";
    QVFileSummaryController* summary = nullptr;
    std::vector<QVViewController*> pending{media};
    while (!pending.empty() && !summary) {
        QVViewController* c = pending.back();
        pending.pop_back();
        summary = dynamic_cast<QVFileSummaryController*>(c);
        for (const auto& child : c->controllers())
            pending.push_back(child.get());
    }
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(summary->view(), nullptr);
    EXPECT_NE(summary->view()->window(), nullptr) << "the summary is in the window";
    const auto fields = summary->fields();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front().second, "hello.png");
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::qt::processEvents();
    const ui::Image grab = ui::qt::grabWindow(*window);
    shot("inspector-media.png");
    const ui::Rect r = tab->view()->convertRectToWindow(tab->view()->bounds());
    const ui::Rect visible(r.minX(), r.minY(), r.width(), std::min(r.height(), windowSize.height - r.minY()));
    plexa::test::expectGoldenImage(inspectorCrop(grab, visible, grab.pixelWidth() / double(windowSize.width)),
                                   std::string(PLEXA_UI_TEST_DATA_DIR "/inspector-media-tab.png"),
                                   "the media tab of samples/hello's still");
}

TEST_F(InspectorWindowTest, DraggingTheSpeedOfTwoLayersIsOneUndoStep)
{
    // hello's stills have no speed: two image layers of their own, selected
    // together.
    KWUUID imageClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVImageElement_Factory")
            imageClass = row.classID;
    QVSceneNode* first = app.createSceneNode(imageClass, KWString("Fast"), 0);
    QVSceneNode* second = app.createSceneNode(imageClass, KWString("Faster"), 0);
    ASSERT_TRUE(first && second);
    for (QVSceneNode* n : {first, second}) {
        scene->addRootNodeAfter(n, nullptr);
        n->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        ASSERT_TRUE(QVRetimingUtil::CanRetimeSimple(n));
    }
    QVInspectorModule* inspector = openOn(first->getInstanceID());
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(second, true, false);
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
    loop.runUntilIdle();
    ui::qt::processEvents();
    QVRetimingController* timing = nullptr;
    for (const auto& c : inspector->currentTabController()->controllers())
        if (auto* t = dynamic_cast<QVRetimingController*>(c.get()))
            timing = t;
    ASSERT_NE(timing, nullptr) << "the properties tab ends with the Timing section";
    ASSERT_NE(timing->scaleField(), nullptr);
    ASSERT_EQ(timing->scaleField()->associatedChannelList().size(), 1u) << "both layers";
    WGScrubber* scrubber = timing->scaleField()->scrubber();
    ASSERT_NE(scrubber, nullptr);
    // Into view: the section is at the bottom of the tab.
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    pane->scrollToChannel(timing->channel());
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_NE(scrubber->window(), nullptr);
    auto* rootA = dynamic_cast<QVChannelObjectRoot*>(first->getRootChannel());
    auto* rootB = dynamic_cast<QVChannelObjectRoot*>(second->getRootChannel());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    const QPoint from = centreOf(*scrubber, scrubber->bounds());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx : {10, 20, 40}) {
        const QPoint at = from + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
    loop.runUntilIdle();
    ui::qt::processEvents();
    shot("inspector-timing-dragged.png");
    const double a = QVRetimingUtil::GetTimeScale(rootA), b = QVRetimingUtil::GetTimeScale(rootB);
    EXPECT_GT(a, 1.0) << "the drag to the right sped the layers up";
    EXPECT_NEAR(a, b, 1e-9);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the whole drag";
    undo.undo();
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(rootA), 1.0, 1e-9);
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(rootB), 1.0, 1e-9);
}

} // namespace inspectorwindow_test
