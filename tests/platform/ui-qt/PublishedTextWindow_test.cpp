// A published text size in the project's published-parameters pane, in the
// real Qt window of samples/text/hello under an X server of the test's own:
// once the second line of the text has a style of its own and the text
// selection is announced (document flag 0x200000), a value typed into the
// published Size field with QTest sizes both lines in one undo step.

#include "HelloWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGTextField.h>

#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace publishedtextwindow_test {

// Opens the text sample and adds helpers to search the controller tree, bring up the publishing
// pane and click a view. The helpers return borrowed pointers, and a failed search gives nullptr
// for the test to assert on.
class PublishedTextWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/text/hello.plxn"; }
    void beforeReading() override
    {
        // The test looks for a TXTextInput layer, so the text classes go into the app's factories
        // ahead of the read.
        TXRegisterTextFramework(*app.factories);
        // The component registry is one shared instance, so the core set goes in only while it is
        // empty; a second test in the same process would otherwise add it again.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        TXRegisterTextInspectorComponents();
    }
    // Undoes the setCurrentDoc() made by the test, so the app does not keep pointing at a document
    // that is being closed.
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    // Depth-first search for the first controller of type C, starting with c itself. The order
    // decides which one wins when several match: the controller, then a folder's group, then the
    // children in list order.
    template <class C>
    static C* find(QVViewController& c)
    {
        if (auto* found = dynamic_cast<C*>(&c))
            return found;
        // A folder's group is reached through group(), so it is searched in its own right; a
        // folder without one falls through to its children.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(&c))
            if (folder->group())
                if (C* found = find<C>(*folder->group()))
                    return found;
        for (const auto& k : c.controllers())
            if (C* found = find<C>(*k))
                return found;
        return nullptr;
    }
    // Middle of the view in window coordinates, cut to whole pixels: a view at x 10 with width 25
    // gives 22.5, hence 22. QTest takes the point as widget coordinates, so the two systems have
    // to coincide.
    static QPoint centre(const ui::View& view)
    {
        const ui::Rect w = view.convertRectToWindow(view.bounds());
        return QPoint(static_cast<int>(w.minX() + w.width() / 2), static_cast<int>(w.minY() + w.height() / 2));
    }
    /// The project's pane in the inspector, on its published parameters.
    QVProjectPublishingCtlr* showPublishedParameters()
    {
        QVProjectNode* project = nullptr;
        // The loop does not stop at a match, so with several project nodes among the roots the
        // last one is used.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* p = dynamic_cast<QVProjectNode*>(node))
                project = p;
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!project || !inspector)
            return nullptr;
        // The project becomes the selection before the inspector is brought up, notified and
        // switched to its object tab. The tab's controller is read only after settle().
        scene->selectObject(project, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kObjectTab, false, false);
        settle();
        if (!inspector->currentTabController())
            return nullptr;
        QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
        return pane ? pane->publishingController() : nullptr;
    }
    void shot(const char* name)
    {
        // Without PLEXA_WINDOW_SHOTS the window is not even grabbed, and no expectation depends on
        // the picture. With it set to /tmp/shots, the name x.png is written to /tmp/shots/x.png.
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
};

TEST_F(PublishedTextWindowTest, APublishedSizeFollowsTheTextsStylesAfterTheSelectionIsAnnounced)
{
    app.setCurrentDoc(document->getDocument());
    TXTextInput* layer = nullptr;
    // The condition also tests layer, so the walk ends at the first text layer; objects of other
    // types leave it null.
    for (auto it = scene->begin_all(); it != scene->end_all() && !layer; ++it)
        layer = dynamic_cast<TXTextInput*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(layer, nullptr);
    // The range split below counts on exactly this text, and the single style makes the later
    // count of two meaningful.
    ASSERT_EQ(layer->getString().toUTF8(), "Hello,\ntext");
    ASSERT_EQ(layer->getStyleList().size(), 1u);
    // Held for the whole test: the split is checked by comparing styles with this one, and its
    // size channel is the published one.
    std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
    QVChannelBase* proxy = scene->getPublishSettings()->addChannel(&first->getSizeChannel(), false, nullptr);
    ASSERT_NE(proxy, nullptr);
    proxy->setName(KWString("Title Size"));

    QVProjectPublishingCtlr* pane = showPublishedParameters();
    ASSERT_NE(pane, nullptr) << "the published parameters are shown";
    ASSERT_EQ(pane->selfReassociatingControllers().size(), 1u);
    QVViewController* row = pane->selfReassociatingControllers().front();
    // The row is bound to the style's own size channel, not to the proxy that addChannel()
    // returned.
    ASSERT_EQ(row->channel(), &first->getSizeChannel());
    ASSERT_NE(row->view(), nullptr);
    shot("published-text-size-one-style.png");

    // The second line gets a style of its own; the text tool announces the
    // selection.
    ASSERT_TRUE(layer->splitStyleRunsInRange(KWRange{7, 4}));
    // "Hello," takes offsets 0 to 5 and the line break 6, so the range {7, 4} covers "text" at 7
    // to 10 and leaves the first line in the old style.
    ASSERT_EQ(layer->getStyleList().size(), 2u);
    // Takes whichever style is not the first one, so the test does not depend on where the split
    // puts the new style in the list.
    std::shared_ptr<TXTextStyle> second =
        layer->getStyleList().front() == first ? layer->getStyleList().back() : layer->getStyleList().front();
    document->getDocument()->postNotification(0x200000);
    settle();
    // Pane and row are fetched again, because the pointers taken before the split may belong to
    // controllers that have since been replaced.
    pane = showPublishedParameters();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->selfReassociatingControllers().size(), 1u);
    row = pane->selfReassociatingControllers().front();
    // The row's own channel is not part of its associated list, so it is added to a copy: one
    // associated channel plus the row's own makes the expected two.
    std::vector<QVChannelBase*> bound = row->associatedChannelList();
    bound.push_back(row->channel());
    EXPECT_EQ(bound.size(), 2u);
    EXPECT_NE(std::find(bound.begin(), bound.end(), &second->getSizeChannel()), bound.end())
        << "the published Size now stands for the second line's style too";
    EXPECT_EQ(row->channel(), &first->getSizeChannel()) << "and still shows the published channel";
    auto* label = dynamic_cast<QVLabeledParamController*>(row) ? dynamic_cast<QVLabeledParamController*>(row)->labelController() : nullptr;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->labelTextForChannel(label->associatedChannel()).toUTF8(), "Title Size") << "under its published name";

    // A value typed into the field sizes both lines, in one undo step.
    auto* sizeRow = dynamic_cast<QVChanDoubleController*>(row);
    ASSERT_NE(sizeRow, nullptr) << "the size row is the kit's number row";
    auto* field = sizeRow->field();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->window(), nullptr) << "the field is in the window";
    rt::UndoManager& undo = *document->undoManager();
    // Closes the group holding the publishing and splitting edits before the count is taken;
    // otherwise the typed value could join that step and the count would not rise.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const double before = second->getSizeChannel().getValueAsDouble(kCMTimeZero);
    {
        // Confirms that a click at the field's middle reaches the field and not a view lying over
        // it, so a failure here explains a failed click below.
        const ui::Rect w = field->convertRectToWindow(field->bounds());
        const ui::Point mid{w.minX() + w.width() / 2, w.minY() + w.height() / 2};
        EXPECT_EQ(window->contentView()->hitTest(mid), static_cast<ui::View*>(field)) << w.minX() << "," << w.minY() << " " << w.width() << "x" << w.height();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*field));
    settle();
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(field)) << "the click gives the field the keyboard";
    // The field's text goes by keys of the field's own (Ctrl+A is the
    // window's Select All, which would select the layers).
    QTest::keyClick(widget, Qt::Key_End);
    // With the caret at the end, eight presses clear up to eight characters. A longer text would
    // keep its start in front of the typed digits, so a leftover 1 would give 130.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, "30");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(first->getSizeChannel().getValueAsDouble(kCMTimeZero), 30.0);
    EXPECT_DOUBLE_EQ(second->getSizeChannel().getValueAsDouble(kCMTimeZero), 30.0) << "was " << before;
    // Ends the group of the typed edit so that it is counted. A rise of exactly one shows that
    // both styles changed in the same step.
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1);
    shot("published-text-size-both-styles.png");

    // A single undo has to bring back the second style's earlier size, which the row reached only
    // through its associated channel.
    undo.undo();
    settle();
    EXPECT_DOUBLE_EQ(second->getSizeChannel().getValueAsDouble(kCMTimeZero), before);
}

} // namespace publishedtextwindow_test
