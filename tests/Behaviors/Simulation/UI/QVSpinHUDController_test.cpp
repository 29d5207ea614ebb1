// The Spin HUD on spin behaviours of a layer: the dial's geometry from the
// HUD margins, the value and axis it shows for one or several behaviours,
// presses and drags on the ring as one undo step each, the trackball (with
// and without Shift), presses outside the dial, the band and arrowhead of a
// value, the controller's redraw decisions, and the dial drawn on the GL
// path (band, plus sign, the ring's arrowheads).

#include "../../BasicMotion/BasicMotionTestKit.h"
#include "support/GLTestContext.h"

#include <Behaviors/BHMain/UI/BHUIComponents.h>
#include <Behaviors/Simulation/QVSpinBehavior.h>
#include <Behaviors/Simulation/UI/QVSpinHUDController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <ui/Event.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace bhspinhudtest {
namespace {

using namespace bhmotiontest;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

class SpinHUDTest : public BasicMotionFixture {
protected:
    // The loop goes in before the document wrapper is built, so anything the wrapper posts while
    // it is being set up lands on the test's own loop. Afterwards _document and _objc hold the
    // same raw pointer, which is why the destructor has to let go of one of them before the other
    // deletes it.
    SpinHUDTest()
    {
        rt::MainLoop::install(&_loop);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
    }
    // The order matters. Releasing _document leaves _objc as the one owner, so the document is
    // deleted once. The loop then runs while still installed, letting work queued by that teardown
    // finish, and it is uninstalled last because _loop is a member and dies right after this body.
    ~SpinHUDTest() override
    {
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// A spin in rate mode (degrees per second) or, with `finalAngle`, in
    /// final-angle mode (degrees), about an axis preset.
    QVSpinBehavior* spin(double degrees, bool finalAngle = false, int preset = 2)
    {
        auto* b = apply<QVSpinBehavior>(QVSpinBehavior_Factory::_instance, 0, 61);
        // The increment type decides which channel carries the amount: 0 takes the angular
        // velocity, 1 the final angle. The other amount channel is left as it was. Degrees become
        // radians on the way in, so spin(40) stores about 0.698.
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, finalAngle ? 1 : 0);
        (finalAngle ? b->getFinalAngleChannel() : b->getAngularVelocityChannel())
            ->setValue(kCMTimeZero, degrees * kDeg);
        // The presets used in these tests are 0 for X, 1 for Y, 2 for Z and 3 for a custom axis
        // taken from the latitude and longitude channels.
        b->getAxisPresetChannel()->setValue(kCMTimeZero, preset);
        return b;
    }
    std::unique_ptr<QVSpinHUDController> hud(std::vector<QVObjectManipulator*> objects)
    {
        auto controller = QVHUDController::make<QVSpinHUDController>(objects);
        EXPECT_NE(controller, nullptr);
        EXPECT_NE(controller->view(), nullptr);
        EXPECT_NE(controller->spinView(), nullptr);
        return controller;
    }
    // Closing the open event group turns what was done so far into a finished step. Tests call
    // this once before a gesture, so that creating the behaviour does not count towards it, and
    // again afterwards, so that the gesture's own changes show up in undoCount(). That is why some
    // calls ignore the result.
    rt::UndoManager* undoManager()
    {
        rt::UndoManager* undo = _document->getUndoManager();
        if (undo)
            undo->closeEventGroup();
        return undo;
    }
    /// An event at an offset from the dial's centre.
    static ui::Event at(QVSpinHUDView& view, double dx, double dy, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        const ui::Point c = view.center();
        // Offsets are given in the view's coordinates but an event carries window coordinates, so
        // the point is converted here and the mouse handlers can convert it back.
        e.locationInWindow = view.convertToWindow(ui::Point{c.x + dx, c.y + dy});
        e.modifierFlags = flags;
        return e;
    }
    /// An event on the ring (radius 86) at an angle from the top in degrees.
    static ui::Event onRing(QVSpinHUDView& view, double degrees)
    {
        // Angles grow counter-clockwise from the top, hence the minus sign on the sine: 90 gives
        // (-86, 0), which is 9 o'clock, and -90 gives (86, 0), which is 3 o'clock. Angles beyond a
        // turn land on the same spot as their remainder.
        return at(view, -86 * std::sin(degrees * kDeg), 86 * std::cos(degrees * kDeg));
    }
    // The unit follows the behaviour's mode: radians per second in rate mode, the whole angle in
    // radians in final-angle mode. A dial reading of 60 degrees therefore comes back as 6 degrees
    // from the first kind and 60 from the second.
    static double value(QVSpinBehavior* b)
    {
        KWVector3<double> axis;
        double v = 0;
        b->getHUDAngularVelocity(axis, v);
        return v;
    }
    // This is the axis in effect, after the preset has been applied. It can differ from what the
    // latitude and longitude channels hold, which is why those are read separately below.
    static KWVector3<double> axis(QVSpinBehavior* b)
    {
        KWVector3<double> a(0, 0, 1);
        double v = 0;
        b->getHUDAngularVelocity(a, v);
        return a;
    }
    static int preset(QVSpinBehavior* b) { return b->getAxisPresetChannel()->getValueAsInt(kCMTimeZero); }
    static double latitude(QVSpinBehavior* b) { return b->getAxisLatitudeChannel()->getValueAsDouble(kCMTimeZero); }
    static double longitude(QVSpinBehavior* b) { return b->getAxisLongitudeChannel()->getValueAsDouble(kCMTimeZero); }

    // The main loop keeps pointing at this object from the constructor until the destructor
    // uninstalls it, so it has to live in the fixture and not in a test body.
    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
};

TEST_F(SpinHUDTest, TheBundlesHUDComponentMakesTheController)
{
    auto* b = spin(40);
    const KWUUID id{0x913CA5CCu, 0xA1B111D7u, 0xADD50003u, 0x9366FB58u};
    // Going through the registry by class ID, instead of constructing the controller directly,
    // also proves that the bundle registered the component under this ID.
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(id);
    ASSERT_NE(component, nullptr) << "the bundle's Spin HUD component is not registered";
    // create() returns the base type, so the cast below is what tells the Spin HUD from some other
    // UI object. The controller is owned by this pointer; the cast result merely borrows it.
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* controller = dynamic_cast<QVSpinHUDController*>(made.get());
    ASSERT_NE(controller, nullptr) << "the component makes the Spin HUD, not nothing";
    ASSERT_EQ(controller->behaviors().size(), 1u);
    EXPECT_EQ(controller->behaviors().front(), b);
}

TEST_F(SpinHUDTest, TheDialIsLaidOutByTheHUDMargins)
{
    auto controller = hud({spin(0)});
    QVSpinHUDView* view = controller->spinView();
    EXPECT_EQ(view->frame().width(), 276) << "300 - 2 * 10 - 4";
    EXPECT_EQ(view->frame().height(), 267) << "285 - 2 - 12 - 4";
    EXPECT_EQ(view->center().x, 138);
    EXPECT_EQ(view->center().y, 112);
    EXPECT_EQ(view->stringY(), 245) << "the first instruction line";
    // These ten seconds link a rate to an angle throughout the tests: a behaviour turning 40
    // degrees per second is shown as 400, and a dial angle of 180 is written back as 18 per
    // second.
    EXPECT_EQ(view->timeInterval(), 10);
    // Before anything is dragged or drawn, the frame is Z, X, Y, a right-handed set in which
    // normal × tangent gives the binormal. The trackball tests start from this frame.
    EXPECT_EQ(view->frameNormal(), KWVector3<double>(0, 0, 1));
    EXPECT_EQ(view->frameTangent(), KWVector3<double>(1, 0, 0));
    EXPECT_EQ(view->frameBiNormal(), KWVector3<double>(0, 1, 0));
    EXPECT_NE(controller->view().get(), view) << "the dial sits in a centring view";
}

TEST_F(SpinHUDTest, TheDialShowsTheValueAndAxisTheBehavioursShare)
{
    struct Case {
        const char* what;
        std::vector<QVSpinBehavior*> behaviors;
        double wantDegrees;
        KWVector3<double> wantAxis;
    };
    // Value and axis are settled separately: two spins of 10 about X and Y still agree on 100
    // degrees while their axis falls back to Z. Values are compared after conversion to an angle,
    // so 4 per second matches a final 40 (4 × 10), whereas 30 and 31 per second disagree and show
    // 0.
    const Case cases[] = {
        {"a rate of 40 degrees per second: the angle of ten seconds", {spin(40)}, 400, {0, 0, 1}},
        {"a final angle of 90 degrees", {spin(90, true)}, 90, {0, 0, 1}},
        {"4 per second and a final 40 show one value", {spin(4), spin(40, true)}, 40, {0, 0, 1}},
        {"different values: 0", {spin(30), spin(31)}, 0, {0, 0, 1}},
        {"the X preset", {spin(10, false, 0)}, 100, {1, 0, 0}},
        {"different axes: Z", {spin(10, false, 0), spin(10, false, 1)}, 100, {0, 0, 1}},
        {"none", {}, 0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // A vector of derived pointers does not convert to a vector of base pointers, so the
        // elements are copied across one by one.
        std::vector<QVObjectManipulator*> objects(c.behaviors.begin(), c.behaviors.end());
        auto controller = hud(objects);
        EXPECT_NEAR(controller->spinView()->radAngle(), c.wantDegrees * kDeg, 1e-12) << c.what;
        const KWVector3<double> a = controller->spinView()->axisNormal();
        EXPECT_NEAR(a.x, c.wantAxis.x, 1e-12) << c.what;
        EXPECT_NEAR(a.y, c.wantAxis.y, 1e-12) << c.what;
        EXPECT_NEAR(a.z, c.wantAxis.z, 1e-12) << c.what;
    }
}

TEST_F(SpinHUDTest, APressOnTheRingTurnsTheValueTheShortWayInOneUndoStep)
{
    struct Case {
        const char* what;
        double startDegrees; // rate × 10
        double pressAt;      // degrees from the top, counter-clockwise
        double wantDegrees;
    };
    // A press compares the pointer with the value's position within its turn. For 400 that
    // position is 40 degrees, so a press at the top is 40 behind and gives 360, keeping the
    // completed turn. A press at 30 is just 10 behind and changes nothing, as does one 12 ahead of
    // 0.
    const Case cases[] = {
        {"3 o'clock from 0: a quarter turn clockwise", 0, -90, -90},
        {"9 o'clock from 0: a quarter turn counter-clockwise", 0, 90, 90},
        {"the bottom from 0: half a turn", 0, 180, 180},
        {"at the top from 400: back to the whole turn", 400, 0, 360},
        {"12 degrees from the value: nothing until the pointer moves", 0, 12, 0},
        {"10 degrees behind 400: nothing", 400, 30, 400},
    };
    for (const Case& c : cases) {
        auto* b = spin(c.startDegrees / 10);
        auto controller = hud({b});
        QVSpinHUDView* view = controller->spinView();
        rt::UndoManager* undo = undoManager();
        ASSERT_NE(undo, nullptr) << "the document has no undo manager";
        // The count is taken after the open group was closed, so the spin created above is already
        // included and the later before + 1 measures the press alone.
        const std::size_t before = undo->undoCount();
        view->mouseDown(onRing(*view, c.pressAt));
        EXPECT_TRUE(view->isSettingSpeed()) << c.what;
        EXPECT_EQ(_document->getCaptureDepth(), 1u) << c.what << ": the press opens the change";
        EXPECT_NEAR(view->radAngle(), c.wantDegrees * kDeg, 1e-9) << c.what;
        // The behaviour is read before the release, so this shows that the press itself writes the
        // new rate and does not wait for mouseUp.
        EXPECT_NEAR(value(b), c.wantDegrees * kDeg / 10, 1e-9) << c.what << ": the rate";
        view->mouseUp(onRing(*view, c.pressAt));
        EXPECT_FALSE(view->isSettingSpeed()) << c.what;
        EXPECT_EQ(_document->getCaptureDepth(), 0u) << c.what << ": the release closes it";
        // Where the press leaves the value alone there is no change to undo, so the undo checks
        // apply just to the cases that moved.
        if (c.wantDegrees == c.startDegrees)
            continue;
        undoManager();
        EXPECT_EQ(undo->undoCount(), before + 1) << c.what;
        EXPECT_EQ(undo->undoActionName(), QVLocalizedString(KWString("Spin HUD Change")).toUTF8()) << c.what;
        undo->undo();
        EXPECT_NEAR(value(b), c.startDegrees * kDeg / 10, 1e-12) << c.what << ": after undo";
    }
}

TEST_F(SpinHUDTest, DraggingRoundTheRingWindsTheValueOnPastWholeTurns)
{
    struct Case {
        const char* what;
        bool finalAngle;
        double turnDegrees; // counter-clockwise from the top, in steps of 10
        double wantValue;   // what the behaviour holds, degrees (per second in rate mode)
        unsigned wantLoops;
    };
    // Loops are whole turns by magnitude, whatever the direction: 900 / 360 is 2.5 and gives 2,
    // -450 gives 1, and 180 gives 0.
    const Case cases[] = {
        {"two and a half turns in final-angle mode", true, 900, 900, 2},
        {"half a turn in rate mode: 18 per second", false, 180, 18, 0},
        {"a turn and a quarter clockwise", true, -450, -450, 1},
    };
    for (const Case& c : cases) {
        auto* b = spin(0, c.finalAngle);
        auto controller = hud({b});
        QVSpinHUDView* view = controller->spinView();
        rt::UndoManager* undo = undoManager();
        const std::size_t before = undo->undoCount();
        view->mouseDown(onRing(*view, 0));
        const int steps = int(std::fabs(c.turnDegrees) / 10);
        // The pointer has to travel in small steps, because an event holds a position and not a
        // number of turns. 900 degrees lies at the same place as 180, so the view can reach 900
        // only by adding up ninety turns of 10. A single jump would lose the full turns.
        for (int i = 1; i <= steps; ++i)
            view->mouseDragged(onRing(*view, (c.turnDegrees < 0 ? -10 : 10) * i));
        view->mouseUp(onRing(*view, c.turnDegrees));
        EXPECT_NEAR(value(b), c.wantValue * kDeg, 1e-9) << c.what;
        EXPECT_EQ(QVSpinHUDView::loopCount(view->radAngle() / kDeg), c.wantLoops) << c.what;
        undoManager();
        EXPECT_EQ(undo->undoCount(), before + 1) << c.what << ": one step for the whole drag";
        undo->undo();
        EXPECT_NEAR(value(b), 0, 1e-12) << c.what << ": after undo";
    }
}

TEST_F(SpinHUDTest, AnAmountDragSetsEveryBehaviourToTheDraggedValue)
{
    // Different values show 0; the drag sets both from there.
    auto* rate = spin(3);
    auto* final = spin(100, true);
    auto controller = hud({rate, final});
    QVSpinHUDView* view = controller->spinView();
    ASSERT_EQ(view->radAngle(), 0);
    // The press lands on the shown value of 0, so it turns nothing by itself and the six drags of
    // 10 degrees account for the whole 60.
    view->mouseDown(onRing(*view, 0));
    for (int i = 1; i <= 6; ++i)
        view->mouseDragged(onRing(*view, 10 * i));
    view->mouseUp(onRing(*view, 60));
    EXPECT_NEAR(value(rate), 6 * kDeg, 1e-9) << "60 degrees in ten seconds";
    EXPECT_NEAR(value(final), 60 * kDeg, 1e-9);
}

TEST_F(SpinHUDTest, TheTrackballTiltsTheAxisWithoutAChangeOfItsOwn)
{
    auto* b = spin(40);
    auto controller = hud({b});
    QVSpinHUDView* view = controller->spinView();
    rt::UndoManager* undo = undoManager();
    const std::size_t before = undo->undoCount();
    // The centre of the dial is the trackball's pole, the point (0, 0, 74) on a sphere of radius
    // 74, so the drag that follows turns the axis away from Z by an angle easy to work out.
    view->mouseDown(at(*view, 0, 0));
    EXPECT_TRUE(view->isSettingDirection());
    EXPECT_EQ(_document->getCaptureDepth(), 0u) << "no capture for the axis";
    // (0, 0, 74) to (37, 0, 64.09): 30 degrees about Y.
    view->mouseDragged(at(*view, 37, 0));
    const KWVector3<double> a = axis(b);
    EXPECT_NEAR(a.x, 0.5, 1e-9);
    EXPECT_NEAR(a.y, 0, 1e-9);
    EXPECT_NEAR(a.z, std::sqrt(3.0) / 2, 1e-9);
    EXPECT_EQ(preset(b), 3) << "a custom axis";
    // Longitude is measured from Z towards X and latitude from that plane towards Y. The axis
    // (0.5, 0, 0.87) therefore has latitude 0 and longitude 30 degrees.
    EXPECT_NEAR(latitude(b), 0, 1e-9);
    EXPECT_NEAR(longitude(b), 30 * kDeg, 1e-9);
    EXPECT_NEAR(value(b), 40 * kDeg, 1e-12) << "the rate kept";
    EXPECT_NEAR(view->frameTangent().dot(view->frameNormal()), 0, 1e-9) << "the frame turns with the axis";

    // Outside the trackball's radius: ignored.
    view->mouseDragged(at(*view, 80, 0));
    // At 80 the pointer is past the radius of 74, where no point on the sphere exists. The axis
    // stays at the last accepted drag instead of being pulled to the rim, which would have made x
    // equal to 1.
    EXPECT_NEAR(axis(b).x, 0.5, 1e-9);
    view->mouseUp(at(*view, 80, 0));
    EXPECT_FALSE(view->isSettingDirection());
    undoManager();
    EXPECT_EQ(undo->undoCount(), before) << "the axis drag is no undo step of its own";
}

TEST_F(SpinHUDTest, ShiftSnapsTheAxisToTheAxesAndDiagonals)
{
    struct Case {
        const char* what;
        int startPreset;
        double dx, dy;
        KWVector3<double> wantAxis;
        int wantPreset;
        double wantLatitude, wantLongitude;
    };
    const double h = std::sqrt(0.5);
    const double d = 1 / std::sqrt(3.0);
    // Dividing an offset by 74 gives the direction before snapping: (55.5, 45.88) is about (0.75,
    // 0.62, 0.23) and (66.6, 7.4) about (0.9, 0.1, 0.42). A diagonal switches the preset to
    // custom. Landing on X writes longitude 90 but keeps the preset, so the axis in effect remains
    // that preset's.
    const Case cases[] = {
        {"near (1, 1, 0): the plane's diagonal, custom", 2, 55.5, 45.88, {h, h, 0}, 3, 45, 90},
        {"near X from Z: the axis written, the preset kept", 2, 66.6, 7.4, {0, 0, 1}, 2, 0, 90},
        {"near X from X: keeps turning about X", 0, 66.6, 7.4, {1, 0, 0}, 0, 0, 90},
        {"near (1, 1, 1): the cube's diagonal", 2, 42.7, 42.7, {d, d, d}, 3, std::asin(d) / kDeg, 45},
    };
    for (const Case& c : cases) {
        auto* b = spin(10, false, c.startPreset);
        auto controller = hud({b});
        QVSpinHUDView* view = controller->spinView();
        // The press starts from the view's own frame, (0, 0, 1); with Shift
        // it snaps at once, which leaves (0, 0, 1) as it is.
        view->mouseDown(at(*view, 0, 0, ui::kShiftKeyMask));
        EXPECT_TRUE(view->onlySetXOrY()) << c.what;
        // When old and new normal coincide, their cross product is zero and gives no axis to turn
        // about. A frame rotated with it would collapse or turn into NaN, and either would fail
        // this length check.
        EXPECT_NEAR(view->frameTangent().length(), 1, 1e-9)
            << c.what << ": a snap that leaves the normal keeps the ring's plane";
        view->mouseDragged(at(*view, c.dx, c.dy, ui::kShiftKeyMask));
        view->mouseUp(at(*view, c.dx, c.dy, ui::kShiftKeyMask));
        EXPECT_FALSE(view->onlySetXOrY()) << c.what;
        const KWVector3<double> a = axis(b);
        EXPECT_NEAR(a.x, c.wantAxis.x, 1e-9) << c.what;
        EXPECT_NEAR(a.y, c.wantAxis.y, 1e-9) << c.what;
        EXPECT_NEAR(a.z, c.wantAxis.z, 1e-9) << c.what;
        EXPECT_EQ(preset(b), c.wantPreset) << c.what;
        EXPECT_NEAR(latitude(b), c.wantLatitude * kDeg, 1e-9) << c.what;
        EXPECT_NEAR(longitude(b), c.wantLongitude * kDeg, 1e-9) << c.what;
        // The normal, tangent and binormal must remain unit vectors, with the tangent at right
        // angles to the normal, after the snap. Otherwise the ring would be drawn skewed or
        // shrunk.
        const KWVector3<double>& n = view->frameNormal();
        EXPECT_NEAR(n.length(), 1, 1e-9) << c.what;
        EXPECT_NEAR(view->frameTangent().length(), 1, 1e-9) << c.what << ": the ring keeps its plane";
        EXPECT_NEAR(view->frameBiNormal().length(), 1, 1e-9) << c.what;
        EXPECT_NEAR(view->frameTangent().dot(n), 0, 1e-9) << c.what;
    }
}

TEST_F(SpinHUDTest, APressOutsideTheDialStartsNothing)
{
    auto* b = spin(10);
    auto controller = hud({b});
    QVSpinHUDView* view = controller->spinView();
    // The first two points are about 99 from the centre, a little beyond the ring's radius of 86,
    // one straight up and one on a diagonal. The third is far out at about 156.
    for (ui::Point d : {ui::Point{0, 99}, ui::Point{-70, 70}, ui::Point{120, -100}}) {
        view->mouseDown(at(*view, d.x, d.y));
        EXPECT_FALSE(view->isSettingSpeed()) << d.x << ", " << d.y;
        EXPECT_FALSE(view->isSettingDirection()) << d.x << ", " << d.y;
        EXPECT_EQ(_document->getCaptureDepth(), 0u);
        view->mouseUp(at(*view, d.x, d.y));
    }
    EXPECT_NEAR(value(b), 10 * kDeg, 1e-12);
}

TEST(SpinHUDDial, TheBandStrokesAndArrowheadOfAValue)
{
    struct Case {
        double degrees;
        double length, scale, headAngle, halfWidth, bandTo;
        int strokes;
        double offset, firstStroke, lastStroke, firstLocation;
        unsigned loops;
    };
    // Worked out by hand from the dial's radius 86, the 20-point arrowhead
    // and the 5-point half band.
    const Case cases[] = {
        {400, 600.393262686, 1, 13.0918930643, 5, 386.908106936, 540, 26.9081069357, 386.908106936, 27.8101399874,
         0.9, 1},
        {300, 450.294947015, 1, 13.0918930643, 5, 286.908106936, 450, 0, 300, 0.862732542163, 1, 0},
        {5, 7.50491578358, 0.187622894589, 2.49841526082, 0.938114472947, 2.50158473918, 8, 0, 5, 0.336390039633, 1,
         0},
        {-90, 135.088484104, 1, 13.0918930643, 5, -76.9081069357, 135, 0, -90, -0.725180758686, 1, 0},
        {900, 1350.88484104, 1, 13.0918930643, 5, 886.908106936, 540, 166.908106936, 526.908106936, 167.810139987,
         0.4, 2},
        {-400, 600.393262686, 1, 13.0918930643, 5, -386.908106936, 540, -26.9081069357, -386.908106936,
         -27.8101399874, 0.9, 1},
        {365, 547.858852201, 1, 13.0918930643, 5, 351.908106936, 540, 0, 360, 0.902033051728, 0.986301369863, 1},
    };
    for (const Case& c : cases) {
        const QVSpinHUDView::Arc arc = QVSpinHUDView::arcFor(c.degrees);
        ASSERT_TRUE(arc.drawsArc) << c.degrees;
        EXPECT_NEAR(arc.length, c.length, 1e-8) << c.degrees;
        EXPECT_NEAR(arc.scale, c.scale, 1e-11) << c.degrees;
        EXPECT_NEAR(arc.headAngle, c.headAngle, 1e-9) << c.degrees;
        EXPECT_NEAR(arc.halfWidth, c.halfWidth, 1e-11) << c.degrees;
        EXPECT_EQ(arc.bandFrom, 0) << c.degrees;
        EXPECT_NEAR(arc.bandTo, c.bandTo, 1e-8) << c.degrees;
        EXPECT_EQ(arc.clockwise, c.degrees < 0) << c.degrees;
        EXPECT_EQ(arc.strokeCount, c.strokes) << c.degrees;
        // Past a full turn only the last 360 degrees are stroked, so the offset is where the band
        // ends within a turn: 386.91 - 360 = 26.91, and for 900 it is 886.91 - 720 = 166.91. At
        // 365 the band ends at 351.91, short of a turn, so the offset is 0.
        EXPECT_NEAR(arc.offset, c.offset, 1e-8) << c.degrees;
        EXPECT_NEAR(arc.strokeAngle(0), c.firstStroke, 1e-8) << c.degrees;
        EXPECT_NEAR(arc.strokeAngle(arc.strokeCount - 1), c.lastStroke, 1e-8) << c.degrees;
        // The location is the share of the value covered by the stroked span: 1 up to a whole
        // turn, then 360 / 400 = 0.9 and 360 / 900 = 0.4.
        EXPECT_NEAR(arc.strokeLocation(0), c.firstLocation, 1e-11) << c.degrees << ": light at the head";
        EXPECT_EQ(QVSpinHUDView::loopCount(c.degrees), c.loops) << c.degrees;
    }
    // Up to a degree either way: the plus sign instead.
    for (double small : {0.5, -1.0, 0.0, 1.0})
        EXPECT_FALSE(QVSpinHUDView::arcFor(small).drawsArc) << small;

    // The arrowhead of 90 degrees: its tip on the dial at 9 o'clock, its
    // base 20 points back towards the top, pointing the way of the spin.
    const ui::Point centre{138, 112};
    const auto head = QVSpinHUDView::arcFor(90).head(centre);
    EXPECT_NEAR(head[0].x, 138 - 86, 1e-9);
    EXPECT_NEAR(head[0].y, 112, 1e-9);
    // Elements 1 and 2 are the base corners, and their mean is the middle of the base. It should
    // lie 20 points above the tip, near y = 132, so the bound of 131 leaves a point of slack.
    const double baseY = (head[1].y + head[2].y) / 2;
    EXPECT_GT(baseY, 112 + 19) << "the base lies clockwise of the tip";
    const auto back = QVSpinHUDView::arcFor(-90).head(centre);
    EXPECT_NEAR(back[0].x, 138 + 86, 1e-9) << "a negative value: the tip at 3 o'clock";
    EXPECT_GT((back[1].y + back[2].y) / 2, 112 + 19);
}

TEST(SpinHUDDial, AnglesAndTurnsOfThePointer)
{
    struct Angle {
        double in, want;
    };
    // The results lie between 0 and 2π, and a full turn passed in stays 2π instead of becoming 0.
    // Negative input wraps upwards: -π/2 becomes 3π/2.
    for (const Angle& a : {Angle{0, 0}, Angle{2 * kPi, 2 * kPi}, Angle{-kPi / 2, 3 * kPi / 2}, Angle{5 * kPi, kPi},
                           Angle{-4 * kPi - 1, 2 * kPi - 1}})
        EXPECT_NEAR(QVSpinHUDView::normalize(a.in), a.want, 1e-12) << a.in;
    EXPECT_NEAR(QVSpinHUDView::pointerAngle(1, 0), -kPi / 2, 1e-12) << "3 o'clock";
    EXPECT_NEAR(QVSpinHUDView::pointerAngle(-1, 0), kPi / 2, 1e-12) << "9 o'clock";
    // The two helpers take their arguments in opposite order: pressTurn has the pointer first and
    // the value second, while dragTurn has the earlier pointer angle first and the new one second.
    // Swapping them would reverse the direction of the turn.
    EXPECT_NEAR(QVSpinHUDView::pressTurn(3 * kPi / 2, 0), -kPi / 2, 1e-12);
    EXPECT_NEAR(QVSpinHUDView::pressTurn(kPi, 0), kPi, 1e-12) << "half a turn stays positive";
    EXPECT_NEAR(QVSpinHUDView::dragTurn(0.1, 2 * kPi - 0.1), -0.2, 1e-12) << "crossing the top clockwise";
    EXPECT_NEAR(QVSpinHUDView::dragTurn(2 * kPi - 0.1, 0.1), 0.2, 1e-12) << "and counter-clockwise";
    EXPECT_NEAR(QVSpinHUDView::dragTurn(1, 3), 2, 1e-12);
    KWVector3<double> p;
    // The rim itself still counts as on the trackball, with z exactly 0. Slightly further out, the
    // square root for z would have a negative argument, so the function reports false.
    EXPECT_TRUE(QVSpinHUDView::trackballPoint(0, 74, p));
    EXPECT_EQ(p.z, 0);
    EXPECT_FALSE(QVSpinHUDView::trackballPoint(0, 74.01, p));
}

TEST_F(SpinHUDTest, TheControllerRedrawsOnlyForPassesThatChangeTheDial)
{
    auto* b = spin(0);
    auto controller = hud({b});
    b->getAngularVelocityChannel()->setValue(kCMTimeZero, 20 * kDeg);
    // The mask 0x2f leaves out the bit 0x10, so this pass is ignored and the remembered angle
    // stays at 0 although the channel already holds 20 per second. The passes 0x4 and 0x20 below
    // are both inside the mask.
    controller->notify(0x10);
    EXPECT_EQ(controller->prevRadAngle(), 0) << "a pass without the bits of 0x2f";
    controller->notify(0x4);
    EXPECT_NEAR(controller->prevRadAngle(), 200 * kDeg, 1e-12);
    b->getAxisPresetChannel()->setValue(kCMTimeZero, 1);
    controller->notify(0x20);
    EXPECT_EQ(controller->prevAxis(), KWVector3<double>(0, 1, 0));
}

// The dial drawn into an offscreen target: colours probed at offsets from
// the centre (rows from the bottom, as the view's y).
class SpinHUDPictureTest : public SpinHUDTest {
protected:
    void SetUp() override
    {
        std::string why;
        // A machine without OpenGL makes these tests fail instead of skipping them, and a fatal
        // failure in SetUp keeps the test body from running.
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        _context = Rasterine::makeSharedContext();
        ASSERT_TRUE(_context->makeCurrent()) << "the test's OpenGL context could not be made current";
    }
    // By now the controllers made in the test body have been destroyed, so their views went away
    // with the context still current. It is made non-current before the reference to it is
    // dropped.
    void TearDown() override
    {
        Rasterine::Context::clearCurrent();
        _context.reset();
    }
    // The target has the size of the laid-out view, 276 by 267, so one pixel is one point and the
    // dial's centre falls on (138, 112). The pixels are copied out before the target goes, and the
    // framebuffer is unbound first so that nothing still refers to it.
    void draw(QVSpinHUDView& view)
    {
        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, 276, 267);
        target.bind(gl);
        view.renderFrame(276, 267);
        _pixels = target.readRGBA(gl);
        Rasterine::Framebuffer::unbind(gl);
    }
    /// 0-255 components at an offset from the dial's centre (138, 112).
    std::vector<int> at(double dx, double dy) const
    {
        // Rows are 276 pixels of four floats, starting at the bottom, so the centre begins at (112
        // × 276 + 138) × 4. Offsets are cut down to whole pixels, and no bounds are checked here,
        // so probes have to stay inside the picture.
        const std::size_t i = (std::size_t(112 + dy) * 276 + std::size_t(138 + dx)) * 4;
        std::vector<int> c;
        for (int k = 0; k < 4; ++k)
            c.push_back(int(std::lround(std::clamp(_pixels[i + std::size_t(k)], 0.0f, 1.0f) * 255)));
        return c;
    }
    // The angle convention is the one used for events, but this returns a colour. Within this
    // class it hides the base's event helper of the same name, as at() does too.
    std::vector<int> onRing(double degrees, double radius = 86) const
    {
        return at(-radius * std::sin(degrees * kDeg), radius * std::cos(degrees * kDeg));
    }
    // The test compares blue with red instead of matching an exact colour, so shading and the
    // lightening along the band do not upset it.
    static bool isBand(const std::vector<int>& c) { return c[2] > c[0] + 60; }
    /// The ring and its cones in the spin arrow colour, a deep blue (lit).
    static bool isRing(const std::vector<int>& c) { return c[2] > c[0] + 60 && c[1] > c[0] + 20; }

    Rasterine::ContextPtr _context;
    std::vector<float> _pixels;
};

TEST_F(SpinHUDPictureTest, TheBandRunsFromTheTopToTheArrowheadTheWayOfTheSpin)
{
    struct Case {
        const char* what;
        double rate; // degrees per second: the dial shows ten times as much
        std::vector<double> band, bare;
    };
    // A rate of 9 shows as 90 degrees, and the band ends where the arrowhead begins, at about
    // 76.9, so the outermost probe is 70. The bare probes lie on the opposite side and below,
    // where a band going the wrong way would show.
    const Case cases[] = {
        {"a quarter turn counter-clockwise", 9, {10, 45, 70}, {-45, 135, -135}},
        {"a quarter turn clockwise", -9, {-10, -45, -70}, {45, 135, -135}},
        {"400 degrees: the whole turn", 40, {-170, -90, 90, 170}, {}},
    };
    for (const Case& c : cases) {
        auto* b = spin(c.rate);
        auto controller = hud({b});
        draw(*controller->spinView());
        for (double a : c.band)
            EXPECT_TRUE(isBand(onRing(a))) << c.what << ": the band at " << a;
        for (double a : c.bare)
            EXPECT_FALSE(isBand(onRing(a))) << c.what << ": nothing of the band at " << a;
    }
    // Half a degree: the plus sign at the top instead of an arc.
    auto controller = hud({spin(0.05)});
    draw(*controller->spinView());
    EXPECT_FALSE(isBand(onRing(-45)));
    // The upright lies on the line between two pixel columns: one of them holds it.
    const std::vector<int> left = at(-1, 91), right = at(0, 91);
    EXPECT_GT(std::max(left[2] - left[0], right[2] - right[0]), 40)
        << "the plus sign's upright in the light gradient colour";
    const std::vector<int> below = at(-1, 75), belowRight = at(0, 75);
    EXPECT_LT(std::max(below[2] - below[0], belowRight[2] - belowRight[0]), 20) << "and no longer than 14 points";
}

TEST_F(SpinHUDPictureTest, TheRingsArrowheadsPointTheWayOfTheSpin)
{
    // The cones sit in the ring's two gaps, just counter-clockwise of 0 and
    // of 180 degrees (from the ring's X axis): wide at their base, narrow at
    // their tip; beyond the tube (radius 43 ± 8.6) only they are drawn.
    struct Probe {
        double angle; // degrees from the frame's X axis, counter-clockwise
        bool forward, backward;
    };
    // With a positive rate a cone's wide base is near 2 degrees and its tip points
    // counter-clockwise, so at 20 it is too narrow to reach the probe. A negative rate swaps the
    // two. The probes at 182 and 200 repeat this for the second gap.
    const Probe probes[] = {{2, true, false}, {20, false, true}, {182, true, false}, {200, false, true}};
    for (double rate : {9.0, -9.0}) {
        auto controller = hud({spin(rate)});
        draw(*controller->spinView());
        for (const Probe& p : probes) {
            // The tube's outer edge is at 43 + 8.6 = 51.6, so a radius of 56 clears it and a blue
            // pixel there can come only from a cone. These angles start at the X axis, so x takes
            // the cosine, unlike onRing().
            const double r = 43 + 13;
            const std::vector<int> c = at(r * std::cos(p.angle * kDeg), r * std::sin(p.angle * kDeg));
            EXPECT_EQ(isRing(c), rate > 0 ? p.forward : p.backward)
                << "rate " << rate << ", " << p.angle << " degrees: " << c[0] << " " << c[1] << " " << c[2];
        }
    }
}

TEST_F(SpinHUDPictureTest, TheRingTurnsRoundAnAxisSetElsewhere)
{
    struct Case {
        const char* what;
        int preset;
        double latitude, longitude; // degrees, for the custom axis
        KWVector3<double> wantNormal;
    };
    // -Z is the hard case: it is directly opposite the starting normal, so the cross product of
    // the two is zero and the half turn has no axis of its own. The length check on the tangent
    // would catch a frame lost that way.
    const Case cases[] = {
        {"the X preset", 0, 0, 0, {1, 0, 0}},
        {"the Y preset", 1, 0, 0, {0, 1, 0}},
        {"a custom axis right round, -Z", 3, 0, 180, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        auto* b = spin(10, false, c.preset);
        b->getAxisLatitudeChannel()->setValue(kCMTimeZero, c.latitude * kDeg);
        b->getAxisLongitudeChannel()->setValue(kCMTimeZero, c.longitude * kDeg);
        auto controller = hud({b});
        QVSpinHUDView* view = controller->spinView();
        // The frame is read after drawing because rendering is what brings it into line with the
        // behaviour's axis. A freshly made view still has Z as its normal, even for the X preset.
        draw(*view);
        const KWVector3<double> n = view->frameNormal(), t = view->frameTangent(), bn = view->frameBiNormal();
        EXPECT_NEAR((n - c.wantNormal).length(), 0, 1e-9) << c.what;
        EXPECT_NEAR(t.length(), 1, 1e-9) << c.what << ": the ring keeps a plane";
        EXPECT_NEAR(t.dot(n), 0, 1e-9) << c.what;
        // This fixes the handedness as well as the right angles: with a flipped binormal the
        // lengths and dot products would still pass, but the ring would be mirrored.
        EXPECT_NEAR((n.cross(t) - bn).length(), 0, 1e-9) << c.what << ": binormal = normal × tangent";
    }
}

} // namespace
} // namespace bhspinhudtest
