// The Framing control's geometry worked by hand: the face frames, the
// framed rectangle, the aspect-keeping corner resize about the opposite
// corner, the apex parameter, and a camera that cannot frame.

#include <Behaviors/Camera/UI/QVFramingOSC.h>

#include <handlewick/HKTransformInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr double fw = 1920, fh = 1080, f = 1000;

} // namespace

TEST(QVFramingOSC, FaceFramesAndTheFramedRectangle)
{
    // Face 0: X (0, 0, −1), Y (0, 1, 0), Z (1, 0, 0) as columns.
    const KWMatrix44Tmpl<double> r0 = QVFramingOSC::faceRotation(0);
    EXPECT_EQ(r0(2, 0), -1);
    EXPECT_EQ(r0(1, 1), 1);
    EXPECT_EQ(r0(0, 2), 1);
    const KWMatrix44Tmpl<double> r5 = QVFramingOSC::faceRotation(5);
    EXPECT_EQ(r5(0, 0), -1);
    EXPECT_EQ(r5(2, 2), -1);

    // Offset (10, 20, 1000) at a = 1: half sizes (fz + f)·fw/2f = 1920 and
    // (fz + f)·fh/2f = 1080.
    const std::optional<QVFramingOSC::Rect> r =
        QVFramingOSC::framedRectangle(KWVector3<double>(10, 20, 1000), fw, fh, f, 1, 1, 1);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->x0, 10 - 1920);
    EXPECT_DOUBLE_EQ(r->x1, 10 + 1920);
    EXPECT_DOUBLE_EQ(r->y0, 20 - 1080);
    EXPECT_DOUBLE_EQ(r->y1, 20 + 1080);
    // The target's scale divides; a zero factor counts as 1.
    const std::optional<QVFramingOSC::Rect> scaled =
        QVFramingOSC::framedRectangle(KWVector3<double>(0, 0, 0), fw, fh, f, 2, 2, 0);
    ASSERT_TRUE(scaled);
    EXPECT_DOUBLE_EQ(scaled->x1, 1920.0 / 2); // a·fw/2 / 2
    EXPECT_DOUBLE_EQ(scaled->y1, 540);
}

TEST(QVFramingOSC, EachCornerResizeKeepsTheRatioAndTheOppositeCorner)
{
    const KWVector3<double> o(30, -40, 500);
    const std::optional<QVFramingOSC::Rect> before = QVFramingOSC::framedRectangle(o, fw, fh, f, 1, 1, 1);
    ASSERT_TRUE(before);
    const struct {
        int corner;
        double dx, dy;
    } drags[] = {{2, 64, 0}, {3, 0, 27}, {4, 64, 0}, {5, 0, 27}, {2, -32, 5}, {4, -10, 99}};
    for (const auto& d : drags) {
        const std::optional<KWVector3<double>> n = QVFramingOSC::resizedOffset(d.corner, d.dx, d.dy, o, fw, fh, f, 1);
        ASSERT_TRUE(n) << d.corner;
        const std::optional<QVFramingOSC::Rect> after = QVFramingOSC::framedRectangle(*n, fw, fh, f, 1, 1, 1);
        ASSERT_TRUE(after);
        const double w = after->x1 - after->x0, h = after->y1 - after->y0;
        EXPECT_NEAR(w / h, fw / fh, 1e-9) << "corner " << d.corner;
        // The corner opposite the dragged one stays where it was.
        switch (d.corner) {
        case 2: // (−,−) dragged: (+,+) stays
            EXPECT_NEAR(after->x1, before->x1, 1e-9);
            EXPECT_NEAR(after->y1, before->y1, 1e-9);
            break;
        case 3: // (+,−) dragged: (−,+) stays
            EXPECT_NEAR(after->x0, before->x0, 1e-9);
            EXPECT_NEAR(after->y1, before->y1, 1e-9);
            break;
        case 4: // (+,+) dragged: (−,−) stays
            EXPECT_NEAR(after->x0, before->x0, 1e-9);
            EXPECT_NEAR(after->y0, before->y0, 1e-9);
            break;
        default: // (−,+) dragged: (+,−) stays
            EXPECT_NEAR(after->x1, before->x1, 1e-9);
            EXPECT_NEAR(after->y0, before->y0, 1e-9);
            break;
        }
    }
    // With a pixel aspect ratio of 2 the ratio is a·fw/fh.
    const std::optional<KWVector3<double>> wide = QVFramingOSC::resizedOffset(4, 50, 0, o, fw, fh, f, 2);
    ASSERT_TRUE(wide);
    const std::optional<QVFramingOSC::Rect> r2 = QVFramingOSC::framedRectangle(*wide, fw, fh, f, 2, 1, 1);
    EXPECT_NEAR((r2->x1 - r2->x0) / (r2->y1 - r2->y0), 2 * fw / fh, 1e-9);
}

TEST(QVFramingOSC, TheApexStaysOnTheLine)
{
    const struct {
        double mx, my, want;
    } cases[] = {{0, 0, 0}, {100, 0, 1}, {50, 30, 0.5}, {-10, 0, -0.1}, {130, 5, 1.3}};
    for (const auto& c : cases)
        EXPECT_NEAR(QVFramingOSC::apexParameter(0, 0, 100, 0, c.mx, c.my), c.want, 1e-12);
    // A line of no length gives a parameter outside [0, 1]: nothing moves.
    const double c = QVFramingOSC::apexParameter(5, 5, 5, 5, 5, 5);
    EXPECT_FALSE(c >= 0 && c <= 1);
}

TEST(QVFramingOSC, ACameraThatCannotFrameShowsNoAreaAndItsCornersDoNotDrag)
{
    const KWVector3<double> o(0, 0, 100);
    const struct {
        double w, h, focal;
    } cameras[] = {{fw, fh, 0}, {0, fh, f}, {fw, 0, f}, {fw, fh, std::nan("")}};
    for (const auto& c : cameras) {
        EXPECT_FALSE(QVFramingOSC::framedRectangle(o, c.w, c.h, c.focal, 1, 1, 1)) << c.w << " " << c.h << " " << c.focal;
        for (int corner = 2; corner <= 5; ++corner)
            EXPECT_FALSE(QVFramingOSC::resizedOffset(corner, 10, 10, o, c.w, c.h, c.focal, 1));
    }
}

TEST(QVFramingOSC, TheMoveHandleStandsAtTheCamerasPoseAndMovesThePathOffsetInItsAxes)
{
    // A camera at (10, 20, 30), turned 90 degrees about Y and scaled by 2:
    // its X axis points along world -Z, its Z axis along world +X.
    KWMatrix44Tmpl<double> M;
    M(0, 0) = 0, M(0, 2) = 2, M(2, 0) = -2, M(2, 2) = 0, M(1, 1) = 2;
    M(0, 3) = 10, M(1, 3) = 20, M(2, 3) = 30;
    KWMatrix44Tmpl<double> W; // world to view: 4 pixels per unit, shifted
    W(0, 0) = W(1, 1) = W(2, 2) = 4;
    W(0, 3) = 5;
    const KWMatrix44Tmpl<double> eye;
    const HKTransformFrame info = QVFramingOSC::moveHandleFrame(M, W, eye, 2);
    EXPECT_NEAR(info.centre.x, 10, 1e-12);
    EXPECT_NEAR(info.centre.y, 20, 1e-12);
    EXPECT_NEAR(info.centre.z, 30, 1e-12);
    EXPECT_NEAR(info.axes[0].z, -1, 1e-12);
    EXPECT_NEAR(info.axes[1].y, 1, 1e-12);
    EXPECT_NEAR(info.axes[2].x, 1, 1e-12);
    EXPECT_NEAR(info.pixelSize, 0.25, 1e-12);
    EXPECT_EQ(info.backingScale, 2);
    KWVector2<double> v;
    ASSERT_TRUE(info.toView(info.centre, v));
    EXPECT_NEAR(v.x, 45, 1e-12);
    EXPECT_NEAR(v.y, 80, 1e-12);

    // World moves into the camera's own axes, its scale left out.
    const struct {
        KWVector3<double> world, offset;
    } cases[] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {-1, 0, 0}}, {{0, 3, 0}, {0, 3, 0}}, {{2, 1, -4}, {4, 1, 2}}};
    for (const auto& c : cases) {
        const KWVector3<double> d = QVFramingOSC::pathOffsetDelta(M, c.world);
        EXPECT_NEAR(d.x, c.offset.x, 1e-12);
        EXPECT_NEAR(d.y, c.offset.y, 1e-12);
        EXPECT_NEAR(d.z, c.offset.z, 1e-12);
    }
}
