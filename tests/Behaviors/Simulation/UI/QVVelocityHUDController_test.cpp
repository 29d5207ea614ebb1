// The throw and wind HUDs on behaviours of a layer: the dial's points and
// the velocities they set (rate and distance throws, winds), the range from
// the behaviour, the user default and the range slider, the range growing
// to a speed set elsewhere, the speed slider, behaviours of different
// velocities, and the 2D/3D switch; every edit one undo step.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/QVThrowBehavior.h>
#include <Behaviors/Simulation/QVWindBehavior.h>
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <ui/Event.h>

#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bhvelocityhudtest {
namespace {

using namespace simtest;

// Puts a document with one layer on a hand-run main loop and lends that document to a window-side
// QVObjCDocument, which brings the undo manager. The helpers then follow the order a test needs:
// make a behaviour with throwing() or wind(), open a HUD on it with hud(), send mouse events built
// by at() or slider moves by slide(), and read the channels back. undo() separates the edits of
// setup from those under test.
class VelocityHUDTest : public SimulationFixture {
protected:
    VelocityHUDTest() : _bundle(&_app)
    {
        // The tests write these defaults themselves: the range slider test leaves 40 behind for
        // throws. Without this reset, the range a new HUD starts with would depend on which test
        // ran before.
        rt::UserDefaults::standard().setFloat(QVThrowHUDController::kScaleDefaultKey, 100);
        rt::UserDefaults::standard().setFloat(QVWindHUDController::kScaleDefaultKey, 100);
        rt::MainLoop::install(&_loop);
        // A document that hears its notifications (they wait for settle()).
        _document = std::make_unique<QVDocument>(true);
        // At 30 frames per second a behaviour of 61 frames has 60 steps between its first and last
        // frame, 60 / 30 = 2 s. The stored values expected of distance throws rest on this rate.
        scene().getSettings().setFrameRate(30, false);
        _layer = makeLayer("Layer");
        scene().addRootNodeBefore(_layer, nullptr);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        // From here until the destructor two owners hold the same pointer: _objc through the
        // unique pointer passed in, and _document through the reset() that follows. _document has
        // to keep it because the fixture's helpers reach the document through that member.
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
    }
    // The order matters. release() first drops the fixture's claim without deleting, so that
    // resetting _objc is the one deletion of the document. The loop then runs what the teardown
    // has queued while it is still installed, and is uninstalled last, before the member itself is
    // destroyed.
    ~VelocityHUDTest() override
    {
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    // Creates a behaviour through its factory, puts it on the given node or on the fixture's
    // layer, and gives it an extent of the asked number of frames from time zero. settle()
    // delivers the notifications this causes before the behaviour is handed to the test.
    template <class B>
    B* apply(QVBehaviorFactory* factory, double frames, QVSceneNode* node = nullptr)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        (node ? node : layer())->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(frames)));
        settle();
        return b;
    }
    // The velocity is written after apply() has settled, so its notifications may still be waiting
    // when the test goes on. A test that reads pending flags has to settle again first. Left out,
    // the velocity is zero.
    QVThrowBehavior* throwing(KWVector3<double> v = {}, QVSceneNode* node = nullptr)
    {
        auto* b = apply<QVThrowBehavior>(QVThrowBehavior_Factory::_instance, 61, node);
        b->getThrowVelocityChannel()->setValue(kCMTimeZero, v.x, v.y, v.z);
        return b;
    }
    QVWindBehavior* wind(KWVector3<double> v = {}, QVSceneNode* node = nullptr)
    {
        auto* b = apply<QVWindBehavior>(QVWindBehavior_Factory::_instance, 61, node);
        b->getWindVelocityChannel()->setValue(kCMTimeZero, v.x, v.y, v.z);
        return b;
    }
    // Takes a list because one HUD can edit several behaviours together. The view and the dial are
    // checked here, so the tests can use velocityView() without asking again.
    template <class HUD>
    std::unique_ptr<HUD> hud(std::vector<QVObjectManipulator*> objects)
    {
        auto controller = QVHUDController::make<HUD>(objects);
        EXPECT_NE(controller, nullptr);
        EXPECT_NE(controller->view(), nullptr);
        EXPECT_NE(controller->velocityView(), nullptr) << "the interface file gives the dial";
        return controller;
    }
    // Undoes nothing by itself: it closes the open event group and returns the manager. Call it
    // before taking a count, so that the setup's edits do not join the step under test, and again
    // after the edit, so that the edit's own group is complete when it is counted.
    rt::UndoManager& undo()
    {
        rt::UndoManager* u = _document->getUndoManager();
        EXPECT_NE(u, nullptr) << "the document has no undo manager";
        u->closeEventGroup();
        return *u;
    }
    /// An event at an offset from the dial's centre (points, y up).
    static ui::Event at(QVVelocityView& view, double dx, double dy)
    {
        ui::Event e;
        // The offset is added in the view's own coordinates and the sum converted afterwards,
        // because an event carries a window location. Adding it to a window point would tie the
        // tests to how the view is placed and oriented.
        const ui::Point c = view.centerPoint();
        e.locationInWindow = view.convertToWindow(ui::Point{c.x + dx, c.y + dy});
        return e;
    }
    static KWVector3<double> value(const QVChannel3D& c)
    {
        return {c.getX().getValueAsDouble(kCMTimeZero), c.getY().getValueAsDouble(kCMTimeZero),
                c.getZ().getValueAsDouble(kCMTimeZero)};
    }
    static void expectNear(const KWVector3<double>& got, const KWVector3<double>& want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-9) << what;
        EXPECT_NEAR(got.y, want.y, 1e-9) << what;
        EXPECT_NEAR(got.z, want.z, 1e-9) << what;
    }
    // Stands for a user's move: the value is set, then the slider's action is called by hand,
    // which is how the controller gets to hear of it. The ASSERT leaves this helper alone and not
    // the calling test.
    static void slide(WGSlider* slider, double to)
    {
        ASSERT_NE(slider, nullptr);
        slider->setDoubleValue(to);
        slider->action()(*slider);
    }

    // Declared first, so it is built before the loop and the window-side document and destroyed
    // after both.
    BHBehaviorsBundle _bundle;
    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
};

TEST_F(VelocityHUDTest, TheBundlesHUDComponentsMakeTheControllers)
{
    auto* t = throwing();
    auto* w = wind();
    struct Row {
        const char* what;
        KWUUID id;
        QVObjectManipulator* object;
    };
    // The class IDs are written out as numbers and not taken from the controllers, so a changed ID
    // in the bundle shows up here as a component that is not found.
    const Row rows[] = {
        {"throw", KWUUID{0xE4AD5192u, 0x957411D7u, 0x883E0003u, 0x9366FB58u}, t},
        {"wind", KWUUID{0x79A43CA7u, 0xAAB411D7u, 0xB7900003u, 0x93D68F0Au}, w},
    };
    for (const Row& r : rows) {
        auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(r.id);
        ASSERT_NE(component, nullptr) << r.what << ": the bundle's HUD component is not registered";
        std::unique_ptr<QVUIObject> made = component->create({r.object});
        auto* controller = dynamic_cast<QVVelocityHUDController*>(made.get());
        ASSERT_NE(controller, nullptr) << r.what << ": the component makes nothing";
        EXPECT_EQ(controller->objectList().front(), r.object) << r.what;
    }
    auto throwHUD = hud<QVThrowHUDController>({t});
    ASSERT_EQ(throwHUD->behaviors().size(), 1u);
    EXPECT_EQ(throwHUD->behaviors().front(), t);
    auto windHUD = hud<QVWindHUDController>({w});
    ASSERT_EQ(windHUD->behaviors().size(), 1u);
    EXPECT_EQ(windHUD->behaviors().front(), w);
}

// The dial at range 100 (radius R points): a press and drags at offsets
// from the centre set velocity = offset · 100 / R, the drag held to the rim;
// a distance throw of 61 frames (2 s span) stores the velocity times 2.
TEST_F(VelocityHUDTest, TheDialsPointsSetTheVelocityInOneUndoStep)
{
    enum Kind { rate, distance, air };
    // Offsets are in radii, so the table holds for whatever size the dial has. wantShown is the
    // velocity on the dial, wantStored what the behaviour's channel keeps; the two differ for the
    // distance throw alone.
    struct Case {
        const char* what;
        Kind kind;
        double pressX, pressY, dragX, dragY; // in radii
        KWVector3<double> wantShown, wantStored;
    };
    // The last drag point alone decides the result; the press just starts the gesture. An offset
    // of (-2, 0) is twice the radius and is pulled back to length 1, giving -100. (0.6, 0.8) has
    // length exactly 1, so it is shown as (60, 80) and stored over 2 s as (120, 160).
    const Case cases[] = {
        {"rate: half a radius right, then a quarter up", rate, 0.5, 0, 0, 0.25, {0, 25, 0}, {0, 25, 0}},
        {"rate: dragged beyond the rim is held to it", rate, 0.5, 0, -2, 0, {-100, 0, 0}, {-100, 0, 0}},
        {"rate: a diagonal", rate, 0.1, 0.1, 0.3, -0.4, {30, -40, 0}, {30, -40, 0}},
        {"distance: twice the velocity over the 2 s span", distance, 0.2, 0, 0.6, 0.8, {60, 80, 0}, {120, 160, 0}},
        {"wind: the velocity itself", air, 0.5, 0.5, -0.5, 0, {-50, 0, 0}, {-50, 0, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVVelocityHUDController> controller;
        const QVChannel3D* stored = nullptr;
        if (c.kind == air) {
            // The starting velocity differs from every wanted result, so the check after the undo
            // can tell a restored value from one that was left in place.
            QVWindBehavior* w = wind({10, 0, 0});
            stored = w->getWindVelocityChannel();
            controller = hud<QVWindHUDController>({w});
        } else {
            QVThrowBehavior* t = throwing({10, 0, 0});
            if (c.kind == distance) {
                // Increment type 1 makes the HUD work on the distance channel, so the start value
                // goes there. The rate channel keeps its (10, 0, 0), which must not show up on the
                // dial.
                t->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
                t->getThrowDistanceChannel()->setValue(kCMTimeZero, 300, -150, 0);
            }
            stored = c.kind == distance ? t->getThrowDistanceChannel() : t->getThrowVelocityChannel();
            controller = hud<QVThrowHUDController>({t});
        }
        QVVelocityView& view = *controller->velocityView();
        EXPECT_EQ(view.maxValue(), 100) << c.what << ": the default range";
        // 300 / 2 = 150 and -150 / 2 = -75 give a speed of about 167.7, more than the range of
        // 100. The dial reports it in full: opening a HUD neither clips the speed nor widens the
        // range.
        if (c.kind == distance) {
            EXPECT_NEAR(view.threeDSpeed(), std::hypot(150, 75), 1e-9) << c.what << ": (300, -150) over 2 s";
        }
        rt::UndoManager& u = undo();
        const std::size_t steps = u.undoCount();
        const KWVector3<double> before = value(*stored);
        const double R = view.radius();
        ASSERT_GT(R, 0) << c.what;
        view.mouseDown(at(view, c.pressX * R, c.pressY * R));
        // The capture stays open from press to release, and this is what joins the press and the
        // drag into the single undo step counted below.
        EXPECT_EQ(_document->getCaptureDepth(), 1u) << c.what << ": the gesture opens one capture";
        view.mouseDragged(at(view, c.dragX * R, c.dragY * R));
        view.mouseUp(at(view, c.dragX * R, c.dragY * R));
        EXPECT_EQ(_document->getCaptureDepth(), 0u) << c.what << ": and closes it on release";
        expectNear(controller->commonVelocity(), c.wantShown, c.what);
        expectNear(value(*stored), c.wantStored, c.what);
        undo();
        EXPECT_EQ(u.undoCount(), steps + 1) << c.what << ": one undo step";
        EXPECT_EQ(u.undoActionName(),
                  QVLocalizedString(KWString(c.kind == air ? "Wind HUD Change" : "Throw HUD Change")).toUTF8())
            << c.what;
        // One undo has to bring back the value from before the press, not the one the press itself
        // set on the way.
        u.undo();
        expectNear(value(*stored), before, c.what);
    }
}

// Notifications: 4 for a move that changes the velocity, 8 for a finished
// change; a value equal to the shared velocity posts nothing.
TEST_F(VelocityHUDTest, MovesPostFourAFinishedChangeEightAndNoChangeNothing)
{
    auto* t = throwing({10, 0, 0});
    auto controller = hud<QVThrowHUDController>({t});
    QVVelocityView& view = *controller->velocityView();
    ASSERT_NE(_document->getNotificationManager(), nullptr) << "the document has no notification manager";
    QVNotificationManager& manager = *_document->getNotificationManager();
    const double R = view.radius();
    struct Step {
        const char* what;
        int kind; // 0 press, 1 drag, 2 release
        double dx, dy;
        std::uint32_t want;
    };
    // At range 100 the press gives (50, 0, 0) in place of (10, 0, 0) and the first drag (0, 50,
    // 0), so both post. The last two events repeat (0, 50, 0); even the release then posts
    // nothing, because a gesture's end alone does not count as a finished change.
    const Step steps[] = {
        {"the press moves the arrow", 0, 0.5, 0, 4},
        {"a move elsewhere", 1, 0, 0.5, 4},
        {"a move to where the arrow is", 1, 0, 0.5, 0},
        {"the release where the arrow is", 2, 0, 0.5, 0},
    };
    for (const Step& s : steps) {
        settle();
        // The mask 0xc takes flags 4 and 8 together, so a step that posts the wrong one of the two
        // fails as well. Settling before each step empties the flags, so what is read afterwards
        // comes from that one event.
        ASSERT_EQ(manager.getPendingFlags() & 0xc, 0u);
        const ui::Event e = at(view, s.dx * R, s.dy * R);
        if (s.kind == 0)
            view.mouseDown(e);
        else if (s.kind == 1)
            view.mouseDragged(e);
        else
            view.mouseUp(e);
        EXPECT_EQ(manager.getPendingFlags() & 0xc, s.want) << s.what;
    }
    settle();
    const KWVector3<double> v(0, 20, 0);
    controller->beginChanges();
    // The true marks the change as finished, which posts 8 without 4. The velocity has to differ
    // from the (0, 50, 0) left by the drag, or nothing would be posted.
    controller->setVelocity(&v, true);
    controller->endChanges();
    EXPECT_EQ(manager.getPendingFlags() & 0xc, 8u) << "a finished change";
}

TEST_F(VelocityHUDTest, TheRangeComesFromTheBehaviourTheDefaultAndTheSlider)
{
    // A new throw has no range: the user default (100) becomes its own.
    auto* fresh = throwing({50, 0, 0});
    auto controller = hud<QVThrowHUDController>({fresh});
    EXPECT_EQ(fresh->getHudScaleChannel()->getValueAsDouble(kCMTimeZero), 100);
    EXPECT_EQ(controller->velocityView()->maxValue(), 100);
    EXPECT_EQ(controller->maxSlider()->doubleValue(), 100);
    EXPECT_FALSE(controller->maxSlider()->isHidden()) << "2D: the range slider";
    EXPECT_TRUE(controller->speedSlider()->isHidden());
    EXPECT_TRUE(controller->getIs2D());
    EXPECT_EQ(controller->desc1TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description One"));
    EXPECT_EQ(controller->desc2TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description Two"));

    // A range kept with the behaviour wins over the default.
    auto* kept = throwing();
    // Set before the HUD is made, since the range is read, or filled in from the default, when the
    // HUD opens.
    kept->getHudScaleChannel()->setValue(kCMTimeZero, 250);
    auto keeping = hud<QVThrowHUDController>({kept});
    EXPECT_EQ(keeping->velocityView()->maxValue(), 250);
    EXPECT_EQ(keeping->maxSlider()->doubleValue(), 250);

    // The range slider below the shown speed: the dial shows the rim speed,
    // the behaviour keeps its velocity; the range is remembered.
    slide(controller->maxSlider(), 40);
    EXPECT_EQ(controller->velocityView()->maxValue(), 40);
    EXPECT_EQ(controller->velocityView()->threeDSpeed(), 40);
    EXPECT_EQ(controller->speedSlider()->doubleValue(), 40);
    // The dial and the speed slider stop at 40 while the channel still holds 50: narrowing the
    // range limits what is shown and is no edit of the velocity.
    expectNear(value(*fresh->getThrowVelocityChannel()), {50, 0, 0}, "the velocity is not changed by the range");
    EXPECT_EQ(fresh->getHudScaleChannel()->getValueAsDouble(kCMTimeZero), 40);
    EXPECT_FLOAT_EQ(rt::UserDefaults::standard().floatForKey(QVThrowHUDController::kScaleDefaultKey), 40);
    // This throw has no range of its own yet, so it takes the 40 just remembered instead of the
    // 100 set by the fixture.
    auto next = hud<QVThrowHUDController>({throwing()});
    EXPECT_EQ(next->velocityView()->maxValue(), 40) << "the next new throw starts at the remembered range";
}

// A velocity set elsewhere beyond the range: at the next notification pass
// the sliders, the dial's range and the user default follow it (never past
// the speed slider's end); a smaller one leaves the range.
TEST_F(VelocityHUDTest, TheRangeGrowsToASpeedSetElsewhere)
{
    struct Case {
        const char* what;
        KWVector3<double> set;
        double wantSpeed, wantRange;
    };
    // The lengths are round: (150, 200) gives 250 and (500, 1200) gives 1300, which is past the
    // slider's end.
    const Case cases[] = {
        {"speed 250 over range 100", {150, 200, 0}, 250, 250},
        {"speed 30: the range stays", {0, 30, 0}, 30, 100},
        {"speed 1300: the speed slider's end", {500, 1200, 0}, QVVelocityHUDController::kMaxSpeed,
         QVVelocityHUDController::kMaxSpeed},
    };
    for (const Case& c : cases) {
        // Each case needs the default back at 100, since the case before may have raised it and
        // the new wind would start from there.
        rt::UserDefaults::standard().setFloat(QVWindHUDController::kScaleDefaultKey, 100);
        auto* w = wind();
        auto controller = hud<QVWindHUDController>({w});
        // Written straight to the channel, past the controller, which therefore learns of it
        // through notify() alone. Flag 0x10 must leave the range as it is; 0x8 makes the
        // controller read the velocity again.
        w->getWindVelocityChannel()->setValue(kCMTimeZero, c.set.x, c.set.y, c.set.z);
        controller->notify(0x10);
        EXPECT_EQ(controller->velocityView()->maxValue(), 100) << c.what << ": other flags change nothing";
        controller->notify(0x8);
        EXPECT_EQ(controller->speedSlider()->doubleValue(), c.wantSpeed) << c.what;
        EXPECT_EQ(controller->maxSlider()->doubleValue(), c.wantRange) << c.what;
        EXPECT_EQ(controller->velocityView()->maxValue(), c.wantRange) << c.what;
        EXPECT_EQ(w->getHudScaleChannel()->getValueAsDouble(kCMTimeZero), c.wantRange) << c.what;
        EXPECT_FLOAT_EQ(rt::UserDefaults::standard().floatForKey(QVWindHUDController::kScaleDefaultKey),
                        static_cast<float>(c.wantRange))
            << c.what;
        // The dial keeps the true speed even where the sliders stop: for (500, 1200, 0) it reports
        // 1300 while both sliders stand at kMaxSpeed.
        EXPECT_NEAR(controller->velocityView()->threeDSpeed(), c.set.length(), 1e-9) << c.what;
    }
}

TEST_F(VelocityHUDTest, TheSpeedSliderScalesTheVelocityAndCannotGiveADirection)
{
    auto* t = throwing({3, 4, 0});
    // The speed slider is shown in 3D, so the throw is made a 3D one before its HUD opens.
    t->getDimensionTypeChannel()->setValue(kCMTimeZero, 1);
    auto controller = hud<QVThrowHUDController>({t});
    rt::UndoManager& u = undo();
    const std::size_t steps = u.undoCount();
    // (3, 4, 0) has length 5; speed 50 multiplies each component by 50 / 5 = 10 and keeps the
    // direction.
    slide(controller->speedSlider(), 50);
    expectNear(value(*t->getThrowVelocityChannel()), {30, 40, 0}, "(3, 4, 0) at speed 50");
    EXPECT_EQ(controller->velocityView()->threeDSpeed(), 50);
    undo();
    EXPECT_EQ(u.undoCount(), steps + 1) << "one undo step";

    // Dragged from 50 to 100 through two moves: (60, 80, 0), one undo step.
    WGSlider& slider = *controller->speedSlider();
    // Builds an event over the knob's place for a speed: x comes from the slider's own mapping of
    // values, y is the middle of its bounds.
    auto on = [&slider](double speed) {
        ui::Event e;
        const ui::Rect b = slider.bounds();
        e.locationInWindow = slider.convertToWindow(ui::Point{slider.xForValue(speed), b.minY() + b.height() / 2});
        return e;
    };
    // The press lands where the knob already stands, at 50, so the change comes from the two
    // moves.
    slider.mouseDown(on(50));
    slider.mouseDragged(on(75));
    slider.mouseDragged(on(100));
    slider.mouseUp(on(100));
    EXPECT_NEAR(slider.doubleValue(), 100, 1e-9);
    expectNear(value(*t->getThrowVelocityChannel()), {60, 80, 0}, "the drag's last speed");
    undo();
    EXPECT_EQ(u.undoCount(), steps + 2) << "the whole drag is one undo step";
    // A single undo must skip the middle of the drag, (45, 60, 0) at speed 75, and land on the
    // value from before the press.
    u.undo();
    expectNear(value(*t->getThrowVelocityChannel()), {30, 40, 0}, "undone to before the drag");

    auto* still = throwing();
    still->getDimensionTypeChannel()->setValue(kCMTimeZero, 1);
    auto stillHUD = hud<QVThrowHUDController>({still});
    // Clears the flags left by the setup and by opening the HUD; the last check of this test would
    // otherwise see those and not the slider's.
    settle();
    slide(stillHUD->speedSlider(), 70);
    expectNear(value(*still->getThrowVelocityChannel()), {0, 0, 0}, "a zero velocity stays zero");
    EXPECT_FALSE(_document->isNotificationPending(0xc)) << "nothing changed, nothing posted";
}

TEST_F(VelocityHUDTest, BehavioursOfDifferentVelocitiesShowZeroAndAllTakeTheDrag)
{
    QVLayer* second = makeLayer("Second");
    scene().addRootNodeBefore(second, nullptr);
    auto* a = throwing({1, 0, 0});
    auto* b = throwing({2, 0, 0}, second);
    auto controller = hud<QVThrowHUDController>({a, b});
    ASSERT_EQ(controller->behaviors().size(), 2u);
    // With (1, 0, 0) and (2, 0, 0) there is no shared velocity to show, and zero is shown rather
    // than a mean or the first one's value.
    expectNear(controller->commonVelocity(), {0, 0, 0}, "different velocities: zero");
    QVVelocityView& view = *controller->velocityView();
    EXPECT_EQ(view.threeDSpeed(), 0);
    const double R = view.radius();
    view.mouseDown(at(view, R / 2, 0));
    // The drag sets an absolute velocity, not a change added to each: both throws end at (0, 50,
    // 0) and the difference between them is gone.
    view.mouseDragged(at(view, 0, R / 2));
    view.mouseUp(at(view, 0, R / 2));
    for (QVThrowBehavior* t : {a, b})
        expectNear(value(*t->getThrowVelocityChannel()), {0, 50, 0}, "both take the dragged velocity");
}

// A 3D throw of (30, 40, 120): the HUD opens in 3D without touching the
// behaviour; switched to 2D the velocity becomes the X-Y direction with the
// speed 130, (78, 104, 0), as one change; back to 3D keeps it.
TEST_F(VelocityHUDTest, TheModeSwitchFlattensTheVelocityInOneChange)
{
    auto* t = throwing({30, 40, 120});
    t->getDimensionTypeChannel()->setValue(kCMTimeZero, 1);
    // Closing the group here counts the setup's edits in, so any further step after the HUD opens
    // can be put down to the HUD.
    rt::UndoManager& u = undo();
    const std::size_t opened = u.undoCount();
    auto controller = hud<QVThrowHUDController>({t});
    EXPECT_EQ(undo().undoCount(), opened) << "showing the HUD is no edit";
    expectNear(value(*t->getThrowVelocityChannel()), {30, 40, 120}, "kept when the HUD opens");
    QVVelocityView& view = *controller->velocityView();
    EXPECT_TRUE(view.is3D());
    EXPECT_FALSE(controller->getIs2D());
    EXPECT_EQ(controller->dimMode()->selectedSegment(), 1);
    EXPECT_EQ(controller->speedSlider()->doubleValue(), 130);
    EXPECT_FALSE(controller->speedSlider()->isHidden());
    EXPECT_FALSE(controller->speedTF()->isHidden());
    EXPECT_TRUE(controller->maxSlider()->isHidden());
    EXPECT_TRUE(controller->zoomTF()->isHidden());
    EXPECT_EQ(controller->desc1TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description Three"));
    EXPECT_EQ(controller->desc2TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description Four"));

    // Segment 0 stands for 2D and segment 1 for 3D. The selection is changed by hand and the
    // control then passed to setMode(), which reads the new mode from it.
    WGSegmentedControl& mode = *controller->dimMode();
    mode.setSelected(false, 1);
    mode.setSelected(true, 0);
    controller->setMode(mode);
    // The speed is sqrt(30² + 40² + 120²) = 130 and the X-Y part has length 50, so x and y are
    // multiplied by 130 / 50 = 2.6. Dropping z alone would have slowed the throw to 50.
    expectNear(value(*t->getThrowVelocityChannel()), {78, 104, 0}, "flattened, speed kept");
    EXPECT_EQ(t->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_FALSE(view.is3D());
    EXPECT_TRUE(controller->getIs2D());
    EXPECT_FALSE(controller->maxSlider()->isHidden());
    EXPECT_TRUE(controller->speedSlider()->isHidden());
    EXPECT_EQ(controller->desc1TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description One"));
    undo();
    EXPECT_EQ(u.undoCount(), opened + 1) << "one change";
    EXPECT_EQ(u.undoActionName(), QVLocalizedString(KWString("Throw HUD Change")).toUTF8());

    mode.setSelected(false, 0);
    mode.setSelected(true, 1);
    controller->setMode(mode);
    EXPECT_EQ(t->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_TRUE(view.is3D());
    // The old z of 120 does not return, since the switch to 2D overwrote it. The speed is still
    // 130, now wholly in X-Y.
    expectNear(value(*t->getThrowVelocityChannel()), {78, 104, 0}, "a flat velocity stays as it is in 3D");
    EXPECT_NEAR(controller->speedSlider()->doubleValue(), 130, 1e-9);
}

} // namespace
} // namespace bhvelocityhudtest
