// The edit tool's nudges and selection walk, in an 800 x 600 viewer of an
// offscreen window: one or ten screen pixels divided by the zoom, one undo
// capture each, one snapping session over a series of nudges that ends 1 s
// (on the manual loop's clock) after the last; the arrows walk the selection.

#include "../../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Vantrix/VxSimpleCamera.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <memory>

namespace qveditoolnudge_test {

/// Counts the snapping sessions and the changes it is told of.
class CountingViewer : public QVGLViewer {
public:
    using QVGLViewer::QVGLViewer;
    // The three overrides count and then hand over to the base class, so real snapping sessions
    // still open and close while the test counts them. A count without the forwarded call would
    // leave the viewer's own state unchanged.
    void startSnappingWithSelectedOnly(bool selectedOnly) override
    {
        ++starts;
        QVGLViewer::startSnappingWithSelectedOnly(selectedOnly);
    }
    void endSnapping() override
    {
        ++ends;
        QVGLViewer::endSnapping();
    }
    void notifyChangeDone() override
    {
        ++dones;
        QVGLViewer::notifyChangeDone();
    }
    int starts = 0, ends = 0, dones = 0;
};

class EditToolNudgeTest : public elementtest::ElementFixture {
protected:
    void SetUp() override
    {
        // The manual loop must be the main loop before the tool runs, because the nudge timeout is
        // measured on its clock. Only `loop.advance` moves that clock in these tests.
        rt::MainLoop::install(&loop);
        // The component table is one instance for the whole process and outlives each fixture, so
        // it is filled only while it is empty.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVSceneSettings& settings = scene().getSettings();
        settings.width = 1920;
        settings.height = 1080;
        layer = make<QVGroup>("QVGroup_Factory", "Layer");
        scene().addRootNode(layer);
        for (QVElement*& e : elements) {
            e = make<QVElement>("QVImageElement_Factory", "Image");
            layer->addDescendantAfter(e, nullptr);
        }
        viewer = std::make_shared<CountingViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(document->getViewerState(0));
        document->getViewerState(0)->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
        tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
        ASSERT_NE(tool, nullptr);
    }
    void TearDown() override
    {
        // The viewer leaves the window while the manual loop is still installed; the loop is
        // uninstalled last.
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    KWVector2<double> positionOf(QVElement* e)
    {
        double x = 0, y = 0;
        e->getTranslation(&x, &y, kCMTimeZero);
        return {x, y};
    }
    static ui::Event arrow(char32_t c, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.modifierFlags = flags;
        // Packs the key's code point into three UTF-8 bytes, a form that fits values from 0x800 to
        // 0xFFFF. For 0xF700 the bytes are 0xEF, 0x9C and 0x80.
        e.characters = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (c & 0x3F))};
        return e;
    }

    // The order of these members matters: the application is built from the backend and the loop,
    // and the window from the application. Destruction runs the other way, so the window goes
    // first.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVGroup* layer = nullptr;
    QVElement* elements[3] = {};
    std::shared_ptr<CountingViewer> viewer;
    QVEditTool* tool = nullptr;
};

TEST_F(EditToolNudgeTest, NudgesMoveByScreenPixelsOverTheZoom)
{
    scene().selectObject(elements[1], false, false);
    struct Case {
        double zoom;
        bool big;
        double want;
    };
    // The wanted distance is 1 or 10 divided by the zoom: at zoom 2 a small nudge is 1 / 2 = 0.5,
    // and at zoom 0.5 a big one is 10 / 0.5 = 20.
    for (const Case c : {Case{1.0, false, 1.0}, Case{2.0, false, 0.5}, Case{1.0, true, 10.0}, Case{0.5, true, 20.0}}) {
        viewer->setZoom(c.zoom);
        const KWVector2<double> before = positionOf(elements[1]);
        ASSERT_TRUE(tool->nudgeRight(c.big));
        EXPECT_NEAR(positionOf(elements[1]).x - before.x, c.want, 1e-9) << c.zoom;
        EXPECT_DOUBLE_EQ(positionOf(elements[1]).y, before.y);
        ASSERT_TRUE(tool->nudgeDown(c.big));
        // Film y points up, so a nudge down lowers y by the wanted distance.
        EXPECT_NEAR(positionOf(elements[1]).y - before.y, -c.want, 1e-9) << c.zoom;
    }
    EXPECT_EQ(positionOf(elements[0]), KWVector2<double>(0, 0)) << "not selected";
    // An offset this close to zero on both axes counts as no move, and the tool reports that it
    // did nothing.
    EXPECT_FALSE(tool->nudgeX(5e-8, -5e-8));
}

TEST_F(EditToolNudgeTest, ASeriesOfNudgesIsOneSnappingSessionEndingASecondAfterTheLast)
{
    scene().selectObject(elements[0], false, false);
    viewer->setZoom(1.0);
    tool->nudgeUp();
    // The two waits add up to 1.2 s after the first nudge. With no session ended by then, the
    // one-second timeout must start again with each nudge.
    loop.advance(0.6);
    tool->nudgeUp();
    loop.advance(0.6);
    tool->nudgeLeft();
    EXPECT_EQ(viewer->starts, 1);
    EXPECT_EQ(viewer->ends, 0);
    EXPECT_EQ(viewer->dones, 3) << "each nudge is a finished change";
    EXPECT_TRUE(tool->isNudgeSnapping());
    loop.advance(1.0);
    EXPECT_EQ(viewer->ends, 1);
    EXPECT_FALSE(tool->isNudgeSnapping());
    tool->nudgeUp();
    EXPECT_EQ(viewer->starts, 2) << "a new series, a new session";
}

TEST_F(EditToolNudgeTest, TheArrowsWalkTheSelection)
{
    scene().clearSelection();
    EXPECT_FALSE(tool->keyDownOSC(arrow(ui::kDownArrowKey, ui::kShiftKeyMask))) << "modifiers: not a walk";
    EXPECT_FALSE(tool->keyDownOSC(arrow(ui::kLeftArrowKey)));
    // The walk is the scene's depth-first element order: the layer first.
    std::vector<QVElement*> walk{layer};
    for (auto it = scene().begin_all(); it != scene().end_all(); ++it)
        if (auto* e = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)); e && e != layer)
            walk.push_back(e);
    // The layer and the three images make four. The loop above skips the layer because the list
    // already starts with it.
    ASSERT_EQ(walk.size(), 4u);
    EXPECT_TRUE(tool->keyDownOSC(arrow(ui::kDownArrowKey)));
    EXPECT_TRUE(walk.back()->isSelected()) << "nothing selected: the last element";
    EXPECT_TRUE(tool->keyDownOSC(arrow(ui::kDownArrowKey)));
    EXPECT_TRUE(walk.back()->isSelected()) << "the last stays";
    EXPECT_TRUE(tool->keyDownOSC(arrow(ui::kUpArrowKey)));
    // One step up from the last of four elements is index 2, and the selection moves there instead
    // of growing.
    EXPECT_TRUE(walk[2]->isSelected());
    EXPECT_FALSE(walk.back()->isSelected());
}

} // namespace qveditoolnudge_test
