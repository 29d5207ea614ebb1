// The inspector's delegate on a real document: captures and undo, the edit
// order through the kit's rows over a multiple selection, selection of
// behaviour parameters, checkbox kinds, drag permission and drop records.

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "LayerDocumentFixture.h"
#include "ProjectWindowFixture.h"

#include <Talvex/CompositorObject/QVElement.h>

#include <algorithm>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <runtime/UndoManager.h>

#include <widgetry/WGTextField.h>

namespace {

class DelegateTest : public layerdoc::LayerDocumentFixture {
protected:
    DelegateTest() : delegate(&scene()) { app.setCurrentDoc(objc->getDocument()); }
    ~DelegateTest() override { app.setCurrentDoc(nullptr); }
    QVDocument& doc() { return *objc->getDocument(); }
    rt::UndoManager& undo() { return *doc().getUndoManager(); }
    /// The end of the event: its group closes; the name of the last step.
    std::string endOfEvent()
    {
        undo().closeEventGroup();
        return undo().undoActionName();
    }
    /// The pending notification word, then nothing pending.
    bool takePending(std::uint32_t flags)
    {
        const bool pending = doc().isNotificationPending(flags);
        if (doc().getNotificationManager())
            doc().getNotificationManager()->processNotifications();
        return pending;
    }
    QVChannelPercent& opacity(QVSceneNode* node) { return dynamic_cast<QVElement*>(node)->getOpacityChannel(); }
    QVYtViewCtlrDelegate delegate;
};

} // namespace

TEST_F(DelegateTest, CapturesNestIntoOneUndoGroupNamedByTheFirst)
{
    QVSceneNode* a = layer("A");
    ASSERT_NE(doc().getUndoManager(), nullptr);
    endOfEvent();
    const std::size_t before = undo().undoCount();
    delegate.startCaptureModifiedChannels("Outer");
    const int open = undo().groupingLevel();
    delegate.startCaptureModifiedChannels("Inner");
    EXPECT_EQ(doc().getCaptureDepth(), 2u);
    EXPECT_EQ(undo().groupingLevel(), open) << "one group";
    EXPECT_EQ(doc().getCaptureName().toUTF8(), "Outer");
    opacity(a).setValue(kCMTimeZero, 0.5, true);
    delegate.endCaptureModifiedChannels();
    EXPECT_EQ(undo().groupingLevel(), open) << "still open";
    delegate.endCaptureModifiedChannels();
    EXPECT_EQ(undo().groupingLevel(), open - 1);
    endOfEvent();
    EXPECT_EQ(undo().undoCount(), before + 1);
    undo().undo();
    EXPECT_DOUBLE_EQ(opacity(a).getValueAsDouble(kCMTimeZero), 1.0);

    // While the project is read both calls do nothing.
    const int idle = undo().groupingLevel();
    doc().setSceneBeingRead(true);
    delegate.startCaptureModifiedChannels("Reading");
    EXPECT_EQ(doc().getCaptureDepth(), 0u);
    EXPECT_EQ(undo().groupingLevel(), idle);
    doc().setSceneBeingRead(false);
    // The end of that swallowed start closes nothing, and the next start
    // still opens its own group.
    delegate.endCaptureModifiedChannels();
    EXPECT_EQ(doc().getCaptureDepth(), 0u);
    EXPECT_EQ(undo().groupingLevel(), idle);
    delegate.startCaptureModifiedChannels("Next");
    EXPECT_EQ(doc().getCaptureDepth(), 1u);
    EXPECT_GT(undo().groupingLevel(), idle);
    delegate.endCaptureModifiedChannels();
    endOfEvent();
    EXPECT_EQ(undo().groupingLevel(), idle);
}

TEST_F(DelegateTest, AClickAndADragOverThreeLayersAreOneUndoStepEach)
{
    QVSceneNode* layers[] = {layer("A"), layer("B"), layer("C")};
    opacity(layers[1]).setValue(kCMTimeZero, 0.5);
    YNBuildContext context(false, KWString("test"));
    context.setDelegate(&delegate);
    QVChanDoubleController row(&opacity(layers[0]), &context);
    row.setDelegate(&delegate);
    row.addAssociatedChannel(&opacity(layers[1]));
    row.addAssociatedChannel(&opacity(layers[2]));
    takePending(~0u);
    endOfEvent();
    const std::size_t before = undo().undoCount();

    ASSERT_TRUE(row.setValueFromString("25%"));
    endOfEvent();
    for (QVSceneNode* node : layers)
        EXPECT_DOUBLE_EQ(opacity(node).getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_EQ(undo().undoCount(), before + 1);
    EXPECT_TRUE(takePending(0x8));

    row.beginSliderDrag();
    for (double v : {0.4, 0.6, 0.8})
        row.sliderMovedTo(v);
    EXPECT_EQ(doc().getCapturedChannels().size(), 3u) << "each layer's opacity once";
    row.endSliderDrag();
    endOfEvent();
    EXPECT_EQ(undo().undoCount(), before + 2) << "the whole drag is one step";
    EXPECT_TRUE(takePending(0x8));
    undo().undo();
    for (QVSceneNode* node : layers)
        EXPECT_DOUBLE_EQ(opacity(node).getValueAsDouble(kCMTimeZero), 0.25);
    undo().undo();
    EXPECT_DOUBLE_EQ(opacity(layers[0]).getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(opacity(layers[1]).getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_DOUBLE_EQ(opacity(layers[2]).getValueAsDouble(kCMTimeZero), 1.0);
}

TEST_F(DelegateTest, SelectingABehavioursParameterSelectsTheBehaviourInTheNodesPlace)
{
    QVSceneNode* a = layer("A");
    QVBehavior* first = behavior(a, "First");
    QVBehavior* second = behavior(a, "Second");
    QVChannelObjectRootBase* nodeRoot = a->getRootChannel();
    nodeRoot->setFlag(kQVChannelFlagSelected);
    QVChannelFolder* firstRoot = first->getRootChannel();
    QVChannelBase* parameter = new QVChannelDouble(1.0, KWString("Rate"), firstRoot, 900, 0);
    takePending(~0u);

    struct Step {
        const char* what;
        bool select;
        QVChannelBase* channel;
        bool posts;
        bool foldFlag;     // 0x2000 on the node's root afterwards
        bool nodeSelected; // the node's root selected afterwards
    };
    const Step steps[] = {
        {"a behaviour's parameter", true, parameter, true, true, false},
        {"the same again", true, parameter, false, true, false},
        {"the other behaviour's root", true, second->getRootChannel(), true, true, false},
        {"the parameter off: only its bit", false, parameter, false, true, false},
        {"the first behaviour off", false, firstRoot, true, true, false},
        {"the last selected behaviour off", false, second->getRootChannel(), true, false, true},
    };
    ASSERT_NE(doc().getNotificationManager(), nullptr);
    ASSERT_EQ(first->getSceneNode(), a);
    for (const Step& s : steps) {
        delegate.select(s.select, s.channel);
        EXPECT_EQ(takePending(0x20), s.posts) << s.what;
        EXPECT_EQ(nodeRoot->testFoldFlag(0x2000), s.foldFlag) << s.what;
        EXPECT_EQ(nodeRoot->testFlag(kQVChannelFlagSelected), s.nodeSelected) << s.what;
    }
    EXPECT_TRUE(firstRoot->testFlag(kQVChannelFlagSelected) == false);
    // A scene node's own parameter changes only its bit.
    delegate.select(true, &opacity(a));
    EXPECT_TRUE(opacity(a).testFlag(kQVChannelFlagSelected));
    EXPECT_FALSE(takePending(0x20));
    // A scene node's root is left alone.
    nodeRoot->resetFlag(kQVChannelFlagSelected);
    delegate.select(true, nodeRoot);
    EXPECT_FALSE(nodeRoot->testFlag(kQVChannelFlagSelected));
}

TEST_F(DelegateTest, CheckboxKindsDragPermissionAndDropRecords)
{
    QVSceneNode* a = layer("A");
    QVBehavior* b = behavior(a, "Spin");
    QVEffect* e = effect(a, "Blur");
    EXPECT_EQ(delegate.controllerCheckboxTypeForChannel(nullptr, nullptr), 0);
    EXPECT_EQ(delegate.controllerCheckboxTypeForChannel(nullptr, &opacity(a)), 0);
    EXPECT_EQ(delegate.controllerCheckboxTypeForChannel(nullptr, a->getRootChannel()), 0);
    EXPECT_EQ(delegate.controllerCheckboxTypeForChannel(nullptr, e->getRootChannel()), 1);
    EXPECT_EQ(delegate.controllerCheckboxTypeForChannel(nullptr, b->getRootChannel()), 2);

    // Only selected channels drag; a behaviour's root with a selected
    // parameter inside does not.
    QVChannelFolder* root = b->getRootChannel();
    EXPECT_FALSE(delegate.controllerShouldDragChannel(nullptr, root));
    root->setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(delegate.controllerShouldDragChannel(nullptr, root));
    (new QVChannelDouble(1.0, KWString("Rate"), root, 900, 0))->setFlag(kQVChannelFlagSelected);
    EXPECT_FALSE(delegate.controllerShouldDragChannel(nullptr, root));
    opacity(a).setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(delegate.controllerShouldDragChannel(nullptr, &opacity(a)));

    const std::uint32_t expected[] = {1, 1, 2, 3, 1, 1};
    for (std::uint32_t proposed = 0; proposed < 6; ++proposed) {
        QVYtViewCtlrDelegate::DropInfo info;
        ASSERT_TRUE(delegate.setupDropInfo(info, QVDraggingInfo{"drag", 0x1, nullptr}, &opacity(a), proposed));
        EXPECT_EQ(info.location, expected[proposed]) << proposed;
        EXPECT_EQ(info.flags, 0x58u);
        EXPECT_EQ(info.scene, &scene());
        EXPECT_EQ(info.targetObject, a);
        EXPECT_EQ(info.channel, &opacity(a));
    }
    EXPECT_EQ(delegate.controllerDroppedTypes(nullptr), std::vector<std::string>{"QVPasteListType"});
}

// Copying or dragging rows: one paste entry per channel, in order, from
// the object that owns it, on the pasteboard named; channels without an
// object are left out.
TEST_F(DelegateTest, ChannelsWrittenToThePasteboardAreOneEntryEachInOrder)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVChannelDouble loose(1.0, KWString("Loose"), nullptr, 77, 0);
    struct Case {
        std::string name;
        rt::Pasteboard* board;
    };
    for (const Case& c : {Case{"general", &rt::Pasteboard::general()}, Case{"drag", &rt::Pasteboard::drag()}}) {
        c.board->clearContents();
        delegate.controllerWriteChannelsToPasteboard(nullptr, {&opacity(b), &loose, &opacity(a)}, c.name);
        std::unique_ptr<QVPasteList> written = QVPasteList::CreateFromPasteboard(*c.board);
        ASSERT_NE(written, nullptr) << c.name;
        ASSERT_EQ(written->size(), 2u) << c.name;
        EXPECT_EQ(written->at(0)->getInstance(), b) << c.name;
        EXPECT_EQ(written->at(0)->getChannelRef().getChannel(b->getRootChannel()), &opacity(b)) << c.name;
        EXPECT_EQ(written->at(1)->getInstance(), a) << c.name;
        EXPECT_EQ(written->at(1)->getChannelRef().getChannel(a->getRootChannel()), &opacity(a)) << c.name;
    }
    QVPasteList::ClearPasteboardCopies();
}

namespace {

/// The delegate with each drop of a row drop written down and the one at a
/// given turn failing (0: none fails).
class RecordingDropDelegate : public QVYtViewCtlrDelegate {
public:
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    std::vector<QVChannelBase*> dropped;
    std::vector<std::uint32_t> locations;
    std::size_t failingTurn = 0;

protected:
    bool performDrop(rt::Pasteboard&, QVDropTargetInfo& info) override
    {
        dropped.push_back(info.channel);
        locations.push_back(info.dropLocation);
        return dropped.size() != failingTurn;
    }
};

} // namespace

// A drop onto a row that edits three layers' Opacity: dropped on the row's
// own channel first, then on each associated channel in order; the first
// failure stops the drops and answers NO. A board of another name takes no
// drop at all.
TEST_F(DelegateTest, ADropOntoARowOfThreeChannelsIsPerformedForEachUpToTheFirstFailure)
{
    QVSceneNode* layers[] = {layer("A"), layer("B"), layer("C")};
    RecordingDropDelegate recording(&scene());
    YNBuildContext context(false, KWString("test"));
    context.setDelegate(&recording);
    QVChanDoubleController row(&opacity(layers[0]), &context);
    row.setDelegate(&recording);
    row.addAssociatedChannel(&opacity(layers[1]));
    row.addAssociatedChannel(&opacity(layers[2]));
    const QVDraggingInfo drag{"drag", 0x1, nullptr};
    struct Case {
        std::size_t failingTurn;
        bool result;
        std::size_t drops;
    } cases[] = {{0, true, 3}, {2, false, 2}, {1, false, 1}, {3, false, 3}};
    for (const Case& c : cases) {
        recording.dropped.clear();
        recording.locations.clear();
        recording.failingTurn = c.failingTurn;
        EXPECT_EQ(recording.controllerPerformDragOperation(&row, drag, 4), c.result) << "failing " << c.failingTurn;
        ASSERT_EQ(recording.dropped.size(), c.drops) << "failing " << c.failingTurn;
        for (std::size_t i = 0; i < c.drops; ++i) {
            EXPECT_EQ(recording.dropped[i], &opacity(layers[i])) << "drop " << i;
            EXPECT_EQ(recording.locations[i], 1u) << "location 4 goes on as 1";
        }
    }
    recording.dropped.clear();
    EXPECT_FALSE(recording.controllerPerformDragOperation(&row, QVDraggingInfo{"elsewhere", 0x1, nullptr}, 1));
    EXPECT_TRUE(recording.dropped.empty());
}

namespace {

class DelegateWindowTest : public projectwindowfixture::ProjectWindowFixture {};

} // namespace

// "Show in Curve Editor" of a row: the curve editor of the document's
// window takes the channel into its current set and is shown when it was
// hidden; a second call leaves it shown.
TEST_F(DelegateWindowTest, ShowInCurveEditorPutsTheChannelInTheEditorAndShowsIt)
{
    KWUUID element;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVImageElement_Factory")
            element = row.classID;
    QVSceneNode* node = app.createSceneNode(element, KWString("Layer"), 0);
    ASSERT_NE(node, nullptr);
    scene->addRootNodeAfter(node, nullptr);
    QVChannel& opacity = dynamic_cast<QVElement*>(node)->getOpacityChannel();
    opacity.setParametric(true); // a curve the editor draws
    QVCurveEditorModule* editor = controller->mainCurveEditorModule();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->appDelegate(), nullptr);
    if (editor->isVisible())
        controller->toggleMainTimingModuleWhenTogglingModule(editor);
    ASSERT_FALSE(editor->isVisible());
    QVYtViewCtlrDelegate delegate(scene);
    delegate.controllerShowChannelInCurveEditor(nullptr, nullptr);
    EXPECT_FALSE(editor->isVisible()) << "nothing for no channel";
    for (int pass = 0; pass < 2; ++pass) {
        delegate.controllerShowChannelInCurveEditor(nullptr, &opacity);
        const std::vector<QVChannel*> shown = editor->appDelegate()->currentChannels();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), &opacity), 1) << "pass " << pass;
        EXPECT_TRUE(editor->isVisible()) << "pass " << pass;
    }
}

// A row of the inspector dragged by its label: the drag selects the row's
// channel and carries it on the drag board as the paste entry of its layer
// for that channel, with the operations the layer allows (copy and link
// here, copy to other programs). Over another layer's row the drag manager
// decides: a layer's own parameter is no drop onto another layer's
// parameter, so nothing changes and no undo step is made.
TEST_F(DelegateTest, ARowDraggedByItsLabelCarriesItsChannelToTheRowsUnderThePointer)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    opacity(a).setValue(kCMTimeZero, 0.25, true);
    opacity(b).setValue(kCMTimeZero, 1.0, true);
    // The fixture's interface application, or one of the test's own.
    std::unique_ptr<ui::offscreen::Backend> backend;
    std::unique_ptr<ui::Application> own;
    if (!ui::Application::shared()) {
        backend = std::make_unique<ui::offscreen::Backend>();
        own = std::make_unique<ui::Application>(*backend, loop);
    }
    ui::Application& application = *ui::Application::shared();
    YNBuildContext context(false, KWString("test"));
    context.setDelegate(&delegate);
    QVViewCtlrRoot root(nullptr, &context);
    root.setDelegate(&delegate);
    root.addController(std::make_unique<QVChanDoubleController>(&opacity(a), &context), true);
    root.addController(std::make_unique<QVChanDoubleController>(&opacity(b), &context), true);
    root.didBuildUI();
    ui::Window window(application, ui::Rect(0, 0, 400, 300));
    window.setContentView(root.sharedView());
    auto labelOf = [&](QVSceneNode* node) -> QVLabelText* {
        auto* row = dynamic_cast<QVChanDoubleController*>(root.getControllerForChan(&opacity(node)));
        return row && row->labelController() ? row->labelController()->labelText() : nullptr;
    };
    QVLabelText* from = labelOf(a);
    QVLabelText* to = labelOf(b);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    auto mouse = [](ui::EventType type, const ui::View& view, double dx) {
        ui::Event e;
        e.type = type;
        e.clickCount = type == ui::EventType::leftMouseDown ? 1 : 0;
        e.locationInWindow = view.convertToWindow(ui::Point{view.bounds().width() / 2 + dx, view.bounds().height() / 2});
        return e;
    };
    endOfEvent();
    const std::size_t steps = undo().undoCount();
    from->mouseDown(mouse(ui::EventType::leftMouseDown, *from, 0));
    from->mouseDragged(mouse(ui::EventType::leftMouseDragged, *from, 12));
    ui::DragSession* session = from->controller()->dragSession();
    ASSERT_NE(session, nullptr) << "the row's drag";
    EXPECT_TRUE(opacity(a).testFlag(kQVChannelFlagSelected)) << "the drag carries the selection";
    EXPECT_FALSE(opacity(b).testFlag(kQVChannelFlagSelected));
    EXPECT_EQ(session->localOperationMask(), ui::kDragOperationCopy | ui::kDragOperationLink);
    EXPECT_EQ(session->externalOperationMask(), ui::kDragOperationCopy);
    std::unique_ptr<QVPasteList> carried = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(carried->size(), 1u);
    const QVPasteEntry& entry = *carried->getEntries().front();
    EXPECT_EQ(entry.getInstance(), dynamic_cast<QVFactoryBase*>(a)) << "the layer's entry";
    const ui::Point over = to->convertToWindow(ui::Point{to->bounds().width() / 2, to->bounds().height() / 2});
    EXPECT_EQ(session->moveTo(window, over, 0), ui::kDragOperationNone) << "the drag manager refuses it there";
    EXPECT_EQ(session->destinationView(), to) << "the row under the pointer is asked";
    EXPECT_EQ(session->drop(), ui::kDragOperationNone);
    loop.runUntilIdle();
    EXPECT_EQ(from->controller()->dragSession(), nullptr) << "the drag ended";
    EXPECT_DOUBLE_EQ(opacity(b).getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(undo().undoCount(), steps);
    QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
}
