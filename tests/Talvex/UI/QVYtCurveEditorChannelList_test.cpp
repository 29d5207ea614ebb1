// The curve editor's channel list and what hangs off it: rows dragged out
// of the list (exactly those channels picked, one paste entry each), drops
// onto the list (a channel or an object joins the selected custom set;
// refused for automatic sets, while a sheet is up, without the link
// operation or without a paste list), the behaviour menu (the name column
// only, never for a switch; a Stop applied at the playhead starts there and
// keeps its end), the folder an animated set adds for an object a selected
// behaviour drives, and the small curve editor's controller and delegate.

#include "LayerDocumentFixture.h"

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorChannelList.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVYtCurveSets.h>
#include <Talvex/UI/QVYtMiniCurveEditorCtrl.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/BHMain/BHFactoryTable.h>

#include <splinery/QVCurveEditorFolderItem.h>
#include <splinery/QVCurveSet.h>
#include <splinery/QVMiniCurveEditor.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>

#include <ui/Application.h>
#include <ui/Window.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qvytcurvelist_test {

// Sets up a document with a working curve editor and drives its channel list the way a user would.
// The delegate answers for the document, the controller hands the selected curve set to the view,
// and the list controller ties the list's rows to that controller. A test usually puts a custom
// set on show, then sends clicks, drags or menu choices through the list or its controller. It
// reads the outcome back from the set, the pasteboard, the layers or the undo count. Layers A and
// B may be null if they are not found, so tests assert them before use.
class CurveEditorChannelListTest : public layerdoc::LayerDocumentFixture {
protected:
    // Initialisation follows the order of the member declarations, not of this list: the
    // controller takes the delegate's address, and the list controller takes the list and the
    // controller, so those must be declared earlier. In the body the controller gets its view
    // before setUp runs.
    CurveEditorChannelListTest()
        : delegate(objc->getDocument()), view(ui::Rect(0, 0, 600, 200)), controller(&delegate),
          list(std::make_shared<QVYtCurveEditorChannelList>(ui::Rect(0, 0, 200, 200))),
          listController(list.get(), &controller), board("org.plexa.test.curve-list")
    {
        objc->getDocument()->setUndoRegistered(true);
        controller.setView(&view);
        controller.setUp();
        list->setCurveView(&view);
        listController.awakeFromNib();
        // A layer that is missing or is no QVElement leaves a null pointer here. A constructor
        // cannot hold a fatal gtest assertion, so the check is left to the tests. channelsOfA then
        // stays empty.
        a = dynamic_cast<QVElement*>(layer("A"));
        b = dynamic_cast<QVElement*>(layer("B"));
        if (a)
            channelsOfA = QVYtCurveEditorAppDelegate::animatableChannelsOf(*a);
    }
    // Takes out just the factories this fixture was first to register, so the ones that were there
    // before stay. It runs before the base class is torn down, while app still exists.
    ~CurveEditorChannelListTest() override
    {
        for (QVFactory* factory : added)
            app.factories->removeFactory(factory);
    }
    // Makes a custom set with a fresh identifier, adds it and then selects it, which puts its
    // channels on show. Rows follow the order of the vector: with {opacity, toggle}, opacity is
    // row 0 and toggle row 1. The returned set is the live one, so later drops can be checked on
    // it.
    std::shared_ptr<QVCurveSet> showCustom(std::vector<QVChannel*> channels)
    {
        auto set = std::make_shared<QVCurveSetMutable>(controller.nextCurveSetId(), "mine");
        set->setChannels(std::move(channels));
        controller.addCurveSet(set);
        controller.setSelectedCurveSet(set);
        return set;
    }
    // The info points at the fixture's own board and does not copy it, so whatever a test writes
    // there before the call is what the drop carries. The default mask includes the link
    // operation.
    ui::DraggingInfo drop(ui::DragOperation mask = ui::kDragOperationEvery)
    {
        ui::DraggingInfo info;
        info.pasteboard = &board;
        info.sourceOperationMask = mask;
        return info;
    }
    void putOnBoard(QVPasteEntry* entry)
    {
        QVPasteList pasted;
        pasted.append(entry);
        pasted.writeToPasteboard(board);
    }
    // Aims at the vertical middle of a row: row 1 gives 1.5 row heights. The point is converted
    // because events carry window coordinates. In these tests x = 5 falls in the swatch column and
    // x = 60 in the name column.
    ui::Event rightClick(std::size_t row, double x) const
    {
        ui::Event e;
        e.type = ui::EventType::rightMouseDown;
        e.locationInWindow =
            list->convertToWindow(ui::Point{x, QVCurveEditorChannelList::kRowHeight * (static_cast<double>(row) + 0.5)});
        return e;
    }
    // Registers the behaviour bundle's factories with the application, skipping rows that yield
    // none.
    void addBundleFactories()
    {
        for (const BHFactoryRow& row : BHFactoryRows())
            if (QVFactory* factory = BHFactoryForRow(row)) {
                // The lookup has to come before addFactory. Asked afterwards it would find the
                // factory just added, nothing would be recorded, and the destructor would leave it
                // registered.
                if (!app.factories->findFactory(factory->getClassID()))
                    added.push_back(factory);
                app.factories->addFactory(factory);
            }
    }
    // With a timescale of 600, whole seconds are exact: 3 s is 1800/600.
    static CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 600); }

    // Declared ahead of the controller that holds its address, and so destroyed after it.
    QVYtCurveEditorAppDelegate delegate;
    // The view outlives the controller (which lets go of it on its way).
    QVYtCurveEditorView view;
    QVYtCurveEditorCtrl controller;
    std::shared_ptr<QVYtCurveEditorChannelList> list;
    // Holds a plain pointer to the list and one to the controller, so it stays below both and is
    // destroyed first.
    QVYtCurveEditorListController listController;
    rt::Pasteboard board;
    QVElement* a = nullptr;
    QVElement* b = nullptr;
    std::vector<QVChannel*> channelsOfA;
    std::vector<QVFactory*> added;
};

TEST_F(CurveEditorChannelListTest, DraggingTwoRowsOutPicksExactlyThoseChannelsWithOneEntryEach)
{
    // Also proves that layer A was found, since the vector is filled only for a non-null a.
    ASSERT_GE(channelsOfA.size(), 3u);
    showCustom({channelsOfA[0], channelsOfA[1], channelsOfA[2]});
    ASSERT_EQ(view.channels().size(), 3u);
    // Starts from a pick outside the drag, the third channel in row 2. If writeItems extended the
    // selection and did not replace it, the checks below would find three channels in place of
    // two.
    controller.selectChannel(channelsOfA[2], true);
    list->selectRow(2, false);
    EXPECT_FALSE(listController.writeItems({}, board)) << "no rows, nothing written";
    ASSERT_TRUE(listController.writeItems({0, 1}, board));
    EXPECT_EQ(controller.selectedListChannels(), (std::vector<QVChannel*>{channelsOfA[0], channelsOfA[1]}));
    EXPECT_EQ(list->selectedRows(), (std::vector<std::size_t>{0, 1}));
    std::unique_ptr<QVPasteList> written = QVPasteList::CreateFromPasteboard(board);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->size(), 2u);
    // Resolving the entry's reference from A's root must lead back to the very channel of that
    // row, which also checks that entries keep the row order.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(written->at(i)->getChannelRef().getChannel(a->getRootChannel()), channelsOfA[i]) << i;
}

TEST_F(CurveEditorChannelListTest, DropsJoinTheSelectedCustomSetAndAreRefusedWhereTheyCannot)
{
    ASSERT_TRUE(a && b);
    QVChannel* opacityB = &b->getOpacityChannel();
    EXPECT_EQ(list->registeredDraggedTypes(), std::vector<std::string>{QVPasteList::kPasteboardType});
    std::shared_ptr<QVCurveSet> mine = showCustom({channelsOfA[0]});
    putOnBoard(b->getPasteEntry(opacityB));
    bool sheet = false;
    // The query reads the local flag by reference, so a case just flips it. It is replaced by a
    // null query further down, before the flag goes out of scope.
    listController.setSheetQuery([&sheet] { return sheet; });
    struct Case {
        const char* what;
        ui::DragOperation mask;
        bool automatic;
        bool sheetUp;
        ui::DragOperation expected;
    };
    // The refused cases differ from the first, accepted one in a single field each, so a failure
    // points at one condition.
    const Case cases[] = {
        {"a channel onto a custom set", ui::kDragOperationEvery, false, false, ui::kDragOperationLink},
        {"without the link operation", ui::kDragOperationCopy, false, false, ui::kDragOperationNone},
        {"onto an automatic set", ui::kDragOperationEvery, true, false, ui::kDragOperationNone},
        {"while a sheet is up", ui::kDragOperationEvery, false, true, ui::kDragOperationNone},
    };
    for (const Case& c : cases) {
        controller.setSelectedCurveSet(c.automatic ? controller.getCurveSetById(QVCurveEditorCtrlBase::kAllSetId)
                                                   : mine);
        sheet = c.sheetUp;
        EXPECT_EQ(listController.validateDrop(drop(c.mask), std::nullopt, -1), c.expected) << c.what;
        // The list's own drag entry point must give the same answer as its controller.
        EXPECT_EQ(list->draggingEntered(drop(c.mask)), c.expected) << c.what;
    }
    sheet = false;
    controller.setSelectedCurveSet(mine);
    // Without a query the list's own window decides: a sheet on it refuses.
    listController.setSheetQuery(nullptr);
    {
        ui::Application* application = ui::Application::shared();
        ASSERT_NE(application, nullptr);
        ui::Window documentWindow{*application, ui::Rect(0, 0, 400, 300)};
        ui::Window sheetWindow{*application, ui::Rect(0, 0, 200, 100)};
        documentWindow.contentView()->addSubview(list);
        EXPECT_EQ(listController.validateDrop(drop(), std::nullopt, -1), ui::kDragOperationLink);
        ASSERT_TRUE(documentWindow.beginSheet(sheetWindow));
        EXPECT_EQ(listController.validateDrop(drop(), std::nullopt, -1), ui::kDragOperationNone) << "a sheet is up";
        documentWindow.endSheet(sheetWindow);
        EXPECT_EQ(listController.validateDrop(drop(), std::nullopt, -1), ui::kDragOperationLink);
        // The window is a local that ends with this block while the list belongs to the fixture,
        // so the list is taken out first.
        list->removeFromSuperview();
    }
    // A channel without a spline curve is not taken; with one it joins the set.
    ASSERT_FALSE(opacityB->isSpline());
    // The same board was validated as a link just above, although the channel had no spline curve
    // then either. The refusal comes when the drop is performed, not when it is validated.
    EXPECT_FALSE(list->performDragOperation(drop()));
    EXPECT_FALSE(mine->contains(opacityB));
    opacityB->setIsSpline(true);
    ASSERT_TRUE(list->performDragOperation(drop()));
    EXPECT_TRUE(mine->contains(opacityB));
    // An object brings its curve channels.
    putOnBoard(a->getPasteEntry(a->getRootChannel()));
    EXPECT_EQ(listController.validateDrop(drop(), std::nullopt, -1), ui::kDragOperationLink);
    ASSERT_TRUE(listController.acceptDrop(drop(), std::nullopt, -1));
    const std::vector<QVChannel*> shownOfA = delegate.curveChannelsBelow(a->getRootChannel(), true);
    // Without these two checks an empty answer would let the loop below pass with nothing
    // compared.
    ASSERT_FALSE(shownOfA.empty());
    EXPECT_NE(std::find(shownOfA.begin(), shownOfA.end(), &a->getOpacityChannel()), shownOfA.end());
    for (QVChannel* c : shownOfA)
        EXPECT_TRUE(mine->contains(c));
    // A board without a paste list.
    rt::Pasteboard empty("org.plexa.test.curve-list-empty");
    // The mask is still the full one and the custom set is still selected, so the missing paste
    // list is the sole reason left to refuse.
    ui::DraggingInfo none = drop();
    none.pasteboard = &empty;
    EXPECT_EQ(listController.validateDrop(none, std::nullopt, -1), ui::kDragOperationNone);
    EXPECT_FALSE(listController.acceptDrop(none, std::nullopt, -1));
}

TEST_F(CurveEditorChannelListTest, OnlyTheNameColumnOfANumericRowOffersBehavioursAndAStopKeepsItsEnd)
{
    addBundleFactories();
    ASSERT_NE(QVStopBehavior_Factory::_instance, nullptr);
    ASSERT_TRUE(a);
    QVChannel* opacity = &a->getOpacityChannel();
    // Ends up as the last switch among A's channels, or null if there is none, in which case the
    // switch checks are skipped.
    QVChannel* toggle = nullptr;
    for (QVChannel* c : channelsOfA)
        if (dynamic_cast<QVChannelBool*>(c))
            toggle = c;
    std::vector<QVChannel*> shown{opacity};
    if (toggle)
        shown.push_back(toggle);
    showCustom(shown);
    std::vector<std::shared_ptr<ui::Menu>> presented;
    list->setMenuPresenter([&presented](const std::shared_ptr<ui::Menu>& menu, const ui::Event&) {
        presented.push_back(menu);
    });
    // The swatch column is the list's own right click.
    list->rightMouseDown(rightClick(0, 5));
    EXPECT_EQ(list->currentChannel(), nullptr);
    // The name column picks the row and its channel.
    list->rightMouseDown(rightClick(0, 60));
    EXPECT_EQ(list->currentChannel(), opacity);
    EXPECT_EQ(list->selectedRows(), std::vector<std::size_t>{0});
    EXPECT_EQ(controller.selectedListChannels(), std::vector<QVChannel*>{opacity});
    if (toggle) {
        list->rightMouseDown(rightClick(1, 60));
        EXPECT_EQ(list->currentChannel(), nullptr) << "a switch takes no behaviour";
        EXPECT_EQ(list->menu(), nullptr);
        // The click on the switch cleared the current channel, so the numeric row is clicked again
        // to give applyBehavior its channel below.
        list->rightMouseDown(rightClick(0, 60));
    }

    // The preset maps store this entry's address, so it is declared before them and outlives them.
    QVBehaviorLibEntry stop(nullptr, "Stop", QVStopBehavior_Factory::_instance);
    QVLibraryPresetsMap presets;
    presets.insert(KWString("Stop"), QVLibraryPresetsMapDatum(&stop));
    auto* folder = new QVLibraryPresetsMap;
    folder->insert(KWString("Stop Too"), QVLibraryPresetsMapDatum(&stop));
    presets.insert(KWString("Folder"), QVLibraryPresetsMapDatum(folder));
    std::shared_ptr<ui::Menu> menu = list->buildMenu(presets);
    ASSERT_EQ(menu->items().size(), 2u);
    // The folder comes first although it was inserted second, so the menu does not follow
    // insertion order.
    EXPECT_EQ(menu->items()[0]->title(), "Folder");
    ASSERT_NE(menu->items()[0]->submenu(), nullptr);
    EXPECT_EQ(menu->items()[0]->submenu()->items().size(), 1u);
    ui::MenuItem* stopItem = menu->items()[1].get();
    EXPECT_EQ(stopItem->title(), "Stop");
    EXPECT_EQ(stopItem->state(), ui::ControlState::off);

    // The layer spans 0 s to 10 s; with the playhead at 3 s the Stop starts
    // there and keeps its end at 10 s.
    a->setTimeExtent(KWTimeRange(seconds(0), seconds(10)), true);
    scene().setCurrentTime(seconds(3));
    rt::UndoManager& undo = *objc->undoManager();
    // Closes the group that gathers the edits made so far, the layer's extent among them. The
    // count taken next then grows by the applied behaviour alone.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    list->applyBehavior(stopItem);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1);
    QVBehaviorPtrList on;
    QVBehavior::GetBehaviorsAffectingChannel(opacity, on, true);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_NEAR(CMTimeGetSeconds(on[0]->getTimeExtent().start), 3.0, 1e-9);
    // From 3 s to the layer's end at 10 s leaves 7 s; a Stop that had merely been shifted would
    // still last 10 s.
    EXPECT_NEAR(CMTimeGetSeconds(on[0]->getTimeExtent().duration), 7.0, 1e-9);
}

// The behaviour menu's items, also those of its folders, go to the list
// itself, so that the choice reaches the list whichever view has the
// keyboard focus.
TEST_F(CurveEditorChannelListTest, TheBehaviourMenusItemsComeBackToTheListThatAppliesTheChoice)
{
    addBundleFactories();
    ASSERT_NE(QVStopBehavior_Factory::_instance, nullptr);
    ASSERT_TRUE(a);
    QVChannel* opacity = &a->getOpacityChannel();
    showCustom({opacity});
    list->setMenuPresenter([](const std::shared_ptr<ui::Menu>&, const ui::Event&) {});
    list->rightMouseDown(rightClick(0, 60));
    ASSERT_EQ(list->currentChannel(), opacity);

    QVBehaviorLibEntry stop(nullptr, "Stop", QVStopBehavior_Factory::_instance);
    QVLibraryPresetsMap presets;
    presets.insert(KWString("Stop"), QVLibraryPresetsMapDatum(&stop));
    auto* folder = new QVLibraryPresetsMap;
    folder->insert(KWString("Stop Too"), QVLibraryPresetsMapDatum(&stop));
    presets.insert(KWString("Folder"), QVLibraryPresetsMapDatum(folder));
    std::shared_ptr<ui::Menu> menu = list->buildMenu(presets);
    ASSERT_EQ(menu->items().size(), 2u);
    ASSERT_NE(menu->items()[0]->submenu(), nullptr);
    EXPECT_EQ(menu->items()[0]->submenu()->items()[0]->target(), list.get());
    ui::MenuItem* stopItem = menu->items()[1].get();
    EXPECT_EQ(stopItem->target(), list.get());
    ASSERT_TRUE(list->respondsToCommand(stopItem->command()));

    // Goes by the item's command name, as a menu choice does, and does not call applyBehavior
    // directly as the test above does.
    EXPECT_TRUE(list->perform(stopItem->command(), stopItem));
    QVBehaviorPtrList on;
    QVBehavior::GetBehaviorsAffectingChannel(opacity, on, true);
    EXPECT_EQ(on.size(), 1u) << "the chosen preset was applied";
}

TEST_F(CurveEditorChannelListTest, AnObjectASelectedBehaviourDrivesJoinsTheAnimatedSetAsOneFolder)
{
    addBundleFactories();
    ASSERT_TRUE(a && b);
    QVChannel* opacity = &a->getOpacityChannel();
    auto* stop = dynamic_cast<QVSingleChannelBehavior*>(
        app.createBehavior(QVStopBehavior_Factory::_instance->getClassID(), KWString("Stop"), 0));
    ASSERT_NE(stop, nullptr);
    // The behaviour sits on B but drives a channel of A. This split between host and driven object
    // is what makes the animated set add a folder.
    b->addBehavior(stop, nullptr);
    stop->addToChannel(opacity);
    // B is selected, not the behaviour itself: selecting the host is enough for the set to take in
    // what its behaviours drive.
    scene().selectObject(b, false, false);
    ASSERT_FALSE(a->isSelected());
    std::shared_ptr<QVCurveSet> animated = controller.getCurveSetById(QVCurveEditorCtrlBase::kAnimatedSetId);
    ASSERT_NE(dynamic_cast<QVYtCurveSetAnimated*>(animated.get()), nullptr);
    animated->update(delegate);
    ASSERT_EQ(animated->rootItems().size(), 1u);
    // A reference into the set's own items. The second update below empties that list, so item
    // must not be read after it.
    const QVCurveEditorFolderItem& item = *animated->rootItems()[0];
    EXPECT_EQ(item.channel(), a->getRootChannel());
    EXPECT_EQ(item.appDelegate(), &delegate);
    EXPECT_TRUE(animated->contains(opacity));
    // Once the driven object is selected too, no folder is added for it.
    scene().selectObject(a, true, false);
    animated->update(delegate);
    EXPECT_TRUE(animated->rootItems().empty());
    // Exactly one, so the channel is listed through A's own selection and not a second time
    // through the behaviour.
    EXPECT_EQ(std::count(animated->channels().begin(), animated->channels().end(), opacity), 1);
}

TEST_F(CurveEditorChannelListTest, TheSmallEditorAnswersForItsChannelsDocumentOverTenSeconds)
{
    ASSERT_TRUE(a);
    QVChannel* opacity = &a->getOpacityChannel();
    // From here on a small editor that is given a channel gets the application's controller. The
    // null allocator set further down undoes this.
    QVYtMiniCurveEditorCtrl::install();
    {
        QVMiniCurveEditor mini(ui::Rect(0, 0, 300, 80));
        mini.setChannel(opacity);
        auto* yt = dynamic_cast<QVYtMiniCurveEditorCtrl*>(mini.controller());
        ASSERT_NE(yt, nullptr);
        EXPECT_EQ(yt->document(), objc->getDocument());
        auto* made = dynamic_cast<QVYtCurveEditorAppDelegate*>(yt->appDelegate());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->document(), objc->getDocument());
        EXPECT_EQ(made->timingCoordinator(), nullptr);
        // CMTimeCompare compares times, not their representation, so 2/60 would pass as well as
        // 1/30.
        EXPECT_EQ(CMTimeCompare(made->secondsPerTextStep(), CMTimeMake(1, 30)), 0);
        const KWTimeRange shown = mini.curveEditorView()->displayRange();
        EXPECT_NEAR(CMTimeGetSeconds(shown.start), 0.0, 1e-9);
        EXPECT_NEAR(CMTimeGetSeconds(shown.duration), 10.0, 1e-9);
        EXPECT_EQ(mini.curveEditorView()->channels(), std::vector<QVChannel*>{opacity});
        // Clearing the channel drops the controller, so yt and made must not be used past this
        // point.
        mini.setChannel(nullptr);
        EXPECT_EQ(mini.controller(), nullptr);
        EXPECT_TRUE(mini.curveEditorView()->channels().empty());
    }
    QVMiniCurveEditor::setControllerAllocator(nullptr);
    QVMiniCurveEditor plain(ui::Rect(0, 0, 300, 80));
    // With no allocator set the editor still gets a controller, just not the application's kind.
    plain.setChannel(opacity);
    ASSERT_NE(plain.controller(), nullptr);
    EXPECT_EQ(dynamic_cast<QVYtMiniCurveEditorCtrl*>(plain.controller()), nullptr) << "the library's own controller";
}

} // namespace qvytcurvelist_test
