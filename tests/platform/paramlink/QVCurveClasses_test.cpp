/*
 * Runs the same checks over six curve classes from one table, and then looks closer at the boolean
 * one. The table pairs a factory with the expected limits, step and settings, and the tests build
 * fresh curves from it. They compare settings, the spline state shared within a class, and the
 * class and keys of copies. The remaining tests cover the threshold that makes 0 or 1 of a value,
 * for defaults, keys and blended segments.
 */
#include <paramlink/QVCurveAngle.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVSplineState.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One row holds a factory and what a new curve from it must report. make returns a new object that
// its caller owns, so the tests wrap it at once. A class added to the table is covered by each
// test that loops over it.
struct ClassCase {
    const char* name;
    std::function<QVCurve*()> make;
    double minimum;
    double maximum;
    double step;
    bool keyframable;
    std::uint32_t interpolation;  // given to new keys
    bool boolean;
};

const std::vector<ClassCase>& classes()
{
    // Built on first use and then shared, so the reference returned stays valid for the whole run.
    static const std::vector<ClassCase> table = {
        {"QVCurveDouble", [] { return new QVCurveDouble; }, -1.7976931348623157e308, 1.7976931348623157e308, 0.01,
         true, kQVInterpolationLinear, false},
        {"QVCurvePercent", [] { return new QVCurvePercent; }, 0, 1, 0.0001, true, kQVInterpolationLinear, false},
        {"QVCurveAngle", [] { return new QVCurveAngle; }, -1.7976931348623157e308, 1.7976931348623157e308,
         0.00017453292519943296, true, kQVInterpolationLinear, false},
        {"QVCurveInt", [] { return new QVCurveInt; }, 0, 4294967295.0, 1, true, kQVInterpolationLinear, false},
        {"QVCurveEnum", [] { return new QVCurveEnum; }, 0, 4294967295.0, 1, false, kQVInterpolationConstant, false},
        {"QVCurveBool", [] { return new QVCurveBool; }, 0, 1, 1, true, kQVInterpolationConstant, true},
    };
    return table;
}

TEST(QVCurveClasses, LimitsStepsAndSettings)
{
    for (const ClassCase& c : classes()) {
        std::unique_ptr<QVCurve> curve(c.make());
        EXPECT_EQ(curve->getMinimum(), c.minimum) << c.name;
        EXPECT_EQ(curve->getMaximum(), c.maximum) << c.name;
        EXPECT_EQ(curve->getStep(), c.step) << c.name;
        EXPECT_EQ(curve->getDefaultValue(), 0) << c.name;
        EXPECT_EQ(curve->isCurveKeyframable(), c.keyframable) << c.name;
        EXPECT_EQ(curve->getInterpolation(), c.interpolation) << c.name;
        EXPECT_FALSE(curve->isSpline()) << c.name;
        EXPECT_EQ(curve->isCurveBoolean(), c.boolean) << c.name;
        EXPECT_TRUE(curve->supportsAssignmentOperator()) << c.name;
        // Stops the test on null, because the next line follows the pointer.
        ASSERT_NE(curve->getSplineState(), nullptr) << c.name;
        EXPECT_STREQ(curve->getSplineState()->getCurveClassName(), c.name);
    }
}

TEST(QVCurveClasses, OneSplineStatePerClassSharedByItsCurvesAndCopies)
{
    // A set keeps distinct pointers, so its size equals the number of classes only if no two
    // classes share a state.
    std::set<QVSplineState*> states;
    for (const ClassCase& c : classes()) {
        std::unique_ptr<QVCurve> a(c.make());
        std::unique_ptr<QVCurve> b(c.make());
        std::unique_ptr<QVCurve> copy(a->cloneCurve());
        EXPECT_EQ(a->getSplineState(), b->getSplineState()) << c.name;
        EXPECT_EQ(copy->getSplineState(), a->getSplineState()) << c.name;
        states.insert(a->getSplineState());
    }
    EXPECT_EQ(states.size(), classes().size());
}

TEST(QVCurveClasses, FirstConstructionOnManyThreadsMakesOneState)
{
    // Run alone (as ctest runs each test), these are the first angle curves
    // of the process.
    std::vector<QVSplineState*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes its own element, so no lock
    // is needed. The temporary curve is gone after the statement, while the class's state must
    // remain.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = QVCurveAngle().getSplineState(); });
    for (std::thread& t : threads)
        t.join();
    for (QVSplineState* s : seen)
        EXPECT_EQ(s, QVCurveAngle::classSplineState());
}

TEST(QVCurveClasses, ClonesKeepTheirClass)
{
    for (const ClassCase& c : classes()) {
        std::unique_ptr<QVCurve> curve(c.make());
        curve->setKeyframe(CMTimeMake(1, 1), 1);
        std::unique_ptr<QVCurve> copy(curve->getCurveWorkingCopy());
        // typeid on a reference to a polymorphic object gives its real class, so a copy made as a
        // plain base curve would show up here.
        const QVCurve& copyRef = *copy;
        const QVCurve& curveRef = *curve;
        EXPECT_EQ(typeid(copyRef), typeid(curveRef)) << c.name;
        EXPECT_TRUE(copy->isWorkingCopy());
        EXPECT_EQ(copy->getKeyframes(), curve->getKeyframes()) << c.name;
        EXPECT_EQ(copy->isCurveKeyframable(), c.keyframable) << c.name;
    }
}

TEST(QVCurveBool, ThresholdOfTheValue)
{
    struct Case {
        double value;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sign does not matter, and the threshold lies above 5e-8 and no higher than 1e-7, which
    // already reads 1. Negative values show that the rule comes before the limits: clamping -0.5
    // to 0..1 first would give 0, not 1.
    for (const Case& c : std::vector<Case>{{0.00000005, 0},
                                           {-0.00000005, 0},
                                           {0, 0},
                                           {1e-7, 1},
                                           {-1e-7, 1},
                                           {0.5, 1},
                                           {-0.5, 1},
                                           {1, 1},
                                           {7, 1},
                                           {nan, 1}}) {
        EXPECT_EQ(QVCurveBool::toBoolean(c.value), c.expected) << c.value;
        // Through a curve: as the default, as a key value, and evaluated.
        QVCurveBool byDefault(c.value);
        EXPECT_EQ(byDefault.getValue(CMTimeMake(0, 1)), c.expected) << c.value;
        QVCurveBool byKey;
        byKey.setKeyframe(CMTimeMake(1, 1), c.value);
        // At 3 s the single key at 1 s is held, so this reads the key's value away from its own
        // time.
        EXPECT_EQ(byKey.getValue(CMTimeMake(3, 1)), c.expected) << c.value;
        EXPECT_EQ(QVCurve::evaluate(*byKey.snapshot(), CMTimeMake(1, 1)), c.expected) << c.value;
    }
}

TEST(QVCurveBool, BlendedKeysStillAnswerZeroOrOne)
{
    // Keys made linear on purpose: halfway between 0 and 1 is 0.5, which reads 1.
    QVCurveBool curve;
    // Must come before the keys, which take the code current when they are set.
    curve.setInterpolation(kQVInterpolationLinear);
    curve.setKeyframe(CMTimeMake(0, 1), 0);
    curve.setKeyframe(CMTimeMake(2, 1), 1);
    EXPECT_EQ(curve.getValue(CMTimeMake(0, 1)), 0);
    EXPECT_EQ(curve.getValue(CMTimeMake(1, 1)), 1);
    // Constant by default: 0 until the second key.
    QVCurveBool held;
    held.setKeyframe(CMTimeMake(0, 1), 0);
    held.setKeyframe(CMTimeMake(2, 1), 1);
    // The same keys and time gave 1 when linear; here the first key is held, so the 0.5 that would
    // read 1 never arises.
    EXPECT_EQ(held.getValue(CMTimeMake(1, 1)), 0);
}

}  // namespace
