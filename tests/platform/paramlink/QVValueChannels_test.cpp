/*
 * Checks that value channels leave construction, copying and their factories with the right curve,
 * records and values. A channel points at two records: an implementation record, holding the
 * default value and a curve prototype, and a display record, holding slider range, steps, scale
 * and unit suffix. Many checks compare those pointers rather than their contents, because channels
 * of one class share their records unless the caller supplies others. Three tests loop over a
 * table with one row per class, which pairs a builder and a factory accessor with hand-written
 * numbers. The remaining tests build channels directly to cover default arguments, conversions,
 * limits and supplied records.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelAspectRatio.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelTimecode.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelUnitConstants.h>
#include <paramlink/QVCurveAngle.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <typeinfo>

namespace {

using channeltest::sec;

// The limits are compared with EXPECT_EQ, so these must be the exact largest finite double and the
// largest finite float widened to double. A shortened literal would fail.
constexpr double kDblMax = 1.7976931348623157e308;
constexpr double kFltMax = 3.4028234663852886e38;

// One row per value-channel class: how to make one without a default, and
// every value its construction must give it.
struct Kind {
    const char* name;
    std::function<QVChannel*(QVChannelFolder*)> make;
    std::function<QVChannelFactory*()> factory;
    KWUUID classID;
    // A reference is enough because type_info objects live until the program ends. It makes a row
    // copyable but not assignable, which is all that filling the vector needs.
    const std::type_info& curveType;
    // These limits belong to the curve and bound the stored value. The slider limits below are
    // separate and may be narrower: for Uint16 the curve ends at 4294967295 while the slider ends
    // at 65535.
    double curveMin, curveMax, curveStep;
    double defaultValue;
    std::uint32_t implOptions;
    double sliderMin, sliderMax, coarse, fine, displayScale;
    const char* suffix;
    bool keyframable;
};

// T appears in no parameter, so a row has to name its class explicitly. That one name selects both
// the constructor and the factory, which keeps the two from drifting apart within a row.
template <class T>
Kind kind(const char* name, KWUUID id, const std::type_info& curve, double curveMin, double curveMax, double step,
          double def, std::uint32_t options, double sMin, double sMax, double coarse, double fine, double scale,
          const char* suffix, bool keyframable)
{
    // The ID 7 and the flags 0x10 are repeated as expected values in the construction test, so
    // change them together. A channel made with a null parent belongs to the caller, and the tests
    // hold it in a unique_ptr. One made inside a folder is never deleted by the tests.
    auto make = [](QVChannelFolder* parent) -> QVChannel* { return new T("Channel", parent, 7, 0x10); };
    auto factory = [] { return QVChannelFactoryFor<T>::getInstance(); };
    // The fields are filled by position, and most are doubles, so swapping two neighbours still
    // compiles and only shows up as a wrong expectation. Keep this order equal to the declaration
    // order in Kind.
    return Kind{name,    make, factory, id,     curve, curveMin, curveMax, step,       def,
                options, sMin, sMax,    coarse, fine,  scale,    suffix,   keyframable};
}

const std::vector<Kind>& kinds()
{
    // Built on the first call and then shared by the tests. Expected numbers are in stored units,
    // and the display scale converts them: a percent runs from 0 to 1 with scale 100, so its fine
    // step of 0.0001 is 0.01 on display. Angles are stored in radians with scale 180/pi, so the
    // coarse step of 0.01745... is one degree and the fine step a hundredth of one.
    static const std::vector<Kind> table = {
        kind<QVChannelDouble>("Double", QVFactoryIDs::kChannelDouble, typeid(QVCurveDouble), -kDblMax, kDblMax, 0.01, 0,
                              1, 0, 100, 1, 0.01, 1, "", true),
        kind<QVChannelPercent>("Percent", QVFactoryIDs::kChannelPercent, typeid(QVCurvePercent), 0, 1, 0.0001, 0, 1, 0,
                               1, 0.01, 0.0001, 100, "%", true),
        kind<QVChannelAngle>("Angle", QVFactoryIDs::kChannelAngle, typeid(QVCurveAngle), -kDblMax, kDblMax,
                             0.00017453292519943296, 0, 1, -kFltMax, kFltMax, 0.017453292519943295,
                             0.00017453292519943296, 57.29577951308232, "\u00B0", true),
        kind<QVChannelUint32>("Uint32", QVFactoryIDs::kChannelUint32, typeid(QVCurveInt), 0, 4294967295.0, 1, 0, 1, 0,
                              4294967295.0, 1, 1, 1, "", true),
        kind<QVChannelUint16>("Uint16", QVFactoryIDs::kChannelUint16, typeid(QVCurveInt), 0, 4294967295.0, 1, 0, 1, 0,
                              65535, 1, 1, 1, "", true),
        kind<QVChannelDecibel>("Decibel", QVFactoryIDs::kChannelDecibel, typeid(QVCurveDouble), -kDblMax, kDblMax, 0.01,
                               0, 1, 0, 4, 1, 0.1, 1, "dB", true),
        kind<QVChannelSeed>("Seed", QVFactoryIDs::kChannelSeed, typeid(QVCurveEnum), 0, 4294967295.0, 1, 0, 0, 0,
                            4294967295.0, 1, 1, 1, "", false),
        kind<QVChannelAspectRatio>("AspectRatio", QVFactoryIDs::kChannelAspectRatio, typeid(QVCurveDouble), -kDblMax,
                                   kDblMax, 0.01, 1, 0, 0, 3, 0.0001, 0.1, 1, "", true),
        kind<QVChannelAspectRatioFootage>("AspectRatioFootage", QVFactoryIDs::kChannelAspectRatioFootage,
                                          typeid(QVCurveDouble), -kDblMax, kDblMax, 0.01, 1, 0, 0, 3, 0.0001, 0.1, 1,
                                          "", true),
        kind<QVChannelGammaFootage>("GammaFootage", QVFactoryIDs::kChannelGammaFootage, typeid(QVCurveDouble), -kDblMax,
                                    kDblMax, 0.01, 0, 0, 0, 3, 0.0001, 0.1, 1, "", true),
        kind<QVChannelBool>("Bool", QVFactoryIDs::kChannelBool, typeid(QVCurveBool), 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, "",
                            true),
        kind<QVChannelTimecode>("Timecode", QVFactoryIDs::kChannelTimecode, typeid(QVCurveDouble), -kDblMax, kDblMax,
                                0.01, 0, 1, -2147483648.0, 2147483647.0, 1, 1, 1, "", true),
    };
    return table;
}

// No default is passed to the constructor, so the values checked here can come only from the
// records of the class itself.
TEST(QVValueChannels, EveryClassIsBuiltWithItsCurveRecordsAndFactory)
{
    for (const Kind& k : kinds()) {
        // Adds the row name to failure messages, since the assertions are the same for all
        // classes. A failing ASSERT leaves the whole test, so later rows are not run, while a
        // failing EXPECT carries on.
        SCOPED_TRACE(k.name);
        QVChannelFolder folder(nullptr, "Folder", 1);
        QVChannel* channel = k.make(&folder);
        ASSERT_NE(channel, nullptr);

        EXPECT_EQ(channel->getParent(), &folder);
        EXPECT_EQ(channel->getID(), 7u);
        EXPECT_EQ(channel->getFlags(), 0x10u);

        // Curve.
        ASSERT_NE(channel->getCurve(), nullptr);
        // typeid needs the object behind the pointer to report the dynamic curve type. Applied to
        // the pointer itself it would only give the declared pointer type.
        const QVCurve& curve = *channel->getCurve();
        EXPECT_EQ(typeid(curve), k.curveType);
        EXPECT_EQ(channel->getMin(), k.curveMin);
        EXPECT_EQ(channel->getMax(), k.curveMax);
        EXPECT_EQ(channel->getCurve()->getStep(), k.curveStep);
        EXPECT_EQ(channel->isKeyframable(), k.keyframable);

        // Implementation record: the class's shared one, current and default.
        const QVChannelImpl* impl = channel->getImpl();
        ASSERT_NE(impl, nullptr);
        // Current and default record are the same object until something changes the channel, so
        // identity is checked and not just equal contents.
        EXPECT_EQ(channel->getDefaultImpl(), impl);
        EXPECT_EQ(impl->getDefaultValue(), k.defaultValue);
        EXPECT_EQ(impl->getOptions(), k.implOptions);
        EXPECT_TRUE(impl->getFlag());
        const auto& prototypeCurve = impl->getCurvePrototype();
        EXPECT_EQ(typeid(prototypeCurve), k.curveType);
        EXPECT_EQ(channel->getDefaultValue(), k.defaultValue);
        EXPECT_EQ(channel->getInitialValue(), k.defaultValue);
        // With no keyframes the value does not depend on time, so a moment away from zero must
        // still give the default, such as 1 for AspectRatio.
        EXPECT_EQ(channel->getValueAsDouble(sec(3)), k.defaultValue);

        // Display record.
        ASSERT_NE(channel->getInfo(), nullptr);
        EXPECT_EQ(channel->getDefaultInfo(), channel->getInfo());
        EXPECT_EQ(channel->getSliderMin(), k.sliderMin);
        EXPECT_EQ(channel->getSliderMax(), k.sliderMax);
        EXPECT_EQ(channel->getCoarseStep(), k.coarse);
        EXPECT_EQ(channel->getFineStep(), k.fine);
        EXPECT_EQ(channel->getDisplayScale(), k.displayScale);
        // The degree sign in the table is an ordinary string literal, so this comparison relies on
        // the compiler encoding such literals as UTF-8.
        EXPECT_EQ(channel->getUnitSuffix().toUTF8(), k.suffix);

        // Records are shared by every channel of the class.
        std::unique_ptr<QVChannel> second(k.make(nullptr));
        EXPECT_EQ(second->getImpl(), impl);
        EXPECT_EQ(second->getInfo(), channel->getInfo());

        // Factory: registered under the class identifier, hidden.
        QVFactory* factory = channel->getFactory();
        ASSERT_NE(factory, nullptr);
        // The factory is reached three ways: from the channel, through the template's instance and
        // by looking up the class identifier. All must lead to one object, or a lookup would
        // produce channels whose factory differs from the one they report.
        EXPECT_EQ(factory, k.factory());
        EXPECT_EQ(factory->getClassID(), k.classID);
        EXPECT_EQ(QVFactories::getInstance().findFactory(k.classID), factory);
        EXPECT_TRUE(factory->isHidden());
        EXPECT_TRUE(factory->isKindOfClass(QVFactoryIDs::kChannelBase));
    }
}

// The constructor argument must arrive unchanged in the default, the initial value and the value
// at time zero, unless the limits of the curve alter it first.
TEST(QVValueChannels, DefaultsAreTheDefaultAndTheInitialValue)
{
    struct Case {
        const char* what;
        std::function<QVChannel*()> make;
        double expected;
    };
    // Clamping uses the curve limits, not the slider's: -1 becomes 0 and a percent of 1.5 becomes
    // 1, yet 70000 stays in a Uint16 channel because 65535 is only its slider maximum. The literal
    // 0 is also a null pointer constant, so those rows check that overload resolution still picks
    // a constructor taking a value.
    const Case cases[] = {
        {"double 0.5", [] { return new QVChannelDouble(0.5, "D", nullptr, 1, 0); }, 0.5},
        {"double from int", [] { return new QVChannelDouble(-3, "D", nullptr, 1, 0); }, -3},
        {"percent", [] { return new QVChannelPercent(0.25, "P", nullptr, 1, 0); }, 0.25},
        {"angle pi/2", [] { return new QVChannelAngle(std::numbers::pi / 2, "A", nullptr, 1, 0); },
         std::numbers::pi / 2},
        {"uint32 unsigned max", [] { return new QVChannelUint32(4294967295u, "U", nullptr, 1, 0); }, 4294967295.0},
        {"uint32 int", [] { return new QVChannelUint32(12, "U", nullptr, 1, 0); }, 12},
        {"uint32 double", [] { return new QVChannelUint32(7.0, "U", nullptr, 1, 0); }, 7},
        {"uint32 negative int clamps to 0", [] { return new QVChannelUint32(-1, "U", nullptr, 1, 0); }, 0},
        {"uint16 beyond 65535 is kept", [] { return new QVChannelUint16(70000, "U", nullptr, 1, 0); }, 70000},
        {"decibel", [] { return new QVChannelDecibel(2.5, "dB", nullptr, 1, 0); }, 2.5},
        {"aspect ratio footage", [] { return new QVChannelAspectRatioFootage(0.9, "AR", nullptr, 1, 0); }, 0.9},
        {"bool on", [] { return new QVChannelBool(true, "B", nullptr, 1, 0); }, 1},
        {"percent above range clamps", [] { return new QVChannelPercent(1.5, "P", nullptr, 1, 0); }, 1},
        // Literal integers where the class takes a double or a switch.
        {"angle from 0", [] { return new QVChannelAngle(0, "A", nullptr, 1, 0); }, 0},
        {"percent from 1", [] { return new QVChannelPercent(1, "P", nullptr, 1, 0); }, 1},
        {"bool from 0", [] { return new QVChannelBool(0, "B", nullptr, 1, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QVChannel> channel(c.make());
        EXPECT_EQ(channel->getDefaultValue(), c.expected);
        EXPECT_EQ(channel->getInitialValue(), c.expected);
        EXPECT_EQ(channel->getValueAsDouble(kCMTimeZero), c.expected);
        // A default given at construction does not count as a modification, even when it was
        // clamped on the way in.
        EXPECT_FALSE(channel->isModified());
    }
}

TEST(QVValueChannels, DocumentedEdgeCases)
{
    QVChannelDouble half(0.5, "Half", nullptr, 1, 0);
    EXPECT_EQ(half.getDefaultValue(), 0.5);
    EXPECT_EQ(half.getInitialValue(), 0.5);
    // The slider range comes from the shared display record, so a default of 0.5 leaves the
    // maximum at 100.
    EXPECT_EQ(half.getSliderMax(), 100);

    QVChannelAngle angle(std::numbers::pi / 2, "Angle", nullptr, 1, 0);
    EXPECT_EQ(angle.getValueAsDouble(kCMTimeZero), std::numbers::pi / 2);
    // The stored value stays in radians, and multiplying pi/2 by the display scale gives 90. The
    // product is rounded, hence the tolerance here and exact equality on the line before.
    EXPECT_NEAR(angle.getValueAsDouble(kCMTimeZero) * angle.getDisplayScale(), 90.0, 1e-12);
    EXPECT_EQ(angle.getUnitSuffix().toUTF8(), "\u00B0");

    QVChannelUint32 big(4294967295u, "Big", nullptr, 1, 0);
    // The largest unsigned 32-bit value is exact in a double, so it survives the trip through the
    // stored value. Going through a signed 32-bit integer would lose it.
    EXPECT_EQ(big.getValueAsUint(kCMTimeZero), 4294967295u);
    EXPECT_EQ(big.getDefaultValue(), 4294967295.0);
}

TEST(QVValueChannels, TimecodeCountsWholeFramesOfAnyValue)
{
    QVChannelTimecode tc(-12.75, "Timecode", nullptr, 1, 0);
    // Rounding down would give -13 here, and rounding to nearest would turn the 1799.9 below into
    // 1800.
    EXPECT_EQ(tc.getFrameCount(kCMTimeZero), -12); // toward zero, negatives kept
    tc.setValue(kCMTimeZero, 1799.9, false);
    EXPECT_EQ(tc.getFrameCount(kCMTimeZero), 1799);
    struct Case {
        double value;
        std::int32_t frames;
    };
    // NaN counts as 0 and values outside the signed 32-bit range stop at its ends, because a plain
    // cast of such doubles is undefined in C++. The lowest value is written as -2147483647 - 1
    // since 2147483648 does not fit an int. 2147483647.5 truncates to the maximum without needing
    // the stop.
    const Case cases[] = {{std::nan(""), 0},        {1e300, 2147483647},       {-1e300, -2147483647 - 1},
                          {INFINITY, 2147483647},   {2147483647.5, 2147483647}, {-0.99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QVChannelTimecode::wholeFrames(c.value), c.frames) << c.value;
}

TEST(QVValueChannels, GivenRecordsBecomeCurrentAndDefault)
{
    // Both records are declared before the channels that point at them, so they are destroyed
    // after them. Moving them below the channels would leave dangling pointers during destruction.
    const QVChannelInfo info(-5, 5, 0.5, 0.05, 2, "px");
    const QVChannelImpl impl(new QVCurveDouble(2), 2, 0, false, -10, 10);

    QVChannelDouble withInfo("W", nullptr, 1, 0, nullptr, &info);
    EXPECT_EQ(withInfo.getInfo(), &info);
    EXPECT_EQ(withInfo.getDefaultInfo(), &info);
    EXPECT_EQ(withInfo.getSliderMax(), 5);
    EXPECT_EQ(withInfo.getUnitSuffix().toUTF8(), "px");
    // Supplying one record leaves the other on the shared one of the class, so the two can be
    // replaced independently.
    EXPECT_EQ(withInfo.getImpl(), QVChannelDouble::getSharedImpl());

    QVChannelDecibel withImpl(1.0, "I", nullptr, 1, 0, &impl, nullptr);
    EXPECT_EQ(withImpl.getImpl(), &impl);
    EXPECT_EQ(withImpl.getDefaultImpl(), &impl);
    EXPECT_EQ(withImpl.getInfo(), QVChannelDecibel::getSharedInfo());
    // The default value argument wins over the record's.
    EXPECT_EQ(withImpl.getDefaultValue(), 1.0);

    // Without a default argument the record's own default of 2 applies, unlike the channel above,
    // where 1.0 was passed along with the same record.
    QVChannelUint32 withoutDefault("N", nullptr, 1, 0, &impl, &info);
    EXPECT_EQ(withoutDefault.getDefaultValue(), 2);
    EXPECT_EQ(withoutDefault.getSliderMax(), 5);

    // A private slider change never reaches the given record; resetting to
    // the default brings the given record back.
    withInfo.setSliderMax(50);
    EXPECT_EQ(withInfo.getSliderMax(), 50);
    EXPECT_EQ(info.getSliderMax(), 5);
    withInfo.resetToDefault();
    // Comparing the address shows that the reset drops the private record, rather than copying the
    // old numbers back into it.
    EXPECT_EQ(withInfo.getInfo(), &info);

    // The factory form with records.
    QVChannelDouble fromFactory(getQVChannelDouble_FactoryBase(), "F", 9, &impl, &info);
    // This constructor takes neither parent nor flags: the channel starts without a parent and
    // with only the HUD flag set. The "| 0u" makes the expected value unsigned, like the flags.
    EXPECT_EQ(fromFactory.getParent(), nullptr);
    EXPECT_EQ(fromFactory.getFlags(), kQVChannelFlagInHUD | 0u);
    EXPECT_EQ(fromFactory.getImpl(), &impl);
    EXPECT_EQ(fromFactory.getSliderMax(), 5);
}

TEST(QVValueChannels, BooleanValuesFollowTheThreshold)
{
    struct Case {
        double set;
        double expected;
    };
    // The switch goes by distance from zero, with a threshold somewhere between 0.00000005 and
    // 0.5. If the limits were applied first, -0.5 would be clamped to 0 and read as off; the
    // expected result is 1.
    const Case cases[] = {{0.00000005, 0}, {0.5, 1}, {-0.5, 1 /* the rule comes before the limits */}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        QVChannelBool b("B", nullptr, 1, 0);
        b.setValue(kCMTimeZero, c.set);
        EXPECT_EQ(b.getValueAsDouble(kCMTimeZero), c.expected);
    }
    QVChannelBool animated("B", nullptr, 1, 0);
    ASSERT_TRUE(animated.isKeyframable());
    animated.getCurve()->setKeyframe(sec(0), 0);
    animated.getCurve()->setKeyframe(sec(2), 1);
    // Halfway between the keys a linear curve would give 0.5, which the threshold would turn into
    // 1. Reading 0 therefore shows that the first key is held until the next one.
    EXPECT_EQ(animated.getValueAsDouble(sec(1)), 0) << "keys of a switch hold their value";
    EXPECT_EQ(animated.getValueAsDouble(sec(2)), 1);
}

TEST(QVValueChannels, CopiesAndClonesKeepClassRecordsAndAnimation)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<QVChannel> original(k.make(nullptr));
        // A value of 1 differs from the default of most classes, so a clone that merely rebuilt
        // the class would be noticed. Seed is not keyframable and is compared with this constant
        // alone.
        original->setValue(kCMTimeZero, 1);
        if (original->isKeyframable()) {
            original->getCurve()->setKeyframe(sec(0), 0);
            original->getCurve()->setKeyframe(sec(1), 1);
        }
        std::unique_ptr<QVChannelBase> copy(original->clone());
        ASSERT_NE(copy, nullptr);
        const QVChannelBase& copyRef = *copy;
        const QVChannelBase& originalRef = *original;
        EXPECT_EQ(typeid(copyRef), typeid(originalRef));
        EXPECT_EQ(copy->getParent(), nullptr);
        // clone() returns the base type, while the records and values are reached through
        // QVChannel.
        auto* channel = dynamic_cast<QVChannel*>(copy.get());
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getImpl(), original->getImpl());
        EXPECT_EQ(channel->getInfo(), original->getInfo());
        EXPECT_TRUE(copy->compare(original.get()));
        // The time lies between the two keys, so the curve itself must have been copied. Comparing
        // with the original avoids assuming how a class interpolates: a switch holds its key where
        // others may blend.
        EXPECT_EQ(channel->getValueAsDouble(sec(0.5)), original->getValueAsDouble(sec(0.5)));
    }
}

TEST(QVValueChannels, FactoriesCreateAndCopyTheirClass)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        QVChannelFactory* factory = k.factory();
        std::unique_ptr<QVChannelBase> made(factory->createChannel("Made", 42));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getID(), 42u);
        EXPECT_EQ(made->getName().toUTF8(), "Made");
        EXPECT_EQ(made->getParent(), nullptr);
        // Factory-made channels start with the HUD flag, not with the 0x10 used by the table's
        // builders.
        EXPECT_EQ(made->getFlags(), kQVChannelFlagInHUD | 0u);
        EXPECT_EQ(made->getFactory(), factory);
        std::unique_ptr<QVChannel> prototype(k.make(nullptr));
        const QVChannelBase& madeRef = *made;
        const QVChannel& prototypeRef = *prototype;
        EXPECT_EQ(typeid(madeRef), typeid(prototypeRef));

        QVChannelFolder folder(nullptr, "Folder", 1);
        // The source sits in a folder so that the null parent checked on the copy means something:
        // copying must not carry the folder along.
        QVChannel* inFolder = k.make(&folder);
        std::unique_ptr<QVFactoryBase> copy(factory->createCopy(inFolder, 99));
        auto* copied = dynamic_cast<QVChannelBase*>(copy.get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->getParent(), nullptr);
        // The copy keeps ID 7 from its source although 99 was passed.
        EXPECT_EQ(copied->getID(), inFolder->getID()) << "the ID argument is not applied";
        EXPECT_EQ(factory->createInstance(inFolder), nullptr);
    }
}

TEST(QVValueChannels, SharedRecordsAreMadeOnce)
{
    // These compare addresses, so a getter that built a fresh but equal record on each call would
    // fail.
    EXPECT_EQ(QVChannelAngle::getSharedImpl(), QVChannelAngle::getSharedImpl());
    EXPECT_EQ(QVChannelAngle::getSharedInfo(), QVChannelAngle::getSharedInfo());
    EXPECT_NE(QVChannelAspectRatio::getSharedInfo(), QVChannelAspectRatioFootage::getSharedInfo())
        << "equal values, yet one record per class";
}

// These constants describe units apart from any channel object. Their ranges follow the curve
// limits rather than the sliders, so Uint16 again ends at 4294967295.
TEST(QVValueChannels, UnitConstants)
{
    struct Case {
        const char* kind;
        QVChannelUnitConstants actual;
        const char* suffix;
        double min;
        double max;
    };
    const Case cases[] = {
        {"Double", QVChannelUnits::kDouble, "", -kDblMax, kDblMax},
        {"Frame", QVChannelUnits::kFrame, "", -kDblMax, kDblMax},
        {"Timecode", QVChannelUnits::kTimecode, "", -kDblMax, kDblMax},
        {"AspectRatio", QVChannelUnits::kAspectRatio, "", -kDblMax, kDblMax},
        {"AspectRatioFootage", QVChannelUnits::kAspectRatioFootage, "", -kDblMax, kDblMax},
        {"GammaFootage", QVChannelUnits::kGammaFootage, "", -kDblMax, kDblMax},
        {"Angle", QVChannelUnits::kAngle, "\u00B0", -kDblMax, kDblMax},
        {"ShearAngle", QVChannelUnits::kShearAngle, "\u00B0", -kDblMax, kDblMax},
        {"Decibel", QVChannelUnits::kDecibel, "dB", -kDblMax, kDblMax},
        {"Scale", QVChannelUnits::kScale, "%", -kDblMax, kDblMax},
        {"Uint32", QVChannelUnits::kUint32, "", 0, 4294967295.0},
        {"Uint16", QVChannelUnits::kUint16, "", 0, 4294967295.0},
        {"Seed", QVChannelUnits::kSeed, "", 0, 4294967295.0},
        {"Enum", QVChannelUnits::kEnum, "%", 0, 4294967295.0},
        {"Bool", QVChannelUnits::kBool, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Compares the characters of the two C strings. EXPECT_EQ would compare their addresses.
        EXPECT_STREQ(c.actual.suffix, c.suffix);
        EXPECT_EQ(c.actual.defaultMin, c.min);
        EXPECT_EQ(c.actual.defaultMax, c.max);
    }
}

} // namespace
