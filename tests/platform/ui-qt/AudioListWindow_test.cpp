// The audio list in the real Qt window of samples/media/tone.plxn, under an
// X server of the test's own: a double click on the track's name edits it
// in place, the typed name (a space in it) replaces it with Return, as the
// screen shows, and Ctrl+Z takes it back; a click on the mute button and a
// drag across the level field change the track through the item's
// controls, each one step that Ctrl+Z takes back; a right click on the
// track shows the list's menu, whose Solo and Mute act on the tracks alone;
// a master level past full scale lights the meter's clip light, which stays
// lit when the level falls until a click on that meter.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioPeakMeter.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <kernwell/KWUUID.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVAudioListCollectionView.h>
#include <Talvex/UI/QVAudioListModule.h>
#include <Talvex/UI/QVAudioListPrototypeView.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGTextField.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGSlider.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace audiolistwindow_qt_test {

class AudioListWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/media/tone.plxn"; }
    void afterShown() override { application->setMainMenu(QVMakeMainMenu()); }
    /// The toolkit's point at the centre of r of view, below the menu bar.
    QPoint pointOf(const ui::View& view, const ui::Rect& r)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int top = bar && bar->isVisible() ? bar->height() : 0;
        const QPoint p = centreOf(view, r);
        return QPoint(p.x(), p.y() + top);
    }
    std::string shot(const char* name)
    {
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
        return written;
    }
    /// What a right click at `at` shows: the items' titles with their check
    /// marks; the item titled `choose` (when not empty) is clicked, else the
    /// menu is closed.
    struct Shown {
        std::vector<std::pair<std::string, bool>> items;
        std::string shot;
    };
    Shown rightClick(QPoint at, const std::string& choose)
    {
        Shown shown;
        // The menu runs its own event loop: the first event it handles
        // reads it and then chooses or closes.
        QTimer::singleShot(0, widget, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            // The menu as it shows, a window of its own.
            const std::string written = (std::filesystem::temp_directory_path() / "audio-list-menu.png").string();
            if (popup->grab().save(QString::fromStdString(written)))
                shown.shot = written;
            QAction* chosen = nullptr;
            for (QAction* a : popup->actions()) {
                if (a->isSeparator())
                    continue;
                const std::string title = a->text().remove('&').toStdString();
                shown.items.emplace_back(title, a->isChecked());
                if (title == choose)
                    chosen = a;
            }
            if (chosen)
                QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(chosen).center());
            else
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        settle();
        return shown;
    }
};

TEST_F(AudioListWindowTest, ADoubleClickedTrackNameTakesTheTypedNameWithReturnAndCtrlZPutsItBack)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    QVAudioListCollectionView* view = list->collectionView();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->numberOfItems(), 1u) << "tone.plxn has a sound track";
    QVAudioListPrototypeView* item = view->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    QVAudioTrack* track = item->representedObject()->track();
    ASSERT_NE(track, nullptr);
    const std::string before = track->getName().toUTF8();
    ASSERT_NE(before, "Low Tone");

    const QPoint name = pointOf(*item, item->nameRect());
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, name);
    settle();
    ASSERT_TRUE(item->isEditingName());
    ASSERT_NE(item->nameField(), nullptr);
    EXPECT_TRUE(view->editingText());
    QTest::keyClicks(widget, "Low Tone");
    settle();
    EXPECT_EQ(item->nameField()->editText(), "Low Tone") << "the space is typed";
    const std::string editing = shot("audio-list-name-editing.png");
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.removeAllActions();
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    const std::string renamed = shot("audio-list-name-renamed.png");
    std::printf("audio list screenshots: %s, %s\n", editing.c_str(), renamed.c_str());
    EXPECT_FALSE(item->isEditingName());
    EXPECT_FALSE(view->editingText());
    EXPECT_EQ(track->getName().toUTF8(), "Low Tone");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one step";

    // Ctrl+Z with the list's keyboard back restores the old name.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(track->getName().toUTF8(), before);
}

TEST_F(AudioListWindowTest, AClickOnMuteAndADragAcrossTheLevelFieldChangeTheTrackEachAsOneStep)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    QVAudioListCollectionView* view = list->collectionView();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->numberOfItems(), 1u);
    QVAudioListPrototypeView* item = view->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    QVAudioTrack* track = item->representedObject()->track();
    ASSERT_NE(track, nullptr);
    const CMTime now = scene->getCurrentTime();
    auto level = [&] {
        double v = 0;
        track->getVolume(&v, now);
        return v;
    };
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.removeAllActions();
    using Control = QVAudioListPrototypeView::Control;
    ASSERT_FALSE(track->getMute());
    ASSERT_NEAR(level(), 1, 1e-9) << "the sample's track plays at unity";
    const std::string before = shot("audio-list-controls-before.png");

    // The mute button.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointOf(*item, item->rectOfControl(Control::mute)));
    settle();
    EXPECT_TRUE(track->getMute());
    EXPECT_EQ(item->muteButton()->state(), WGButton::kOnState) << "the button shows it";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u);

    // The level field, dragged 22 points right: five steps of a decibel.
    const QPoint from = pointOf(*item, item->rectOfControl(Control::gainScrubber));
    const QPoint to = from + QPoint(22, 0);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    EXPECT_NEAR(level(), std::pow(10.0, 5 / 20.0), 1e-9);
    ASSERT_TRUE(item->gainSegmentedScrubber()->objectValue());
    EXPECT_NEAR(*item->gainSegmentedScrubber()->objectValue(), level(), 1e-12) << "the field holds the level";
    EXPECT_EQ(item->gainSegmentedScrubber()->stringValue(), "5.00") << "and shows it in decibels";
    EXPECT_NEAR(item->gainSlider()->doubleValue(), level(), 1e-12) << "and so does the slider";
    const std::string after = shot("audio-list-controls-after.png");
    std::printf("audio list screenshots: %s, %s\n", before.c_str(), after.c_str());
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 2u) << "the drag is one step";

    // Ctrl+Z twice: the level, then the mute.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_NEAR(level(), 1, 1e-9);
    EXPECT_TRUE(track->getMute());
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(track->getMute());
    EXPECT_EQ(item->muteButton()->state(), WGButton::kOffState);
}

TEST_F(AudioListWindowTest, TheSoloAndMuteButtonsShowTheirPicturesAndAClickLightsThem)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    QVAudioListCollectionView* view = list->collectionView();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->numberOfItems(), 1u);
    QVAudioListPrototypeView* item = view->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    QVAudioTrack* track = item->representedObject()->track();
    ASSERT_NE(track, nullptr);
    ASSERT_FALSE(track->getSolo());
    ASSERT_FALSE(track->getMute());
    using Control = QVAudioListPrototypeView::Control;
    // Pixels of the window inside a control: the solo picture's yellow
    // (red and green high, blue low), the mute picture's light grey.
    auto count = [&](const ui::Image& image, Control control, auto test) {
        const ui::Rect r = item->convertRectToWindow(item->rectOfControl(control));
        int n = 0;
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
                const std::uint8_t* p = image.row(y) + 4 * x;
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    };
    auto yellow = [](int r, int g, int b) { return r > 180 && g > 150 && b < 110; };
    auto light = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    const ui::Image before = ui::qt::grabWindow(*window);
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(count(before, Control::solo, yellow), 0) << "the dim headphones";
    EXPECT_EQ(count(before, Control::mute, light), 0) << "the dim loudspeaker";
    EXPECT_GT(count(before, Control::mute, [](int r, int g, int b) { return r > 80 && g > 80 && b > 80; }), 10)
        << "a picture, not an empty button";
    const std::string off = shot("audio-list-buttons-off.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointOf(*item, item->rectOfControl(Control::solo)));
    settle();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointOf(*item, item->rectOfControl(Control::mute)));
    settle();
    EXPECT_TRUE(track->getSolo());
    EXPECT_TRUE(track->getMute());
    const ui::Image after = ui::qt::grabWindow(*window);
    EXPECT_GT(count(after, Control::solo, yellow), 20) << "the lit headphones";
    EXPECT_GT(count(after, Control::mute, light), 20) << "the struck-through loudspeaker";
    const std::string on = shot("audio-list-buttons-on.png");
    std::printf("audio list button screenshots: %s, %s\n", off.c_str(), on.c_str());
}

TEST_F(AudioListWindowTest, TheTracksMenuSolosAndMutesTheTrackAndLeavesTheLayersSoloAlone)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    QVAudioListCollectionView* view = list->collectionView();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->numberOfItems(), 1u);
    QVAudioListPrototypeView* item = view->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    QVAudioTrack* track = item->representedObject()->track();
    ASSERT_NE(track, nullptr);
    // A soloed group: the tracks' solo is not the layers'.
    const KWUUID groupClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
    QVSceneNode* soloed = app.createSceneNode(groupClass, KWString("Soloed Group"), 0);
    ASSERT_NE(soloed, nullptr);
    scene->addRootNode(soloed);
    soloed->setSolo(true);
    settle();
    ASSERT_FALSE(track->getSolo());
    ASSERT_FALSE(track->getMute());
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.removeAllActions();
    const std::string solo = QVLocalizedString("Audio Menu Solo").toUTF8();
    const std::string mute = QVLocalizedString("Audio Menu Mute").toUTF8();
    // On the track's name: the name field is no control of its own.
    const QPoint at = pointOf(*item, item->nameRect());

    const Shown first = rightClick(at, solo);
    std::printf("audio list menu screenshot: %s\n", first.shot.c_str());
    ASSERT_EQ(first.items.size(), 2u) << "the tracks' menu shows";
    EXPECT_EQ(first.items[0], std::make_pair(mute, false));
    EXPECT_EQ(first.items[1], std::make_pair(solo, false));
    EXPECT_TRUE(track->isSelected()) << "the click selects the track";
    EXPECT_TRUE(track->getSolo());
    EXPECT_TRUE(soloed->getSolo()) << "the layer keeps its solo";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Undo Solo State Change").toUTF8());

    // The menu shows the solo on; Mute mutes the track.
    const Shown second = rightClick(at, mute);
    ASSERT_EQ(second.items.size(), 2u);
    EXPECT_EQ(second.items[1], std::make_pair(solo, true)) << "the solo is checked";
    EXPECT_TRUE(track->getMute());
    EXPECT_EQ(item->muteButton()->state(), WGButton::kOnState) << "the item's button shows it";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 2u);

    // Soloing the soloed selection again turns every track's solo off.
    rightClick(at, solo);
    EXPECT_FALSE(track->getSolo());
    EXPECT_TRUE(soloed->getSolo());
}

TEST_F(AudioListWindowTest, TheClipLightStaysLitAfterALoudLevelUntilTheMeterIsClicked)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    ui::View* left = list->peakMeterView(false);
    ui::View* right = list->peakMeterView(true);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_GT(left->bounds().height(), 20);
    // The red of the clip light along the meter's top edge, in the window's
    // picture.
    auto lightRed = [&](const ui::Image& image, const ui::View& meter) {
        const ui::Point w = meter.convertToWindow(ui::Point{meter.bounds().minX() + meter.bounds().width() / 2, meter.bounds().minY() + 4});
        return int(image.row(static_cast<int>(w.y))[4 * static_cast<int>(w.x)]);
    };
    // The green of the lit bar's foot (4 above the meter's bottom edge):
    // the lit bar image is green at its bottom.
    auto barGreen = [&](const ui::Image& image, const ui::View& meter) {
        const ui::Point w = meter.convertToWindow(ui::Point{meter.bounds().minX() + meter.bounds().width() / 2, meter.bounds().maxY() - 4});
        return int(image.row(static_cast<int>(w.y))[4 * static_cast<int>(w.x) + 1]);
    };
    const ui::Image quiet = ui::qt::grabWindow(*window);
    ASSERT_FALSE(quiet.isNull());
    EXPECT_LT(lightRed(quiet, *left), 150) << "off before any clip";

    EXPECT_LT(barGreen(quiet, *left), 100) << "nothing lit before any level";
    const struct {
        double left, right;
        bool leftLit, rightLit;
        bool barsLit;
        const char* what;
    } steps[] = {
        {1.0001, 0.5, true, false, true, "just past full scale lights the left light only"},
        {0.1, 0.1, true, false, true, "a quieter level leaves it lit"},
        {0.0, 0.0, true, false, false, "so does silence"},
    };
    for (const auto& step : steps) {
        list->setMeter(step.left, step.right);
        settle();
        EXPECT_EQ(list->peakMeterLeft().isClipLit(), step.leftLit) << step.what;
        EXPECT_EQ(list->peakMeterRight().isClipLit(), step.rightLit) << step.what;
        const ui::Image shown = ui::qt::grabWindow(*window);
        EXPECT_EQ(lightRed(shown, *left) > 200, step.leftLit) << step.what << ": as the window shows";
        EXPECT_EQ(lightRed(shown, *right) > 200, step.rightLit) << step.what << ": as the window shows";
        EXPECT_EQ(barGreen(shown, *left) > 150, step.barsLit) << step.what << ": the left bar's foot";
        EXPECT_EQ(barGreen(shown, *right) > 150, step.barsLit) << step.what << ": the right bar's foot";
    }
    const std::string lit = shot("audio-list-clip-lit.png");

    // A click on the right meter leaves the left light alone; one on the
    // left meter puts it out.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointOf(*right, right->bounds()));
    settle();
    EXPECT_TRUE(list->peakMeterLeft().isClipLit());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointOf(*left, left->bounds()));
    settle();
    EXPECT_FALSE(list->peakMeterLeft().isClipLit());
    const ui::Image out = ui::qt::grabWindow(*window);
    EXPECT_LT(lightRed(out, *left), 150) << "the click put the light out";
    const std::string cleared = shot("audio-list-clip-cleared.png");
    std::printf("audio list meter screenshots: %s, %s\n", lit.c_str(), cleared.c_str());
}

// The track and master items as the project panel places them, then the
// list 30 points narrower: at both widths each item's pan field lies
// between its dial and the output bus's separator, in the window as drawn.
TEST_F(AudioListWindowTest, ThePanFieldsStayClearOfTheOutputBusAsTheListNarrows)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    tabs->showAudioListModule();
    settle();
    auto* list = dynamic_cast<QVAudioListModule*>(tabs->tabbedModuleAtIndex(2));
    ASSERT_NE(list, nullptr);
    QVAudioListCollectionView* tracks = list->collectionView();
    QVAudioListCollectionView* master = list->masterCollectionView();
    ASSERT_NE(tracks, nullptr);
    ASSERT_NE(master, nullptr);
    ASSERT_GE(tracks->numberOfItems(), 1u);
    ASSERT_GE(master->numberOfItems(), 1u);
    using Control = QVAudioListPrototypeView::Control;
    const ui::Rect tracksFrame = tracks->frame(), masterFrame = master->frame();
    for (const double change : {0.0, -30.0}) {
        SCOPED_TRACE(change);
        tracks->setFrame(ui::Rect(tracksFrame.minX(), tracksFrame.minY(), tracksFrame.width() + change,
                                  tracksFrame.height()));
        master->setFrame(ui::Rect(masterFrame.minX(), masterFrame.minY(), masterFrame.width() + change,
                                  masterFrame.height()));
        settle();
        const std::pair<QVAudioListPrototypeView*, double> items[] = {
            {tracks->itemAtIndex(0), tracksFrame.width() + change}, {master->itemAtIndex(0), masterFrame.width() + change}};
        for (const auto& [item, width] : items) {
            ASSERT_NE(item, nullptr);
            EXPECT_DOUBLE_EQ(item->frame().width(), width);
            const ui::Rect pan = item->convertRectToWindow(item->rectOfControl(Control::balanceScrubber));
            const ui::Rect dial = item->convertRectToWindow(item->rectOfControl(Control::balanceDial));
            const ui::Rect bus = item->convertRectToWindow(item->rectOfSeparator(2));
            EXPECT_LE(dial.maxX(), pan.minX());
            EXPECT_LE(pan.maxX(), bus.minX()) << "item " << item->frame().width() << " wide";
        }
        char name[64];
        std::snprintf(name, sizeof name, "audio-list-width-%+d.png", static_cast<int>(change));
        std::printf("audio list at %g / %g points: %s\n", tracks->frame().width(), master->frame().width(),
                    shot(name).c_str());
    }
    tracks->setFrame(tracksFrame);
    master->setFrame(masterFrame);
}

} // namespace audiolistwindow_qt_test
