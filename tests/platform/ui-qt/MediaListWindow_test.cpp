// The media tab of the project window over samples/hello in a real Qt
// window under an X server of the test's own: a click on the tab shows the
// media list with hello.png in it, and a click on its row selects the
// footage in the scene.

#include "HelloWindowFixture.h"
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

} // namespace medialistwindow_test
