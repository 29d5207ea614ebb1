// The New Folder row of the project's published-parameters pane in the real
// Qt window of samples/hello, under an X server of the test's own: a QTest
// click on its button makes a folder "Group" in the published folder, first
// when no published parameter is selected and right after the one selected
// proxy otherwise, each with its undo step; the rebuilt pane shows the
// folder with the row still after the published parameters. A published
// switchable folder's row has a parameter pull-down whose Reset Parameter
// switches the folder back on as "Undo Folder Reset" and posts 0x800000.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVPublishCreateFolderCtlr.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace publishfolderwindow_test {

// Publishes channels of the sample scene, shows them in the inspector's project pane and works the
// pane's rows with real clicks. Each test publishes first and then calls showPublishedParameters,
// which selects the project and brings up its tab; find picks rows out of the controller tree
// below that tab. Clicks are followed by settle, and the outcome is read from the channels, the
// controllers, the undo manager and, in two tests, the words posted to an observer. Undo steps are
// counted from a base taken after closeEventGroup, so that the setup's edits stay out of the
// count.
class PublishFolderWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The registry is shared by the whole program, so it is filled just once, even when other
        // suites ran before.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    // Searches depth first and returns the first match or null. The start itself counts: a search
    // from a row of the wanted type returns that row.
    template <class C>
    static C* find(QVViewController& c)
    {
        if (auto* found = dynamic_cast<C*>(&c))
            return found;
        // A folder's group is reached through group() and is searched before the folder's own
        // controllers, so a match inside the group wins. The group can be null.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(&c))
            if (folder->group())
                if (C* found = find<C>(*folder->group()))
                    return found;
        for (const auto& k : c.controllers())
            if (C* found = find<C>(*k))
                return found;
        return nullptr;
    }
    /// The project's pane in the inspector, on its published parameters.
    QVProjectPublishingCtlr* showPublishedParameters()
    {
        QVProjectNode* project = nullptr;
        // There is no break, so with several project nodes among the roots the last one is taken.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* p = dynamic_cast<QVProjectNode*>(node))
                project = p;
        if (!project)
            return nullptr;
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        // The project is selected before the inspector is brought up, notified and put on its
        // object tab; the tab's controller is read after settle, when the queued work of these
        // steps has run.
        scene->selectObject(project, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kObjectTab, false, false);
        settle();
        // Null stands for each step that could not be done, so callers assert on the result before
        // they go on.
        if (!inspector->currentTabController())
            return nullptr;
        QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
        return pane ? pane->publishingController() : nullptr;
    }
    /// The New Folder row of the pane as the inspector shows it now.
    QVPublishCreateFolderCtlr* newFolderRow()
    {
        // Looked up on every call and not stored, because a change to the published folder
        // rebuilds the pane and a row from before may be gone.
        QVInspectorModule* inspector = controller->mainInspectorModule();
        QVViewController* tab = inspector ? inspector->currentTabController() : nullptr;
        return tab ? find<QVPublishCreateFolderCtlr>(*tab) : nullptr;
    }
    void clickNewFolder()
    {
        QVPublishCreateFolderCtlr* row = newFolderRow();
        ASSERT_NE(row, nullptr) << "the pane shows the New Folder row";
        WGButton* button = row->button();
        ASSERT_NE(button->window(), nullptr) << "the button is in the window";
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*button, button->bounds()));
        settle();
    }
    // Names of the direct children in their order; what lies inside a child folder is not listed.
    static std::vector<std::string> namesIn(const QVChannelFolder& folder)
    {
        std::vector<std::string> out;
        for (QVChannelBase* child : folder.getChildren())
            out.push_back(child->getName().toUTF8());
        return out;
    }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
};

TEST_F(PublishFolderWindowTest, TheNewFolderButtonGroupsThePublishedParameters)
{
    QVPublishSettings& settings = *scene->getPublishSettings();
    QVElement* element = nullptr;
    // Keeps the first element among the roots; the test on element stops later ones from replacing
    // it.
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* e = dynamic_cast<QVElement*>(node); e && !element)
            element = e;
    // Runs only when no root was an element, and then searches the whole scene up to the first
    // one.
    for (auto it = scene->begin_all(); !element && it != scene->end_all(); ++it)
        element = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(element, nullptr);
    // The result is the proxy in the published folder, not the opacity channel itself, so the new
    // name "Fade" is given to the proxy.
    QVChannelBase* first = settings.addChannel(&element->getOpacityChannel(), false, nullptr);
    ASSERT_NE(first, nullptr);
    first->setName(KWString("Fade"));
    QVChannelFolder* published = settings.getPublishedFolder();
    // A single name also shows that the sample publishes nothing of its own, which the exact lists
    // below rely on.
    ASSERT_EQ(namesIn(*published), std::vector<std::string>{"Fade"});

    QVProjectPublishingCtlr* pane = showPublishedParameters();
    ASSERT_NE(pane, nullptr) << "the published parameters are shown";
    QVPublishCreateFolderCtlr* row = newFolderRow();
    ASSERT_NE(row, nullptr);
    // The pane is as tall as its rows, so the window shows them.
    ASSERT_NE(pane->keyView(), nullptr);
    // At least, not exactly, three row heights: a pane with a smaller frame would cut off the New
    // Folder row.
    EXPECT_GE(pane->keyView()->frame().height(), 3 * QVLabeledParamController::kRowHeight)
        << "the heading, the published parameter and the New Folder row";
    EXPECT_EQ(row->button()->title(), QVLocalizedString("Publish Create Folder Controller New Folder").toUTF8());
    const ui::Rect b = row->button()->frame();
    EXPECT_EQ(b.minX(), 3);
    EXPECT_EQ(b.minY(), 1);
    EXPECT_EQ(b.width(), 90);
    shot("publish-new-folder.png");

    // Nothing selected: the folder goes first in the published folder.
    clickNewFolder();
    EXPECT_EQ(namesIn(*published), (std::vector<std::string>{"Group", "Fade"}));
    EXPECT_EQ(document->undoManager()->undoActionName(),
              QVLocalizedString("Undo Publish Create Folder").toUTF8());
    // The new folder is the first child; its address identifies its heading row in the walk below.
    auto* group = dynamic_cast<QVChannelFolder*>(published->getChildren().front());
    ASSERT_NE(group, nullptr);

    // The rebuilt pane shows the folder and still ends with the row.
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    bool folderShown = false;
    // find would stop at the first heading row, and the pane can have several, so this walk goes
    // on until it meets the one that belongs to the new folder.
    std::vector<QVViewController*> stack{inspector->currentTabController()};
    while (!stack.empty() && !folderShown) {
        QVViewController* c = stack.back();
        stack.pop_back();
        // Compared by channel and not by title, since folders may share the name "Group".
        if (auto* heading = dynamic_cast<QVProjectPaneHeadingRow*>(c); heading && heading->associatedChannel() == group)
            folderShown = true;
        // The same two ways down as in find: the folder's group, if it has one, and then the
        // controllers.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c)) {
            if (folder->group())
                stack.push_back(folder->group());
        }
        for (const auto& k : c->controllers())
            stack.push_back(k.get());
    }
    EXPECT_TRUE(folderShown) << "the pane shows the new folder";
    // Asked for again because the row found before the click may not have outlived the rebuild.
    ASSERT_NE(newFolderRow(), nullptr) << "the row is there after the rebuild";
    shot("publish-new-folder-made.png");

    // One proxy selected: the next folder goes right after it.
    first->setFlag(0x1);
    // "Fade" is at index 1, so the folder lands at index 2. Its name is "Group" again: a name
    // already in use is not changed.
    clickNewFolder();
    EXPECT_EQ(namesIn(*published), (std::vector<std::string>{"Group", "Fade", "Group"}));
    first->resetFlag(0x1);

    // Undo takes the last folder away again.
    document->undoManager()->undo();
    settle();
    // The folder is fetched anew from the scene, so the check does not rest on the pointer taken
    // before the undo.
    EXPECT_EQ(namesIn(*scene->getPublishSettings()->getPublishedFolder()),
              (std::vector<std::string>{"Group", "Fade"}));
}

TEST_F(PublishFolderWindowTest, ResettingAPublishedSwitchableFolderSwitchesItOnInOneUndoStep)
{
    QVElement* element = nullptr;
    for (auto it = scene->begin_all(); !element && it != scene->end_all(); ++it)
        element = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(element, nullptr);
    QVChannelFolder& shadow = element->getDropShadowFolder();
    shadow.setFoldFlag(0x20000);
    // Switched off first, or the folder being on at the end would prove nothing about the reset.
    shadow.enable(false);
    // Published before the pane is shown, so the pane is built with the folder's row in it.
    ASSERT_NE(scene->getPublishSettings()->addChannel(&shadow, false, nullptr), nullptr);
    QVProjectPublishingCtlr* pane = showPublishedParameters();
    ASSERT_NE(pane, nullptr) << "the published parameters are shown";
    QVViewController* tab = controller->mainInspectorModule()->currentTabController();
    ASSERT_NE(tab, nullptr);
    QVEnableFolderLabelCtlr* label = find<QVEnableFolderLabelCtlr>(*tab);
    ASSERT_NE(label, nullptr) << "the folder's row has the enable-folder label";
    // The label is one part of the row. Its parent holds the other parts, and searching there
    // keeps the pull-down of another row from being taken.
    QVViewController* row = label->parentController();
    ASSERT_NE(row, nullptr);
    YNParamPulldownCtlr* pullDown = nullptr;
    for (const auto& child : row->controllers())
        if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(child.get()))
            pullDown = p;
    ASSERT_NE(pullDown, nullptr) << "the row has its parameter pull-down";
    EXPECT_EQ(pullDown->resetDelegate(), label) << "whose Reset goes to the label";
    ASSERT_NE(pullDown->view()->window(), nullptr) << "the pull-down is in the window";

    // Keeps each posted word separately. It lives on the test's stack, so it has to be removed
    // from the document before the test returns.
    struct Posted final : QVCPPObserver {
        void notify(unsigned int flags) override { words.push_back(flags); }
        std::vector<unsigned int> words;
    } posted;
    document->getDocument()->addCPPObserver(&posted, 0);
    rt::UndoManager& undo = *document->undoManager();
    // Work still pending from the setup posts its words now, and the clear below drops them, so
    // that words holds what the click causes.
    settle();
    posted.words.clear();
    // Ends the group that the publishing and the switching off went into; otherwise the click's
    // change could join it and the count would not rise.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    shot("publish-folder-row.png");
    const ui::Rect at = pullDown->view()->convertRectToWindow(pullDown->view()->bounds());
    ASSERT_GT(at.width(), 0) << "the pull-down has its width";
    const ui::Point mid{at.minX() + at.width() / 2, at.minY() + at.height() / 2};
    // Makes sure that no other view lies over the middle of the pull-down, where the click goes; a
    // covered one would fail here with its position and not later with a missing menu.
    ASSERT_EQ(window->contentView()->hitTest(mid), pullDown->view())
        << "the pull-down takes the press at " << mid.x << ", " << mid.y << "; its row is " << row->view()->frame().width()
        << " wide";
    QStringList titles;
    // The menu is handled while the click is still being delivered, so the answer is queued before
    // it: the zero timer fires when the menu's event loop runs, notes the titles and picks the
    // first item. It writes to titles by reference, so titles must outlive it.
    QTimer::singleShot(0, widget, [&titles] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a pop-up titles stays empty, which the assertion after the click reports.
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            titles << action->text();
        // An empty menu has nothing to choose, so Escape closes it; left open, it would keep the
        // click from returning.
        if (popup->actions().isEmpty()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        // Return triggers the active item, so the first one is made active beforehand.
        popup->setActiveAction(popup->actions().front());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*pullDown->view(), pullDown->view()->bounds()));
    settle();
    // Removed ahead of the assertions, because a failed ASSERT returns at once and would destroy
    // posted while the document still knows it.
    document->getDocument()->removeCPPObserver(&posted);
    ASSERT_FALSE(titles.isEmpty()) << "a press on the pull-down pops up the parameter menu";
    EXPECT_EQ(titles.front().toStdString(), "Reset Parameter");
    EXPECT_TRUE(shadow.isEnabled()) << "Reset switches the folder on";
    // Searched from the row and not from the tab, so that it is this folder's switch.
    QVEnableFolderParamCtrl* box = find<QVEnableFolderParamCtrl>(*row);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkButton()->state(), WGButton::kOnState) << "and the row's switch shows it on";
    // Finishes the group of the reset before counting, so that with 4 steps before, exactly 5 are
    // expected now.
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Undo Folder Reset").toUTF8());
    // One word can carry several bits, so the bit is masked out: 0x800008 would count as well.
    EXPECT_TRUE(std::any_of(posted.words.begin(), posted.words.end(),
                            [](unsigned int w) { return (w & 0x800000) != 0; }))
        << "0x800000 is posted";
    shot("publish-folder-reset.png");
    undo.undo();
    settle();
    EXPECT_FALSE(shadow.isEnabled()) << "undo switches it off again";
}

// A published switchable folder's check box clicked in the window switches
// the folder on, shows it on, posts 0x8 and makes one undo step; a second
// click switches it off again.
TEST_F(PublishFolderWindowTest, APublishedFoldersCheckBoxClickedSwitchesTheFolderInOneUndoStep)
{
    QVElement* element = nullptr;
    for (auto it = scene->begin_all(); !element && it != scene->end_all(); ++it)
        element = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(element, nullptr);
    QVChannelFolder& shadow = element->getDropShadowFolder();
    shadow.setFoldFlag(0x20000);
    // The folder starts off, so that the first click has to turn it on and the second off.
    shadow.enable(false);
    ASSERT_NE(scene->getPublishSettings()->addChannel(&shadow, false, nullptr), nullptr);
    ASSERT_NE(showPublishedParameters(), nullptr) << "the published parameters are shown";
    QVViewController* tab = controller->mainInspectorModule()->currentTabController();
    ASSERT_NE(tab, nullptr);
    QVEnableFolderParamCtrl* box = find<QVEnableFolderParamCtrl>(*tab);
    ASSERT_NE(box, nullptr) << "the folder's row has its check box";
    WGButton* check = box->checkButton();
    ASSERT_NE(check->window(), nullptr) << "the box is in the window";
    // The box has to agree with the folder before the click; only then does its on state
    // afterwards show a change.
    EXPECT_EQ(check->state(), WGButton::kOffState);

    struct Posted final : QVCPPObserver {
        void notify(unsigned int flags) override { words.push_back(flags); }
        std::vector<unsigned int> words;
    } posted;
    // Stays registered over both clicks and is removed before the last checks.
    document->getDocument()->addCPPObserver(&posted, 0);
    rt::UndoManager& undo = *document->undoManager();
    settle();
    posted.words.clear();
    // Separates the setup's edits from the first click, whose step is counted from here.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*check, check->bounds()));
    settle();
    EXPECT_TRUE(shadow.isEnabled()) << "the click switches the folder on";
    EXPECT_EQ(check->state(), WGButton::kOnState);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    // Asks for the bit in at least one word; other words and other bits are allowed.
    EXPECT_TRUE(std::any_of(posted.words.begin(), posted.words.end(), [](unsigned int w) { return (w & 0x8) != 0; }))
        << "0x8 is posted";
    shot("publish-folder-box-on.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*check, check->bounds()));
    settle();
    document->getDocument()->removeCPPObserver(&posted);
    EXPECT_FALSE(shadow.isEnabled()) << "a second click switches it off";
    EXPECT_EQ(check->state(), WGButton::kOffState);
    undo.closeEventGroup();
    // Counted from the same base, so the second click has to make a step of its own and not join
    // the first one's.
    EXPECT_EQ(undo.undoCount(), steps + 2);
    shot("publish-folder-box-off.png");
}

// The published parameters' brick is headed by its bold label and, at the
// row's right end, the project root's parameter controller: with the
// pointer over it its triangle shows (the golden), a press pops up the
// parameter menu and its Reset Parameter puts the published value back as
// one undo step, the project's own channels left as they are.
TEST_F(PublishFolderWindowTest, TheResetAtThePublishedHeadingsEndRestoresThePublishedValueInOneUndoStep)
{
    QVElement* element = nullptr;
    for (auto it = scene->begin_all(); !element && it != scene->end_all(); ++it)
        element = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(element, nullptr);
    QVChannel& opacity = element->getOpacityChannel();
    QVChannelBase* proxy = scene->getPublishSettings()->addChannel(&opacity, false, nullptr);
    ASSERT_NE(proxy, nullptr);
    proxy->setName(KWString("Fade"));
    // Read before the change below, as the value that the reset has to bring back.
    const double original = opacity.getValueAsDouble(kCMTimeZero);
    // Picks a value well away from the present one whatever that is: 1.0 becomes 0.25, while 0.5
    // or 0 becomes 0.75.
    opacity.setValue(kCMTimeZero, original > 0.5 ? 0.25 : 0.75, true);
    // Read back from the channel and not taken from the line above, so the check after the undo
    // compares two values from the same getter.
    const double changed = opacity.getValueAsDouble(kCMTimeZero);
    ASSERT_NE(changed, original);
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);

    QVProjectPublishingCtlr* pane = showPublishedParameters();
    ASSERT_NE(pane, nullptr) << "the published parameters are shown";
    QVViewController* tab = controller->mainInspectorModule()->currentTabController();
    ASSERT_NE(tab, nullptr);
    // The first heading row in search order; the next assertions make sure that it is the brick's
    // heading and has a label.
    QVProjectPaneHeadingRow* heading = find<QVProjectPaneHeadingRow>(*tab);
    ASSERT_NE(heading, nullptr);
    ASSERT_TRUE(heading->isBrick());
    ASSERT_NE(heading->folderLabel(), nullptr);
    YNParamPulldownCtlr* param = heading->paramController();
    ASSERT_NE(param, nullptr) << "the heading row holds the root's parameter controller";
    // The controller holds the project's root channel and not the opacity, yet its reset is
    // expected to act on the published value.
    EXPECT_EQ(param->channel(), project->getRootChannel());
    EXPECT_FALSE(heading->isResetButtonHidden()) << "shown in the published brick";
    ASSERT_NE(param->view()->window(), nullptr) << "in the window";
    const ui::Rect at = param->view()->convertRectToWindow(param->view()->bounds());
    const ui::Rect label = heading->folderLabel()->view()->convertRectToWindow(heading->folderLabel()->view()->bounds());
    // Both rectangles were converted to window coordinates, without which edges of two different
    // views could not be compared.
    EXPECT_LE(label.maxX(), at.minX()) << "the label stops short of it";
    const ui::Point mid{at.minX() + at.width() / 2, at.minY() + at.height() / 2};
    ASSERT_EQ(window->contentView()->hitTest(mid), param->view()) << "it takes the press";

    // The pointer comes over it (a move with no button held).
    const QPoint over = centreOf(*param->view(), param->view()->bounds());
    // Sent by hand with no button changed and none held, which Qt takes as hovering and not as a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(widget->mapToGlobal(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    settle();
    // Two rounds of drawing and settling: what the first drawing sets off is on the screen too
    // before the picture is taken.
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    shot("publish-heading-reset-hovered.png");
    plexa::test::expectGoldenImage(plexa::test::bitmapOf(grabbed),
                                   std::string(PLEXA_UI_TEST_DATA_DIR "/project-published-heading-window.png"),
                                   "the published parameters' brick with the pointer over its heading's reset");

    rt::UndoManager& undo = *document->undoManager();
    // Closes the group with the publishing and the changed opacity, so that the reset becomes a
    // step of its own and can be undone alone.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QStringList titles;
    // Queued before the click for the same reason as in the folder's reset: the menu has to be
    // answered while the click is still under way.
    QTimer::singleShot(0, widget, [&titles] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            titles << action->text();
        if (popup->actions().isEmpty()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(popup->actions().front());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*param->view(), param->view()->bounds()));
    settle();
    ASSERT_FALSE(titles.isEmpty()) << "a press pops up the parameter menu";
    EXPECT_EQ(titles.front().toStdString(), "Reset Parameter");
    // An exact comparison of doubles is right here, since nothing is computed: the same getter
    // must return the same value as at the start.
    EXPECT_EQ(opacity.getValueAsDouble(kCMTimeZero), original) << "the published value is back";
    // The proxy still leads to the same channel, so the reset changed the value and left the
    // publishing alone.
    EXPECT_EQ(scene->getPublishSettings()->getTargetChannelForProxy(proxy), &opacity) << "still published";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    shot("publish-heading-reset.png");
    undo.undo();
    settle();
    // The undo has to stop at the changed value. If the edit and the reset shared one step, it
    // would go back to the original.
    EXPECT_EQ(opacity.getValueAsDouble(kCMTimeZero), changed) << "undo brings the changed value back";
}

} // namespace publishfolderwindow_test
