/*
 * Checks a camera's stored settings, its fade points and above all the film matrix it keeps
 * between calls. The matrix tests share one method: ask the camera for worldToFilmMatrix, rebuild
 * the same product from its two factors with freshFilmMatrix, and compare the two bit for bit with
 * sameBits. They do this after setter edits, after copying, after a failed build, while another
 * thread reads, and in a subclass whose angle changes without a setter. Each test builds its own
 * cameras, so the order in which they run does not matter.
 */
#include <Vantrix/VxSimpleCamera.h>
#include <support/CameraSettingEdits.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace vxsimplecamera_test {
using SV = KWVector3<double>;
} // namespace vxsimplecamera_test
using namespace vxsimplecamera_test;

TEST(VxSimpleCamera, defaults)
{
    VxSimpleCamera c;
    EXPECT_EQ(c.getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(c.getAngleOfView(), 45.0);
    EXPECT_EQ(c.getNearPlane(), 1.0);
    EXPECT_EQ(c.getFarPlane(), 10000.0);
    EXPECT_EQ(c.getFilmback(), KWVector2<double>(4, 3));
    EXPECT_EQ(c.getPixelAspectRatio(), 1.0);
    EXPECT_EQ(c.getScale(), 1.0);
    EXPECT_EQ(c.getAperture(), 10.0);
    EXPECT_EQ(c.getDOFFilterSides(), 100);
    EXPECT_FALSE(c.getCrop());
    EXPECT_FALSE(c.getFarCrop());
    EXPECT_EQ(c.getParentTransform(), KWMatrix44Tmpl<double>());
    // Starts away from zero so that the check below proves getTranslation wrote the result.
    SV t(9, 9, 9);
    c.getTranslation(&t);
    EXPECT_EQ(t, SV(0, 0, 0));
    // Half the filmback width of 4 over the tangent of half the 45 degree angle: 2 / 0.41421 =
    // 4.8284.
    EXPECT_NEAR(c.getFocalDistance(), 2 / std::tan(22.5 * 3.14159265358979323846 / 180), 1e-12);
    EXPECT_NEAR(c.getFocalDistance(), 4.8284, 1e-4);
}

TEST(VxSimpleCamera, settersOnlyStore)
{
    VxSimpleCamera c;
    c.setTranslation(SV(1, 2, 3));
    c.setCameraModel(kCameraModelViewpoint);
    SV t;
    c.getTranslation(&t);
    EXPECT_EQ(t, SV(1, 2, 3));
    EXPECT_EQ(c.getFarPlane(), 10000.0);
    EXPECT_EQ(c.getCameraModel(), kCameraModelViewpoint);

    // The order reads back as ZXY whatever is passed in, even 17, a value cast into the enum.
    for (RotationOrder order : {kRotationOrderXYZ, kRotationOrderZYX, RotationOrder(17)}) {
        c.setRotationOrder(order);
        EXPECT_EQ(c.getRotationOrder(), kRotationOrderZXY);
    }
}

// The two ways of taking over settings differ: set() leaves the target's pixel aspect ratio and
// depth mode as they were, while copy() brings them along. Code that swaps one for the other
// changes the result for both settings.
TEST(VxSimpleCamera, setLeavesPixelAspectWhileCopyTakesIt)
{
    VxSimpleCamera source;
    source.setPixelAspectRatio(2);
    source.setDOFDepthMode(VxDOFDepthMode(3));
    source.setAngleOfView(30);
    source.setNearPlane(4);
    source.setDOFFilterSides(6);
    source.setTranslation(SV(1, 2, 3));

    VxSimpleCamera viaSet;
    viaSet.set(&source);
    EXPECT_EQ(viaSet.getPixelAspectRatio(), 1.0);
    EXPECT_EQ(viaSet.getDOFDepthMode(), kDOFDepthModeDefault);
    EXPECT_EQ(viaSet.getAngleOfView(), 30.0);
    EXPECT_EQ(viaSet.getNearPlane(), 4.0);
    EXPECT_EQ(viaSet.getDOFFilterSides(), 6);
    SV t;
    viaSet.getTranslation(&t);
    EXPECT_EQ(t, SV(1, 2, 3));

    VxSimpleCamera viaCopy;
    viaCopy.copy(source);
    EXPECT_EQ(viaCopy.getPixelAspectRatio(), 2.0);
    EXPECT_EQ(viaCopy.getDOFDepthMode(), VxDOFDepthMode(3));
    EXPECT_EQ(viaCopy.getAngleOfView(), 30.0);
}

TEST(VxSimpleCamera, fadePoints)
{
    VxSimpleCamera c;
    c.setCameraModel(kCameraModelViewpoint);
    c.setNearPlaneFade(0.5);
    SV a, b;
    ASSERT_TRUE(c.getNearFadePoints(a, b));
    EXPECT_NEAR((b - a).length(), 1.0, 1e-12); // the fade is raised to 1
    // The camera looks down negative z, so the near plane at 1 lies at z = -1 and the fade runs
    // away from the camera: -1 - 1 = -2.
    EXPECT_NEAR(a.z, -1.0, 1e-12);
    EXPECT_NEAR(b.z, -2.0, 1e-12);

    EXPECT_FALSE(c.getFarFadePoints(a, b)); // far crop off
    c.setFarCrop(true);
    c.setFarPlaneFade(3);
    ASSERT_TRUE(c.getFarFadePoints(a, b));
    EXPECT_NEAR(a.z, -10000.0, 1e-6);
    // The far fade runs back towards the camera, from the far plane at -10000 to -10000 + 3 =
    // -9997.
    EXPECT_NEAR(b.z, -9997.0, 1e-6);

    VxSimpleCamera ortho;
    ortho.setAngleOfView(0);
    EXPECT_FALSE(ortho.getNearFadePoints(a, b));
}

TEST(VxSimpleCamera, setFromNullThrows)
{
    VxSimpleCamera c;
    EXPECT_THROW(c.set(nullptr), KWNullPointerException);
}

namespace vxsimplecamera_test {

// The film matrix as the camera interface defines it, computed afresh.
KWMatrix44Tmpl<double> freshFilmMatrix(const VxCamera& c) { return c.localToFilmMatrix() * c.worldToLocalMatrix(); }

// Compares representations, not values: 0.0 and -0.0 count as different, and a NaN equals one with
// the same bits. No tolerance is needed because a kept matrix must be exactly what a new
// computation gives.
bool sameBits(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(double) * 16) == 0;
}

} // namespace vxsimplecamera_test

TEST(VxSimpleCamera, keptFilmMatrixFollowsEverySetting)
{
    for (const testsupport::CameraSettingEdit& e : testsupport::cameraFilmSettingEdits()) {
        SCOPED_TRACE(e.name);
        VxSimpleCamera c;
        c.setTranslation(SV(1, 2, 3));
        // Held by value, so the edit below cannot alter what the later result is compared with.
        const KWMatrix44Tmpl<double> before = c.worldToFilmMatrix();
        EXPECT_TRUE(sameBits(before, freshFilmMatrix(c)));
        EXPECT_TRUE(sameBits(c.worldToFilmMatrix(), before)); // kept
        const std::uint64_t generation = c.getSettingsGeneration();
        e.edit(c);
        // The generation must move for every edit in the list, including those that leave the film
        // matrix alone.
        EXPECT_NE(c.getSettingsGeneration(), generation);
        const KWMatrix44Tmpl<double> after = c.worldToFilmMatrix();
        // Checks both directions: an edit marked as changing the matrix must do so, and one not
        // marked must leave every bit as it was.
        EXPECT_EQ(!sameBits(after, before), e.changesFilmMatrix);
        EXPECT_TRUE(sameBits(after, freshFilmMatrix(c)));
    }
}

TEST(VxSimpleCamera, copyKeepsNoMatrixOfItsSource)
{
    VxSimpleCamera a;
    a.setAngleOfView(30);
    const KWMatrix44Tmpl<double> m = a.worldToFilmMatrix();
    VxSimpleCamera b(a);
    EXPECT_TRUE(sameBits(b.worldToFilmMatrix(), m));
    // Editing the copy must refresh the copy's matrix and leave the source's untouched, which the
    // last two checks show.
    b.setAngleOfView(70);
    EXPECT_TRUE(sameBits(b.worldToFilmMatrix(), freshFilmMatrix(b)));
    EXPECT_TRUE(sameBits(a.worldToFilmMatrix(), m));
}

TEST(VxSimpleCamera, unbuildableFilmMatrixThrowsEveryTime)
{
    VxSimpleCamera c;
    KWMatrix44Tmpl<double> flat;
    flat(3, 3) = 0; // no weight: the local matrix cannot be built
    c.setParentTransform(flat);
    EXPECT_ANY_THROW(c.worldToFilmMatrix());
    // The second call guards against a failed build leaving something behind that would then be
    // handed out as a kept matrix.
    EXPECT_ANY_THROW(c.worldToFilmMatrix());
    c.setParentTransform(KWMatrix44Tmpl<double>());
    EXPECT_TRUE(sameBits(c.worldToFilmMatrix(), freshFilmMatrix(c)));
}

// A render thread asks for the film matrix while the main thread changes the
// camera through its setters: every answer is the matrix of settings the
// camera really had, never a mix of two.
TEST(VxSimpleCamera, filmMatrixConcurrentWithSetters)
{
    // The main thread moves between the four combinations of two angles of
    // view and two translations, one setter at a time.
    const double angles[2] = {45, 80};
    const SV places[2] = {SV(0, 0, 0), SV(7, 8, 9)};
    // Filled before the reader starts and only read afterwards, so the two threads can share it
    // without a lock.
    std::vector<KWMatrix44Tmpl<double>> possible;
    for (double angle : angles) {
        for (const SV& place : places) {
            VxSimpleCamera c;
            c.setAngleOfView(angle);
            c.setTranslation(place);
            possible.push_back(freshFilmMatrix(c));
        }
    }
    auto isPossible = [&](const KWMatrix44Tmpl<double>& m) {
        for (const auto& p : possible)
            if (sameBits(m, p))
                return true;
        return false;
    };

    VxSimpleCamera c;
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    // The reader only counts bad answers; the main thread asserts on the count after the join.
    std::thread reader([&] {
        while (!stop.load()) {
            if (!isPossible(c.worldToFilmMatrix()))
                mixed.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // Runs at least 4000 rounds, and longer if needed until the reader has made 2000 reads, so a
    // slowly starting thread still overlaps with the setters.
    for (int i = 0; i < 4000 || reads.load() < 2000; ++i) {
        c.setAngleOfView(angles[i % 2]);
        // The place changes half as often as the angle, so four rounds pass through all four
        // pairs. Each setter changes one setting, so the state between the two calls is also in
        // the list: at i = 2 the angle becomes 45 with the old place, then the place moves to (7,
        // 8, 9).
        c.setTranslation(places[(i / 2) % 2]);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_TRUE(sameBits(c.worldToFilmMatrix(), freshFilmMatrix(c)));
}

namespace vxsimplecamera_test {

// A camera whose angle of view comes from elsewhere than its settings, as the
// viewer's cameras that follow a scene do.
class OutsideAngleCamera : public VxSimpleCamera {
public:
    double angle = 45;
    // Replaces the stored angle, so a change to the field passes no setter that could mark a kept
    // matrix as out of date.
    double getAngleOfView() const override { return angle; }
};

} // namespace vxsimplecamera_test

TEST(VxSimpleCamera, subclassMatrixIsBuiltOnEveryCall)
{
    OutsideAngleCamera c;
    const KWMatrix44Tmpl<double> before = c.worldToFilmMatrix();
    c.angle = 70; // no setter runs
    const KWMatrix44Tmpl<double> after = c.worldToFilmMatrix();
    // A matrix kept from the first call would still show 45 degrees here.
    EXPECT_FALSE(sameBits(after, before));
    EXPECT_TRUE(sameBits(after, freshFilmMatrix(c)));
}
