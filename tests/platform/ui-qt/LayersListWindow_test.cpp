// The layers list of samples/hello in the project window, in a real Qt
// window under the tests' own X server: the toolkit's clicks select layers
// in the scene (Shift extends, Command toggles), a selection made in the
// scene highlights its row, and typing in the search field filters the rows.

#include "HelloWindowFixture.h"
#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSearchField.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace layerslistwindow_test {

class LayersListWindowTest : public uitest::HelloWindowFixture {
protected:
    void SetUp() override
    {
        HelloWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
        ASSERT_NE(list, nullptr);
        outline = list->outlineView();
    }

    /// The first row named `name` at or after `from`.
    long rowNamed(const std::string& name, long from = 0) const
    {
        for (long r = from; r < outline->numberOfRows(); ++r)
            if (row(r)->nodeName().toUTF8() == name)
                return r;
        return -1;
    }
    QVLayerNodeWrapper* row(long r) const { return static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r)); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (long r = 0; r < outline->numberOfRows(); ++r)
            out.push_back(row(r)->nodeName().toUTF8());
        return out;
    }
    /// Clicks the middle of a row's name, through the toolkit.
    void clickRow(long r, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const ui::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), r);
        const ui::Rect w = outline->convertRectToWindow(cell);
        QTest::mouseClick(widget, Qt::LeftButton, modifiers,
                          QPoint(static_cast<int>(w.minX() + 40), static_cast<int>(w.minY() + w.height() / 2)));
        loop.runUntilIdle();
    }
    bool selected(long r) const { return row(r)->objectManipulator()->isSelected(); }

    QVLayerListModule* list = nullptr;
    QVLayerListOutlineView* outline = nullptr;
};

TEST_F(LayersListWindowTest, ClicksSelectLayersInTheSceneShiftExtendsCommandToggles)
{
    const long title = rowNamed("Title");
    const long first = rowNamed("hello.png");
    const long shapes = rowNamed("Shapes");
    ASSERT_GE(title, 0);
    ASSERT_EQ(first, title + 1);
    ASSERT_EQ(shapes, first + 1);

    clickRow(first);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{first}));
    EXPECT_TRUE(selected(first));
    EXPECT_FALSE(selected(title));

    clickRow(title, Qt::ShiftModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, first}));
    EXPECT_TRUE(selected(title));
    EXPECT_TRUE(selected(first));

    // Command is the Control key of the toolkit.
    clickRow(shapes, Qt::ControlModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, first, shapes}));
    clickRow(first, Qt::ControlModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, shapes}));
    EXPECT_FALSE(selected(first));
    EXPECT_TRUE(selected(shapes));
}

TEST_F(LayersListWindowTest, ASelectionMadeInTheSceneHighlightsItsRow)
{
    const long camera = rowNamed("Camera");
    ASSERT_GE(camera, 0);
    // What a click on the canvas does: the scene selects the object and the
    // document posts its selection change.
    scene->clearSelection();
    scene->selectObject(row(camera)->objectManipulator(), false, false);
    document->getDocument()->postNotification(kQVNotifyObjectChange);
    loop.runUntilIdle();
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{camera}));
    // The row is drawn highlighted on the screen.
    QCoreApplication::processEvents();
    const QImage grab = widget->grab().toImage();
    const ui::Rect r = outline->convertRectToWindow(outline->rectOfRow(camera));
    const QColor c = grab.pixelColor(2, static_cast<int>(r.minY()) + 2);
    EXPECT_NEAR(c.red(), 51, 3);
    EXPECT_NEAR(c.green(), 102, 3);
    EXPECT_NEAR(c.blue(), 191, 3);
}

TEST_F(LayersListWindowTest, TypingInTheSearchFieldFiltersTheRowsAndClearingRestoresThem)
{
    const std::vector<std::string> all = names();
    ASSERT_GT(all.size(), 4u);
    WGSearchField* field = list->searchField();
    const ui::Rect f = field->convertRectToWindow(field->bounds());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(f.minX() + 10), static_cast<int>(f.minY() + f.height() / 2)));
    ASSERT_EQ(window->firstResponder(), field);
    QTest::keyClicks(widget, "cam");
    loop.runUntilIdle();
    EXPECT_EQ(field->stringValue(), "cam");
    EXPECT_EQ(names(), (std::vector<std::string>{"Camera"}));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(widget, Qt::Key_Backspace);
    loop.runUntilIdle();
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(names(), all);
}

} // namespace layerslistwindow_test
