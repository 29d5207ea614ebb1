// The media tab of the project window over samples/hello in a real Qt
// window under an X server of the test's own: a click on the tab shows the
// media list with hello.png in it, and a click on its row selects the
// footage in the scene; the search button brings the search bar, typing
// filters the rows, and the zoom slider's end controls resize them.

#include "HelloWindowFixture.h"
#include "../../Talvex/Document/DocumentTestSupport.h"
#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace medialistwindow_test {

class MediaListWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override { QVPreferenceManager::Instance()->setDisplayTimecode(true); }
    /// The list writes its zoom into the preferences: a scratch store keeps
    /// it to the test.
    doctest::ScratchPreferences preferences;
    /// Clicks the media tab and answers its list.
    QVFootageListModule* showMedia()
    {
        QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
        QVInspectorSegmentedControl* control = tabs ? tabs->tabSegmentControl() : nullptr;
        if (!control)
            return nullptr;
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(1)));
        loop.runUntilIdle();
        return tabs->isSubmoduleVisibleAtIndex(1) ? dynamic_cast<QVFootageListModule*>(tabs->tabbedModuleAtIndex(1))
                                                  : nullptr;
    }
};

TEST_F(MediaListWindowTest, TheMediaTabListsHelloPngAndAClickOnItsRowSelectsTheFootage)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    QVInspectorSegmentedControl* control = tabs->tabSegmentControl();
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(1)));
    loop.runUntilIdle();
    ASSERT_TRUE(tabs->isSubmoduleVisibleAtIndex(1));
    auto* media = dynamic_cast<QVFootageListModule*>(tabs->tabbedModuleAtIndex(1));
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 1);
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nodeName(), "hello.png");
    // The row is on screen, as high as the document's zoom makes it.
    const ui::Rect onWindow = table->convertRectToWindow(table->rectOfRow(0));
    EXPECT_EQ(onWindow.height(), media->heightForItem(row) + table->intercellSpacing().height);
    EXPECT_GE(onWindow.minY(), 0.0);
    EXPECT_FALSE(table->isHiddenOrHasHiddenAncestor());

    // A click on the row's name selects the footage in the scene.
    scene->clearSelection();
    const long name = table->columnWithIdentifier("Name");
    ASSERT_GE(name, 0);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*table, table->frameOfCellAtColumn(name, 0)));
    loop.runUntilIdle();
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    ASSERT_NE(row->footage(), nullptr);
    EXPECT_TRUE(row->footage()->isSelected());
}

TEST_F(MediaListWindowTest, TheSearchButtonBringsTheFieldAndTypingInItFiltersTheRows)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    WGSegmentedControl* contents = media->contentsControl();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*contents, contents->rectForSegment(0)));
    loop.runUntilIdle();
    ASSERT_TRUE(media->isSearchBarShown());
    ASSERT_EQ(window->firstResponder(), media->searchField());
    EXPECT_FALSE(media->searchField()->isHiddenOrHasHiddenAncestor());
    QTest::keyClicks(widget, "xy");
    loop.runUntilIdle();
    EXPECT_EQ(media->searchField()->stringValue(), "xy");
    EXPECT_EQ(table->numberOfRows(), 0);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, "HEL");
    loop.runUntilIdle();
    EXPECT_EQ(table->numberOfRows(), 1) << "the object's name, in any case";
}

TEST_F(MediaListWindowTest, TheZoomSlidersEndControlsResizeTheRow)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    const double spacing = table->intercellSpacing().height;
    WGSegmentedControl* largest = media->zoomMaxButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*largest, largest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(media->zoomFactor(), 3.0);
    EXPECT_EQ(table->rectOfRow(0).height(), 60 + spacing);
    EXPECT_EQ(media->zoomSlider()->doubleValue(), 3.0);
    WGSegmentedControl* smallest = media->zoomMinButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*smallest, smallest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(table->rectOfRow(0).height(), 20 + spacing);
}

} // namespace medialistwindow_test
