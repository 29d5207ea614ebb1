#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

struct Key {
    double t;
    double v;
    std::uint32_t code = kQVInterpolationLinear;
};

CMTime at(double seconds) { return CMTimeMakeWithSeconds(seconds, 600); }

QVKeyframe makeKey(const Key& k)
{
    QVKeyframe key;
    key.time = at(k.t);
    key.value = k.v;
    key.interpolation = k.code;
    return key;
}

void setKeys(QVCurve& curve, const std::vector<Key>& keys)
{
    std::vector<QVKeyframe> out;
    for (const Key& k : keys)
        out.push_back(makeKey(k));
    curve.setKeyframes(out);
}

struct Probe {
    double t;
    double expected;
};

void expectValues(const QVCurve& curve, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes)
        EXPECT_NEAR(curve.getValue(at(p.t)), p.expected, 1e-9) << "at t = " << p.t;
}

// ---- Interpolation codes, at, between, before and after keys --------------

struct CodeCase {
    const char* name;
    std::vector<Key> keys;
    std::vector<Probe> probes;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class Interpolation : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Interpolation, MatchesHandComputedValues)
{
    QVCurveDouble curve;
    setKeys(curve, GetParam().keys);
    expectValues(curve, GetParam().probes);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Interpolation,
    ::testing::Values(
        // Holds key i's value until key i+1, which takes over at its time.
        CodeCase{"Constant",
                 {{1, 10, kQVInterpolationConstant}, {3, 20, kQVInterpolationConstant}},
                 {{0, 10}, {1, 10}, {2, 10}, {2.99, 10}, {3, 20}, {4, 20}}},
        CodeCase{"Linear",
                 {{1, 10}, {3, 20}},
                 {{0, 10}, {1, 10}, {2, 15}, {2.5, 17.5}, {3, 20}, {9, 20}}},
        // a + (b − a)·u²
        CodeCase{"EaseIn",
                 {{0, 0, kQVInterpolationEaseIn}, {2, 10}},
                 {{0, 0}, {0.5, 0.625}, {1, 2.5}, {1.5, 5.625}, {2, 10}}},
        // a + (b − a)·(1 − e^{−4u}) / (1 − e^{−4}); at u = ½ that is 10 / (1 + e^{−2}).
        CodeCase{"EaseOut",
                 {{0, 0, kQVInterpolationEaseOut}, {2, 10}},
                 {{0, 0}, {0.5, 6.439142598879723}, {1, 8.807970779778824}, {1.5, 9.679413967199151}, {2, 10}}},
        // Keys (0,0), (1,1), (2,0): slopes 1, 0, −1; the Hermite midpoints are
        // 0.5 + 0.125 = 0.625 on both sides.
        CodeCase{"CatmullRom",
                 {{0, 0, kQVInterpolationBSpline}, {1, 1, kQVInterpolationBSpline}, {2, 0}},
                 {{0, 0}, {0.5, 0.625}, {1, 1}, {1.5, 0.625}, {2, 0}}},
        // Uneven spacing: the middle key's slope is (0 − 0) / 3 = 0, the last
        // key's (0 − 1) / 2; midway through the second segment
        // 0.5·1 + (−0.125)·2·(−0.5) = 0.625.
        CodeCase{"CatmullRomUneven",
                 {{0, 0, kQVInterpolationBSpline}, {1, 1, kQVInterpolationBSpline}, {3, 0}},
                 {{1, 1}, {2, 0.625}, {3, 0}}},
        // Bézier without tangents: the same as the Catmull–Rom segment.
        CodeCase{"BezierDefaultTangents",
                 {{0, 0, kQVInterpolationBezier}, {1, 1, kQVInterpolationBezier}, {2, 0}},
                 {{0.5, 0.625}, {1, 1}, {1.5, 0.625}}},
        // Uniform B-spline over the values 0, 1, 0 with reflected phantoms −1
        // and −1: u = ½ of the first segment gives (−1·⅛ + 1·2.875) / 6; the
        // middle key is approximated by (0 + 4 + 0) / 6; the ends are met.
        CodeCase{"LegacyBSpline",
                 {{0, 0, kQVInterpolationLegacyBSpline}, {1, 1, kQVInterpolationLegacyBSpline}, {2, 0}},
                 {{0, 0}, {0.5, 2.75 / 6}, {1, 4.0 / 6}, {1.5, 2.75 / 6}, {2, 0}}},
        // Two keys: the reflected phantoms make the B-spline a straight line.
        CodeCase{"LegacyBSplineTwoKeys",
                 {{0, 0, kQVInterpolationLegacyBSpline}, {4, 8}},
                 {{1, 2}, {2, 4}, {3, 6}}},
        // Reserved codes evaluate as linear.
        CodeCase{"ReservedCode", {{0, 0, 3}, {2, 10}}, {{0.5, 2.5}, {1, 5}}}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

TEST(InterpolationBezier, ExplicitTangentsWithLinearTime)
{
    // Control points in time 0, 1, 2, 3 (linear, s = t / 3), in value 0, 6, 3, 3:
    // s = ½ gives (3·6 + 3·3 + 3) / 8 = 3.75; s = ⅓ gives 8/3 + 2/3 + 1/9 = 31/9.
    QVCurveDouble curve;
    QVKeyframe a = makeKey({0, 0, kQVInterpolationBezier});
    a.outTangentTime = 1;
    a.outTangentValue = 6;
    QVKeyframe b = makeKey({3, 3});
    b.inTangentTime = -1;
    b.inTangentValue = 0;
    curve.setKeyframes({a, b});
    expectValues(curve, {{0, 0}, {1, 31.0 / 9}, {1.5, 3.75}, {3, 3}});
}

TEST(InterpolationBezier, SolvesANonLinearTimePolynomial)
{
    // Time control points 0, 0.9, 0.9, 1 and values 0, 0, 1, 1. At s = ½:
    // time (2.7 + 2.7 + 1) / 8 = 0.8, value ½. At s = ¼: time 0.521875,
    // value 3·0.75·0.0625 + 0.015625 = 0.15625.
    QVCurveDouble curve;
    QVKeyframe a = makeKey({0, 0, kQVInterpolationBezier});
    a.outTangentTime = 0.9;
    a.outTangentValue = 0;
    QVKeyframe b = makeKey({1, 1});
    b.inTangentTime = -0.1;
    b.inTangentValue = 0;
    curve.setKeyframes({a, b});
    QVCurveData data = *curve.snapshot();
    EXPECT_NEAR(data.valueAtSeconds(0.8), 0.5, 1e-9);
    EXPECT_NEAR(data.valueAtSeconds(0.521875), 0.15625, 1e-9);
}

TEST(InterpolationBezier, TangentsBeyondTheSegmentKeepTheirDirection)
{
    // An out tangent (4, 4) on a segment of 1 s is cut to (1, 1); with the
    // in tangent (−1, 0) the time points are 0, 1, 0, 1 and the curve is
    // symmetric about its middle: ½ at t = ½.
    QVCurveDouble curve;
    QVKeyframe a = makeKey({0, 0, kQVInterpolationBezier});
    a.outTangentTime = 4;
    a.outTangentValue = 4;
    QVKeyframe b = makeKey({1, 2});
    b.inTangentTime = -1;
    b.inTangentValue = 0;
    curve.setKeyframes({a, b});
    // Values 0, 1, 2, 2 at s = ½ (t = ½): (3 + 6 + 2) / 8.
    EXPECT_NEAR(curve.getValue(at(0.5)), 11.0 / 8, 1e-9);
}

// ---- Extrapolation --------------------------------------------------------

struct ExtrapolationCase {
    const char* name;
    std::uint32_t code;
    std::vector<Probe> probes;
};

void PrintTo(const ExtrapolationCase& c, std::ostream* os) { *os << c.name; }

class Extrapolation : public ::testing::TestWithParam<ExtrapolationCase> {};

TEST_P(Extrapolation, OnBothSidesOfLinearKeys)
{
    // Keys (1, 10) and (3, 20): span 2 s, slope 5 per second, rise 10.
    QVCurveDouble curve;
    setKeys(curve, {{1, 10}, {3, 20}});
    curve.setExtrapolation(GetParam().code, 0);
    curve.setExtrapolation(GetParam().code, 1);
    EXPECT_EQ(curve.getExtrapolation(0), GetParam().code);
    EXPECT_EQ(curve.getExtrapolation(1), GetParam().code);
    expectValues(curve, GetParam().probes);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Extrapolation,
    ::testing::Values(
        ExtrapolationCase{"Hold", kQVExtrapolationHold, {{-5, 10}, {0, 10}, {4, 20}, {100, 20}}},
        ExtrapolationCase{"Linear", kQVExtrapolationLinear, {{-1, 0}, {0, 5}, {4, 25}, {5, 30}}},
        ExtrapolationCase{"Repeat", kQVExtrapolationRepeat, {{0, 15}, {0.5, 17.5}, {4, 15}, {5, 10}, {6.5, 17.5}}},
        ExtrapolationCase{"PingPong", kQVExtrapolationPingPong,
                          {{0.5, 12.5}, {-1, 20}, {3.5, 17.5}, {4, 15}, {5, 10}, {5.5, 12.5}}},
        ExtrapolationCase{"ProgressiveRepeat", kQVExtrapolationProgressiveRepeat,
                          {{0, 5}, {0.5, 7.5}, {-1, 0}, {4, 25}, {5, 30}, {6, 35}}}),
    [](const ::testing::TestParamInfo<ExtrapolationCase>& info) { return info.param.name; });

TEST(ExtrapolationSides, BeforeAndAfterAreIndependent)
{
    QVCurveDouble curve;
    setKeys(curve, {{1, 10}, {3, 20}});
    curve.setExtrapolation(kQVExtrapolationLinear, 0);
    curve.setExtrapolation(kQVExtrapolationRepeat, 1);
    expectValues(curve, {{0, 5}, {4, 15}});
    // Unknown codes and sides are ignored.
    curve.setExtrapolation(9, 1);
    curve.setExtrapolation(kQVExtrapolationHold, 2);
    EXPECT_EQ(curve.getExtrapolation(1), kQVExtrapolationRepeat);
}

TEST(ExtrapolationSlope, FollowsTheEndSegmentsShape)
{
    // Ease-out end slope: 5·4·e^{−4} / (1 − e^{−4}); start slope 5·4 / (1 − e^{−4}).
    QVCurveDouble easeOut;
    setKeys(easeOut, {{0, 0, kQVInterpolationEaseOut}, {2, 10}});
    easeOut.setExtrapolation(kQVExtrapolationLinear, 0);
    easeOut.setExtrapolation(kQVExtrapolationLinear, 1);
    expectValues(easeOut, {{3, 10.373147207275482}, {-1, -20.373147207275483}});

    // Ease in starts flat and ends at twice the secant.
    QVCurveDouble easeIn;
    setKeys(easeIn, {{0, 0, kQVInterpolationEaseIn}, {2, 10}});
    easeIn.setExtrapolation(kQVExtrapolationLinear, 0);
    easeIn.setExtrapolation(kQVExtrapolationLinear, 1);
    expectValues(easeIn, {{-1, 0}, {3, 20}});

    // A constant segment has no slope.
    QVCurveDouble constant;
    setKeys(constant, {{0, 0, kQVInterpolationConstant}, {2, 10, kQVInterpolationConstant}});
    constant.setExtrapolation(kQVExtrapolationLinear, 0);
    constant.setExtrapolation(kQVExtrapolationLinear, 1);
    expectValues(constant, {{-1, 0}, {3, 10}});

    // Bézier: along the tangents, (1, 2) out of the first key, (−1, −4) into the last.
    QVCurveDouble bezier;
    QVKeyframe a = makeKey({0, 0, kQVInterpolationBezier});
    a.outTangentTime = 1;
    a.outTangentValue = 2;
    QVKeyframe b = makeKey({3, 3});
    b.inTangentTime = -1;
    b.inTangentValue = -4;
    bezier.setKeyframes({a, b});
    bezier.setExtrapolation(kQVExtrapolationLinear, 0);
    bezier.setExtrapolation(kQVExtrapolationLinear, 1);
    expectValues(bezier, {{-1, -2}, {4, 7}});
}

// ---- Keys that do not take part, limits, odd times -------------------------

TEST(Evaluation, EdgeCases)
{
    QVCurveDouble noKeys(7);
    EXPECT_EQ(noKeys.getValue(at(3)), 7);

    // One key holds everywhere, whatever the extrapolation.
    QVCurveDouble one;
    setKeys(one, {{2, 4}});
    one.setExtrapolation(kQVExtrapolationLinear, 0);
    one.setExtrapolation(kQVExtrapolationProgressiveRepeat, 1);
    expectValues(one, {{-10, 4}, {2, 4}, {10, 4}});

    // Disabled keys are skipped.
    QVCurveDouble disabled;
    std::vector<QVKeyframe> keys = {makeKey({0, 0}), makeKey({1, 100}), makeKey({2, 10})};
    keys[1].enabled = false;
    disabled.setKeyframes(keys);
    expectValues(disabled, {{1, 5}, {2, 10}});

    // All keys disabled: the default.
    keys[0].enabled = keys[2].enabled = false;
    QVCurveDouble none(3);
    none.setKeyframes(keys);
    EXPECT_EQ(none.getValue(at(1)), 3);

    // A stepped curve holds each key whatever its code.
    QVCurveDouble stepped;
    setKeys(stepped, {{0, 0}, {2, 10, kQVInterpolationBezier}, {4, 0}});
    stepped.setStepped(true);
    expectValues(stepped, {{1, 0}, {2, 10}, {3.9, 10}, {4, 0}});

    // Not-a-number times count as time zero; infinite times extrapolate.
    QVCurveDouble odd;
    setKeys(odd, {{-1, 0}, {1, 10}});
    odd.setExtrapolation(kQVExtrapolationRepeat, 1);
    EXPECT_NEAR(odd.getValue(kCMTimeInvalid), 5, 1e-9);
    EXPECT_NEAR(odd.getValue(kCMTimeIndefinite), 5, 1e-9);
    EXPECT_EQ(odd.getValue(kCMTimeNegativeInfinity), 0);
    EXPECT_EQ(odd.getValue(kCMTimePositiveInfinity), 10);
}

TEST(Evaluation, ResultsStayWithinTheLimits)
{
    // Linear extrapolation and a Bézier overshoot of a percent curve.
    QVCurvePercent percent;
    setKeys(percent, {{0, 0}, {1, 1}});
    percent.setExtrapolation(kQVExtrapolationLinear, 0);
    percent.setExtrapolation(kQVExtrapolationLinear, 1);
    expectValues(percent, {{-1, 0}, {0.5, 0.5}, {2, 1}});

    QVCurvePercent overshoot;
    QVKeyframe a = makeKey({0, 0, kQVInterpolationBezier});
    a.outTangentTime = 0.3;
    a.outTangentValue = 3;
    overshoot.setKeyframes({a, makeKey({1, 1})});
    for (double t = 0; t <= 1; t += 0.05) {
        const double v = overshoot.getValue(at(t));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

}  // namespace
