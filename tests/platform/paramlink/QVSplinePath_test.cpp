#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVSplinePath.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace splinepathtest {

CMTime param(double p) { return CMTimeMakeWithSeconds(p, 262144); }

struct SplineKey {
    double p;
    double value;
    std::uint32_t code = kQVInterpolationLinear;
    double inTime = 0, inValue = 0, outTime = 0, outValue = 0;
};

std::shared_ptr<const QVCurveData> curve(const std::vector<SplineKey>& keys)
{
    QVCurveDouble c(0);
    for (const SplineKey& k : keys) {
        const std::uint64_t h = c.setKeyframe(param(k.p), k.value);
        c.setKeyframeInterpolation(h, k.code);
        if (k.inTime != 0 || k.inValue != 0 || k.outTime != 0 || k.outValue != 0)
            c.setKeyframeTangents(h, k.inTime, k.inValue, k.outTime, k.outValue);
    }
    return c.snapshot();
}

// The length of the evaluated curves by a polyline of n chords: the
// reference the tables are held to.
double polylineLength(const QVSplinePath& path, int n)
{
    double length = 0;
    double ax = 0, ay = 0, az = 0;
    const double p0 = path.getStartParameter(), p1 = path.getEndParameter();
    path.getPoint(p0, ax, ay, az);
    for (int i = 1; i <= n; ++i) {
        double bx = 0, by = 0, bz = 0;
        path.getPoint(p0 + (p1 - p0) * i / n, bx, by, bz);
        length += std::hypot(bx - ax, by - ay, bz - az);
        ax = bx;
        ay = by;
        az = bz;
    }
    return length;
}

constexpr double kKappa = 0.5522847498307936; // quarter circle by one cubic
constexpr double kR = 100;

struct SplineCase {
    std::string name;
    std::vector<SplineKey> x, y, z;
    double length;    // expected arc length
    double tolerance; // absolute
};

std::vector<SplineCase> splineCases()
{
    const double third = 1.0 / 3;
    return {
        {"straight line in space", {{0, 0}, {1, 3}}, {{0, 0}, {1, 4}}, {{0, 0}, {1, 12}}, 13, 1e-9},
        // A spatial Bézier from (r, 0) to (0, r): handles along the axes.
        {"quarter circle",
         {{0, kR, kQVInterpolationBezier, 0, 0, third, 0}, {1, 0, kQVInterpolationBezier, -third, kKappa * kR, 0, 0}},
         {{0, 0, kQVInterpolationBezier, 0, 0, third, kKappa * kR}, {1, kR, kQVInterpolationBezier, -third, 0, 0, 0}},
         {},
         // The cubic runs 0.014 % longer than the circle's arc.
         kR * std::numbers::pi / 2,
         kR * 3e-4},
        {"zero-length segments", {{0, 0}, {1, 0}, {2, 0}, {3, 10}}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}, {}, 10, 1e-9},
        // Keys of y lie elsewhere than those of x: measured by chords.
        {"keys at other parameters", {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {2, 2}}, {}, 2 * std::sqrt(2.0), 1e-7},
        {"ease-out along a line", {{0, 0, kQVInterpolationEaseOut}, {1, 10}}, {}, {}, 10, 1e-7},
        // A constant key holds and then jumps: the jump is no travel.
        {"constant then jump", {{0, 0, kQVInterpolationConstant}, {1, 7, kQVInterpolationLinear}, {2, 9}}, {}, {},
         2, 1e-9},
    };
}

} // namespace splinepathtest

using namespace splinepathtest;

TEST(QVSplinePath, arcLengths)
{
    for (const SplineCase& c : splineCases()) {
        SCOPED_TRACE(c.name);
        const QVSplinePath path(curve(c.x), c.y.empty() ? nullptr : curve(c.y), c.z.empty() ? nullptr : curve(c.z));
        EXPECT_NEAR(path.getLength(), c.length, c.tolerance);
        // The table agrees with a fine polyline over the evaluated curves.
        if (c.name != "constant then jump") {
            EXPECT_NEAR(path.getLength(), polylineLength(path, 200000), 1e-6 * std::max(1.0, c.length));
        }
        EXPECT_DOUBLE_EQ(path.getLengthAtParameter(path.getStartParameter()), 0);
        EXPECT_DOUBLE_EQ(path.getLengthAtParameter(path.getEndParameter()), path.getLength());
    }
}

TEST(QVSplinePath, equalArcSpacingAndInverse)
{
    for (const SplineCase& c : splineCases()) {
        SCOPED_TRACE(c.name);
        const QVSplinePath path(curve(c.x), c.y.empty() ? nullptr : curve(c.y), c.z.empty() ? nullptr : curve(c.z));
        constexpr int kSteps = 64;
        double previous = path.getStartParameter();
        for (int i = 0; i <= kSteps; ++i) {
            const double d = path.getLength() * i / kSteps;
            const double p = path.getParameterAtLength(d);
            EXPECT_GE(p, previous) << "monotone at " << i;
            previous = p;
            EXPECT_NEAR(path.getLengthAtParameter(p), d, 1e-6 * std::max(1.0, c.length)) << i;
        }
    }
}

TEST(QVSplinePath, pointsAtEqualArcsAlongALine)
{
    // Ease-out moves fast, then slowly; at equal arcs the points are still
    // equally spaced along the line.
    const QVSplinePath path(curve({{0, 0, kQVInterpolationEaseOut}, {1, 10}}), nullptr, nullptr);
    for (int i = 0; i <= 10; ++i) {
        double x = 0, y = 0, z = 0;
        path.getPoint(path.getParameterAtLength(i), x, y, z);
        EXPECT_NEAR(x, i, 1e-4) << i;
    }
}

TEST(QVSplinePath, pointsAndDirectionsAtArcLengths)
{
    int withDirection = 0;
    for (const SplineCase& c : splineCases()) {
        SCOPED_TRACE(c.name);
        const QVSplinePath path(curve(c.x), c.y.empty() ? nullptr : curve(c.y), c.z.empty() ? nullptr : curve(c.z));
        const double span = path.getEndParameter() - path.getStartParameter();
        for (int i = 0; i <= 32; ++i) {
            SCOPED_TRACE(i);
            const double d = path.getLength() * i / 32;
            double parameter = -1, point[3] = {}, direction[3] = {};
            const bool has = path.getPointAtLength(d, parameter, point, direction);
            // The parameter and point are getParameterAtLength's and getPoint's.
            EXPECT_DOUBLE_EQ(parameter, path.getParameterAtLength(d));
            double x = 0, y = 0, z = 0;
            path.getPoint(parameter, x, y, z);
            EXPECT_NEAR(point[0], x, 1e-9 * std::max(1.0, c.length));
            EXPECT_NEAR(point[1], y, 1e-9 * std::max(1.0, c.length));
            EXPECT_NEAR(point[2], z, 1e-9 * std::max(1.0, c.length));
            if (!has) {
                EXPECT_EQ(direction[0] == 0 && direction[1] == 0 && direction[2] == 0, true);
                continue;
            }
            // Parallel to a short chord of the evaluated curves (forwards,
            // backwards at the end).
            const double h = 1e-6 * span;
            const bool back = parameter + h > path.getEndParameter();
            double q[3] = {};
            path.getPoint(back ? parameter - h : parameter + h, q[0], q[1], q[2]);
            double chord[3] = {q[0] - x, q[1] - y, q[2] - z};
            if (back)
                for (double& v : chord)
                    v = -v;
            const double n = std::hypot(direction[0], direction[1], direction[2]);
            const double m = std::hypot(chord[0], chord[1], chord[2]);
            ASSERT_GT(m, 0.0);
            ++withDirection;
            const double cosine = (direction[0] * chord[0] + direction[1] * chord[1] + direction[2] * chord[2]) / (n * m);
            EXPECT_NEAR(cosine, 1.0, 1e-6);
        }
    }
    EXPECT_GT(withDirection, 3 * 33) << "the spatial Bezier cases have a direction nearly everywhere";
    // Chord-measured pieces give no direction; a single point neither.
    const QVSplinePath chords(curve({{0, 0}, {1, 1}, {2, 2}}), curve({{0, 0}, {2, 2}}), nullptr);
    double parameter = 0, point[3] = {}, direction[3] = {1, 1, 1};
    EXPECT_FALSE(chords.getPointAtLength(1.0, parameter, point, direction));
    EXPECT_EQ(direction[0], 0.0);
    const QVSplinePath single(curve({{0, 4}}), nullptr, nullptr);
    EXPECT_FALSE(single.getPointAtLength(1.0, parameter, point, direction));
    EXPECT_EQ(point[0], 4.0);
}

TEST(QVSplinePath, endsAndDegeneratePaths)
{
    const QVSplinePath line(curve({{0, 0}, {2, 8}}), nullptr, nullptr);
    EXPECT_DOUBLE_EQ(line.getParameterAtLength(-1), 0);
    EXPECT_DOUBLE_EQ(line.getParameterAtLength(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(line.getParameterAtLength(100), 2);
    EXPECT_NEAR(line.getParameterAtLength(2), 0.5, 1e-12);

    const QVSplinePath point(curve({{0, 4}}), nullptr, nullptr);
    EXPECT_EQ(point.getLength(), 0);
    EXPECT_EQ(point.getParameterAtLength(1), 0);
    const QVSplinePath empty(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.getLength(), 0);
    EXPECT_EQ(empty.getTableSize(), 0u);
}

TEST(QVSplinePath, positionChannelPathOperations)
{
    QVChannelPosition3D path("Path", nullptr, 200, 0);
    double x = -1, y = -1, z = -1, p = -1;
    EXPECT_FALSE(path.getPositionReparametrizedWithRange(kCMTimeZero, 1, x, y, z, p));
    EXPECT_EQ(path.getLength(kCMTimeZero), 0);

    for (QVChannelDouble* c : {&path.getX(), &path.getY(), &path.getZ()})
        c->getCurve()->setKeyframe(param(0), 0);
    path.getX().getCurve()->setKeyframe(param(1), 30);
    path.getY().getCurve()->setKeyframe(param(1), 40);
    path.getZ().getCurve()->setKeyframe(param(1), 0);
    EXPECT_DOUBLE_EQ(path.getParametricRange(), 1);
    EXPECT_NEAR(path.getLength(kCMTimeZero), 50, 1e-9);
    ASSERT_TRUE(path.getPositionReparametrizedWithRange(kCMTimeZero, 25, x, y, z, p));
    EXPECT_NEAR(p, 0.5, 1e-12);
    EXPECT_NEAR(x, 15, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    // Beyond the path: its end.
    ASSERT_TRUE(path.getPositionReparametrizedWithRange(kCMTimeZero, 80, x, y, z, p));
    EXPECT_NEAR(x, 30, 1e-9);

    // An edit is measured anew; an unchanged path keeps its table.
    const std::shared_ptr<const QVSplinePath> before = path.getSplinePath();
    EXPECT_EQ(path.getSplinePath(), before);
    path.getX().getCurve()->setKeyframe(param(1), 0);
    EXPECT_NEAR(path.getLength(kCMTimeZero), 40, 1e-9);

    // Closing returns to the start: there and back again.
    ASSERT_TRUE(path.closeParametricCurve());
    EXPECT_DOUBLE_EQ(path.getParametricRange(), 2);
    EXPECT_NEAR(path.getLength(kCMTimeZero), 80, 1e-9);
}

// A point put between two control points lands at its place's parameter,
// the later points move up one, and a straight path stays straight; the
// binormal of each segment is kept with its starting point.
TEST(QVSplinePath, insertingAPointAndTheBinormalsOfItsSegments)
{
    QVChannelPosition3D path("Path", nullptr, 200, 0);
    double bx = 0, by = 0, bz = 0;
    path.getBinormals(param(0), bx, by, bz);
    EXPECT_EQ(bz, 1.0) << "a path without points answers the plane's normal";
    path.setBinormals(param(0), 0, 0, -1);
    path.getBinormals(param(0), bx, by, bz);
    EXPECT_EQ(bz, 1.0) << "nothing is kept for a path without points";

    for (QVChannelDouble* c : {&path.getX(), &path.getY(), &path.getZ()})
        c->getCurve()->setKeyframe(param(0), 0);
    path.getX().getCurve()->setKeyframe(param(2), 200);
    path.getY().getCurve()->setKeyframe(param(2), 0);
    path.getZ().getCurve()->setKeyframe(param(2), 0);
    // The second segment's binormal flipped before the insertion.
    path.getX().getCurve()->setKeyframe(param(3), 300);
    path.getY().getCurve()->setKeyframe(param(3), 0);
    path.getZ().getCurve()->setKeyframe(param(3), 0);
    path.setBinormals(param(2.5), 0, 0, -1);

    EXPECT_EQ(path.insertBezierPoint(param(1), 100, 0, 0), 1);
    const std::vector<QVKeyframe> xs = path.getX().getCurve()->getKeyframes();
    ASSERT_EQ(xs.size(), 4u);
    const double expected[] = {0, 100, 200, 300};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(xs[i].time), static_cast<double>(i));
        EXPECT_DOUBLE_EQ(xs[i].value, expected[i]);
    }
    double x = 0, y = 0, z = 0;
    path.getSplinePath()->getPoint(0.5, x, y, z);
    EXPECT_NEAR(y, 0, 1e-9);
    path.getSplinePath()->getPoint(1.5, x, y, z);
    EXPECT_NEAR(y, 0, 1e-9);
    // Between parameters: after the points before it, at their count.
    EXPECT_EQ(path.insertBezierPoint(param(0.25), 50, 10, 0), 1);
    EXPECT_EQ(path.getX().getNumberOfKeyframes(), 5u);
    EXPECT_EQ(path.insertBezierPoint(param(std::nan("")), 0, 0, 0), -1);
    EXPECT_EQ(path.getX().getNumberOfKeyframes(), 5u);

    // The flipped segment moved with its point (now the fourth, from 3 to
    // 4); the others answer the default; a copy keeps them.
    path.getBinormals(param(3.5), bx, by, bz);
    EXPECT_EQ(bz, -1.0);
    path.getBinormals(param(2.5), bx, by, bz);
    EXPECT_EQ(bz, 1.0);
    path.getBinormals(param(9), bx, by, bz);
    EXPECT_EQ(bz, 1.0) << "beyond the path: the last point's";
    const std::unique_ptr<QVChannelBase> copy(path.clone());
    static_cast<QVChannelPosition3D&>(*copy).getBinormals(param(3.5), bx, by, bz);
    EXPECT_EQ(bz, -1.0);
    path.setBinormals(param(3.5), 0, 0, std::nan(""));
    path.getBinormals(param(3.5), bx, by, bz);
    EXPECT_EQ(bz, -1.0) << "a vector that is not finite is refused";
}

TEST(QVSplinePath, measuredOnEvaluationThreadsWhileTheMainThreadEdits)
{
    // A line 0 → 30 on X whose end the main thread moves between 30 and 60:
    // every length read is one of the two, every point lies on the line.
    QVChannelPosition3D path("Path", nullptr, 200, 0);
    for (QVChannelDouble* c : {&path.getX(), &path.getY(), &path.getZ()})
        c->getCurve()->setKeyframe(param(0), 0);
    path.getX().getCurve()->setKeyframe(param(1), 30);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const double length = path.getLength(kCMTimeZero);
                if (std::fabs(length - 30) > 1e-9 && std::fabs(length - 60) > 1e-9)
                    ++bad;
                double x = 0, y = 0, z = 0, p = 0;
                if (path.getPositionReparametrizedWithRange(kCMTimeZero, 15, x, y, z, p) &&
                    (std::fabs(x - 15) > 1e-9 || y != 0 || z != 0))
                    ++bad;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        path.getX().getCurve()->setKeyframe(param(1), (i % 2) ? 30 : 60);
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}
