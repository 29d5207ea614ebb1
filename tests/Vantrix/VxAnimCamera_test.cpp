/*
 * Checks a camera that travels from one camera's settings to another's over a given time. Each
 * test builds two simple cameras, hands them to the animated one with a clock, moves that clock
 * forward and calls update, which writes the settings for the current moment. They must be read
 * after update, since moving the clock alone changes only what getTime reports. Expected values
 * come from the same easing function the library offers. While the animation runs, update returns
 * true and there is no replacement; once it is over, update returns false and the target camera
 * itself is offered.
 */
#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMath.h>
#include <kernwell/KWPtr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vxanimcamera_test {

constexpr double kAnimCameraPi = 3.141592653589793;

/// A clock that stands still until the test moves it.
struct FakeClock {
    // Held by shared pointer, because the animated camera keeps its own clock function: both must
    // see the same time when the test moves it.
    std::shared_ptr<KWTime> now = std::make_shared<KWTime>(1000, 0);
    VxAnimCamera::Clock clock() const
    {
        // The function captures the pointer and not this object, so it stays valid even if the
        // FakeClock is gone.
        auto n = now;
        return [n] { return *n; };
    }
    void advance(double seconds)
    {
        // Whole seconds are carried over so that the microseconds stay below a million: 999000
        // plus 0.5 s is 1499000, which becomes one more second and 499000. Rounding keeps steps
        // such as 0.3 from losing a microsecond. Steps must not be negative.
        const std::int64_t us = now->microseconds + std::llround(seconds * 1e6);
        *now = KWTime(now->seconds + us / 1000000, std::int32_t(us % 1000000));
    }
};

// The tests that use this check that the camera applies the easing, not the shape of the curve
// itself.
double eased(double t)
{
    double v = 0;
    KWMath::easeInOut(t, 1, 1, 0, 1, &v, nullptr);
    return v;
}

// Takes the angle in degrees and converts it to the radians the camera stores. Settings not named
// here, such as the near plane and crop, keep their defaults.
KWPtr<VxSimpleCamera> camera(double aov, KWVector2<double> film, KWVector3<double> t, double zDegrees)
{
    KWPtr<VxSimpleCamera> c(new VxSimpleCamera());
    c->setAngleOfView(aov);
    c->setFilmback(film);
    c->setTranslation(t);
    c->setEulerRotation(KWVector3<double>(0, 0, zDegrees * kAnimCameraPi / 180));
    return c;
}

// One NaN or infinity in the pose or lens settings makes this false, which is how a division by a
// zero duration would show.
bool allFinite(const VxCamera& c)
{
    const KWMatrix44Tmpl<double> m = c.localToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i]))
            return false;
    return std::isfinite(c.getAngleOfView()) && std::isfinite(c.getNearPlane()) && std::isfinite(c.getFarPlane()) &&
           std::isfinite(c.getFilmback().x) && std::isfinite(c.getCropFraction());
}

} // namespace vxanimcamera_test
using namespace vxanimcamera_test;

TEST(VxAnimCamera, startsAsACopyOfTheFromCamera)
{
    FakeClock clock;
    KWPtr<VxSimpleCamera> from = camera(30, {4, 3}, {1, 2, 3}, 20);
    from->setPixelAspectRatio(2);
    from->setCrop(true);
    KWPtr<VxSimpleCamera> to = camera(60, {8, 6}, {5, 5, 5}, 0);
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 2.0, clock.clock()));
    EXPECT_EQ(a->getAngleOfView(), 30.0);
    EXPECT_EQ(a->getPixelAspectRatio(), 1.0); // set does not take it
    EXPECT_EQ(a->getCropFraction(), 1.0);
    EXPECT_TRUE(a->isAnimating());
    EXPECT_EQ(a->getTime(), 0.0);
    // The generation must stand still when an update changes nothing, so that whoever compares it
    // does not see a change that never happened.
    const std::uint64_t generation = a->getSettingsGeneration();
    EXPECT_TRUE(a->update());
    EXPECT_EQ(a->getSettingsGeneration(), generation); // the fraction is still 0: nothing changed
    EXPECT_FALSE(a->replacement());
}

TEST(VxAnimCamera, interpolatesAtTheEasedFraction)
{
    FakeClock clock;
    KWPtr<VxSimpleCamera> from = camera(30, {4, 3}, {0, 0, 0}, 0);
    KWPtr<VxSimpleCamera> to = camera(60, {8, 6}, {10, -20, 40}, 0);
    to->setNearPlane(5);
    to->setCrop(true);
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 4.0, clock.clock()));
    // The steps add up, so the straight-line fractions of the 4 s are 0.25, 0.5 and 0.625.
    for (double seconds : {1.0, 1.0, 0.5}) {
        clock.advance(seconds);
        // Measured from the camera's own start time, so that expected and actual fraction come
        // from the same two times.
        const double t = clock.now->secondsSince(a->getStartTime()) / 4.0;
        const double d = eased(t);
        EXPECT_DOUBLE_EQ(a->getTime(), d);
        EXPECT_TRUE(a->update());
        EXPECT_NEAR(a->getAngleOfView(), 30 + 30 * d, 1e-12);
        EXPECT_NEAR(a->getFilmback().x, 4 + 4 * d, 1e-12);
        EXPECT_NEAR(a->getFilmback().y, 3 + 3 * d, 1e-12);
        EXPECT_NEAR(a->getNearPlane(), 1 + 4 * d, 1e-12);
        // Only the target crops, so the fraction runs from 0 to 1 and equals d.
        EXPECT_NEAR(a->getCropFraction(), d, 1e-12);
        EXPECT_FALSE(a->getCrop()); // only when both crop
        KWVector3<double> p;
        a->getTranslation(&p);
        EXPECT_NEAR(p.x, 10 * d, 1e-9);
        EXPECT_NEAR(p.y, -20 * d, 1e-9);
        EXPECT_NEAR(p.z, 40 * d, 1e-9);
    }
    EXPECT_LT(eased(0.25), 0.25); // eased in: slower than the straight line at first
}

TEST(VxAnimCamera, turnsTheShorterWayRound)
{
    FakeClock clock;
    // From 170° to −170° is 20° by way of 180° but 340° by way of 0°. Interpolating the raw angles
    // would take the long way and stand at 0° halfway.
    KWPtr<VxSimpleCamera> from = camera(45, {4, 3}, {0, 0, 0}, 170);
    KWPtr<VxSimpleCamera> to = camera(45, {4, 3}, {0, 0, 0}, -170);
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 2.0, clock.clock()));
    clock.advance(1.0);
    ASSERT_NEAR(a->getTime(), 0.5, 1e-12);
    a->update();
    // Halfway through a 20° turn across 180°: the x axis points along −x.
    const KWMatrix44Tmpl<double> m = a->localToWorldMatrix();
    EXPECT_NEAR(m(0, 0), -1, 1e-9);
    EXPECT_NEAR(m(1, 0), 0, 1e-9);
    clock.advance(0.5);
    a->update();
    const double z = a->getEulerRotation().z * 180 / kAnimCameraPi;
    // Turns the angle into degrees travelled since 170°, whichever way it is written: −175 gives
    // 375, and so 15. Adding 720 keeps the argument of fmod positive.
    const double fromStart = std::fmod(z - 170 + 720, 360);
    EXPECT_GT(fromStart, 0.0);
    EXPECT_LT(fromStart, 20.0); // past 180°, never back through 0°
}

TEST(VxAnimCamera, viewpointToFrameGoesThroughAFrameCopy)
{
    FakeClock clock;
    KWPtr<VxSimpleCamera> from = camera(50, {4, 3}, {0, 0, 0}, 0);
    from->setCameraModel(kCameraModelViewpoint);
    KWPtr<VxSimpleCamera> to = camera(50, {4, 3}, {0, 0, -100}, 0);
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 1.0, clock.clock()));
    EXPECT_EQ(a->getCameraModel(), kCameraModelViewpoint); // still the copy of from

    // Works out the expected start independently: a copy of the from camera, converted to the
    // frame model.
    VxSimpleCamera frame;
    frame.set(from.get());
    frame.convertToModel(kCameraModelFrame);
    KWVector3<double> start;
    frame.getTranslation(&start);
    // Without a clear shift the test could not tell interpolation from the converted copy from
    // interpolation of the raw position.
    ASSERT_LT(start.z, -1.0); // the frame lies the focal distance in front of the eye

    clock.advance(0.3);
    a->update();
    const double d = a->getTime();
    EXPECT_EQ(a->getCameraModel(), kCameraModelFrame);
    KWVector3<double> p;
    a->getTranslation(&p);
    EXPECT_NEAR(p.z, start.z + (-100 - start.z) * d, 1e-9);
    EXPECT_EQ(from->getCameraModel(), kCameraModelViewpoint); // the stored camera is untouched
    KWVector3<double> unchanged;
    from->getTranslation(&unchanged);
    EXPECT_EQ(unchanged, KWVector3<double>(0, 0, 0));
}

TEST(VxAnimCamera, replacementOnceTheDurationIsOver)
{
    FakeClock clock;
    KWPtr<VxSimpleCamera> from = camera(30, {4, 3}, {0, 0, 0}, 0);
    KWPtr<VxSimpleCamera> to = camera(60, {4, 3}, {1, 1, 1}, 0);
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 1.0, clock.clock()));
    clock.advance(0.999);
    EXPECT_TRUE(a->update());
    EXPECT_FALSE(a->replacement());
    clock.advance(0.5);
    EXPECT_GT(a->getTime(), 1.0); // t itself past the end
    EXPECT_FALSE(a->update());
    // Exactly the target's angle: past the end the settings stop there and are not extrapolated,
    // although getTime goes on.
    EXPECT_EQ(a->getAngleOfView(), 60.0);
    EXPECT_EQ(a->replacement().get(), static_cast<VxCamera*>(to.get()));
}

TEST(VxAnimCamera, aDurationOfZeroJumpsToTheToState)
{
    // The clock never moves, so with a duration of 0 the fraction would be 0 / 0. Zero, negative
    // and NaN durations must all count as finished at once.
    for (double duration : {0.0, -1.0, std::nan("")}) {
        FakeClock clock;
        KWPtr<VxSimpleCamera> from = camera(30, {4, 3}, {0, 0, 0}, 0);
        KWPtr<VxSimpleCamera> to = camera(60, {8, 6}, {3, 4, 5}, 90);
        KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), duration, clock.clock()));
        EXPECT_EQ(a->getTime(), 1.0) << duration;
        EXPECT_FALSE(a->update());
        EXPECT_TRUE(allFinite(*a)) << duration;
        EXPECT_EQ(a->getAngleOfView(), 60.0);
        EXPECT_EQ(a->getFilmback(), KWVector2<double>(8, 6));
        KWVector3<double> p;
        a->getTranslation(&p);
        EXPECT_NEAR(p.x, 3, 1e-9);
        EXPECT_NEAR(p.z, 5, 1e-9);
        EXPECT_EQ(a->replacement().get(), static_cast<VxCamera*>(to.get()));
    }
}

TEST(VxAnimCamera, refusesANullCamera)
{
    KWPtr<VxSimpleCamera> c(new VxSimpleCamera());
    EXPECT_THROW(VxAnimCamera(nullptr, c.get(), 1), KWNullPointerException);
    EXPECT_THROW(VxAnimCamera(c.get(), nullptr, 1), KWNullPointerException);
}

TEST(VxAnimCamera, runsOnTheWallClockByDefault)
{
    KWPtr<VxSimpleCamera> from = camera(30, {4, 3}, {0, 0, 0}, 0);
    KWPtr<VxSimpleCamera> to = camera(60, {4, 3}, {0, 0, 0}, 0);
    // An hour-long animation has hardly begun.
    KWPtr<VxAnimCamera> a(new VxAnimCamera(from.get(), to.get(), 3600));
    EXPECT_GE(a->getTime(), 0.0);
    // A straight-line fraction of 0.01 of an hour is 36 seconds, far more than passes between the
    // constructor and this line.
    EXPECT_LT(a->getTime(), 0.01);
}
