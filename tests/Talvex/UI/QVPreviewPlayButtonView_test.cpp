// The play button over a preview: the fade on its 0.01 s timer (20 steps of
// 0.05 in, the same out, reversed from where it is), clicks that toggle the
// owner's playback, nothing at all while the selection cannot be played,
// the dimmed and framed drawing, and the timer gone with the view.

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Event.h>

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Stands in for the module that owns the button. The two flags are the answers the view gets when
// it asks about the selection, and toggles counts how often playback was asked to change.
struct FakeOwner : QVPreviewModule {
    bool selection = true;
    bool playable = true;
    int toggles = 0;
    void togglePreviewPlayback(void*) override { ++toggles; }
    bool selectedObjectHasPlayablePreview() const override { return playable; }
    bool hasSelection() const override { return selection; }
};

class PreviewPlayButtonTest : public ::testing::Test {
protected:
    PreviewPlayButtonTest()
    {
        // The view's fade timer needs the installed loop, so the loop comes first here and the
        // destructor drops the view before it takes the loop out.
        rt::MainLoop::install(&loop);
        view = std::make_unique<QVPreviewPlayButtonView>(ui::Rect(0, 0, 64, 48));
        view->setOwner(&owner);
    }
    ~PreviewPlayButtonTest() override
    {
        view.reset();
        rt::MainLoop::install(nullptr);
    }
    /// One tick of the fade's timer.
    void tick() { loop.advance(QVPreviewPlayButtonView::kFadeInterval); }
    /// Ticks until the fade stops; answers the ticks run (at most 100).
    int fadeToTheEnd()
    {
        int ticks = 0;
        // The limit of 100 keeps a fade that does not stop from hanging the test; a full fade
        // takes 20.
        while (view->isFading() && ticks < 100) {
            tick();
            ++ticks;
        }
        return ticks;
    }

    rt::ManualLoop loop;
    FakeOwner owner;
    std::unique_ptr<QVPreviewPlayButtonView> view;
    ui::Event event;
};

} // namespace

TEST_F(PreviewPlayButtonTest, TheButtonFadesInAndOutInTwentySteps)
{
    EXPECT_EQ(view->playButtonOpacity(), 0);
    EXPECT_EQ(view->trackingAreas().size(), 1u);
    EXPECT_EQ(view->trackingAreas().front().options, ui::kTrackMouseEnteredAndExited);
    view->mouseEntered(event);
    ASSERT_TRUE(view->isFading());
    // The interval is the float 0.01 widened to double, slightly below 0.01, and the comparison is
    // exact, so the expected value has to be widened the same way.
    EXPECT_EQ(loop.nextTimerDate(), loop.now() + static_cast<double>(0.01f));
    // The step is the single-precision 0.05 widened: 19 steps stay below 1.
    for (int i = 1; i <= 19; ++i) {
        tick();
        // The tolerance is tight enough to tell the widened step from a double 0.05: they differ
        // by about 7e-10 after a single step, far more than 1e-12.
        EXPECT_NEAR(view->playButtonOpacity(), i * static_cast<double>(0.05f), 1e-12) << i;
        EXPECT_TRUE(view->isFading()) << i;
    }
    tick();
    // Twenty steps add up to about 1.000000015, so an exact 1.0 shows that the value was cut off
    // at the limit.
    EXPECT_EQ(view->playButtonOpacity(), 1.0) << "clamped at the end";
    EXPECT_FALSE(view->isFading());
    EXPECT_EQ(loop.nextTimerDate(), INFINITY) << "the timer is stopped";

    view->mouseExited(event);
    // Going down from exactly 1, nineteen steps leave just under 0.05 and the twentieth would pass
    // zero, so it is cut off at 0.
    EXPECT_EQ(fadeToTheEnd(), 20);
    EXPECT_EQ(view->playButtonOpacity(), 0.0);
    EXPECT_FALSE(view->isMouseOver());
}

TEST_F(PreviewPlayButtonTest, AFadeReversedHalfWayGoesOnFromWhereItIs)
{
    view->mouseEntered(event);
    for (int i = 0; i < 8; ++i)
        tick();
    const double halfWay = view->playButtonOpacity();
    // Eight steps of 0.05 make 0.4; the looser tolerance covers the excess from the widened step.
    EXPECT_NEAR(halfWay, 0.4, 1e-6);
    view->mouseExited(event);
    EXPECT_TRUE(view->isFading()) << "one timer, started again";
    tick();
    // Leaving does not make the opacity jump to 1 or 0: the first tick out takes one step off the
    // value reached on the way in.
    EXPECT_NEAR(view->playButtonOpacity(), halfWay - QVPreviewPlayButtonView::kFadeStep, 1e-12);
    const int ticks = fadeToTheEnd();
    // About 0.35 is left after the first tick out, which is seven steps. Rounding can leave a tiny
    // rest above zero that costs an eighth, so both counts are accepted.
    EXPECT_GE(ticks, 7);
    EXPECT_LE(ticks, 8);
    EXPECT_EQ(view->playButtonOpacity(), 0.0);
}

TEST_F(PreviewPlayButtonTest, ClicksToggleThePlaybackOfAPlayableSelectionOnly)
{
    struct Case {
        const char* what;
        bool playable;
        int toggles;
        bool fades;
    };
    const Case cases[] = {{"playable", true, 1, true}, {"not playable", false, 0, false}};
    for (const Case& c : cases) {
        owner.playable = c.playable;
        owner.toggles = 0;
        // The playable case ends with the pointer over the view, and the next case expects it not
        // to be, so the mouse state is cleared between them.
        view->resetMouseState();
        view->mouseDown(event);
        EXPECT_EQ(view->isMouseDown(), c.playable) << c.what;
        view->mouseUp(event);
        EXPECT_FALSE(view->isMouseDown()) << c.what;
        // A press and its release together make one toggle, not one for each event. Without a
        // playable preview the press is not even recorded, and the count stays 0.
        EXPECT_EQ(owner.toggles, c.toggles) << c.what;
        view->mouseEntered(event);
        EXPECT_EQ(view->isFading(), c.fades) << c.what;
        EXPECT_EQ(view->isMouseOver(), c.playable) << c.what;
        // Lets the fade finish so that its timer does not run on into the next case; when nothing
        // is fading this returns at once.
        fadeToTheEnd();
    }
}

TEST_F(PreviewPlayButtonTest, TheDrawingDimsWithoutASelectionFramesAndCentresTheImage)
{
    // The checks further down tell the images apart by pointer, which means little unless these
    // names lead to real pictures.
    for (const char* name : {"M_Library_PreviewPlayButton_Normal", "M_Library_PreviewPlayButton_Pressed",
                             "M_Library_PreviewPauseButton_Normal", "M_Library_PreviewPauseButton_Pressed"})
        EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(name))) << name;

    using Mark = plexa::test::RecordingPainter::Mark;
    {
        owner.selection = false;
        plexa::test::RecordingPainter painter;
        view->draw(painter, view->bounds());
        ASSERT_EQ(painter.marks.size(), 2u) << "dimmed and framed, no image at opacity 0";
        EXPECT_EQ(painter.marks[0].kind, Mark::fill);
        // The dimming is a white fill at 7 per cent, laid down before the frame; marks are
        // recorded in drawing order.
        EXPECT_EQ(painter.marks[0].color.alpha, 0.07);
        EXPECT_EQ(painter.marks[0].color.red, 1.0);
        EXPECT_EQ(painter.marks[1].kind, Mark::stroke);
        EXPECT_EQ(painter.marks[1].color.red, 0.5);
        EXPECT_EQ(painter.marks[1].bounds, view->bounds());
    }
    owner.selection = true;
    view->mouseEntered(event);
    // One tick brings the opacity to 0.05, which is enough for the image to be drawn.
    tick();
    // Asking twice must give the same pointer, or the comparisons of images below would prove
    // nothing.
    EXPECT_EQ(view->currentImage(), view->currentImage());
    const ui::Image* play = view->currentImage();
    ASSERT_NE(play, nullptr);
    view->mouseDown(event);
    const ui::Image* pressed = view->currentImage();
    EXPECT_NE(pressed, play) << "pressed while held";
    view->setShowPauseButton(true);
    // The mouse button is still held, so the change of image comes from the pause flag alone.
    EXPECT_NE(view->currentImage(), pressed) << "the pause image";
    EXPECT_TRUE(view->showPauseButton());
    plexa::test::RecordingPainter painter;
    view->draw(painter, view->bounds());
    ASSERT_EQ(painter.marks.size(), 2u) << "framed and the image, not dimmed";
    EXPECT_EQ(painter.marks[0].kind, Mark::stroke);
    EXPECT_EQ(painter.marks[1].kind, Mark::image);
    const ui::Size size = view->currentImage()->size();
    // The image keeps its own size and the space left over is halved on both sides. In this view
    // of 64 by 48, an image 24 wide would start at x = 20.
    EXPECT_EQ(painter.marks[1].bounds, ui::Rect((64 - size.width) / 2, (48 - size.height) / 2, size.width, size.height));
}

TEST_F(PreviewPlayButtonTest, TheTimerGoesWithTheView)
{
    view->mouseEntered(event);
    ASSERT_TRUE(view->isFading());
    // The view is destroyed in the middle of a fade, with its timer still due.
    view.reset();
    EXPECT_EQ(loop.nextTimerDate(), INFINITY);
    // One second is a hundred fade intervals, so a timer left behind would fire here on a view
    // that is gone.
    loop.advance(1);
}
