// The rig interface on the offscreen back-end: the slider's strip of
// snapshot tags (geometry, picking, drawing order, and the gestures driven
// by synthetic mouse events, each one undo step), typed positions through
// a fake value editor, the rig's create-widget buttons and its drop menu,
// and the project's aspect-ratio list with its custom-ratio dialog.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigDropMenuTarget.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>
#include <Talvex/UI/QVRigAspectRatioTableView.h>
#include <Talvex/UI/QVRigInspectorController.h>
#include <Talvex/UI/QVRigNewAspectRatioWindowCtlr.h>
#include <Talvex/UI/QVRigWidgetSliderCtlr.h>
#include <Talvex/UI/QVRigWidgetTagsView.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>

#include "support/RecordingPainter.h"

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace riginterfacetest {

const KWUUID kRigUiLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

/// Answers the value editor from a queue (none: cancelled) and records
/// what it showed.
class FakeValueEntry : public rt::ScriptedInteraction, public QVCurveEditorValueController::Entry {
public:
    bool runValueEntry(ui::Point, double& value) override
    {
        shown.push_back(value);
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        value = *answers.front();
        answers.pop_front();
        return true;
    }
    std::deque<std::optional<double>> answers;
    std::vector<double> shown;
};

class RigInterfaceTest : public ::testing::Test {
protected:
    RigInterfaceTest()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&entry);
        window = std::make_unique<QVObjCDocument>();
        _app.setCurrentDoc(window->getDocument());
        document = window->getDocument();
        scene = document->getScene();
        scene->getSettings().width = 1920;
        scene->getSettings().height = 1080;
        scene->getSettings().pixelAspectRatio = 1.0;
        layer = dynamic_cast<QVGroup*>(_app.createSceneNode(kRigUiLayerClass, KWString("Layer"), 0));
        scene->addRootNodeBefore(layer, nullptr);
        rig = dynamic_cast<QVRig*>(_app.createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
        scene->addRootNodeBefore(rig, nullptr);
        undo()->closeEventGroup();
    }
    ~RigInterfaceTest() override
    {
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        _app.setCurrentDoc(nullptr);
        window.reset();
        theApp = _previousApp;
        rt::Interaction::install(nullptr);
    }
    rt::UndoManager* undo() { return window->undoManager(); }
    QVChannel* component(std::size_t i) { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(i)); }

    /// A slider widget with snapshots at positions, its value at value, and
    /// its row with the strip `width` points wide.
    void makeSlider(const std::vector<double>& positions, double value, double width = 220)
    {
        slider = rig->createWidget(QVRigWidget::kSlider);
        ASSERT_NE(slider, nullptr);
        // A new slider comes with snapshots at both ends: these go first.
        while (slider->numberOfSnapshots() > 0)
            slider->deleteSnapshot(slider->getSnapshots().front().get());
        for (double p : positions)
            slider->createSnapshotWithValue(p, kCMTimeZero);
        slider->sortSnapshots(false);
        slider->getValueChannel()->setValue(kCMTimeZero, value);
        undo()->closeEventGroup();
        controller = std::make_unique<QVRigWidgetSliderCtlr>(slider->getValueChannel(), &context);
        strip = controller->tagsView();
        ASSERT_NE(strip, nullptr);
        strip->setFrame(ui::Rect(0, 0, width, QVRigWidgetTagsView::defaultHeight()));
    }
    double value() const { return slider->getValueChannel()->getValueAsDouble(kCMTimeZero); }
    std::vector<double> positions() const
    {
        std::vector<double> out;
        for (const auto& s : slider->getSnapshots())
            out.push_back(s->getPosition());
        return out;
    }
    ui::Event mouse(ui::EventType type, double x, double y, int clicks = 1) const
    {
        ui::Event e;
        e.type = type;
        e.clickCount = clicks;
        e.locationInWindow = strip->convertToWindow(ui::Point{x, y});
        return e;
    }
    /// The strip's x of value v (the strip's own formula), and the point
    /// that maps back to v exactly on a 220-point strip.
    double at(double v) const { return strip->xForValue(v); }
    static double exactly(double v) { return 10 + v * 200; }
    void press(double x, int clicks = 1) { strip->mouseDown(mouse(ui::EventType::leftMouseDown, x, 12, clicks)); }
    void dragTo(double x, double y = 12) { strip->mouseDragged(mouse(ui::EventType::leftMouseDragged, x, y)); }
    void release(double x, double y = 12) { strip->mouseUp(mouse(ui::EventType::leftMouseUp, x, y)); }
    /// Ends the event's undo group; answers how many steps were added.
    long stepsSince(long before)
    {
        undo()->closeEventGroup();
        return static_cast<long>(undo()->undoCount()) - before;
    }
    QVRigWidgetAspectRatio* aspectWidget()
    {
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* project = dynamic_cast<QVProjectNode*>(node))
                return project->getAspectRatioWidget();
        return nullptr;
    }

    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    FakeValueEntry entry;
    std::unique_ptr<QVObjCDocument> window;
    QVDocument* document = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
    QVRig* rig = nullptr;
    QVRigWidget* slider = nullptr;
    YNBuildContext context{false, KWString("test")};
    std::unique_ptr<QVRigWidgetSliderCtlr> controller;
    QVRigWidgetTagsView* strip = nullptr;
};

// --- The strip ------------------------------------------------------------------------------------

TEST_F(RigInterfaceTest, TheStripMapsValuesToPointsAndBackWithinItsTrack)
{
    makeSlider({0.5}, 0.0);
    struct Case {
        double width;
        double tagX;      // the tag at 0.5
        double clickX;    // a click here …
        double clickValue; // … maps to this value
        double radius;
        bool hasTrack;
    };
    const Case cases[] = {
        {220, 110.5, 5, 0.0, 0.07, true},
        {220, 110.5, 300, 1.0, 0.07, true},
        {320, 160.5, 160, 0.5, 14.0 / 300, true},
        // A collapsed column: no track, no division by zero or below.
        {20, 10.5, 15, 0.0, 0.0, false},
        {12, 6.5, 15, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        strip->setFrame(ui::Rect(0, 0, c.width, 24));
        EXPECT_EQ(strip->hasTrack(), c.hasTrack);
        if (c.hasTrack) {
            EXPECT_DOUBLE_EQ(strip->xForValue(0.5), c.tagX);
        }
        EXPECT_DOUBLE_EQ(strip->valueForMousePos(c.clickX), c.clickValue);
        EXPECT_DOUBLE_EQ(strip->tagPickRadiusInValue(), c.radius);
        EXPECT_TRUE(std::isfinite(strip->valueForMousePos(c.clickX)));
    }
    // The narrow strip draws nothing and ignores the mouse.
    plexa::test::RecordingPainter painter;
    strip->draw(painter, strip->bounds());
    EXPECT_TRUE(painter.marks.empty());
    EXPECT_EQ(strip->snapshotForMousePos(10), nullptr);
    const long before = static_cast<long>(undo()->undoCount());
    press(10, 2);
    release(10);
    EXPECT_EQ(slider->numberOfSnapshots(), 1u);
    EXPECT_EQ(stepsSince(before), 0);
    EXPECT_EQ(controller->view()->frame().height(), 22.0 + 24.0) << "the row is 24 points taller";
}

TEST_F(RigInterfaceTest, PickingTakesTheFirstSnapshotInPositionOrder)
{
    makeSlider({0.45, 0.4, 0.9}, 0.0);
    // Between the two close ones: both lie within the radius; the first wins.
    QVRigSnapshot* picked = strip->snapshotForMousePos(10 + 0.425 * 200);
    ASSERT_NE(picked, nullptr);
    EXPECT_DOUBLE_EQ(picked->getPosition(), 0.4);
    EXPECT_DOUBLE_EQ(strip->snapshotForMousePos(10 + 0.47 * 200)->getPosition(), 0.4) << "0.07 reaches 0.4 too";
    EXPECT_DOUBLE_EQ(strip->snapshotForMousePos(10 + 0.5 * 200)->getPosition(), 0.45);
    EXPECT_EQ(strip->snapshotForMousePos(10 + 0.65 * 200), nullptr);
}

TEST_F(RigInterfaceTest, TheSelectedTagIsDrawnLastAtTheSlidersValue)
{
    makeSlider({0.8, 0.2, 0.5}, 0.5);
    plexa::test::RecordingPainter painter;
    strip->draw(painter, strip->bounds());
    const auto& drawn = strip->lastDrawnTags();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_DOUBLE_EQ(drawn[0].value, 0.2);
    EXPECT_DOUBLE_EQ(drawn[1].value, 0.8);
    EXPECT_DOUBLE_EQ(drawn[2].value, 0.5);
    EXPECT_FALSE(drawn[0].selected);
    EXPECT_FALSE(drawn[1].selected);
    EXPECT_TRUE(drawn[2].selected);
    // Each tag is an image of its own size, its left edge half its width
    // left of the tag's point, its top at 0.
    ASSERT_EQ(painter.marks.size(), 3u);
    const ui::Rect last = painter.marks[2].bounds;
    EXPECT_GT(last.width(), 0.0);
    EXPECT_DOUBLE_EQ(last.minX(), 110.5 - std::trunc(last.width() / 2));
    EXPECT_DOUBLE_EQ(last.minY(), 0.0);

    // Off every snapshot nothing is selected; a deleted widget draws nothing.
    slider->getValueChannel()->setValue(kCMTimeZero, 0.3);
    strip->draw(painter, strip->bounds());
    for (const auto& tag : strip->lastDrawnTags())
        EXPECT_FALSE(tag.selected);
    rig->removeDescendant(slider);
    scene->unregisterNode(slider);
    strip->draw(painter, strip->bounds());
    EXPECT_TRUE(strip->lastDrawnTags().empty());
    press(at(0.2));
    EXPECT_EQ(strip->draggingSnapshot(), nullptr) << "a deleted widget ignores clicks";
    scene->registerNode(slider);
    rig->addWidget(slider);
}

// --- Gestures ---------------------------------------------------------------------------------------

TEST_F(RigInterfaceTest, AClickOnATagMovesTheSliderOntoItInOneStep)
{
    makeSlider({0.2, 0.7}, 0.0);
    const long before = static_cast<long>(undo()->undoCount());
    press(at(0.7));
    release(at(0.7));
    EXPECT_DOUBLE_EQ(value(), 0.7);
    EXPECT_EQ(stepsSince(before), 1);
    undo()->undo();
    EXPECT_DOUBLE_EQ(value(), 0.0);
}

TEST_F(RigInterfaceTest, AClickOnATagChangesWhatTheSceneRendersForTheRiggedLayers)
{
    // A layer inside the group, its opacity rigged to the slider: 1 at the
    // snapshot at 0.2, 0.25 at the one at 0.7. The canvas draws again when
    // the document hears that a change is done (0x8), and draws the new
    // value when the scene's hash, part of every frame's cache key, changed.
    auto* inner = dynamic_cast<QVElement*>(_app.createSceneNode(kRigUiLayerClass, KWString("Inner"), 0));
    ASSERT_NE(inner, nullptr);
    layer->addDescendantAfter(inner, nullptr);
    makeSlider({0.2, 0.7}, 0.2);
    QVChannel* opacity = &inner->getOpacityChannel();
    ASSERT_NE(slider->addChannel(opacity, nullptr), nullptr);
    slider->setActiveSnapshot(slider->getSnapshots()[1]->getID(), true);
    opacity->setValue(kCMTimeZero, 0.25);
    slider->setActiveSnapshot(slider->getSnapshots()[0]->getID(), true);
    opacity->setValue(kCMTimeZero, 1.0);
    undo()->closeEventGroup();
    QVYtViewCtlrDelegate delegate(scene);
    controller->setDelegate(&delegate);
    struct Heard : QVCPPObserver {
        std::uint32_t flags = 0;
        void notify(unsigned int f) override { flags |= f; }
    } heard;
    ASSERT_NE(document->getNotificationManager(), nullptr);
    document->addCPPObserver(&heard, 0);
    struct Case {
        double tag;
        double opacity;
    };
    for (const Case& c : {Case{0.7, 0.25}, Case{0.2, 1.0}}) {
        KWHashWriteStream first;
        const KWHash128 before = scene->getStaticHash(first);
        document->getNotificationManager()->processNotifications();
        heard.flags = 0;
        press(at(c.tag));
        release(at(c.tag));
        document->getNotificationManager()->processNotifications();
        EXPECT_TRUE(heard.flags & kQVNotifyChangeDone) << c.tag << ": the document hears of it";
        EXPECT_DOUBLE_EQ(value(), c.tag);
        EXPECT_NEAR(opacity->getValueAsDouble(kCMTimeZero), c.opacity, 1e-9);
        EXPECT_TRUE(layer->areStaticHashesInvalid()) << c.tag << ": the rigged layer's group changed";
        KWHashWriteStream second;
        EXPECT_NE(scene->getStaticHash(second), before) << c.tag << ": the scene renders something else";
    }
    // The widget's page makes the snapshot under the slider active when it
    // hears of the change, after the canvas asked for its frame; the renders
    // it stops are asked for again. Nothing changes, nothing is posted.
    for (const auto& [snapshot, posts] : {std::pair{slider->getSnapshots()[1].get(), true},
                                          std::pair{slider->getSnapshots()[1].get(), false}}) {
        document->getNotificationManager()->processNotifications();
        heard.flags = 0;
        slider->setActiveSnapshot(snapshot->getID(), true);
        document->getNotificationManager()->processNotifications();
        EXPECT_EQ((heard.flags & kQVNotifyChangeDone) != 0, posts);
    }
    document->removeCPPObserver(&heard);
}

TEST_F(RigInterfaceTest, DraggingATagPastAnotherReordersThemInOneStep)
{
    makeSlider({0.2, 0.5}, 0.2);
    QVRigSnapshot* dragged = slider->getSnapshots()[0].get();
    const long before = static_cast<long>(undo()->undoCount());
    press(at(0.2));
    for (double v : {0.6, 0.3, 0.7, 0.4, 0.8})
        dragTo(exactly(v));
    release(exactly(0.8));
    EXPECT_EQ(positions(), (std::vector<double>{0.5, 0.8}));
    EXPECT_EQ(slider->getSnapshots()[1].get(), dragged);
    EXPECT_DOUBLE_EQ(value(), 0.8) << "the slider follows the tag";
    EXPECT_EQ(stepsSince(before), 1);
    undo()->undo();
    EXPECT_EQ(positions(), (std::vector<double>{0.2, 0.5}));
    EXPECT_DOUBLE_EQ(value(), 0.2);
}

TEST_F(RigInterfaceTest, ATagDraggedOutOfTheStripIsRemovedOnReleaseOrRestoredWhenItComesBack)
{
    makeSlider({0.2, 0.5, 0.8}, 0.5);
    const double below = 24 + 49; // 49 points below the strip
    // Dragged out and back: restored, nothing deleted.
    press(at(0.5));
    dragTo(exactly(0.5), below);
    EXPECT_EQ(slider->numberOfSnapshots(), 2u);
    EXPECT_TRUE(strip->isSnapshotRemoved());
    dragTo(exactly(0.5), 24 + 48); // on the keep zone's edge
    EXPECT_EQ(slider->numberOfSnapshots(), 3u);
    EXPECT_FALSE(strip->isSnapshotRemoved());
    release(exactly(0.5), 24 + 48);
    EXPECT_EQ(slider->numberOfSnapshots(), 3u);
    undo()->closeEventGroup();

    // Dragged out and released: deleted in one step with its title.
    const long before = static_cast<long>(undo()->undoCount());
    press(at(0.8));
    dragTo(exactly(0.8), -49);
    release(exactly(0.8), -49);
    EXPECT_EQ(positions(), (std::vector<double>{0.2, 0.5}));
    EXPECT_TRUE(strip->lastPoof().has_value());
    EXPECT_EQ(stepsSince(before), 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Rig Widget Undo Remove Snapshot").toUTF8());
    undo()->undo();
    EXPECT_EQ(positions(), (std::vector<double>{0.2, 0.5, 0.8}));
}

TEST_F(RigInterfaceTest, AWidgetsOnlySnapshotIsNeverRemoved)
{
    makeSlider({0.5}, 0.5);
    press(at(0.5));
    dragTo(exactly(0.9), 24 + 100);
    EXPECT_FALSE(strip->isSnapshotRemoved());
    release(exactly(0.9), 24 + 100);
    ASSERT_EQ(slider->numberOfSnapshots(), 1u);
    EXPECT_DOUBLE_EQ(slider->getSnapshots()[0]->getPosition(), 0.9) << "it follows the pointer";
}

TEST_F(RigInterfaceTest, ADoubleClickOnEmptyTrackAddsASnapshotThereInOneStep)
{
    makeSlider({0.8}, 0.8);
    const long before = static_cast<long>(undo()->undoCount());
    press(10 + 0.3 * 200);
    release(10 + 0.3 * 200);
    press(10 + 0.3 * 200, 2);
    release(10 + 0.3 * 200);
    EXPECT_EQ(positions(), (std::vector<double>{0.3, 0.8}));
    EXPECT_DOUBLE_EQ(value(), 0.3);
    EXPECT_EQ(stepsSince(before), 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Rig Widget Undo Add Snapshot").toUTF8());
    undo()->undo();
    EXPECT_EQ(positions(), (std::vector<double>{0.8}));
}

TEST_F(RigInterfaceTest, ADoubleClickOnATagTypesItsPosition)
{
    struct Case {
        const char* what;
        double scale;
        std::optional<double> typed;
        double expected;
    };
    const Case cases[] = {
        {"cancelled", 100, std::nullopt, 0.4},
        {"typed", 100, 30.0, 0.3},
        {"clamped above", 100, 250.0, 1.0},
        {"clamped below", 100, -20.0, 0.0},
        // A span of zero: dividing would give an infinite or undefined position.
        {"zero scale", 0, 30.0, 0.4},
        {"zero scale, zero typed", 0, 0.0, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeSlider({0.4}, 0.4);
        slider->getValueChannel()->setScale(c.scale);
        ASSERT_DOUBLE_EQ(slider->getValueChannel()->getDisplayScale(), c.scale);
        entry.answers = {c.typed};
        entry.shown.clear();
        const long before = static_cast<long>(undo()->undoCount());
        press(at(0.4));
        release(at(0.4));
        press(at(0.4), 2);
        release(at(0.4));
        ASSERT_EQ(entry.shown.size(), 1u);
        EXPECT_DOUBLE_EQ(entry.shown[0], 0.4 * c.scale);
        ASSERT_EQ(slider->numberOfSnapshots(), 1u);
        EXPECT_DOUBLE_EQ(slider->getSnapshots()[0]->getPosition(), c.expected);
        EXPECT_TRUE(std::isfinite(value()));
        EXPECT_LE(stepsSince(before), 1);
        // Each case's slider stays in the rig, which deletes it with the scene.
        controller.reset();
    }
}

TEST_F(RigInterfaceTest, ADisabledStripIgnoresTheMouse)
{
    makeSlider({0.2, 0.7}, 0.0);
    controller->disable();
    EXPECT_FALSE(strip->isEnabled());
    press(at(0.7));
    release(at(0.7));
    EXPECT_DOUBLE_EQ(value(), 0.0);
    controller->enable();
    EXPECT_TRUE(strip->isEnabled());
    // The inspector finds the controller by its class name.
    QVRigWidgetSliderCtlr::registerControllerClass();
    auto made = QVControllerClasses::create("QVRigWidgetSliderCtlr", slider->getValueChannel(), &context);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOfClass("QVRigWidgetSliderCtlr"));
}

TEST_F(RigInterfaceTest, TheStripSitsUnderTheSliderAndTheSliderBracketsItsActiveSnapshotChanges)
{
    makeSlider({0.2, 0.7}, 0.0);
    // A row as the inspector makes it (the fixture's own strip is resized):
    // the strip reaches three points past the slider on either side and
    // three points up into it, 24 points high, beside the slider in its view.
    QVRigWidgetSliderCtlr row(slider->getValueChannel(), &context);
    const WGSlider* track = row.slider();
    ASSERT_NE(track, nullptr);
    ASSERT_GT(track->frame().width(), 0.0);
    const ui::Rect s = track->frame();
    const ui::Rect t = row.tagsView()->frame();
    EXPECT_DOUBLE_EQ(t.minX(), s.minX() - 3);
    EXPECT_DOUBLE_EQ(t.minY(), s.minY() + s.height() - 3);
    EXPECT_DOUBLE_EQ(t.width(), s.width() + 6);
    EXPECT_DOUBLE_EQ(t.height(), 24.0);
    EXPECT_EQ(row.tagsView()->superview(), track->superview());

    // A change of the value opens the widget's bracket of active-snapshot
    // changes and its end closes it.
    EXPECT_FALSE(slider->isInActiveSnapshotChange());
    controller->aboutToChangeChannel(slider->getValueChannel());
    EXPECT_TRUE(slider->isInActiveSnapshotChange());
    controller->didChangeChannel();
    EXPECT_FALSE(slider->isInActiveSnapshotChange());
}

// --- Creating widgets -------------------------------------------------------------------------------

TEST_F(RigInterfaceTest, TheCreateButtonsAddOneWidgetEachInOneStep)
{
    QVCreateWidgetCtlr row(rig, &context);
    ASSERT_NE(row._pCreateSliderButton, nullptr);
    struct Case {
        WGButton* button;
        std::uint32_t kind;
    };
    const Case cases[] = {{row._pCreateSliderButton.get(), QVRigWidget::kSlider},
                          {row._pCreatePopUpButton.get(), QVRigWidget::kPopUp},
                          {row._pCreateCheckboxButton.get(), QVRigWidget::kCheckbox}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::size_t widgets = rig->descendantList().size();
        const long before = static_cast<long>(undo()->undoCount());
        c.button->performClick();
        ASSERT_EQ(rig->descendantList().size(), widgets + 1);
        auto* made = dynamic_cast<QVRigWidget*>(rig->descendantList().front());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getWidgetType(), c.kind);
        EXPECT_EQ(stepsSince(before), 1);
        EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Undo Add Widget to Rig").toUTF8());
    }
    row.disable();
    EXPECT_FALSE(row._pCreatePopUpButton->isEnabled());
    row.resizeColumnsLabelWidth(100, 200);
    EXPECT_EQ(row.view()->frame().width(), 300.0);
}

TEST_F(RigInterfaceTest, ParametersDroppedOnARigOfferTheRigItemsOfTheDropMenu)
{
    QVDragManager& manager = QVDragManager::dragManager();
    auto listOf = [](std::vector<QVFactoryBase*> objects) {
        auto list = std::make_shared<QVPasteList>();
        for (QVFactoryBase* o : objects)
            list->append(new QVPasteEntry(o, dynamic_cast<KWSerializer*>(o), nullptr, KWString(), KWString(), 0));
        return list;
    };
    QVDropTargetInfo info;
    info.scene = scene;
    info.target = rig;
    info.dragOperation = 1;
    info.dropLocation = 1;
    // A layer is no parameter: no rig items, the drag manager decides.
    manager.clearDropMenu();
    auto layers = listOf({layer});
    EXPECT_EQ(rig->overrideDragManagerValidate(manager, *layers, info), 0u);
    EXPECT_EQ(manager.dropMenuItemCount(), 0u);
    // Two parameters: the three items in order.
    auto params = listOf({component(0), component(1)});
    EXPECT_EQ(rig->overrideDragManagerValidate(manager, *params, info), 1u);
    ASSERT_EQ(manager.dropMenuItemCount(), 3u);
    EXPECT_EQ(manager.mainTexts()[0].toUTF8(), QVLocalizedString("Rig Drop Menu New Slider").toUTF8());
    EXPECT_EQ(manager.mainTexts()[1].toUTF8(), QVLocalizedString("Rig Drop Menu New Checkbox").toUTF8());
    EXPECT_EQ(manager.mainTexts()[2].toUTF8(), QVLocalizedString("Rig Drop Menu New Pop Up").toUTF8());
    EXPECT_EQ(QVRigDropMenuTarget::rigDropMenuTargetForRig(rig).rigID(), rig->getObjectID());

    // Choosing the new pop-up: one pop-up rigging both.
    ASSERT_TRUE(params->writeToPasteboard(rt::Pasteboard::drag()));
    manager.setDropMenuPasteboard(&rt::Pasteboard::drag());
    *manager.dropMenuDropInfo() = info;
    manager.chooseDropMenuItem(2);
    ASSERT_EQ(rig->descendantList().size(), 1u);
    auto* popUp = dynamic_cast<QVRigWidget*>(rig->descendantList().front());
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->getWidgetType(), static_cast<std::uint32_t>(QVRigWidget::kPopUp));
    EXPECT_EQ(popUp->getRigBehaviorIDs().size(), 2u);
    EXPECT_EQ(QVRigDropMenuTarget::rigDropMenuTargetForRig(nullptr).rigID(), 0u) << "the target forgot the rig";

    // A drop completed without the menu makes a slider.
    QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
    auto others = listOf({component(2)});
    ASSERT_TRUE(others->writeToPasteboard(rt::Pasteboard::drag()));
    QVDropTargetInfo plain = info;
    EXPECT_NE(manager.validateDrop(rt::Pasteboard::drag(), &plain), 0u);
    ASSERT_TRUE(manager.prepareForDragOperation(rt::Pasteboard::drag(), &plain));
    manager.performDrop(rt::Pasteboard::drag(), &plain);
    ASSERT_EQ(rig->descendantList().size(), 2u);
    auto* made = dynamic_cast<QVRigWidget*>(rig->descendantList().front());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getWidgetType(), static_cast<std::uint32_t>(QVRigWidget::kSlider));

    // A rig gone before an item is chosen: the item does nothing.
    QVRigDropMenuTarget::rigDropMenuTargetForRig(rig);
    scene->unregisterNode(rig);
    QVRigDropMenuTarget::rigDropMenuTargetForRig(rig).pasteToNewSlider();
    EXPECT_EQ(rig->descendantList().size(), 2u);
    scene->registerNode(rig);
}

TEST_F(RigInterfaceTest, ARigOffersItsItemsOnlyForItselfOrItsRootChannelAndForParametersAlone)
{
    QVDragManager& manager = QVDragManager::dragManager();
    auto listOf = [](std::vector<QVFactoryBase*> objects) {
        auto list = std::make_shared<QVPasteList>();
        for (QVFactoryBase* o : objects)
            list->append(new QVPasteEntry(o, dynamic_cast<KWSerializer*>(o), nullptr, KWString(), KWString(), 0));
        return list;
    };
    struct Case {
        const char* what;
        QVObjectManipulator* target;
        QVChannelBase* channel;
        std::vector<QVFactoryBase*> dropped;
        std::uint32_t answer;
        std::size_t items;
    };
    const Case cases[] = {
        {"on the rig", rig, nullptr, {component(0)}, 1, 3},
        {"on the rig's root channel of another target", layer, rig->getRootChannel(), {component(0)}, 1, 3},
        {"on another channel of the rig itself", rig, component(1), {component(0)}, 1, 3},
        {"on another object's channel", layer, component(1), {component(0)}, 0, 0},
        {"a parameter with a layer", rig, nullptr, {component(0), layer}, 0, 0},
        {"nothing dropped", rig, nullptr, {}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDropTargetInfo info;
        info.scene = scene;
        info.target = c.target;
        info.channel = c.channel;
        info.dragOperation = 1;
        info.dropLocation = 1;
        manager.clearDropMenu();
        auto list = listOf(c.dropped);
        EXPECT_EQ(rig->overrideDragManagerValidate(manager, *list, info), c.answer);
        EXPECT_EQ(manager.dropMenuItemCount(), c.items);
    }
    manager.clearDropMenu();
    QVRigDropMenuTarget::rigDropMenuTargetForRig(nullptr);
}

// --- The aspect-ratio list --------------------------------------------------------------------------

TEST_F(RigInterfaceTest, TheAspectRatioListAddsChoosesAndDeletesRatios)
{
    QVRigWidgetAspectRatio* widget = aspectWidget();
    ASSERT_NE(widget, nullptr);
    QVRigAspectRatioListCtlr list(widget, &context);
    ASSERT_NE(list._pSnapshotsTableView, nullptr);
    const std::string sixteen = QVLocalizedString("Rig Aspect Ratio 16:9").toUTF8();
    const std::string four = QVLocalizedString("Rig Aspect Ratio 4:3").toUTF8();
    auto menuItem = [&](const std::string& title) -> ui::MenuItem* { return list.addMenu()->itemWithTitle(title); };

    // An empty widget on a 16:9 project: one row, the default 16:9; its
    //    menu item is disabled.
    EXPECT_EQ(list.snapshotNames(), (std::vector<std::string>{sixteen + " (Default)"}));
    ASSERT_NE(menuItem(sixteen), nullptr);
    EXPECT_FALSE(list.validateMenuItem(*menuItem(sixteen)));
    EXPECT_TRUE(list.validateMenuItem(*menuItem(four)));
    EXPECT_FALSE(list.canDeleteCurrentSnapshot());

    // Adding 4:3 from the menu: 16:9 first (the current ratio), then
    //    4:3, one step; the project keeps its ratio.
    long before = static_cast<long>(undo()->undoCount());
    list.addPredefinedDAR(*menuItem(four));
    ASSERT_EQ(widget->numberOfSnapshots(), 2u);
    EXPECT_EQ(list.snapshotNames(), (std::vector<std::string>{four, sixteen + " (Default)"}));
    EXPECT_EQ(stepsSince(before), 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Rig Widget Undo Add Snapshot").toUTF8());
    EXPECT_EQ(scene->getSettings().width, 1920);
    EXPECT_FALSE(list.addDARSnapshot(4.0 / 3.0)) << "a ratio held already";

    // Choosing the 4:3 row, then the 16:9 row: the base width comes back
    //    and its snapshot is active, one step each.
    list._pSnapshotsTableView->chooseRow(0);
    EXPECT_EQ(scene->getSettings().width, 1440);
    undo()->closeEventGroup();
    before = static_cast<long>(undo()->undoCount());
    list._pSnapshotsTableView->chooseRow(1);
    EXPECT_EQ(scene->getSettings().width, 1920);
    EXPECT_EQ(widget->getActiveSnapshotID(), widget->getSnapshots()[1]->getID());
    EXPECT_EQ(stepsSince(before), 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Rig Set Aspect Ratio").toUTF8());

    // Deleting 4:3 while it is current: 16:9 stays and the project goes
    //    back to it. The base ratio's snapshot cannot be deleted.
    list._pSnapshotsTableView->chooseRow(0);
    list.update();
    list.enable();
    EXPECT_TRUE(list._pSegmentedControl->isEnabledForSegment(QVRigAspectRatioListCtlr::kRemoveSegment));
    EXPECT_TRUE(list._pCustomizeButton->isEnabled());
    list._pSnapshotsTableView->deleteAction();
    ASSERT_EQ(widget->numberOfSnapshots(), 1u);
    EXPECT_NEAR(widget->getSnapshots()[0]->getPosition(), 16.0 / 9.0, 1e-6);
    EXPECT_EQ(scene->getSettings().width, 1920);
    list._pSnapshotsTableView->deleteAction();
    EXPECT_EQ(widget->numberOfSnapshots(), 1u) << "the last snapshot stays";
    list.enable();
    EXPECT_FALSE(list._pSegmentedControl->isEnabledForSegment(QVRigAspectRatioListCtlr::kRemoveSegment));

    // While a widget is in edit mode the list is disabled.
    document->setEditModeWidget(widget);
    list.enable();
    EXPECT_FALSE(list._pSnapshotsTableView->isEnabled());
    EXPECT_FALSE(list._pSegmentedControl->isEnabledForSegment(QVRigAspectRatioListCtlr::kAddSegment));
    document->setEditModeWidget(nullptr);
}

TEST_F(RigInterfaceTest, TheAspectRatioListGrowsWithItsRowsInsideItsPane)
{
    // In a pane the list grows with its rows: its box, the view it encloses
    // and the rows below, so that the add/remove control and the customise
    // button stay whole inside the list.
    QVRigWidgetAspectRatio* widget = aspectWidget();
    ASSERT_NE(widget, nullptr);
    QVViewControllerGroup pane(widget->getValueChannel(), &context);
    auto made = std::make_unique<QVRigAspectRatioListCtlr>(widget, &context);
    QVRigAspectRatioListCtlr& list = *made;
    pane.addController(std::move(made), true);
    auto below = std::make_unique<QVViewController>(widget->getValueChannel(), &context);
    below->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 230, 20)));
    QVViewController& row = *below;
    pane.addController(std::move(below), true);
    auto inside = [&](const char* when) {
        ui::View* box = list.view();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(list._pScrollView->superview()->superview(), box) << "the nib's view in its box";
        const ui::Rect content = list._pScrollView->superview()->frame();
        EXPECT_LE(content.maxY(), box->frame().height()) << when;
        for (const ui::View* v : {static_cast<const ui::View*>(list._pScrollView.get()),
                                  static_cast<const ui::View*>(list._pSegmentedControl.get()),
                                  static_cast<const ui::View*>(list._pCustomizeButton.get())})
            EXPECT_LE(v->frame().maxY(), content.height()) << when;
        EXPECT_GE(list._pSegmentedControl->frame().minY(), list._pScrollView->frame().maxY()) << when;
        EXPECT_EQ(row.view()->frame().minY(), box->frame().maxY()) << when << ": the row below follows";
        EXPECT_EQ(pane.view()->frame().height(), box->frame().maxY() + 20) << when;
    };
    inside("one row");
    const double one = list.view()->frame().height();
    ASSERT_TRUE(list.addDARSnapshot(4.0 / 3.0));
    ASSERT_TRUE(list.addDARSnapshot(1.5));
    ASSERT_EQ(list._pSnapshotsTableView->numberOfRows(), 3);
    EXPECT_EQ(list.view()->frame().height(), one + 2 * list._pSnapshotsTableView->rowHeight());
    inside("three rows");
}

TEST_F(RigInterfaceTest, TheCustomRatioDialogAddsWhatItComputesAndRefusesNoRatio)
{
    QVRigWidgetAspectRatio* widget = aspectWidget();
    ASSERT_NE(widget, nullptr);
    QVRigAspectRatioListCtlr list(widget, &context);
    list.addCustomDAR();
    QVRigNewAspectRatioWindowCtlr& dialog = QVRigNewAspectRatioWindowCtlr::shared();
    ASSERT_TRUE(dialog.isRunning());
    // It starts from the project.
    EXPECT_DOUBLE_EQ(dialog._pPixelAspectTF->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(dialog._pSampleWidthTF->doubleValue(), 1920.0);
    EXPECT_DOUBLE_EQ(dialog._pSampleHeightTF->doubleValue(), 1080.0);
    EXPECT_DOUBLE_EQ(dialog.selectedDAR(), 1920.0 / 1080.0);

    // A height of zero gives no ratio: refused, the dialog stays open.
    ASSERT_TRUE(dialog._pSampleHeightTF->typeText("0"));
    EXPECT_FALSE(std::isfinite(dialog.selectedDAR()));
    EXPECT_FALSE(dialog.done());
    EXPECT_TRUE(dialog.isRunning());
    EXPECT_EQ(widget->numberOfSnapshots(), 0u);
    EXPECT_FALSE(list.addDARSnapshot(std::nan("")));

    // 1998 × 1080 at pixel aspect 1: 1.85, labelled with the custom format;
    // Done adds it and sets the project to it.
    ASSERT_TRUE(dialog._pSampleWidthTF->typeText("1998"));
    ASSERT_TRUE(dialog._pSampleHeightTF->typeText("1080"));
    EXPECT_DOUBLE_EQ(dialog.selectedDAR(), 1.85);
    EXPECT_TRUE(dialog.done());
    EXPECT_FALSE(dialog.isRunning());
    ASSERT_EQ(widget->numberOfSnapshots(), 2u);
    EXPECT_EQ(QVRigAspectRatioListCtlr::stringForAspectRatio(1.85), "1.85:1");
    EXPECT_EQ(list.snapshotNames()[1], "1.85:1");
    EXPECT_EQ(scene->getSettings().width, 1998);

    // A typed display ratio is the one Done adds.
    list.addCustomDAR();
    ASSERT_TRUE(dialog._pDisplayAspectRatioTF->typeText("1.5"));
    EXPECT_DOUBLE_EQ(dialog.selectedDAR(), 1.5);
    EXPECT_DOUBLE_EQ(dialog._pSampleWidthTF->doubleValue(), 1.5 * 1080);
    EXPECT_TRUE(dialog.done());
    EXPECT_EQ(widget->numberOfSnapshots(), 3u);
}

// The dialog's pixel-aspect pop-up lists the named pixel aspect ratios, a
// separator and the custom item, and shows the project's; a name chosen in
// its menu fills the pixel aspect field, and a typed ratio picks its name
// or the custom item.
TEST_F(RigInterfaceTest, TheCustomRatioDialogsPixelAspectPopUpNamesTheRatiosAndFollowsTheField)
{
    QVRigWidgetAspectRatio* widget = aspectWidget();
    ASSERT_NE(widget, nullptr);
    QVRigAspectRatioListCtlr list(widget, &context);
    list.addCustomDAR();
    QVRigNewAspectRatioWindowCtlr& dialog = QVRigNewAspectRatioWindowCtlr::shared();
    ASSERT_TRUE(dialog.isRunning());
    WGPopUpButton& popUp = *dialog._pPixelAspectPopUp;
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    const int n = ratios.numRatios();
    ASSERT_GT(n, 2);
    ASSERT_NE(popUp.menu(), nullptr);
    std::vector<std::string> expected, cell, menu;
    for (int i = 0; i < n; ++i)
        expected.push_back(ratios.nameForIndex(i).toUTF8());
    expected.push_back("-");
    expected.push_back(QVLocalizedString("Rig Aspect Ratio Custom").toUTF8());
    for (const auto& item : popUp.menu()->items())
        menu.push_back(item->isSeparator() ? "-" : item->title());
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        cell.push_back(popUp.cell().itemTitleAtIndex(i).empty() ? "-" : popUp.cell().itemTitleAtIndex(i));
    EXPECT_EQ(menu, expected) << "the menu the pop-up shows";
    EXPECT_EQ(cell, expected) << "the titles the pop-up draws";
    EXPECT_EQ(popUp.titleOfSelectedItem(), ratios.nameForIndex(ratios.indexForRatio(1.0)).toUTF8())
        << "the project's square pixels";

    // Each named ratio chosen in the menu goes into the pixel aspect field.
    for (int i = 0; i < n; ++i) {
        popUp.menu()->opened();
        popUp.menu()->chosen(popUp.menu()->items()[std::size_t(i)].get());
        EXPECT_EQ(popUp.indexOfSelectedItem(), i);
        EXPECT_DOUBLE_EQ(dialog._pPixelAspectTF->doubleValue(), ratios.ratioForIndex(i)) << i;
        EXPECT_DOUBLE_EQ(dialog.selectedDAR(), ratios.ratioForIndex(i) * 1920.0 / 1080.0) << i;
    }
    // A typed ratio with a name selects it; any other, even one near a
    // named ratio, the custom item.
    struct Typed {
        const char* text;
        int index;
    };
    for (const Typed& t : {Typed{"2.5", n + 1}, Typed{"1", ratios.indexForRatio(1.0)}, Typed{"1.01", n + 1}, Typed{"1.5", ratios.indexForRatio(1.5)}}) {
        ASSERT_TRUE(dialog._pPixelAspectTF->typeText(t.text));
        EXPECT_EQ(popUp.indexOfSelectedItem(), t.index) << t.text;
        EXPECT_DOUBLE_EQ(dialog.selectedDAR(), std::stod(t.text) * 1920.0 / 1080.0) << t.text;
    }
    dialog.cancel();
    EXPECT_FALSE(dialog.isRunning());
}

TEST_F(RigInterfaceTest, TheCustomRatioDialogsCancelButtonLeavesAndItsDoneButtonAdds)
{
    QVRigWidgetAspectRatio* widget = aspectWidget();
    ASSERT_NE(widget, nullptr);
    QVRigAspectRatioListCtlr list(widget, &context);
    QVRigNewAspectRatioWindowCtlr& dialog = QVRigNewAspectRatioWindowCtlr::shared();
    list.addCustomDAR();
    ASSERT_TRUE(dialog.isRunning());
    ASSERT_NE(dialog.doneButton(), nullptr);
    ASSERT_NE(dialog.cancelButton(), nullptr);
    EXPECT_EQ(dialog.doneButton()->superview(), dialog.contentView()) << "Done is in the dialog";
    EXPECT_EQ(dialog.cancelButton()->superview(), dialog.contentView()) << "Cancel is in the dialog";
    EXPECT_EQ(dialog.doneButton()->title(), QVLocalizedString("Rig New Aspect Ratio Done").toUTF8());
    EXPECT_EQ(dialog.cancelButton()->title(), QVLocalizedString("Rig New Aspect Ratio Cancel").toUTF8());

    // Cancel: nothing added, the project as it was.
    const int width = scene->getSettings().width;
    ASSERT_TRUE(dialog._pSampleWidthTF->typeText("1998"));
    dialog.cancelButton()->performClick();
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_EQ(widget->numberOfSnapshots(), 0u);
    EXPECT_EQ(scene->getSettings().width, width);

    // Done with 1998 × 1080: 1.85 is added beside the project's own ratio
    // and the project takes it.
    list.addCustomDAR();
    ASSERT_TRUE(dialog.isRunning());
    ASSERT_TRUE(dialog._pSampleWidthTF->typeText("1998"));
    ASSERT_TRUE(dialog._pSampleHeightTF->typeText("1080"));
    dialog.doneButton()->performClick();
    EXPECT_FALSE(dialog.isRunning());
    ASSERT_EQ(widget->numberOfSnapshots(), 2u);
    EXPECT_NEAR(widget->getSnapshots()[1]->getPosition(), 1.85, 1e-9);
    EXPECT_EQ(scene->getSettings().width, 1998);
}

} // namespace riginterfacetest
