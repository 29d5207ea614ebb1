// The Fade In/Fade Out HUD on fade behaviours of layers, without a window:
// behaviours of different lengths shown as 0 and 0 until a drag writes both
// shown lengths into all of them, a press between the ramps (an undo state,
// no edit), presses above and below the bar (passed on, nothing recorded),
// and the lengths read and written at the scene's current time.

#include "../BasicMotionTestKit.h"

#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>
#include <Behaviors/BasicMotion/UI/QVFadeInOutHUDController.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannelDouble.h>

#include <ui/Event.h>
#include <ui/Responder.h>

#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <functional>
#include <memory>
#include <vector>

namespace bhmotiontest {
namespace {

/// Counts the mouse events the view passes on.
class PassedOn : public ui::Responder {
public:
    void mouseDown(const ui::Event&) override { ++downs; }
    void mouseDragged(const ui::Event&) override { ++drags; }
    void mouseUp(const ui::Event&) override { ++ups; }
    int downs = 0, drags = 0, ups = 0;
};

class FadeHUDTest : public BasicMotionFixture {
protected:
    FadeHUDTest()
    {
        rt::MainLoop::install(&_loop);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
    }
    ~FadeHUDTest() override
    {
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// A fade of `in` and `out` frames over 100 frames of a layer of its own.
    QVFadeInOutBehavior* fade(double in, double out)
    {
        QVLayer* own = makeLayer("Faded");
        scene().addRootNodeBefore(own, nullptr);
        auto* b = apply<QVFadeInOutBehavior>(QVFadeInOutBehavior_Factory::_instance, 0, 100, own);
        b->getFadeInTimeChannel()->setValue(kCMTimeZero, in);
        b->getFadeOutTimeChannel()->setValue(kCMTimeZero, out);
        return b;
    }
    std::unique_ptr<QVFadeInOutHUDController> hud(std::vector<QVObjectManipulator*> objects)
    {
        auto controller = QVHUDController::make<QVFadeInOutHUDController>(objects);
        EXPECT_NE(controller, nullptr);
        if (controller) {
            EXPECT_NE(controller->view(), nullptr) << "the view loads";
        }
        EXPECT_NE(controller ? controller->fadeView() : nullptr, nullptr);
        if (controller && controller->fadeView())
            controller->fadeView()->setNextResponder(&_passedOn);
        return controller;
    }
    /// An event at (dx, dy) from the ramp origin of the view.
    static ui::Event at(const QVFadeInOutHUDView& view, double dx, double dy)
    {
        ui::Event e;
        const ui::Point o = view.rampOrigin();
        e.locationInWindow = view.convertToWindow(ui::Point{o.x + dx, o.y + dy});
        return e;
    }
    std::size_t undoSteps()
    {
        rt::UndoManager* undo = _document->getUndoManager();
        EXPECT_NE(undo, nullptr) << "the document has no undo manager";
        if (!undo)
            return 0;
        undo->closeEventGroup();
        return undo->undoCount();
    }
    static int in(QVFadeInOutBehavior* b, const CMTime& t = kCMTimeZero)
    {
        return b->getFadeInTimeChannel()->getValueAsInt(t);
    }
    static int out(QVFadeInOutBehavior* b, const CMTime& t = kCMTimeZero)
    {
        return b->getFadeOutTimeChannel()->getValueAsInt(t);
    }

    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
    PassedOn _passedOn;
};

TEST_F(FadeHUDTest, DifferentLengthsShowNoneAndADragWritesBothShownLengthsIntoAll)
{
    QVFadeInOutBehavior* a = fade(20, 20);
    QVFadeInOutBehavior* b = fade(10, 20);
    auto controller = hud({a, b});
    QVFadeInOutHUDView* view = controller->fadeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->fadeInDur(), 0);
    EXPECT_EQ(view->fadeOutDur(), 0) << "the fade-outs agree, but the pair does not";
    EXPECT_EQ(view->fadeInRect().width(), 0) << "both ramps flat";
    EXPECT_EQ(view->fadeOutRect().width(), 0);

    // The fade-in edge, dragged 51 points right from 0: 15 frames, the
    // shown fade-out (0) written with it.
    view->mouseDown(at(*view, 1, 42));
    EXPECT_TRUE(view->isSettingFadeIn());
    view->mouseDragged(at(*view, 52, 42));
    view->mouseUp(at(*view, 52, 42));
    EXPECT_FALSE(view->isSettingFadeIn());
    for (QVFadeInOutBehavior* f : {a, b}) {
        EXPECT_EQ(in(f), 15) << "0 + 51 * 30 / 102";
        EXPECT_EQ(out(f), 0) << "the shown 0, not the behaviour's own 20";
    }
    controller->notify(0x4);
    EXPECT_EQ(view->fadeInDur(), 15) << "now they agree";
    EXPECT_EQ(view->fadeOutDur(), 0);
    EXPECT_EQ(_passedOn.downs + _passedOn.drags + _passedOn.ups, 0) << "an edit keeps its events";
}

// Each drag step of an edge tells the document 4 and the release 8; a press
// and a drag between the ramps edit nothing and tell it neither.
TEST_F(FadeHUDTest, EachDragStepPostsFourAndTheReleaseEight)
{
    // A document that delivers notifications, with the fade on its layer.
    QVDocument noted(true);
    noted.getScene()->getSettings().setFrameRate(30, false);
    QVLayer* layer = makeLayer("Noted");
    noted.getScene()->addRootNodeBefore(layer, nullptr);
    auto* f = apply<QVFadeInOutBehavior>(QVFadeInOutBehavior_Factory::_instance, 0, 100, layer);
    f->getFadeInTimeChannel()->setValue(kCMTimeZero, 20);
    f->getFadeOutTimeChannel()->setValue(kCMTimeZero, 20);
    auto controller = hud({f});
    QVFadeInOutHUDView* view = controller->fadeView();
    ASSERT_NE(view, nullptr);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr) << "the document has no notification manager";
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned flags) override { all |= flags; }
    } seen;
    noted.addCPPObserver(&seen, 0);
    const auto step = [&](const std::function<void()>& act) {
        manager->processNotifications();
        seen.all = 0;
        act();
        manager->processNotifications();
        return seen.all & 0xcu;
    };
    EXPECT_EQ(step([&] { view->mouseDown(at(*view, 1, 42)); }), 0u) << "the press edits nothing yet";
    EXPECT_TRUE(view->isSettingFadeIn());
    EXPECT_EQ(step([&] { view->mouseDragged(at(*view, 18, 42)); }), 0x4u) << "a drag step";
    EXPECT_EQ(step([&] { view->mouseDragged(at(*view, 35, 42)); }), 0x4u) << "another";
    EXPECT_EQ(step([&] { view->mouseUp(at(*view, 35, 42)); }), 0x8u) << "the release";
    EXPECT_EQ(in(f), 30) << "20 + 34 * 30 / 102";
    EXPECT_EQ(step([&] { view->mouseDown(at(*view, 124, 42)); }), 0u) << "a press between the ramps";
    EXPECT_EQ(step([&] {
                  view->mouseDragged(at(*view, 150, 42));
                  view->mouseUp(at(*view, 150, 42));
              }),
              0u)
        << "no edit, no notice";
    noted.removeCPPObserver(&seen);
    controller.reset();
}

TEST_F(FadeHUDTest, APressBetweenTheRampsRecordsBothLengthsAndEditsNothing)
{
    QVFadeInOutBehavior* f = fade(20, 20);
    auto controller = hud({f});
    QVFadeInOutHUDView* view = controller->fadeView();
    ASSERT_NE(view, nullptr);
    const std::size_t before = undoSteps();
    // x 124 lies past the fade-in's last 102 points and short of the
    // fade-out's first (146).
    for (double x : {103.0, 124.0, 145.0}) {
        view->mouseDown(at(*view, x, 42));
        EXPECT_FALSE(view->isSettingFadeIn()) << x;
        EXPECT_FALSE(view->isSettingFadeOut()) << x;
        EXPECT_EQ(_passedOn.downs, 0) << x << ": a press on the bar is the HUD's";
        view->mouseDragged(at(*view, x + 40, 42));
        view->mouseUp(at(*view, x + 40, 42));
    }
    EXPECT_EQ(in(f), 20);
    EXPECT_EQ(out(f), 20);
    EXPECT_EQ(_passedOn.drags, 3) << "a drag without an edit is passed on";
    EXPECT_EQ(_passedOn.ups, 3);
    const std::size_t after = undoSteps();
    EXPECT_GT(after, before) << "the press records the lengths for undo";
    // The recorded state is the lengths before the press: an edit made after
    // it is what undo takes back.
    f->getFadeInTimeChannel()->setValue(kCMTimeZero, 5);
    _document->getUndoManager()->undo();
    EXPECT_EQ(in(f), 20) << "undo brings back the recorded fade-in";
    EXPECT_EQ(out(f), 20);
}

TEST_F(FadeHUDTest, APressAboveOrBelowTheBarIsPassedOnAndRecordsNothing)
{
    QVFadeInOutBehavior* f = fade(20, 20);
    auto controller = hud({f});
    QVFadeInOutHUDView* view = controller->fadeView();
    ASSERT_NE(view, nullptr);
    const std::size_t before = undoSteps();
    struct Case {
        const char* what;
        double x, y;
    };
    // The bar's edges themselves (0 and 84) belong to the bar.
    const Case cases[] = {{"below the fade-in", 10, -1}, {"above the fade-in", 10, 85}, {"below the fade-out", 240, -0.5},
                          {"above the plateau", 124, 100}};
    int downs = 0;
    for (const Case& c : cases) {
        view->mouseDown(at(*view, c.x, c.y));
        EXPECT_EQ(_passedOn.downs, ++downs) << c.what;
        EXPECT_FALSE(view->isSettingFadeIn()) << c.what;
        EXPECT_FALSE(view->isSettingFadeOut()) << c.what;
        view->mouseDragged(at(*view, c.x + 30, c.y));
        view->mouseUp(at(*view, c.x + 30, c.y));
    }
    EXPECT_EQ(undoSteps(), before) << "nothing recorded";
    EXPECT_EQ(in(f), 20);
    EXPECT_EQ(out(f), 20);
    view->mouseDown(at(*view, 10, 0));
    EXPECT_TRUE(view->isSettingFadeIn()) << "the bottom edge is on the bar";
    view->mouseUp(at(*view, 10, 0));
    view->mouseDown(at(*view, 240, 84));
    EXPECT_TRUE(view->isSettingFadeOut()) << "the top edge is on the bar";
    view->mouseUp(at(*view, 240, 84));
    EXPECT_EQ(_passedOn.downs, downs);
}

TEST_F(FadeHUDTest, TheLengthsAreReadAndWrittenAtTheScenesCurrentTime)
{
    // Keys at frames 0 and 30: 20 / 20 at the start, 10 / 25 at frame 30.
    QVFadeInOutBehavior* f = fade(20, 20);
    const CMTime now = frame(30);
    for (QVChannelDouble* c : {f->getFadeInTimeChannel(), f->getFadeOutTimeChannel()}) {
        c->addKeypointAt(kCMTimeZero);
        ASSERT_TRUE(c->isAnimated());
    }
    f->getFadeInTimeChannel()->setValue(now, 10);
    f->getFadeOutTimeChannel()->setValue(now, 25);
    ASSERT_EQ(in(f), 20);
    scene().setCurrentTime(now);

    auto controller = hud({f});
    QVFadeInOutHUDView* view = controller->fadeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->fadeInDur(), 10) << "read at frame 30, not at 0";
    EXPECT_EQ(view->fadeOutDur(), 25);

    // The fade-out edge dragged 34 points left: 25 + 10 frames, at frame 30.
    view->mouseDown(at(*view, 200, 42));
    ASSERT_TRUE(view->isSettingFadeOut());
    view->mouseDragged(at(*view, 166, 42));
    view->mouseUp(at(*view, 166, 42));
    EXPECT_EQ(out(f, now), 35) << "25 + 34 * 30 / 102";
    EXPECT_EQ(in(f, now), 10);
    EXPECT_EQ(out(f), 20) << "the key at time zero is untouched";
    EXPECT_EQ(in(f), 20);
}

} // namespace
} // namespace bhmotiontest
