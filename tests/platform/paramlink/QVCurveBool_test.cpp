/*
 * Checks how a boolean curve turns defaults and key values into 0 or 1. The first two tests follow
 * a default from the constructor or the setter to the stored and the evaluated value, through
 * snapshots and copies too. The last two call getValue with a caller's default or with a context
 * pointer, on boolean and on other curves, to show which default answers when no enabled key does.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurvePercent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using channeltest::sec;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(QVCurveBool, BuiltDefaultIsKeptWithinTheLimitsAndRuledOutside)
{
    // A default built inside 0..1 is stored as given and becomes 0 or 1 when evaluated: 0.5 is
    // stored as 0.5 and reads 1. Outside the limits the rule is applied at once, before any
    // clamping, so -0.5 is stored as 1 and not as 0.
    struct Case {
        double built;
        double stored;
        double evaluated;
    };
    const Case cases[] = {
        {0.5, 0.5, 1}, {0.00000005, 0.00000005, 0}, {0, 0, 0}, {1, 1, 1},
        {-0.5, 1, 1},  {-0.00000005, 0, 0},         {2, 1, 1}, {kNaN, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.built);
        QVCurveBool curve(c.built);
        EXPECT_EQ(curve.getDefaultValue(), c.stored);
        EXPECT_EQ(curve.getValue(sec(1)), c.evaluated);
        EXPECT_EQ(QVCurve::evaluate(*curve.snapshot(), sec(1)), c.evaluated);
        // Copies keep the default as built.
        std::unique_ptr<QVCurve> copy(curve.getCurveWorkingCopy());
        EXPECT_EQ(copy->getDefaultValue(), c.stored);
        std::unique_ptr<QVCurve> clone(curve.cloneCurve());
        EXPECT_EQ(clone->getValue(sec(1)), c.evaluated);
    }
}

TEST(QVCurveBool, DefaultsSetLaterAreStoredAsTheRuleSays)
{
    // Unlike the constructor, the setter stores the ruled value even inside the limits: 0.25
    // becomes 1.
    QVCurveBool curve(0.5);
    curve.setDefaultValue(0.25);
    EXPECT_EQ(curve.getDefaultValue(), 1);
    curve.setDefaultValue(-0.00000005);
    EXPECT_EQ(curve.getDefaultValue(), 0);
}

TEST(QVCurveBool, BothFormsApplyTheRule)
{
    struct Case {
        const char* what;
        double keyValue; // NaN: no key
        bool keyEnabled;
        double callerDefault;
        double withDefault;
        double withContext;
    };
    const Case cases[] = {
        {"no keys, default 0.5", kNaN, true, 0.5, 1, 0},
        {"no keys, default -0.5", kNaN, true, -0.5, 1, 0},
        {"no keys, default 5e-8", kNaN, true, 0.00000005, 0, 0},
        {"no keys, default NaN", kNaN, true, kNaN, 1, 0},
        {"a key on, default 0", 1, true, 0.0, 1, 1},
        {"a key off, default 1", 0, true, 1.0, 0, 0},
        {"only a disabled key, default 1", 0, false, 1.0, 1, 0},
    };
    int context = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVCurveBool curve;
        if (!std::isnan(c.keyValue)) {
            // The key is read back by its handle, changed and stored again, since this setKeyframe
            // form takes no enabled flag.
            const std::uint64_t handle = curve.setKeyframe(sec(1), c.keyValue);
            QVKeyframe key;
            ASSERT_TRUE(curve.getKeyframe(handle, key));
            key.enabled = c.keyEnabled;
            ASSERT_TRUE(curve.setKeyframe(key));
        }
        // Through the base class, as channels and chains call them.
        const QVCurve& base = curve;
        EXPECT_EQ(base.getValue(sec(2), c.callerDefault), c.withDefault);
        // The pointer overload ignores callerDefault; without enabled keys it answers the curve's
        // own default, here 0.
        EXPECT_EQ(base.getValue(sec(2), static_cast<const void*>(&context)), c.withContext);
        EXPECT_EQ(base.getValue(sec(2), nullptr), c.withContext);
    }
}

TEST(QVCurve, DefaultOfTheCallerStandsInOnlyWithoutEnabledKeys)
{
    // The curve's own default is 2, so 3.5 can come from the caller alone.
    QVCurveDouble curve(2);
    EXPECT_EQ(curve.getValue(sec(1), 3.5), 3.5);
    EXPECT_EQ(curve.getValue(sec(1), nullptr), 2);
    curve.setKeyframe(sec(0), 10);
    EXPECT_EQ(curve.getValue(sec(1), 3.5), 10);
    EXPECT_EQ(curve.getValue(sec(1), nullptr), 10);

    QVCurvePercent percent(0.5);
    EXPECT_EQ(percent.getValue(sec(0), 2.0), 1) << "the caller's default meets the limits";
}

} // namespace
