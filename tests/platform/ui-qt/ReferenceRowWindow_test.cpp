// Inspector rows in real windows under the suite's X server: a click on a
// reference row's Choose pull-down pops the candidates up as a Qt menu
// (filled when it is pressed), choosing one links it as one undo step; a
// drag of the velocity dial's arrow in a HUD's dial is one undo step; the
// row's parameter pull-down pops up its menu, whose Reset Parameter resets
// the row's channel of every object it edits, as one undo step.

#include "support/QtWindowFixture.h"
#include "support/InstalledApp.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>
#include <Behaviors/Simulation/QVWindBehavior.h>
#include <Talvex/UI/QVHUDController.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <widgetry/WGPopUpButton.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

/// samples/hello read into a document; a scene-node reference on its first
/// element, its row alone in a small real window.
class ReferenceRowWindowTest : public uitest::QtWindowFixture {
protected:
    // Builds the pieces in dependency order: loop, toolkit, application object, document, backend,
    // then the reference, its row and the window. A fatal assertion leaves this method at once, so
    // TearDown may meet members that are still null.
    void SetUp() override
    {
        // The fixture's own loop becomes the main loop first, so work posted from here on lands in
        // the loop that settle() and TearDown drain.
        rt::MainLoop::install(&loop);
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        plexatest::installApp(app, previousApp);
        document = std::make_unique<QVObjCDocument>();
        std::string why;
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        // The tests count undo steps, so registration is on before any test changes a channel.
        document->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(document->getDocument());
        scene = document->getDocument()->getScene();
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        // Takes the first two elements in scene order; nodes of another type and further elements
        // are passed over.
        for (QVSceneNode* node : *scene)
            if (dynamic_cast<QVElement*>(node)) {
                if (!owner)
                    owner = node;
                else if (!other)
                    other = node;
            }
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(other, nullptr) << "hello has two elements";
        // The owner's properties folder becomes the channel's parent, which is why TearDown
        // detaches the channel before deleting it.
        ref = new QVChanObjectRefWithPicker(KWString("Source"), &owner->getPropertiesFolder(), 90003, 0);
        ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
        delegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        context.setDelegate(delegate.get());
        // The third test builds a second context with true here and expects that row to contain a
        // parameter pull-down.
        context.setShouldDisplayAnimIndicator(false);
        row = std::make_unique<QVChanObjectRefWithPickerController>(ref, &context);
        row->setDelegate(delegate.get());
        row->resizeColumnsLabelWidth(110, 290);
        row->update();
        // The width of 400 is also what the search below recognises the Qt widget by, so the two
        // must change together.
        rowWindow = std::make_unique<ui::Window>(*application, ui::Rect(40, 40, 400, 44));
        rowWindow->setContentView(row->sharedView());
        rowWindow->makeKeyAndOrderFront();
        // The simulated clicks need a window that is on screen with its views laid out.
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*rowWindow));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->width() == 400)
                rowWidget = w;
        ASSERT_NE(rowWidget, nullptr);
    }
    // Takes things down from the outside in: the window that shows the row's view, the row that
    // edits the channel, the channel, and then the document whose folder held it.
    void TearDown() override
    {
        // Pending events are handled while the views and channels they may concern still exist.
        settle();
        rowWindow.reset();
        row.reset();
        // This is null when SetUp stopped before creating it. The pointer is raw, so detaching it
        // first keeps the folder from holding a pointer to a deleted channel.
        if (ref) {
            ref->getParent()->removeDescendant(ref);
            delete ref;
        }
        delegate.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        application.reset();
        backend.reset();
        // Runs whatever the destruction above posted, while this loop is still the installed one
        // and the fixture's application is still current.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    // Polls for at most 200 rounds, each handling events for up to about 10 ms. A popup that is
    // not a QMenu, or is not visible yet, counts as none. The result is null when no menu shows,
    // so callers must check it.
    QMenu* waitForMenu()
    {
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                if (m->isVisible())
                    return m;
        }
        return nullptr;
    }
    void settle() { settleToolkit(loop); }
    // Converts the button's bounds to window coordinates and takes the middle, cut to whole
    // pixels: a button from x 120 with width 171 gives 205.5, hence 205. The row is the window's
    // content view, and the result is used directly as a position in rowWidget.
    QPoint pullDownCentre()
    {
        WGPopUpButton* b = row->_pPopUp.get();
        const ui::Rect w = b->convertRectToWindow(b->bounds());
        return QPoint(static_cast<int>(w.minX() + w.width() / 2), static_cast<int>(w.minY() + w.height() / 2));
    }
    // The ID of the object's root channel is what a reference stores and what a candidate's menu
    // item carries as its tag; the tests read 0 as no link.
    std::uint32_t idOf(QVObjectManipulator* o) { return o->getRootChannel()->getID(); }

    // Declared first and therefore destroyed last, since the application below is constructed with
    // a reference to it.
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    // Both are borrowed from the document's scene and are not deleted here.
    QVSceneNode* owner = nullptr;
    QVSceneNode* other = nullptr;
    // Owned by the fixture through a raw pointer; TearDown deletes it.
    QVChanObjectRefWithPicker* ref = nullptr;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    std::unique_ptr<QVChanObjectRefWithPickerController> row;
    std::unique_ptr<ui::Window> rowWindow;
    QWidget* rowWidget = nullptr;
};

TEST_F(ReferenceRowWindowTest, TheChooseMenuPopsUpItsCandidatesAndAChoiceLinksOneUndoStep)
{
    rt::UndoManager& undo = *document->undoManager();
    // Ends the group that may hold changes from the setup, so the undo at the end takes back the
    // choice alone.
    undo.closeEventGroup();
    QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::NoModifier, pullDownCentre());
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the candidates' menu pops up";
    // The action of the item that stands for the other element (a footage
    // item of the same name is offered too): the Qt menu holds one action
    // per item, in order.
    QAction* pick = nullptr;
    // Copied as strings, so the failure message further down can list them without touching the
    // menu after the choice.
    std::vector<std::string> titles;
    const std::shared_ptr<ui::Menu>& shown = row->_pPopUp->menu();
    ASSERT_NE(shown, nullptr);
    // Equal counts let one index address both lists; without this check the loop could read past
    // the end of the items.
    ASSERT_EQ(static_cast<std::size_t>(menu->actions().size()), shown->items().size());
    for (int i = 0; i < menu->actions().size(); ++i) {
        titles.push_back(menu->actions()[i]->text().toStdString());
        // Compares the tag, not the title, because titles need not be unique.
        if (shown->items()[static_cast<std::size_t>(i)]->tag() == static_cast<long>(idOf(other)))
            pick = menu->actions()[i];
    }
    EXPECT_GE(titles.size(), 3u) << "the title and the candidates";
    ASSERT_NE(pick, nullptr) << "the other element is offered";
    // A picture is written only when the variable names a directory, and it is taken here because
    // the menu is still open.
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*rowWindow), std::string(shot) + "/reference-row-menu-open.png");
    // Fires the action directly instead of clicking in the menu; settle() then lets the work it
    // queued finish before the reference is read.
    pick->trigger();
    settle();
    std::string all;
    for (const std::string& t : titles)
        all += t + "; ";
    EXPECT_EQ(ref->getObjectID(), idOf(other)) << "the chosen element is linked: " << all;
    // The choice's group must be closed before undo() can take it back as a finished step. The
    // reference started without a link, so its ID returns to 0.
    undo.closeEventGroup();
    undo.undo();
    EXPECT_EQ(ref->getObjectID(), 0u) << "one undo step takes it back";
}

TEST_F(ReferenceRowWindowTest, DraggingTheVelocityArrowOfAHUDIsOneUndoStep)
{
    // Constructed before the factory's instance is read on the next line.
    BHBehaviorsBundle bundle(&app);
    auto* factory = QVWindBehavior_Factory::_instance;
    ASSERT_NE(factory, nullptr);
    auto* wind = dynamic_cast<QVWindBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(wind, nullptr);
    owner->addBehavior(wind, nullptr);
    QVChannel3D& velocity = *wind->getWindVelocityChannel();
    // The arrow starts along x alone. A drag to straight above the centre must therefore bring X
    // to 0 and make Y positive, and undo must restore 100.
    velocity.setValue(kCMTimeZero, 100, 0, 0);
    rt::UndoManager& undo = *document->undoManager();
    // Lives outside the block because the count is compared after the HUD and its window are gone.
    std::size_t steps = 0;
    {
        auto hud = QVHUDController::make<QVWindHUDController>({wind});
        ASSERT_NE(hud, nullptr);
        const std::shared_ptr<ui::View> content = hud->view();
        ASSERT_NE(content, nullptr);
        ASSERT_NE(hud->velocityView(), nullptr);
        // The window gets exactly the content's size, and the same two numbers identify its widget
        // among the top-level ones.
        const int width = static_cast<int>(content->frame().width());
        const int height = static_cast<int>(content->frame().height());
        undo.closeEventGroup();
        // Counted after closing the group, so the velocity set above belongs to an earlier step
        // and the drag is measured alone.
        steps = undo.undoCount();
        ui::Window dial(*application, ui::Rect(460, 40, width, height));
        dial.setContentView(content);
        dial.makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(dial));
        QWidget* widget = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->width() == width && w->height() == height)
                widget = w;
        ASSERT_NE(widget, nullptr);
        QVVelocityView& view = *hud->velocityView();
        const double R = view.radius();
        // Turns an offset from the dial's centre, in view units, into a pixel position in the
        // widget. With R = 60 the press lands 30 right of the centre, the first move goes to (20,
        // 20) and the last to (0, 30).
        auto point = [&](double dx, double dy) {
            const ui::Point c = view.centerPoint();
            const ui::Point w = view.convertToWindow(ui::Point{c.x + dx, c.y + dy});
            return QPoint(static_cast<int>(w.x), static_cast<int>(w.y));
        };
        const QPoint from = point(R / 2, 0), to = point(0, R / 2);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        // Two moves, the first on the diagonal, make the drag change the value more than once; a
        // single move could not show that the changes merge into one step.
        for (const QPoint& at : {point(R / 3, R / 3), to}) {
            // In a Qt move event no button changes state, so the button is NoButton, while the
            // held left button goes into the next argument. sendEvent delivers at once, so the
            // event can live on the stack.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(dial), std::string(shot) + "/velocity-dial-dragged.png");
    }
    EXPECT_NEAR(velocity.getX().getValueAsDouble(kCMTimeZero), 0, 1e-6) << "the arrow points up";
    EXPECT_GT(velocity.getY().getValueAsDouble(kCMTimeZero), 0);
    undo.closeEventGroup();
    // A step for each move would give at least steps + 2.
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the whole drag";
    undo.undo();
    EXPECT_NEAR(velocity.getX().getValueAsDouble(kCMTimeZero), 100, 1e-9) << "undo brings the old velocity back";
}

TEST_F(ReferenceRowWindowTest, TheParameterPullDownsResetSetsEveryObjectsChannelBackAsOneUndoStep)
{
    // A row with its parameter pull-down (the inspector's form), editing the
    // reference of both elements.
    auto* second = new QVChanObjectRefWithPicker(KWString("Source"), &other->getPropertiesFolder(), 90004, 0);
    second->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    // This context and the second channel are declared outside the block, so the row and the
    // window that use them are destroyed first.
    YNBuildContext inspector{false, KWString("org.plexa.Talvex")};
    inspector.setDelegate(delegate.get());
    inspector.setShouldDisplayAnimIndicator(true);
    {
        auto full = std::make_unique<QVChanObjectRefWithPickerController>(ref, &inspector);
        full->setDelegate(delegate.get());
        // From here the one row edits both channels, which is what lets a single reset reach both
        // elements.
        ASSERT_TRUE(full->addAssociatedChannel(second));
        full->resizeColumnsLabelWidth(110, 290);
        full->update();
        YNParamPulldownCtlr* pullDown = nullptr;
        for (const auto& child : full->controllers())
            if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(child.get()))
                pullDown = p;
        ASSERT_NE(pullDown, nullptr) << "the inspector's row has its parameter pull-down";
        EXPECT_EQ(pullDown->resetDelegate(), nullptr) << "the reference row has no label row: it resets itself";
        // Both references need a link other than 0 beforehand, or the reset would leave nothing to
        // observe.
        ref->setObjectID(idOf(other));
        // The second element lies inside the first: it may not refer to it
        // (the group draws it), so it refers to another node of the scene.
        QVSceneNode* target = nullptr;
        for (QVSceneNode* node : *scene)
            if (!target && node != owner && node != other && second->canReferenceObject(node))
                target = node;
        ASSERT_NE(target, nullptr) << "hello has a node the second element may refer to";
        second->setObjectID(idOf(target));
        ASSERT_EQ(ref->getObjectID(), idOf(other));
        ASSERT_EQ(second->getObjectID(), idOf(target)) << "both elements hold a link before the reset";
        rt::UndoManager& undo = *document->undoManager();
        // The links are set before this group closes, so undoing the reset returns to them and not
        // to the empty references.
        undo.closeEventGroup();
        const std::size_t steps = undo.undoCount();
        ui::Window pane(*application, ui::Rect(40, 120, 400, 44));
        pane.setContentView(full->sharedView());
        pane.makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(pane));
        // Asks for the widget directly, because the fixture's own window is also 400 by 44 and a
        // search by size could not tell them apart.
        QWidget* widget = ui::qt::widgetOf(pane);
        ASSERT_NE(widget, nullptr);
        const ui::Rect at = pullDown->view()->convertRectToWindow(pullDown->view()->bounds());
        ASSERT_GT(at.width(), 0);
        const ui::Point centre{at.minX() + at.width() / 2, at.minY() + at.height() / 2};
        // Checks that a press at this point reaches the pull-down and not another view of the row,
        // so a layout problem is reported here with its geometry.
        ASSERT_EQ(full->view()->hitTest(centre), pullDown->view())
            << "the pull-down takes the press at " << centre.x << ", " << centre.y << " of a row "
            << full->view()->frame().width() << " wide";
        // The menu runs its own event loop: the first event it handles reads
        // it, keeps its picture and chooses its first item.
        const QPoint press(static_cast<int>(centre.x), static_cast<int>(centre.y));
        // Opens the menu, collects its titles and chooses the first item. The timer must be armed
        // before the click: the click does not return until the menu closes, so the zero timeout
        // fires inside the menu's own loop.
        auto chooseFirst = [&](QStringList& titles) {
            QTimer::singleShot(0, widget, [&titles, &pane] {
                auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                // Without a popup the list stays empty, which the callers' assertions report.
                if (!popup)
                    return;
                for (QAction* action : popup->actions())
                    titles << action->text();
                if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS")) {
                    ui::offscreen::writePNG(ui::qt::grabWindow(pane), std::string(shot) + "/parameter-pulldown-row.png");
                    popup->grab().save(QString::fromStdString(std::string(shot) + "/parameter-pulldown-menu.png"));
                }
                // An empty menu has nothing to choose, so Escape closes it; otherwise its loop
                // would keep running and the click would not return.
                if (popup->actions().isEmpty()) {
                    QTest::keyClick(popup, Qt::Key_Escape);
                    return;
                }
                // Return triggers the active action, so the first one is made active beforehand.
                popup->setActiveAction(popup->actions().front());
                QTest::keyClick(popup, Qt::Key_Return);
            });
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, press);
        };
        QStringList titles;
        chooseFirst(titles);
        ASSERT_FALSE(titles.isEmpty()) << "a press on the pull-down pops up the parameter menu";
        EXPECT_EQ(titles.front().toStdString(), "Reset Parameter");
        settle();
        EXPECT_EQ(ref->getObjectID(), 0u) << "the row's own channel is reset";
        EXPECT_EQ(second->getObjectID(), 0u) << "so is the other element's";
        undo.closeEventGroup();
        // Two channels changed, yet the count may grow by one only; a step per channel would give
        // steps + 2.
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
        undo.undo();
        EXPECT_EQ(ref->getObjectID(), idOf(other)) << "undo brings the link back";
        EXPECT_EQ(second->getObjectID(), idOf(target)) << "and the other element's";
        // Undo has restored the links, so the second round again has something to reset.
        settle();

        // With a reset delegate, Reset goes to its resetChannel: with the
        // row's channel.
        struct CountingLabel final : QVChanLabelController {
            using QVChanLabelController::QVChanLabelController;
            // Notes the channel, then passes the call on to the base class, so the real reset
            // still happens and its result can be checked.
            void resetChannel(QVChannelBase* channel) override
            {
                asked.push_back(channel);
                QVChanLabelController::resetChannel(channel);
            }
            std::vector<QVChannelBase*> asked;
        };
        // Declared after the row and so destroyed before it, which is why the pull-down's pointer
        // to it is cleared at the end of the block.
        CountingLabel label(ref, &inspector);
        label.setDelegate(delegate.get());
        pullDown->setResetDelegate(&label);
        QStringList again;
        chooseFirst(again);
        ASSERT_FALSE(again.isEmpty());
        settle();
        // The row edits two channels, but the delegate is called once, with the row's own channel.
        ASSERT_EQ(label.asked.size(), 1u) << "the reset delegate was asked";
        EXPECT_EQ(label.asked.front(), ref);
        EXPECT_EQ(ref->getObjectID(), 0u) << "and reset the channel";
        pullDown->setResetDelegate(nullptr);
    }
    // The row that edited this channel is gone by now. As with the fixture's reference, it is
    // detached from its folder before it is deleted, and this happens while the document still
    // exists.
    second->getParent()->removeDescendant(second);
    delete second;
}

} // namespace
