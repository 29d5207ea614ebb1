// The Grow/Shrink HUD on behaviours of a layer: the box for the shared
// rates, drags from the edge handles and from elsewhere as one undo step,
// presses outside the working area, and the value scale from the slider
// and the user default.

#include "../BasicMotionTestKit.h"
#include "support/RecordingPainter.h"

#include <Behaviors/BHMain/UI/BHUIComponents.h>
#include <Behaviors/BasicMotion/UI/QVGrowShrinkHUDController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVUIComponents.h>

#include <widgetry/WGSlider.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace bhmotiontest {
namespace {

// Puts behaviours on the fixture's layer, makes a HUD controller over them and drives the
// controller's view with points in a 180 by 180 space centred on (90, 90). A press opens an edit,
// moves and the release turn the distance from the centre into scale rates, and the tests read the
// outcome from the behaviours, the undo manager or the document's notifications. While a test
// runs, _document and _objc both point at the one document, so setup and teardown must pass it
// over in the order they do. The scale default and the installed main loop outlive a single test,
// so they are set up afresh for each.
class GrowShrinkHUDTest : public BasicMotionFixture {
protected:
    GrowShrinkHUDTest()
    {
        // The slider test leaves 2.5 under this key in the standard defaults. Writing 1 here keeps
        // the box sizes, which assume value scale 1, independent of the order the tests run in.
        rt::UserDefaults::standard().setFloat(QVGrowShrinkHUDController::kScaleDefaultKey, 1);
        rt::MainLoop::install(&_loop);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        // From here _objc owns the document, and _document is pointed at it again only so that the
        // fixture's helpers go on working. Both are owning pointers, so one of them has to let go
        // before teardown.
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
    }
    // _document lets go first, which leaves _objc to delete the document; otherwise the base
    // fixture would delete it a second time. The loop is then drained while still installed, and
    // uninstalled before the _loop member is destroyed, so the installed pointer does not dangle.
    ~GrowShrinkHUDTest() override
    {
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    // Makes a behaviour of increment type 0, where the rate channel holds the rates. The tests
    // rely on zero rates as the default, since that puts the box edges on the reference square, at
    // 45 and 135.
    QVGrowShrinkBehavior* grow(double rateX = 0, double rateY = 0)
    {
        auto* b = apply<QVGrowShrinkBehavior>(QVGrowShrinkBehavior_Factory::_instance, 0, 61);
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
        b->getScaleRateChannel()->setValue(kCMTimeZero, rateX, rateY);
        return b;
    }
    std::unique_ptr<QVGrowShrinkHUDController> hud(std::vector<QVObjectManipulator*> objects)
    {
        auto controller = QVHUDController::make<QVGrowShrinkHUDController>(objects);
        EXPECT_NE(controller, nullptr);
        EXPECT_NE(controller->view(), nullptr);
        EXPECT_NE(controller->growShrinkView(), nullptr);
        return controller;
    }
    // Closes the open event group before handing the manager back, so that changes made so far
    // count as finished steps. Tests therefore call it both to get the manager and just to seal
    // what they have done. Null is passed through for the caller to assert on.
    rt::UndoManager* undoManager()
    {
        rt::UndoManager* undo = _document->getUndoManager();
        if (undo)
            undo->closeEventGroup();
        return undo;
    }
    static void rates(QVGrowShrinkBehavior* b, double* x, double* y) { b->getHUDScaleRates(x, y); }

    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
};

TEST_F(GrowShrinkHUDTest, TheBundlesHUDComponentMakesTheController)
{
    auto* b = grow(0.5, 0.5);
    const KWUUID id{0xBB7E2238u, 0xA28E11D7u, 0x88FA0003u, 0x9366FB58u};
    // The component is looked up by class identifier alone, so this fails if either the
    // registration or the identifier changes, even when the controller class itself still works.
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(id);
    ASSERT_NE(component, nullptr) << "the bundle's Grow/Shrink HUD component is not registered";
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* controller = dynamic_cast<QVGrowShrinkHUDController*>(made.get());
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->behaviors().size(), 1u);
    EXPECT_EQ(controller->behaviors().front(), b);
}

// At value scale 1 an edge lies 45 * (1 + rate) from the centre. Rate 0.5 gives 67.5, so the box
// runs from 90 - 67.5 = 22.5 and is 135 wide. Behaviours that disagree count as rate 0, which
// gives the 90 wide square starting at 45.
TEST_F(GrowShrinkHUDTest, TheBoxStandsForTheSharedRates)
{
    auto* b = grow(0.5, 0.5);
    auto controller = hud({b});
    const ui::Rect box = controller->growShrinkView()->getScaleBox();
    EXPECT_DOUBLE_EQ(box.minX(), 22.5);
    EXPECT_DOUBLE_EQ(box.minY(), 22.5);
    EXPECT_DOUBLE_EQ(box.size.width, 135);
    EXPECT_DOUBLE_EQ(box.size.height, 135);

    // A second behaviour with other rates: the reference square.
    auto* other = grow(0.1, -0.2);
    auto both = hud({b, other});
    const ui::Rect square = both->growShrinkView()->getScaleBox();
    EXPECT_DOUBLE_EQ(square.minX(), 45);
    EXPECT_DOUBLE_EQ(square.size.width, 90);
    EXPECT_DOUBLE_EQ(square.size.height, 90);
}

TEST_F(GrowShrinkHUDTest, TheDrawingShowsTheReferenceTheBoxOutwardArrowsAndHandles)
{
    auto* b = grow(0.5, 0.5);
    auto controller = hud({b});
    plexa::test::RecordingPainter painter;
    // Both rates are 0.5, so the box lies outside the reference square and there is a gap for the
    // arrows to fill on each side.
    controller->growShrinkView()->draw(painter, ui::Rect(0, 0, 180, 180));
    using Mark = plexa::test::RecordingPainter::Mark;
    struct Want {
        const char* what;
        Mark::Kind kind;
        double x, y, w, h;
    };
    // The order is part of the check, because marks are compared by index. Y grows upwards, so the
    // bottom items have the small Y. The bottom arrow runs from 26.5 to 41, 4 units clear of the
    // box edge at 22.5 and of the reference edge at 45. Each handle is a 6 by 6 square centred on
    // the middle of a box edge, as (87, 19.5) is for the edge point (90, 22.5).
    const Want wants[] = {
        {"reference square", Mark::stroke, 45, 45, 90, 90},
        {"scale box", Mark::stroke, 22.5, 22.5, 135, 135},
        {"bottom arrow, outwards", Mark::fill, 87.1, 26.5, 5.8, 14.5},
        {"top arrow, outwards", Mark::fill, 87.1, 139, 5.8, 14.5},
        {"left arrow, outwards", Mark::fill, 26.5, 87.1, 14.5, 5.8},
        {"right arrow, outwards", Mark::fill, 139, 87.1, 14.5, 5.8},
        {"bottom handle", Mark::fill, 87, 19.5, 6, 6},
        {"top handle", Mark::fill, 87, 154.5, 6, 6},
        {"left handle", Mark::fill, 19.5, 87, 6, 6},
        {"right handle", Mark::fill, 154.5, 87, 6, 6},
    };
    // A fatal check, since the loop below indexes the marks by the size of the wanted list.
    ASSERT_EQ(painter.marks.size(), std::size(wants));
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        const Mark& m = painter.marks[i];
        EXPECT_EQ(m.kind, wants[i].kind) << wants[i].what;
        EXPECT_NEAR(m.bounds.minX(), wants[i].x, 1e-9) << wants[i].what;
        EXPECT_NEAR(m.bounds.minY(), wants[i].y, 1e-9) << wants[i].what;
        EXPECT_NEAR(m.bounds.size.width, wants[i].w, 1e-9) << wants[i].what;
        EXPECT_NEAR(m.bounds.size.height, wants[i].h, 1e-9) << wants[i].what;
    }
}

TEST_F(GrowShrinkHUDTest, ADragSetsTheRatesInOneUndoStep)
{
    // Rates from the distance to the centre: q / 45 − 1 at value scale 1.
    struct Case {
        const char* what;
        ui::Point press, drag, release;
        double wantX, wantY;
    };
    // The wanted rates follow from the release point alone. Left edge: 90 - 18 = 72, so 72 / 45 -
    // 1 = 0.6. Inside: (120, 150) is 30 and 60 from the centre, the larger one counts, and both
    // rates become 1/3. The corner release (36, 54) is 54 and 36 away, giving 0.2 for both. An
    // edge handle ignores the other coordinate, so its rate stays 0.
    const Case cases[] = {
        {"left edge handle: X only", {45, 90}, {30, 100}, {18, 100}, 72.0 / 45 - 1, 0},
        {"top edge handle: Y only", {90, 135}, {95, 150}, {95, 171}, 0, 81.0 / 45 - 1},
        {"inside the box: both by the farther coordinate", {100, 100}, {110, 120}, {120, 150}, 60.0 / 45 - 1,
         60.0 / 45 - 1},
        {"corner: both", {45, 45}, {40, 50}, {36, 54}, 54.0 / 45 - 1, 54.0 / 45 - 1},
    };
    for (const Case& c : cases) {
        // A new behaviour for each case starts again from zero rates, so the press points can be
        // written for a box that coincides with the reference square.
        auto* b = grow();
        auto controller = hud({b});
        rt::UndoManager* undo = undoManager();
        ASSERT_NE(undo, nullptr) << "the document has no undo manager";
        // Taken after undoManager() has closed the group holding the setup changes, so they are
        // not counted with the drag.
        const std::size_t before = undo->undoCount();
        QVGrowShrinkHUDView* view = controller->growShrinkView();
        ASSERT_TRUE(view->pressAt(c.press)) << c.what;
        EXPECT_TRUE(view->isSettingScale()) << c.what;
        view->dragTo(c.drag);
        view->releaseAt(c.release);
        EXPECT_FALSE(view->isSettingScale()) << c.what;
        // Starting from 9, which no case expects, shows up a read that leaves its outputs
        // unwritten.
        double x = 9, y = 9;
        rates(b, &x, &y);
        EXPECT_NEAR(x, c.wantX, 1e-12) << c.what;
        EXPECT_NEAR(y, c.wantY, 1e-12) << c.what;
        // Called only to close the group that the drag left open, so that the count, the action
        // name and the undo below see one complete step.
        undoManager();
        EXPECT_EQ(undo->undoCount(), before + 1) << c.what;
        EXPECT_EQ(undo->undoActionName(), QVLocalizedString(KWString("Grow/Shrink HUD Change")).toUTF8())
            << c.what;
        undo->undo();
        rates(b, &x, &y);
        EXPECT_EQ(x, 0) << c.what << ": after undo";
        EXPECT_EQ(y, 0) << c.what << ": after undo";
    }
}

// Each value change of a drag tells the document 4 (the press and every
// move) and the release 8.
TEST_F(GrowShrinkHUDTest, ThePressAndEachMovePostFourAndTheReleaseEight)
{
    // A document that delivers notifications, with the behaviour on its layer.
    QVDocument noted(true);
    // This document is built by hand rather than by the fixture, so it needs its own frame rate,
    // layer and behaviour.
    noted.getScene()->getSettings().setFrameRate(30, false);
    QVLayer* layer = makeLayer("Noted");
    noted.getScene()->addRootNodeBefore(layer, nullptr);
    auto* b = apply<QVGrowShrinkBehavior>(QVGrowShrinkBehavior_Factory::_instance, 0, 61, layer);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
    b->getScaleRateChannel()->setValue(kCMTimeZero, 0.5, 0.5);
    auto controller = hud({b});
    // Gathers the flags of however many notifications arrive in one step, so the check does not
    // depend on how they are batched.
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned f) override { all |= f; }
    } seen;
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr) << "the document has no notification manager";
    noted.addCPPObserver(&seen, 0);
    QVGrowShrinkHUDView* view = controller->growShrinkView();
    // Flushes what is pending before clearing the record, so that neither the setup nor the
    // previous step leaks into this one, then runs the action and delivers its notifications. Only
    // bits 0x4 and 0x8 are kept; other flags posted along the way do not matter here.
    const auto step = [&](const std::function<void()>& act) {
        manager->processNotifications();
        seen.all = 0;
        act();
        manager->processNotifications();
        return seen.all & 0xcu;
    };
    // At rate 0.5 the left edge is at 22.5, so this press lands on its handle.
    EXPECT_EQ(step([&] { EXPECT_TRUE(view->pressAt({22.5, 90})); }), 0x4u) << "the press";
    EXPECT_EQ(step([&] { view->dragTo({20, 90}); }), 0x4u) << "a move";
    EXPECT_EQ(step([&] { view->dragTo({18, 90}); }), 0x4u) << "another move";
    EXPECT_EQ(step([&] { view->releaseAt({18, 90}); }), 0x8u) << "the release";
    EXPECT_EQ(step([&] { EXPECT_FALSE(view->pressAt({0, 90})); }), 0u) << "a press outside changes nothing";
    // seen is declared after noted and so is destroyed before it. It has to leave the document's
    // observers first, or the document would keep a pointer to a dead object.
    noted.removeCPPObserver(&seen);
    controller.reset();
}

// The controller redraws the box only when a notification finds the shared
// rates changed.
TEST_F(GrowShrinkHUDTest, ANotificationRedrawsOnlyWhenTheSharedRatesChanged)
{
    auto* b = grow(0.5, 0.5);
    auto controller = hud({b});
    QVGrowShrinkHUDView* view = controller->growShrinkView();
    // Lets the controller take in the current rates, so that the next notification has something
    // equal to compare with.
    controller->notify(0x8);
    view->clearNeedsDisplay();
    controller->notify(0x8);
    EXPECT_FALSE(view->needsDisplay()) << "the same rates";
    b->getScaleRateChannel()->setValue(kCMTimeZero, 0.5 + 1e-8, 0.5);
    controller->notify(0x8);
    EXPECT_FALSE(view->needsDisplay()) << "within 1e-7";
    b->getScaleRateChannel()->setValue(kCMTimeZero, 0.75, 0.5);
    // The rates have changed by now, but 0x10000 shares no bit with 0x2f, so the controller must
    // not even remember them. If it did, the 0x2 that follows would find nothing new and skip the
    // redraw.
    controller->notify(0x10000);
    EXPECT_FALSE(view->needsDisplay()) << "a notification outside 0x2f";
    controller->notify(0x2);
    EXPECT_TRUE(view->needsDisplay()) << "the X rate changed";
    view->clearNeedsDisplay();
    controller->notify(0x8);
    EXPECT_FALSE(view->needsDisplay()) << "the changed rates are remembered";
}

// Two behaviours with other rates share none: the box is the reference
// square, and a drag from the left edge handle gives both the dragged X
// rate and the undragged Y the shared 0.
TEST_F(GrowShrinkHUDTest, BehavioursWithDifferentRatesTakeTheDraggedRateAndZeroForTheOther)
{
    auto* first = grow(0.1, -0.2);
    auto* second = grow(0.5, 0.5);
    auto controller = hud({first, second});
    QVGrowShrinkHUDView* view = controller->growShrinkView();
    double x = 9, y = 9;
    view->getScaleRate(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // With shared rates of 0 the left edge handle is at 45, although neither behaviour has an X
    // rate of 0.
    ASSERT_TRUE(view->pressAt({45, 90}));
    view->dragTo({30, 90});
    view->releaseAt({18, 90});
    // Both behaviours end at X 0.6, from 72 / 45 - 1, and lose their own Y rates of -0.2 and 0.5.
    for (QVGrowShrinkBehavior* b : {first, second}) {
        rates(b, &x, &y);
        EXPECT_NEAR(x, 72.0 / 45 - 1, 1e-12);
        EXPECT_EQ(y, 0) << "the shared Y rate, 0";
    }
}

// A behaviour of increment type 1 (to a destination scale): the HUD shows
// its rates through the destination and a drag writes the destination.
TEST_F(GrowShrinkHUDTest, IncrementTypeOneIsShownAndSetThroughTheDestinationScale)
{
    auto* b = grow();
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    const double rate = b->getSceneFrameRate();
    ASSERT_GT(rate, 0);
    // Links the two ways of storing a rate: the destination scale is 1 + rate * f, where f is the
    // span in seconds divided by the frame rate. The destination set below therefore has to read
    // back as rates 0.5 and 0.25.
    const double f = CMTimeGetSeconds(b->getTimeExtent().duration) / rate;
    ASSERT_GT(f, 0);
    b->getScaleDestChannel()->setValue(kCMTimeZero, 1 + 0.5 * f, 1 + 0.25 * f);
    auto controller = hud({b});
    QVGrowShrinkHUDView* view = controller->growShrinkView();
    double x = 0, y = 0;
    view->getScaleRate(&x, &y);
    EXPECT_NEAR(x, 0.5, 1e-9);
    EXPECT_NEAR(y, 0.25, 1e-9);
    const ui::Rect box = view->getScaleBox();
    EXPECT_NEAR(box.size.width, 135, 1e-9) << "X rate 0.5 at value scale 1";
    EXPECT_NEAR(box.size.height, 112.5, 1e-9) << "Y rate 0.25";
    // The left edge handle dragged to x = 18: X rate 0.6, Y kept.
    ASSERT_TRUE(view->pressAt({box.minX(), 90}));
    // There is no move between press and release, so the release by itself must apply its point.
    view->releaseAt({18, 90});
    double dx = 0, dy = 0;
    b->getScaleDestChannel()->getValue(kCMTimeZero, dx, dy);
    EXPECT_NEAR(dx, 1 + (72.0 / 45 - 1) * f, 1e-9);
    EXPECT_NEAR(dy, 1 + 0.25 * f, 1e-9);
    EXPECT_EQ(b->getScaleRateChannel()->getX().getValueAsDouble(kCMTimeZero), 0) << "the rate channel untouched";
}

TEST_F(GrowShrinkHUDTest, APressOutsideTheWorkingAreaStartsNoEdit)
{
    auto* b = grow(0.25, 0.25);
    auto controller = hud({b});
    // The first two points lie exactly on the border of the 180 by 180 view, which already counts
    // as outside; the other two are beyond it.
    for (ui::Point p : {ui::Point{0, 90}, ui::Point{90, 180}, ui::Point{-5, 20}, ui::Point{200, 200}}) {
        EXPECT_FALSE(controller->growShrinkView()->pressAt(p)) << p.x << ", " << p.y;
        EXPECT_FALSE(controller->growShrinkView()->isSettingScale());
    }
    double x = 0, y = 0;
    rates(b, &x, &y);
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, 0.25);
}

TEST_F(GrowShrinkHUDTest, TheValueScaleComesFromTheDefaultAndTheSlider)
{
    auto* b = grow();
    auto* kept = grow();
    // Set before any controller exists, so that the controller made for this behaviour at the end
    // finds a value scale already there.
    kept->setHUDValueScale(3);
    auto controller = hud({b});
    EXPECT_EQ(b->getHUDValueScale(), 1.0) << "a behaviour without a value scale takes the default";
    EXPECT_EQ(controller->sliderValue(), 100.0);
    ASSERT_NE(controller->slider(), nullptr);
    controller->slider()->setDoubleValue(250);
    // Setting the value in code is followed by calling the action by hand, as a user's drag would.
    // The slider is in percent, so 250 becomes a value scale of 2.5 in the behaviour, the view and
    // the default.
    controller->slider()->action()(*controller->slider());
    EXPECT_EQ(b->getHUDValueScale(), 2.5);
    EXPECT_EQ(controller->growShrinkView()->maxScaleRate(), 2.5);
    // The default is stored as a float, hence the float comparison.
    EXPECT_FLOAT_EQ(rt::UserDefaults::standard().floatForKey(QVGrowShrinkHUDController::kScaleDefaultKey), 2.5f);

    // The default is 2.5 by now, so reading 3 and 300 shows that it did not replace the
    // behaviour's own scale.
    auto keeping = hud({kept});
    EXPECT_EQ(keeping->growShrinkView()->maxScaleRate(), 3.0) << "a behaviour's own value scale wins";
    EXPECT_EQ(keeping->sliderValue(), 300.0);
}

} // namespace
} // namespace bhmotiontest
