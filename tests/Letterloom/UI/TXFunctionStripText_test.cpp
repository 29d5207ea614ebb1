// The function strip over a real text layer with the text tool current:
// the text items (with Done in Escape's place), and the font-size slider's
// drag as one undo step that undo takes back.

#include "../TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSFontSizeSliderBarItemController.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <paneline/QVUIComponents.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <memory>

namespace txfunctionstriptext_test {

// Builds a project window controller over a document whose scene holds one selected text layer,
// "HOUSE", with the text tool current. The tests then ask the function strip for its items and
// move its font-size slider through the slider's own callbacks. Time and deferred work are both
// under the test's control: the strip's clock reads the now field, and queued work runs when the
// manual loop is told to run. SetUp() installs the loop before making the controller, and
// TearDown() takes things down while the loop is still installed.
class FunctionStripTextTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        rt::MainLoop::install(&loop);
        // The registry is a singleton that outlives a single test, so the core components are
        // added only while it is empty.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        controller = std::make_unique<QVProjectWindowController>(&window);
        content = std::make_shared<ui::View>(ui::Rect(0, 0, 1400, 900));
        controller->install(*content);
        loop.runUntilIdle();
        layer = TXTextInput::create(KWString("Text"), 0);
        scene()->addRootNode(layer);
        layer->setText(kCMTimeZero, KWString("HOUSE"));
        scene()->selectObject(layer, false, false);
        QVKBSSetAbsoluteClock([this] { return now; });
        canvas()->setCurrentToolID(TXTextTool::kClassID, nullptr, false);
        // Drops the steps left by making the layer and setting its text.
        undo().removeAllActions();
    }
    void TearDown() override
    {
        // The clock function captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        QVKBSSetAbsoluteClock({});
        controller.reset();
        content.reset();
        // Work still queued after the controller and view are gone runs here, before the loop, a
        // member of this fixture, is uninstalled.
        loop.runUntilIdle();
        _app.setCurrentDoc(nullptr);
        rt::MainLoop::install(nullptr);
    }
    QVScene* scene() { return window.getDocument()->getScene(); }
    QVCanvasModule* canvas() { return controller->mainCanvasModule(); }
    rt::UndoManager& undo() { return *window.undoManager(); }

    QVObjCDocument window;
    rt::ManualLoop loop;
    std::unique_ptr<QVProjectWindowController> controller;
    std::shared_ptr<ui::View> content;
    TXTextInput* layer = nullptr;
    double now = 50;
};

TEST_F(FunctionStripTextTest, TheTextToolOnATextLayerShowsTheTextItemsAndDone)
{
    ASSERT_NE(canvas()->getCurrentTool(), nullptr);
    ASSERT_EQ(QVKBSIdentifier::currentToolShortIdentifierWithDocument(window.getDocument()), "tool.Text");
    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(window.getDocument());
    ASSERT_NE(delegate, nullptr);
    bool escape = false;
    const std::vector<std::string> ids = QVKBSIdentifier::shortIdentifiersForIdentifiers(
        QVKBSDocumentFunctionBarManager::identifiersForCurrentStateWithDocument(window.getDocument(), &escape));
    // The list depends on what the delegate allows. Without kerning a fixed space keeps that slot
    // filled, while without colour the item is left out, so the strip has eight items with colour
    // and seven without.
    std::vector<std::string> expected{"CurrentTool", "text.Appearance", "text.FontSize",
                                      delegate->canApplyKerning() ? "text.Kerning" : "FixedSpace.MinButtonSized",
                                      "text.3D"};
    if (delegate->canApplyColor())
        expected.push_back("text.Color");
    expected.push_back(QVKBS_FlexibleSpace);
    expected.push_back("Navigator");
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(escape);
}

TEST_F(FunctionStripTextTest, AFontSizeDragIsOneUndoStepThatUndoTakesBack)
{
    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(window.getDocument());
    ASSERT_NE(delegate, nullptr);
    const double before = delegate->fontSizeForCurrent(kCMTimeZero);
    ASSERT_GT(before, 0);
    QVKBSSliderBarItem item;
    QVKBSFontSizeSliderBarItemController size("popover.text.FontSizeSlider", window.getDocument(), &item);
    // The slider shows whole sizes, while the layer's own size may have a fraction.
    EXPECT_EQ(item.value, std::round(before));
    const std::size_t steps = undo().undoCount();
    QVKBSSliderController& slider = size.sliderController();
    // The begin and end calls bracket the drag; the twenty changes between them must end up as one
    // undo step.
    slider.onWillBeginContinuousTracking();
    for (int i = 1; i <= 20; ++i) {
        // Moves the clock by 20 ms per change, from 50 to about 50.4 over the drag, so the changes
        // do not all carry the same time.
        now += 0.02;
        item.value = before + 2 * i;
        slider.onSliderBarItem();
    }
    slider.onDidEndContinuousTracking();
    // Closes the open undo group and lets deferred work finish before the size and the step count
    // are read.
    undo().closeEventGroup();
    loop.runUntilIdle();
    delegate = QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(window.getDocument());
    // The last change adds 2 * 20 = 40, and the size lands on a whole number: a start of 48.3 is
    // dragged to 88.3 and expected at 48 + 40 = 88.
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), std::round(before) + 40);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    undo().undo();
    loop.runUntilIdle();
    // Asked for again after the undo, so the size comes from the delegate that is current now, not
    // from a pointer taken earlier.
    delegate = QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(window.getDocument());
    // Undo brings back the exact starting size, fraction included, not the rounded one the slider
    // showed.
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), before);
}

} // namespace txfunctionstriptext_test
