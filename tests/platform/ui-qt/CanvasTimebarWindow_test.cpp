// The canvas time bar in samples/hello's project window of the real Qt
// back-end: dragging its current-time mark moves the canvas's time with the
// pointer, and dragging the play range's in handle changes the play range
// in one undo step that Ctrl+Z takes back; while the handle is dragged a
// pale tip beside the pointer shows the new in point's timecode.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimebarView.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTimeHelpers.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace canvastimebarwindow_test {

// Drives the project window with real button presses, moves and releases, then checks what the
// time bar, the scene and the canvas hold. The fixture brings up the window, its widget, the scene
// and the loop; afterShown then finds the canvas and its bar. The tests ask the bar for a place in
// its own coordinates, turn it into a widget pixel with windowPoint, press there and drag with
// moveTo. Input can leave work queued on the loop, so it is run until idle before results are
// read. Times are mostly compared as whole frames, through frameOf.
class CanvasTimebarWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        canvas->setShowsMiniTimeline(true);
        bar = canvas->timebar();
        ASSERT_NE(bar, nullptr);
        // Ctrl+Z in the tests needs this menu. Its bar also takes height from the top of the
        // widget, which windowPoint adds back.
        application->setMainMenu(QVMakeMainMenu());
        // Both queues are emptied here so that the layout is settled before a test reads any
        // coordinates.
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    // Converts a point of a view to a pixel of the window's widget. Window coordinates start below
    // the menu bar while widget coordinates include it, so its height is added after rounding:
    // (200.4, 31.6) under a bar 22 high becomes (200, 54). Without a menu bar nothing is added.
    QPoint windowPoint(ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        const QMenuBar* menuBar = ui::qt::menuBarOf(*window);
        const int menu = menuBar ? menuBar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menu);
    }
    // Sends a move with the left button reported as held, which makes it a drag and not a hover.
    // No button is named as the cause, since a move changes none. The loop then runs, so each step
    // has taken effect before the next.
    void moveTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        loop.runUntilIdle();
    }
    // Overwrites the picture of the same name from an earlier run and returns its path for use in
    // failure messages.
    std::string shot(const char* name)
    {
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
        return written;
    }
    // Multiplies the rational frame duration, so no rounding in seconds comes in; n must fit in 32
    // bits.
    CMTime frames(std::int64_t n) const
    {
        return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n));
    }
    // Rounds to the nearest frame because the quotient of two doubles can fall just short of a
    // whole number: 149.9999 counts as 150. Differences below half a frame can therefore go
    // unseen.
    std::int64_t frameOf(const CMTime& t) const
    {
        return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(scene->getFrameDuration()));
    }

    QVCanvasModule* canvas = nullptr;
    QVTimebarView* bar = nullptr;
};

TEST_F(CanvasTimebarWindowTest, DraggingTheMarkMovesTheCanvasTime)
{
    ASSERT_FALSE(bar->isHidden()) << "shown with the mini timeline";
    ASSERT_GT(bar->frame().width(), 100);
    // Puts the mark at a known place, so that the press at xForTime(kCMTimeZero) lands on it.
    scene->setCurrentTime(kCMTimeZero);
    const ui::Rect c = bar->controlBounds();
    const double y = c.minY() + c.height() / 2;
    const QPoint from = windowPoint(*bar, {bar->xForTime(kCMTimeZero), y});
    const double targetX = c.minX() + c.width() * 0.6;
    const QPoint to = windowPoint(*bar, {targetX, y});
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    EXPECT_TRUE(canvas->isScrubbingInTimebar());
    moveTo(QPoint((from.x() + to.x()) / 2, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    ui::qt::processEvents();
    const std::string written = shot("canvas-timebar-scrub.png");
    EXPECT_FALSE(canvas->isScrubbingInTimebar());
    // Asks the bar itself which time belongs to the target. The pointer stood on a rounded pixel,
    // up to half a pixel from targetX, hence the comparison in frames below.
    const CMTime expected = bar->timeAtX(bar->convertFromWindow(bar->convertToWindow({targetX, y})).x);
    // Rules out an expected time of zero, which a drag that moved nothing would also match.
    EXPECT_GT(frameOf(expected), 0);
    EXPECT_EQ(frameOf(scene->getCurrentTime()), frameOf(expected)) << "screenshot " << written;
    ASSERT_FALSE(canvas->viewers().empty());
    EXPECT_EQ(frameOf(canvas->viewers().front()->getCurrentTime()), frameOf(expected)) << "the canvas follows";
}

TEST_F(CanvasTimebarWindowTest, DraggingTheInHandleIsOneUndoStep)
{
    const KWTimeRange before = scene->getPlayRange();
    // Leaves room for the mark 150 frames in, still inside the range and clear of its end.
    ASSERT_GT(frameOf(before.duration), 200);
    // The current-time mark away from the handle (on top of it, it is the
    // mark that a press grabs).
    scene->setCurrentTime(KW_CMTimeSaferAdd(before.start, frames(150)));
    bar->setNeedsDisplay();
    loop.runUntilIdle();
    ui::qt::processEvents();
    const ui::Rect in = bar->playRangeBeginRect();
    const QPoint from = windowPoint(*bar, {in.minX() + in.width() / 2, in.minY() + in.height() / 2});
    const QPoint to(from.x() + 60, from.y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    // moving() is a set of bits; masking leaves the others out of the check.
    EXPECT_EQ(bar->moving() & QVTimebarViewBase::kMovingPlayRangeIn, QVTimebarViewBase::kMovingPlayRangeIn);
    moveTo(QPoint(from.x() + 30, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    ui::qt::processEvents();
    const std::string written = shot("canvas-timebar-in-point.png");
    const KWTimeRange after = scene->getPlayRange();
    EXPECT_GT(frameOf(after.start), frameOf(before.start)) << "screenshot " << written;
    // Only the start moves, so the duration shrinks by as much: a range of 0 to 300 dragged to
    // start at 40 lasts 260.
    EXPECT_EQ(after.getEnd(), before.getEnd()) << "the out point stays";
    EXPECT_EQ(frameOf(scene->getCurrentTime()), frameOf(before.start) + 150) << "the time followed and came back";
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    // A single Ctrl+Z must restore the exact range, although the drag changed it over several
    // moves.
    EXPECT_EQ(scene->getPlayRange(), before);
}

TEST_F(CanvasTimebarWindowTest, DraggingTheInHandleShowsItsTimecodeInAPaleTipRightOfThePointer)
{
    const KWTimeRange before = scene->getPlayRange();
    ASSERT_GT(frameOf(before.duration), 200);
    scene->setCurrentTime(KW_CMTimeSaferAdd(before.start, frames(150)));
    bar->setNeedsDisplay();
    loop.runUntilIdle();
    ui::qt::processEvents();
    // Makes sure that the tip found after the press was raised by that press.
    ASSERT_FALSE(QVRovingTip::isTipUp());
    const ui::Rect in = bar->playRangeBeginRect();
    const QPoint from = windowPoint(*bar, {in.minX() + in.width() / 2, in.minY() + in.height() / 2});
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    ASSERT_TRUE(QVRovingTip::isTipUp()) << "the press on the handle shows the tip";
    EXPECT_EQ(QVRovingTip::tipOwner(), static_cast<const void*>(bar));
    // The button stays down through both stops and until the end of the test, so the tip has to
    // follow the pointer and renew its text.
    for (const int dx : {30, 60}) {
        SCOPED_TRACE(dx);
        const QPoint to(from.x() + dx, from.y());
        moveTo(to);
        ui::qt::processEvents();
        QVRovingTip* tip = QVRovingTip::sharedTip();
        ASSERT_NE(tip, nullptr);
        ASSERT_NE(tip->window(), nullptr);
        EXPECT_TRUE(tip->window()->isVisible());
        EXPECT_EQ(tip->window()->style(), ui::kBorderlessWindowMask);
        // The in point's timecode, as the formatter writes it.
        const KWTimeRange now = scene->getPlayRange();
        EXPECT_GT(frameOf(now.start), frameOf(before.start));
        // Kept as a fraction, unlike frameOf, because the formatter is given the unrounded value.
        const double inFrames = CMTimeGetSeconds(now.start) / CMTimeGetSeconds(scene->getFrameDuration());
        EXPECT_EQ(tip->text(), QVTimecodeFormatter().stringForObjectValue(inFrames).value_or(std::string()));
        // Sized to its text, 10 points right of the pointer and centred on
        // it in height (flags 0x123).
        const ui::Size size = tip->sizeWithString(tip->text());
        const ui::Rect f = tip->window()->frame();
        // The tip's frame is in screen coordinates, so the pointer is taken there too. With the
        // pointer at (500, 300), a tip 60 by 20 should have its left edge at 510 and its top at
        // 290.
        const QPoint pointer = widget->mapToGlobal(to);
        EXPECT_NEAR(f.width(), size.width, 1.0);
        EXPECT_NEAR(f.height(), size.height, 1.0);
        EXPECT_NEAR(f.minX(), pointer.x() + 10, 1.5) << "right of the pointer";
        EXPECT_NEAR(f.minY() + f.height() / 2, pointer.y(), 1.5) << "centred on the pointer";
    }
    // The tip as the screen shows it: its pale yellow ground.
    QVRovingTip* tip = QVRovingTip::sharedTip();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*tip->window()));
    const ui::Image shown = ui::qt::grabWindow(*tip->window());
    ui::offscreen::writePNG(shown, (std::filesystem::temp_directory_path() / "canvas-timebar-roving-tip.png").string());
    ASSERT_GT(shown.pixelWidth(), 8);
    ASSERT_GT(shown.pixelHeight(), 8);
    // The fifth pixel of the middle row, at four bytes a pixel; the size checks above guarantee
    // that it exists.
    const std::uint8_t* ground = shown.row(shown.pixelHeight() / 2) + 4 * 4;
    EXPECT_GT(ground[0], 200) << "red";
    EXPECT_GT(ground[1], 190) << "green";
    // White would fail here: with red at 255, blue has to be below 230.
    EXPECT_LT(ground[2], ground[0] - 25) << "less blue: pale yellow";
    // The tip floats over every other window (level 1000): a frameless tool
    // window the window system keeps in front, that leaves the keyboard to
    // the project window; it asks for its shadow (X11 without a compositor
    // draws none).
    EXPECT_EQ(tip->window()->level(), 1000);
    EXPECT_TRUE(tip->window()->hasShadow());
    QWidget* tipWidget = ui::qt::widgetOf(*tip->window());
    ASSERT_NE(tipWidget, nullptr);
    EXPECT_EQ(tipWidget->windowType(), Qt::Tool);
    EXPECT_TRUE(tipWidget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(tipWidget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(tipWidget->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(tipWidget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(tipWidget->isActiveWindow()) << "the tip takes no keyboard";
    // On the screen, over the project window: the tip's ground where it
    // lies, the project window's around it.
    const ui::Rect tf = tip->window()->frame();
    // The tip's frame widened by 30 at each side and 20 above and below, so the tip starts at (30,
    // 20) within the grab.
    const QRect around(static_cast<int>(tf.minX()) - 30, static_cast<int>(tf.minY()) - 20,
                       static_cast<int>(tf.width()) + 60, static_cast<int>(tf.height()) + 40);
    ASSERT_TRUE(widget->frameGeometry().contains(around)) << "the tip lies over the project window";
    // Grabs the screen and not the tip's window, since only the screen shows which of the two
    // windows is in front.
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const std::string screenShot = (std::filesystem::temp_directory_path() / "canvas-timebar-tip-on-screen.png").string();
    screen.save(QString::fromStdString(screenShot));
    const QColor onTip = screen.pixelColor(30 + 4, 20 + static_cast<int>(tf.height()) / 2);
    EXPECT_GT(onTip.red(), 200) << screenShot;
    EXPECT_LT(onTip.blue(), onTip.red() - 25) << "pale yellow in front of the project window: " << screenShot;
    // The same point as the last stop, so the release adds no movement.
    const QPoint end(from.x() + 60, from.y());
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, end);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_FALSE(QVRovingTip::isTipUp()) << "the release ends the tip";
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(scene->getPlayRange(), before);
}

} // namespace canvastimebarwindow_test
