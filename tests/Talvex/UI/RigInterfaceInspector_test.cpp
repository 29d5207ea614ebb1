// The rig widget's inspector: the enable rules around the current snapshot
// and edit mode, the rigged channels' row labels, the rows rebuilt when the
// rigged channels change, the rig's HUD; the edit-mode window (stop,
// cancel, close, the widget leaving its scene, a second start); the slider
// range rows.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>
#include <Talvex/UI/QVRigHUDCtlr.h>
#include <Talvex/UI/QVRigWidgetHUDCtlr.h>
#include <Talvex/UI/QVRigInspectorController.h>
#include <Talvex/UI/QVRigSliderMaxCtlr.h>
#include <Talvex/UI/QVRigSliderMinCtlr.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>
#include <Talvex/UI/QVRigWidgetInspectorTabCtlr.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UndoManager.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace riginterfaceinspector_test {

// Builds the document the tests start from: a rig in the scene, a layer "Title" and a slider
// widget, with nothing rigged yet. The helpers read state back out of the controller trees, so a
// check compares what the rows hold with what the widget holds. Tests either build a whole page
// from scene nodes through the delegate, or one inspector straight from the widget and the
// context. They then change a channel or the edit mode and pass the change on with notify or an
// update call before looking again.
class RigInterfaceInspectorTest : public layerdoc::LayerDocumentFixture {
protected:
    RigInterfaceInspectorTest() : delegate(&scene())
    {
        // The edit-mode test counts undo steps and takes one back, so the document has to record
        // edits from the start.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
        // Needed before an inspector is built: the minimum and maximum rows are created from their
        // registered class names.
        QVRigSliderRangeCtlr::registerControllerClasses();
        rig = make<QVRig>("QVRig_Factory", "Rig");
        scene().addRootNodeAfter(rig, nullptr);
        title = layer("Title");
        // The new slider already has two snapshots; the first test finds them active at the values
        // 0 and 1.
        slider = rig->createWidget(QVRigWidget::kSlider);
        slider->setName(KWString("Slider"));
    }
    ~RigInterfaceInspectorTest() override
    {
        // Runs what a test left queued while the document is still the current one; an ended
        // edit-mode controller, for example, goes only when the loop runs.
        loop.runUntilIdle();
        app.setCurrentDoc(nullptr);
    }
    rt::UndoManager& undo() { return *objc->undoManager(); }
    QVDocument* document() { return objc->getDocument(); }

    /// A riggable channel of `node`'s root named `name`.
    static QVChannel* channelNamed(QVObjectManipulator* object, const char* name)
    {
        // Only type and name decide, and the first match in flattened order wins. A caller that
        // needs a channel it can rig asks CanRigChannel itself, as the rebuild test does.
        for (QVChannelBase* c : object->getRootChannel()->getAllDescendantsFlattened())
            if (auto* v = dynamic_cast<QVChannel*>(c); v && v->getName().toUTF8() == name)
                return v;
        return nullptr;
    }
    QVChannel* opacity() { return channelNamed(title, "Opacity"); }
    // Writes the stored value, which for a slider is the fraction of its range: 0.5 is the middle
    // whatever the bounds are.
    void setValue(QVRigWidget* widget, double v) { widget->getValueChannel()->setValue(kCMTimeZero, v); }

    /// The texts of the snapshot rows' labels, in row order.
    static std::vector<std::string> rowLabels(const QVRigWidgetInspectorCtlr& inspector)
    {
        std::vector<std::string> out;
        for (const auto& row : inspector.snapshotControllers()->controllers()) {
            auto* labelled = dynamic_cast<QVLabeledParamController*>(row.get());
            // A row without a label controller still adds an entry, so the result has one text per
            // row and its size can stand for the row count.
            out.push_back(labelled && labelled->labelController()
                              ? labelled->labelController()->customLabelString().toUTF8()
                              : std::string("?"));
        }
        return out;
    }
    // Walks the rows in the same order as rowLabels, so equal indexes in the two results mean the
    // same row.
    static std::vector<QVChannelBase*> rowChannels(const QVRigWidgetInspectorCtlr& inspector)
    {
        std::vector<QVChannelBase*> out;
        for (const auto& row : inspector.snapshotControllers()->controllers())
            out.push_back(row->channel());
        return out;
    }
    // True only when the controller and its whole subtree are enabled; one without children
    // answers for itself alone.
    static bool allEnabled(const QVViewController* c)
    {
        if (!c->isEnabled())
            return false;
        return std::all_of(c->controllers().begin(), c->controllers().end(),
                           [](const auto& k) { return allEnabled(k.get()); });
    }
    // Not the opposite of allEnabled: a tree with some controllers on and some off fails both.
    static bool allDisabled(const QVViewController* c)
    {
        if (c->isEnabled())
            return false;
        return std::all_of(c->controllers().begin(), c->controllers().end(),
                           [](const auto& k) { return allDisabled(k.get()); });
    }
    // Looks at the page's direct children only and matches by widget pointer; null when the page
    // has no row for the widget.
    static QVRigWidgetInspectorCtlr* pageOf(QVRigInspectorController& page, const QVRigWidget* widget)
    {
        for (const auto& c : page.controllers())
            if (auto* w = dynamic_cast<QVRigWidgetInspectorCtlr*>(c.get()); w && w->widget() == widget)
                return w;
        return nullptr;
    }
    // Searches depth first and starts with the controller passed in, so it can return that one
    // itself.
    static const QVViewController* findKind(const QVViewController& c, const char* kind)
    {
        if (c.isKindOfClass(kind))
            return &c;
        for (const auto& k : c.controllers())
            if (const QVViewController* found = findKind(*k, kind))
                return found;
        return nullptr;
    }

    // Stands before the context, which is given its address: members are destroyed in reverse
    // order, so the delegate outlives the context.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    QVRig* rig = nullptr;
    QVSceneNode* title = nullptr;
    QVRigWidget* slider = nullptr;
};

// --- The inspector ------------------------------------------------------------------------

TEST_F(RigInterfaceInspectorTest, TheControlsFollowTheCurrentSnapshotAndEditModeOfAnyWidget)
{
    // Gives the slider a snapshot row, so the checks on the snapshot rows below have a control to
    // look at.
    ASSERT_NE(slider->addChannel(opacity(), nullptr), nullptr);
    // A second widget in the same document shows that edit mode on one widget also locks the value
    // controls of the other.
    QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
    ASSERT_NE(checkbox, nullptr);
    std::unique_ptr<QVRigInspectorController> page =
        QVAutoInspectorController::makeWithSceneNodes<QVRigInspectorController>({rig}, &delegate);
    ASSERT_NE(page, nullptr);
    QVRigWidgetInspectorCtlr* s = pageOf(*page, slider);
    QVRigWidgetInspectorCtlr* c = pageOf(*page, checkbox);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(s->valueController(), nullptr);
    ASSERT_NE(s->headingValueController(), nullptr) << "nested: a value control in the heading";
    ASSERT_NE(s->interpolationController(), nullptr);
    ASSERT_NE(s->editModeButton(), nullptr);
    // The steps compare IDs, with 0 standing for "no snapshot is active".
    const std::uint32_t first = slider->getSnapshots()[0]->getID();
    const std::uint32_t second = slider->getSnapshots()[1]->getID();

    // A step starts from the state the one before it left behind, so the order of the table
    // matters.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::uint32_t active;       // the slider's active snapshot afterwards
        bool rows;                  // snapshot rows, edit-mode row, interpolation on
        bool value;                 // the slider's value controls on
    };
    // At 0.5 no snapshot is active: the ID is 0 and the rows go off, while the value controls stay
    // on. At 1.0 the second snapshot is active and the rows return. With the checkbox in edit mode
    // it is the other way round: the slider's rows stay on and its value controls go off.
    const std::vector<Step> steps = {
        {"on the first snapshot", [] {}, first, true, true},
        {"between snapshots", [&] { setValue(slider, 0.5); page->notify(0x8); }, 0, false, true},
        {"on the second snapshot", [&] { setValue(slider, 1.0); page->notify(0x8); }, second, true, true},
        {"another widget in edit mode", [&] { c->startEditMode(); }, second, true, false},
        {"its edit mode stopped",
         [&] {
             // The edit mode is ended on its window's controller, not through the page, so the
             // page is then told to work out its enable state again.
             QVRigEditWindowCtlr::controllerForWidget(checkbox)->stopEditMode();
             page->updateEnableState();
         },
         second, true, true},
        {"the slider's own edit mode, cancelled",
         [&] {
             s->startEditMode();
             // Checked inside the step, because the edit mode is over again by the time the loop
             // makes its own checks.
             EXPECT_FALSE(s->valueController()->isEnabled());
             QVRigEditWindowCtlr::cancelEditingModeForWidget(slider);
             page->updateEnableState();
         },
         second, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(slider->getActiveSnapshotID(), step.active);
        EXPECT_EQ(s->currentSnapshot() ? s->currentSnapshot()->getID() : 0u, step.active);
        // Starting edit mode needs both a current snapshot and no widget in edit mode. Between
        // snapshots this is false && true, with the checkbox in edit mode true && false; the
        // button is off in both.
        EXPECT_EQ(s->editModeController()->isEnabled(), step.rows && step.value);
        EXPECT_EQ(s->editModeButton()->isEnabled(), step.rows && step.value);
        EXPECT_EQ(allEnabled(s->snapshotControllers()), step.rows);
        // Together with the line above this rules out a half-enabled tree, which neither check
        // alone would tell apart.
        EXPECT_EQ(allDisabled(s->snapshotControllers()), !step.rows);
        EXPECT_EQ(s->interpolationController()->isEnabled(), step.rows);
        EXPECT_EQ(s->interpolationSnapshot() ? s->interpolationSnapshot()->getID() : 0u, step.active)
            << "the interpolation row edits the current snapshot, or none";
        // With ID 0 there is no snapshot whose interpolation channel could be compared.
        if (step.active) {
            EXPECT_EQ(s->interpolationController()->channel(),
                      &slider->getSnapshotWithID(step.active)->getInterpolationChannel());
        }
        EXPECT_EQ(allEnabled(s->valueController()), step.value);
        EXPECT_EQ(allEnabled(s->headingValueController()), step.value);
        EXPECT_EQ(allEnabled(c->valueController()), step.value) << "every widget of the document";
    }
    // The registry is reached through static calls and is shared by the tests, so both ways out of
    // edit mode, stop and cancel, have to take their entry out.
    EXPECT_EQ(QVRigEditWindowCtlr::numberOfRegisteredControllers(), 0u);
}

TEST_F(RigInterfaceInspectorTest, RiggedRowsAreLabelledNodeObjectChannel)
{
    QVEffect* blur = effect(title, "Blur");
    // The channel is made under the effect's root, which is where the middle part of
    // "Title.Blur.Amount" comes from. Opacity belongs to the layer itself, so its label has two
    // parts.
    auto* amount = new QVChannelDouble(0.5, KWString("Amount"), blur->getRootChannel(), 9300, 0);
    ASSERT_TRUE(QVRigWidget::CanRigChannel(amount));
    ASSERT_NE(slider->addChannel(amount, nullptr), nullptr);
    ASSERT_NE(slider->addChannel(opacity(), nullptr), nullptr);

    QVRigWidgetInspectorCtlr inspector(slider, false, &context);
    std::vector<std::string> labels = rowLabels(inspector);
    // Sorted because this test is about the texts, not the order of the rows.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"Title.Blur.Amount", "Title.Opacity"}));
    EXPECT_EQ(rowChannels(inspector).size(), 2u);

    // The widget's own tab: exactly one widget, headed by its name.
    auto tab = QVAutoInspectorController::makeWithSceneNodes<QVRigWidgetInspectorTabCtlr>({slider}, &delegate);
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(findKind(*tab, "QVRigWidgetInspectorCtlr"), nullptr);
    // More than one node, or a node that is no widget, gives no tab at all rather than an empty
    // one.
    EXPECT_EQ((QVAutoInspectorController::makeWithSceneNodes<QVRigWidgetInspectorTabCtlr>({slider, title}, &delegate)),
              nullptr);
    EXPECT_EQ((QVAutoInspectorController::makeWithSceneNodes<QVRigWidgetInspectorTabCtlr>({title}, &delegate)), nullptr);
    // The range rows come by class name.
    EXPECT_NE(findKind(inspector, "QVRigSliderMinCtlr"), nullptr);
    EXPECT_NE(findKind(inspector, "QVRigSliderMaxCtlr"), nullptr);
}

TEST_F(RigInterfaceInspectorTest, UnriggingOneChannelAndRiggingAnotherRebuildsTheRows)
{
    QVRigBehavior* first = slider->addChannel(opacity(), nullptr);
    ASSERT_NE(first, nullptr);
    QVRigWidgetInspectorCtlr inspector(slider, false, &context);
    // The starting point: the single row edits opacity before the channels are swapped.
    ASSERT_EQ(rowChannels(inspector), (std::vector<QVChannelBase*>{opacity()}));

    // The same number of rigged channels, not the same ones.
    title->removeBehavior(first);
    // The test owns the behaviour once it is removed. Holding it to the end also means the
    // behaviour made next cannot get the same address.
    std::unique_ptr<QVBehavior> removed(first);
    QVChannel* rotation = channelNamed(title, "Rotation");
    // Which channel replaces opacity does not matter, as long as it is another one that can be
    // rigged.
    if (!rotation || !QVRigWidget::CanRigChannel(rotation))
        rotation = channelNamed(title, "X");
    ASSERT_NE(rotation, nullptr);
    ASSERT_NE(slider->addChannel(rotation, nullptr), nullptr);
    // One before and one after: a rebuild decided by the count alone would leave the row on
    // opacity.
    ASSERT_EQ(slider->getRigBehaviorIDs().size(), 1u);

    setValue(slider, 1.0);
    // 0x8 says that a change is done; on it the inspector compares its rows with the rigged
    // channels and builds them again.
    inspector.notify(0x8);
    EXPECT_EQ(rowChannels(inspector), (std::vector<QVChannelBase*>{rotation})) << "no row left on the unrigged one";
    ASSERT_EQ(rowLabels(inspector).size(), 1u);
    EXPECT_EQ(rowLabels(inspector)[0], "Title." + rotation->getName().toUTF8());
}

TEST_F(RigInterfaceInspectorTest, TheRigHUDShowsOneValuePerWidgetAndRebuildsOnWidgetChanges)
{
    rig->createWidget(QVRigWidget::kCheckbox);
    auto hud = QVHUDController::make<QVRigHUDCtlr>({rig});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    // Collected afresh for each check and not kept, since a rebuild may replace the row
    // controllers and leave old pointers dangling.
    auto rows = [&] {
        std::vector<QVRigWidget*> out;
        for (const auto& c : hud->viewController()->controllers())
            if (auto* w = dynamic_cast<QVRigWidgetInspectorCtlr*>(c.get())) {
                EXPECT_TRUE(w->isHUDForm());
                EXPECT_NE(w->valueController(), nullptr);
                out.push_back(w->widget());
            }
        return out;
    };
    EXPECT_EQ(rows().size(), 2u);
    // The pop-up is in the rig from here on, yet the HUD keeps two rows on 0x8 and shows the third
    // only after 0x80000.
    rig->createWidget(QVRigWidget::kPopUp);
    hud->notify(0x8);
    EXPECT_EQ(rows().size(), 2u) << "a value change does not rebuild";
    hud->notify(0x80000);
    EXPECT_EQ(rows().size(), 3u);
    // The panel must be wide enough for a label column and a parameter column side by side.
    EXPECT_GE(hud->viewController()->view()->frame().width(),
              QVAutoHUDController::defaultLabelWidth() + QVAutoHUDController::defaultParamWidth());
}

TEST_F(RigInterfaceInspectorTest, AWidgetsHUDShowsItsValueAndFollowsTheValueChannelWhenItIsMadeAgain)
{
    auto hud = QVHUDController::make<QVRigWidgetHUDCtlr>({slider});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->viewController(), nullptr);
    std::vector<QVRigWidgetInspectorCtlr*> rows;
    for (const auto& c : hud->viewController()->controllers())
        if (auto* w = dynamic_cast<QVRigWidgetInspectorCtlr*>(c.get()))
            rows.push_back(w);
    ASSERT_EQ(rows.size(), 1u) << "one value row, for the widget";
    QVRigWidgetInspectorCtlr* row = rows.front();
    EXPECT_TRUE(row->isHUDForm());
    EXPECT_EQ(row->widget(), slider);
    ASSERT_NE(row->valueController(), nullptr);
    EXPECT_EQ(row->valueController()->associatedChannel(), slider->getValueChannel());
    EXPECT_EQ(row->editModeController(), nullptr) << "the value control only";
    EXPECT_EQ(row->snapshotControllers(), nullptr);

    // The widget takes another's kind (as undo restores it): its value
    // channel is made again, and the HUD's next update follows it.
    QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
    ASSERT_NE(checkbox, nullptr);
    // The casts select QVSceneNode's assignment, through which the slider takes over the
    // checkbox's kind and with it a Boolean value channel.
    static_cast<QVSceneNode&>(*slider) = static_cast<const QVSceneNode&>(*checkbox);
    ASSERT_NE(slider->getValueChannel(), nullptr);
    // Known by its kind, not its address: the new channel may take the old
    // one's place in memory.
    ASSERT_NE(dynamic_cast<const QVChannelBool*>(slider->getValueChannel()), nullptr)
        << "the value channel is made again as the checkbox's";
    // Until this call the row may still refer to the channel that was replaced, so nothing is read
    // from it between the assignment and here.
    row->update();
    EXPECT_EQ(row->valueController()->associatedChannel(), slider->getValueChannel());
}

// --- Edit mode ----------------------------------------------------------------------------

TEST_F(RigInterfaceInspectorTest, EditModeStopRigsCancelAndCloseDropAndDeletionCloses)
{
    QVChannel* changed = opacity();
    ASSERT_NE(changed, nullptr);
    // Kept so that each case starts from the same value, whatever the case before left in the
    // channel.
    const double before = changed->getValueAsDouble(kCMTimeZero);
    enum class End { stop, cancel, close, deleteWidget };
    struct Case {
        const char* what;
        End end;
        bool rigged;
    };
    // Only stopping turns the change made in edit mode into a rig; the other three endings leave
    // the channel unrigged.
    for (const Case& k : {Case{"stop", End::stop, true}, Case{"cancel", End::cancel, false},
                          Case{"close", End::close, false}, Case{"widget deleted", End::deleteWidget, false}}) {
        SCOPED_TRACE(k.what);
        QVRigWidget* widget = rig->createWidget(QVRigWidget::kSlider);
        // Puts the slider on its second snapshot, as edit mode works on the current one.
        setValue(widget, 1.0);
        changed->setValue(kCMTimeZero, before);
        // Ends the set-up's undo group, so that it does not merge with what is counted below.
        undo().closeEventGroup();

        QVRigEditWindowCtlr::startEditModeForWidget(widget);
        QVRigEditWindowCtlr* window = QVRigEditWindowCtlr::controllerForWidget(widget);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->window(), nullptr);
        EXPECT_TRUE(window->window()->isVisible());
        EXPECT_TRUE(window->window()->isFloating());
        EXPECT_EQ(window->button()->state(), WGButton::kOnState);
        EXPECT_EQ(document()->editModeWidget(), widget);
        // The value is locked during edit mode, so the widget cannot move off the snapshot being
        // edited.
        EXPECT_FALSE(widget->getValueChannel()->isEnabled());

        // A second start keeps the one window.
        QVRigEditWindowCtlr::startEditModeForWidget(widget);
        EXPECT_EQ(QVRigEditWindowCtlr::controllerForWidget(widget), window);
        EXPECT_EQ(QVRigEditWindowCtlr::numberOfRegisteredControllers(), 1u);

        changed->setValue(kCMTimeZero, before * 0.5);
        undo().closeEventGroup();
        // Taken after the channel's own change has been closed as a step, so "steps + 1" below
        // counts only the step that ends edit mode.
        const std::size_t steps = undo().undoCount();
        // A shared reference keeps the panel alive after the controller has let go of it, so its
        // visibility can still be asked.
        std::shared_ptr<ui::Panel> panel = window->_window;
        switch (k.end) {
        case End::stop: window->stopButton()->performClick(); break;
        case End::cancel: window->cancelButton()->performClick(); break;
        case End::close: EXPECT_TRUE(panel->performClose()); break;
        // Takes the widget out of the rig without deleting it; the test deletes it at the end of
        // the case.
        case End::deleteWidget: rig->removeDescendant(widget); break;
        }
        undo().closeEventGroup();
        EXPECT_FALSE(panel->isVisible());
        // The lookup is empty at once, although the controller object itself lives until the loop
        // runs below.
        EXPECT_EQ(QVRigEditWindowCtlr::controllerForWidget(widget), nullptr);
        EXPECT_EQ(document()->editModeWidget(), nullptr);
        EXPECT_FALSE(widget->isInEditMode());
        EXPECT_EQ(QVRigWidget::IsChannelRigged(changed), k.rigged);
        if (k.end != End::deleteWidget) {
            EXPECT_TRUE(widget->getValueChannel()->isEnabled());
        }
        if (k.rigged) {
            EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
            EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Rig Widget Undo End Edit Mode").toUTF8());
            // Undoing also leaves the channel unrigged for the next case, which checks it after
            // its own ending.
            undo().undo();
            EXPECT_FALSE(QVRigWidget::IsChannelRigged(changed));
        }
        // Has to come before the widget is deleted, so that the controller made for it is gone
        // first; `window` must not be used after this.
        loop.runUntilIdle(); // the controller goes at the end of the event
        if (k.end == End::deleteWidget)
            delete widget;
    }
}

// --- The slider's range -------------------------------------------------------------------

TEST_F(RigInterfaceInspectorTest, TheRangeRowsKeepTheBoundsApartAndMapTheValue)
{
    struct Case {
        const char* what;
        bool minimumRow;
        double set;
        double minimum, maximum; // the bounds afterwards
        double tolerance;
    };
    // Above the maximum the minimum stops short of it (the channel's own
    // steps may keep it further off than the 0.01 gap).
    const Case cases[] = {
        {"minimum 10, maximum 100", true, 10, 10, 100, 1e-9},
        {"maximum 50, minimum 0", false, 50, 0, 50, 1e-9},
        {"minimum 150 above the maximum 100", true, 150, 99.95, 100, 0.05},
    };
    // A fresh slider for each case, so the bounds start at 0 and 100 again.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QVRigWidget* widget = rig->createWidget(QVRigWidget::kSlider);
        ASSERT_NE(widget->getSliderMin(), nullptr);
        EXPECT_DOUBLE_EQ(widget->getSliderMin()->getValueAsDouble(kCMTimeZero), 0);
        EXPECT_DOUBLE_EQ(widget->getSliderMax()->getValueAsDouble(kCMTimeZero), 100);
        // Neither 0 nor 1, so a range change that moved the fraction or mapped it wrongly would
        // show.
        setValue(widget, 0.25);
        std::unique_ptr<QVRigSliderRangeCtlr> row;
        if (k.minimumRow)
            row = std::make_unique<QVRigSliderMinCtlr>(widget->getSliderMin(), &context);
        else
            row = std::make_unique<QVRigSliderMaxCtlr>(widget->getSliderMax(), &context);
        EXPECT_EQ(row->isMinCtlr(), k.minimumRow);
        EXPECT_EQ(row->widget(), widget);
        // Set through the row and not on the channel, because the checks below are about what the
        // row updates along with the bound: offset, scale and the other bound's limits.
        row->setChannelValue(k.set);
        const double minimum = widget->getSliderMin()->getValueAsDouble(kCMTimeZero);
        const double maximum = widget->getSliderMax()->getValueAsDouble(kCMTimeZero);
        EXPECT_NEAR(minimum, k.minimum, k.tolerance);
        EXPECT_NEAR(maximum, k.maximum, 1e-9);
        // Tightens the third case: its tolerance alone would let the minimum reach 100, while this
        // holds it to 99.99 or less. The 1e-9 allows for rounding.
        EXPECT_GE(maximum - minimum, 0.01 - 1e-9) << "the span stays positive";
        EXPECT_NEAR(widget->getValueOffset(), minimum, 1e-9) << "the display starts at the minimum";
        EXPECT_NEAR(widget->getValueScale(), maximum - minimum, 1e-9) << "and spans the range";
        // The value's row shows the fraction within the range.
        EXPECT_NEAR(widget->getValueChannel()->toDisplayValue(0.25), minimum + 0.25 * (maximum - minimum), 1e-9);
        EXPECT_NEAR(widget->getValueChannel()->fromDisplayValue(minimum + 0.75 * (maximum - minimum)), 0.75, 1e-9);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", minimum + 0.3 * (maximum - minimum));
        // The formatter takes the fraction and prints the display value with two decimals: 0.3 in
        // a range of 10 to 100 gives "37.00".
        EXPECT_EQ(QVChanDoubleController::formatterForChannel(widget->getValueChannel())->stringForValue(0.3), shown);
        if (k.minimumRow) {
            // A minimum of 10 moves the maximum's lower limit to 10.01, both for the channel and
            // for its slider.
            EXPECT_NEAR(widget->getSliderMax()->getMin(), minimum + 0.01, 1e-9) << "the maximum stays above";
            EXPECT_NEAR(widget->getSliderMax()->getSliderMin(), minimum + 0.01, 1e-9);
        } else {
            // A maximum of 50 likewise caps the minimum at 49.99.
            EXPECT_NEAR(widget->getSliderMin()->getMax(), maximum - 0.01, 1e-9) << "the minimum stays below";
            EXPECT_NEAR(widget->getSliderMin()->getSliderMax(), maximum - 0.01, 1e-9);
        }
        // Changing a bound changes what is shown, not what is stored, so the widget stays at the
        // same place between its snapshots.
        EXPECT_DOUBLE_EQ(widget->getValueChannel()->getValueAsDouble(kCMTimeZero), 0.25) << "the fraction stays";
        EXPECT_FALSE(widget->isInActiveSnapshotChange()) << "the bracket is closed";
    }
}

TEST_F(RigInterfaceInspectorTest, TheNestedHeadingsValueIsSeventyPointsNarrowerThanTheValueColumn)
{
    std::unique_ptr<QVRigInspectorController> page =
        QVAutoInspectorController::makeWithSceneNodes<QVRigInspectorController>({rig}, &delegate);
    ASSERT_NE(page, nullptr);
    QVRigWidgetInspectorCtlr* s = pageOf(*page, slider);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->headingValueController(), nullptr);
    // Two widths show that the difference is fixed and not a proportion: 170 gives 100 and 260
    // gives 190, both starting at 120.
    for (double param : {170.0, 260.0}) {
        s->resizeColumnsLabelWidth(120.0, param);
        const ui::Rect f = s->headingValueController()->view()->frame();
        EXPECT_DOUBLE_EQ(f.width(), param - 70.0) << param;
        EXPECT_DOUBLE_EQ(f.minX(), 120.0) << "at the value column's left edge";
    }
    // Narrower, but still a control on the same value channel as the widget's full value row.
    EXPECT_EQ(s->headingValueController()->associatedChannel(), slider->getValueChannel());
}

} // namespace riginterfaceinspector_test

namespace riginterfaceinspector_test {

TEST_F(RigInterfaceInspectorTest, ACompoundRiggedChannelsRowIsLabelledOnItsHeading)
{
    // A position is shown as a folder whose heading carries the folder's
    // label and the three fields: that label reads node.channel.
    QVChannelBase* position = nullptr;
    // The cast leaves out a plain channel of the same name, and the check on `position` keeps the
    // first folder found.
    for (QVChannelBase* c : title->getRootChannel()->getAllDescendantsFlattened())
        if (!position && c->getName().toUTF8() == "Position" && dynamic_cast<QVChannelFolder*>(c))
            position = c;
    ASSERT_NE(position, nullptr);
    // The folder is rigged as a whole, which is why one row is expected below and not one for each
    // of its fields.
    ASSERT_NE(slider->addChannel(position, nullptr), nullptr);
    QVRigWidgetInspectorCtlr inspector(slider, false, &context);
    ASSERT_EQ(inspector.snapshotControllers()->controllers().size(), 1u);
    QVViewController* row = inspector.snapshotControllers()->controllers().front().get();
    ASSERT_FALSE(row->controllers().empty());
    // The folder's controller carries no label of its own here; its first child is the heading
    // row, and the label is looked for among that row's children.
    auto* heading = dynamic_cast<QVLabeledParamController*>(row->controllers().front().get());
    ASSERT_NE(heading, nullptr) << "the folder's heading row";
    QVChanLabelController* shown = nullptr;
    for (const auto& sub : heading->controllers())
        if (!shown)
            shown = dynamic_cast<QVChanLabelController*>(sub.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->customLabelString().toUTF8(), "Title.Position");
    // The text worked out for the channel has to agree with the custom string, so that the full
    // path is what the label shows.
    EXPECT_EQ(shown->labelTextForChannel(position).toUTF8(), "Title.Position");
}

} // namespace riginterfaceinspector_test
