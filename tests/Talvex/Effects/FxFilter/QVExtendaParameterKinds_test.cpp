// The parameter kinds beyond numbers, colours and points as a plug-in reads
// and sets them (custom bytes, levels, histograms, gradients, strings,
// paths, angles), the value list handed to an out-of-process plug-in and
// the point search of onscreen controls.

#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <Talvex/Application/QVApplication.h>
#include <cmtime/CMTime.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelLevels.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace handlerkinds {

constexpr FxTime kZero{0.0};

// Stands a bare handler over a single root folder, with no scene and no plug-in object behind it.
// The application global points at the fixture's own instance for the length of a test and gets
// its old value back afterwards, so tests don't inherit each other's application.
class KindsTest : public ::testing::Test {
protected:
    KindsTest() : _previousApp(theApp) { theApp = &_app; }
    ~KindsTest() override { theApp = _previousApp; }
    // Value setters are refused off the main thread, so a runner on another thread would make
    // these tests fail for an unrelated reason. A fatal failure in SetUp keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(rt::MainLoop::isMainThread()); }

    QVApplication _app;
    QVApplication* _previousApp;
    // Declared before the handler, which is given its address. Members are destroyed in reverse
    // order, so the handler goes first and never outlives the folder it points to.
    QVChannelFolder root{nullptr, KWString("Root"), 1};
    QVExtendaParameterHandler handler{&root};
};

TEST_F(KindsTest, CustomParametersKeepThePlugInsBytes)
{
    // Four different byte values, so a read of one byte shows which end of the stored value it
    // came from.
    const std::uint32_t initial = 0x01020304;
    ASSERT_TRUE(handler.addCustomParameter("Custom", 10, &initial, sizeof initial, 0x40));
    auto* channel = dynamic_cast<QVChannelBlindData*>(handler.channelWithID(10));
    ASSERT_NE(channel, nullptr);
    // 0x40 names the custom row and does not itself bar publishing: the
    // bar comes from the plug-in being loaded into this process, with or
    // without the bit.
    ASSERT_TRUE(handler.addCustomParameter("Plain", 12, &initial, sizeof initial, 0));
    EXPECT_EQ(channel->testFlag(kQVChannelFlagDoNotPublish),
              handler.channelWithID(12)->testFlag(kQVChannelFlagDoNotPublish));
    EXPECT_TRUE(channel->testFlag(kQVChannelFlagDoNotPublish)) << "an in-process plug-in's custom value";
    // 0x40 names the inspector controller that embeds the plug-in's view;
    // without it the channel names none. It sets no channel flag.
    EXPECT_EQ(channel->getParameterCtlrClassName(), "QVExtendaCustomParameterController");
    EXPECT_EQ(handler.channelWithID(12)->getParameterCtlrClassName(), "");
    EXPECT_EQ(channel->getFlags() & ~kQVChannelFlagDoNotPublish,
              handler.channelWithID(12)->getFlags() & ~kQVChannelFlagDoNotPublish);

    std::uint32_t read = 0, size = 0;
    ASSERT_TRUE(handler.getCustomParameterValue(&read, sizeof read, &size, 10, kZero));
    EXPECT_EQ(read, initial);
    EXPECT_EQ(size, 4u);

    // A short buffer takes what fits and learns the whole size.
    std::uint8_t first = 0;
    // Cleared so that the 4 expected below must come from this call and not from the read before
    // it.
    size = 0;
    ASSERT_TRUE(handler.getCustomParameterValue(&first, 1, &size, 10, kZero));
    // Compares with the first byte in memory, not with a literal, so the check holds in either
    // byte order.
    EXPECT_EQ(first, reinterpret_cast<const std::uint8_t*>(&initial)[0]);
    EXPECT_EQ(size, 4u);

    // The array is 13 bytes long: twelve characters and the terminating null. Storing the null too
    // is what lets the result be compared as a C string.
    const char bigger[] = "twelve bytes";
    // This form takes no time. The value is read back at 12, not at zero, which shows it isn't
    // tied to one moment, and its 13 bytes replace the earlier 4.
    ASSERT_TRUE(handler.setCustomParameterValue(bigger, sizeof bigger, 10));
    char back[32] = {};
    ASSERT_TRUE(handler.getCustomParameterValue(back, sizeof back, &size, 10, FxTime{12.0}));
    EXPECT_STREQ(back, bigger);
    EXPECT_EQ(size, sizeof bigger);
    // Null data empties the value whatever length is claimed. The 5 is ignored and the size reads
    // back as 0.
    ASSERT_TRUE(handler.setCustomParameterValue(nullptr, 5, 10, kZero));
    // A null buffer of capacity 0 is a valid way to ask for the size alone.
    ASSERT_TRUE(handler.getCustomParameterValue(nullptr, 0, &size, 10, kZero));
    EXPECT_EQ(size, 0u);

    // No parameter has ID 11, so reading and writing both report failure and no channel is created
    // on the way.
    EXPECT_FALSE(handler.getCustomParameterValue(back, sizeof back, &size, 11, kZero));
    EXPECT_FALSE(handler.setCustomParameterValue(bigger, 3, 11));
}

TEST_F(KindsTest, LevelsAndHistogramsReadAndWriteTheirValues)
{
    ASSERT_TRUE(handler.addLevels("Levels", 20, true, 0));
    ASSERT_TRUE(handler.addHistogram("Histogram", 21, 0));
    auto* levels = dynamic_cast<QVChannelLevels*>(handler.channelWithID(20));
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->getGammaChannel().testFlag(0x410020)) << "hide gamma";
    EXPECT_FALSE(levels->getBlackChannel().testFlag(0x2));

    // Starting from -1, which is no default of the three, proves that the call wrote each of them.
    double black = -1, white = -1, gamma = -1;
    ASSERT_TRUE(handler.getLevels(&black, &white, &gamma, 20, kZero));
    EXPECT_EQ(black, 0.0);
    EXPECT_EQ(white, 1.0);
    EXPECT_EQ(gamma, 1.0);
    ASSERT_TRUE(handler.setLevels(0.1, 0.9, 2.2, 20, kZero));
    ASSERT_TRUE(handler.getLevels(&black, &white, &gamma, 20, kZero));
    // Exact comparison is intended: the three doubles must come back without rounding or clamping,
    // even a gamma above 1.
    EXPECT_EQ(black, 0.1);
    EXPECT_EQ(white, 0.9);
    EXPECT_EQ(gamma, 2.2);

    // Samples 1 to 4 are their own; any other index is sample 0.
    struct Case {
        std::int32_t written;
        int sample;
    };
    // Indexes 7 and -1 lie outside 1 to 4, so they are written there and read back through sample
    // 0. Three cases share that sample, so each needs values of its own to show that the latest
    // write took effect.
    for (const Case c : {Case{7, 0}, Case{0, 0}, Case{-1, 0}, Case{3, 3}, Case{4, 4}}) {
        SCOPED_TRACE(c.written);
        // Gives each case a different base: 0.09 for index 7, 0.02 for 0, 0.01 for -1, 0.05 for 3
        // and 0.06 for 4. A value left by an earlier case can't pass.
        const double base = 0.01 * (c.written + 2);
        ASSERT_TRUE(handler.setHistogram(base, base + 0.1, base + 0.2, base + 0.3, base + 1, c.written, 21, kZero));
        double v[5] = {};
        ASSERT_TRUE(handler.getHistogram(&v[0], &v[1], &v[2], &v[3], &v[4], c.sample, 21, kZero));
        EXPECT_EQ(v[0], base);
        EXPECT_EQ(v[1], base + 0.1);
        EXPECT_EQ(v[2], base + 0.2);
        EXPECT_EQ(v[3], base + 0.3);
        EXPECT_EQ(v[4], base + 1);
    }
    double untouched = -1;
    // Null outputs are skipped, so a caller can ask for one value of the five. The loop wrote
    // samples 0, 3 and 4, which leaves sample 1 at its defaults.
    ASSERT_TRUE(handler.getHistogram(nullptr, nullptr, &untouched, nullptr, nullptr, 1, 21, kZero));
    EXPECT_EQ(untouched, 1.0) << "sample 1 keeps its default white in";
    EXPECT_FALSE(handler.getLevels(&black, &white, &gamma, 21, kZero)) << "a histogram is not levels";
}

TEST_F(KindsTest, GradientSamplesByDepthAndItsPoints)
{
    ASSERT_TRUE(handler.addGradient("Gradient", 30, 0));
    auto* gradient = dynamic_cast<QVChannelGradientPositioned*>(handler.channelWithID(30));
    ASSERT_NE(gradient, nullptr);
    // Two stops make the samples easy to work out. Three samples fall at positions 0, 0.5 and 1,
    // so the last one is exactly the second stop and the middle one is halfway between.
    gradient->setColorStops({{0.0, 0.0f, 0.0f, 0.0f}, {1.0, 1.0f, 0.5f, 0.25f}});

    // Depths 8 and 1 must give the same bytes, so both buffers hold 8-bit components. Each has 3
    // samples of 4 components, the 12 bytes compared below.
    std::uint8_t eight[3][4] = {}, one[3][4] = {};
    ASSERT_TRUE(handler.getGradientSamples(eight, 3, 8, 30, kZero));
    ASSERT_TRUE(handler.getGradientSamples(one, 3, 1, 30, kZero));
    EXPECT_EQ(std::vector<std::uint8_t>(&eight[0][0], &eight[0][0] + 12),
              std::vector<std::uint8_t>(&one[0][0], &one[0][0] + 12));
    EXPECT_EQ(eight[2][0], 255);
    EXPECT_EQ(eight[2][1], 128);
    EXPECT_EQ(eight[2][3], 255);
    // Red is 0.5 at the middle sample, and 0.5 × 255 = 127.5 goes up to 128. Truncation would give
    // 127.
    EXPECT_EQ(eight[1][0], 128);

    // The buffer's element type has to follow the depth argument: 16 bits fill unsigned shorts up
    // to 65535, and 32 fills floats on the 0 to 1 scale.
    std::uint16_t sixteen[3][4] = {};
    ASSERT_TRUE(handler.getGradientSamples(sixteen, 3, 16, 30, kZero));
    EXPECT_EQ(sixteen[2][0], 65535);
    float floats[3][4] = {};
    ASSERT_TRUE(handler.getGradientSamples(floats, 3, 32, 30, kZero));
    EXPECT_FLOAT_EQ(floats[2][2], 0.25f);

    // Depth 3 isn't supported. The call must fail before it writes, so the caller's 9s survive.
    std::uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_FALSE(handler.getGradientSamples(untouched, 1, 3, 30, kZero));
    EXPECT_EQ(untouched[0], 9);

    // Only the pointers given are written.
    std::int32_t type = -1;
    double sx = -7, ex = -7;
    ASSERT_TRUE(handler.getGradientStartEnd(nullptr, nullptr, nullptr, nullptr, &type, 30, kZero));
    EXPECT_EQ(type, 0);
    ASSERT_TRUE(handler.setGradientStartEnd(10, 20, 30, 40, 30, kZero));
    ASSERT_TRUE(handler.getGradientStartEnd(&sx, nullptr, &ex, nullptr, nullptr, 30, kZero));
    EXPECT_EQ(sx, 10.0);
    EXPECT_EQ(ex, 30.0);

    // One call reaches the start, end and type channels together: false sets bit 0x8000 on them
    // and true clears it again.
    ASSERT_TRUE(handler.setGradientFlags(false, 30));
    EXPECT_TRUE(gradient->getStartChannel().testFlag(0x8000));
    EXPECT_TRUE(gradient->getTypeChannel().testFlag(0x8000));
    ASSERT_TRUE(handler.setGradientFlags(true, 30));
    EXPECT_FALSE(gradient->getEndChannel().testFlag(0x8000));
}

TEST_F(KindsTest, AnglesStringsAndPaths)
{
    ASSERT_TRUE(handler.addAngleSlider("Angle", 40, 180.0, -360.0, 360.0, 0));
    double degrees = 0;
    ASSERT_TRUE(handler.getAngle(&degrees, 40, kZero));
    EXPECT_NEAR(degrees, 180.0, 1e-12);
    // A failed read still writes 0 to its output. The 5 put there first shows this, so a caller
    // can't go on with a stale angle.
    degrees = 5;
    EXPECT_FALSE(handler.getAngle(&degrees, 41, kZero));
    EXPECT_EQ(degrees, 0.0);

    ASSERT_TRUE(handler.addStringParameter("Text", 42, "hello", 0));
    ASSERT_TRUE(handler.setStringValue("changed", 42));
    char text[16] = {};
    ASSERT_TRUE(handler.getStringValue(text, sizeof text, 42, kZero));
    EXPECT_STREQ(text, "changed");
    EXPECT_FALSE(handler.setStringValue("x", 40)) << "an angle is not a string";

    // Without a scene a path picker names nothing, and no identifier a
    // plug-in makes up is taken.
    ASSERT_TRUE(handler.addPathPicker("Path", 43, 0));
    // A non-zero start value shows that a picker with no choice writes 0 and doesn't just leave
    // the variable alone.
    std::uint64_t path = 77;
    ASSERT_TRUE(handler.getPathID(&path, 43, kZero));
    EXPECT_EQ(path, 0u);
    EXPECT_FALSE(handler.setPathID(0xdeadbeef, 43, kZero));
    // Zero stands for no path. It is accepted without a scene, which is how a choice is cleared.
    EXPECT_TRUE(handler.setPathID(0, 43, kZero));

    // Inside a custom-parameter action a chosen path is not counted as one of
    // its value writes; a string is.
    handler.actionStarted();
    // The setter succeeds here, so the count staying at 0 can't be put down to a refused write.
    EXPECT_TRUE(handler.setPathID(0, 43, kZero));
    EXPECT_EQ(handler.numWriteActions(), 0);
    EXPECT_TRUE(handler.setStringValue("again", 42));
    EXPECT_EQ(handler.numWriteActions(), 1);
    handler.actionEnded();
}

TEST_F(KindsTest, SettersOfTheOtherKindsAreRefusedOffTheMainThread)
{
    const std::uint8_t byte = 1;
    ASSERT_TRUE(handler.addCustomParameter("Custom", 10, &byte, 1, 0));
    ASSERT_TRUE(handler.addLevels("Levels", 20, false, 0));
    ASSERT_TRUE(handler.addHistogram("Histogram", 21, 0));
    ASSERT_TRUE(handler.addStringParameter("Text", 42, "hello", 0));
    ASSERT_TRUE(handler.addGradient("Gradient", 30, 0));
    std::vector<std::string> lines;
    // A static local needs no capture, so the log lambda stays captureless and still reaches this
    // test's vector.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    const rt::Log::Sink previous = rt::Log::setSink([](rt::LogLevel, const std::string& m) { sink->push_back(m); });
    std::vector<bool> results;
    std::thread render([&] {
        results.push_back(handler.setCustomParameterValue(&byte, 1, 10));
        results.push_back(handler.setCustomParameterValue(&byte, 1, 10, kZero));
        results.push_back(handler.setLevels(0, 1, 1, 20, kZero));
        results.push_back(handler.setHistogram(0, 0, 1, 1, 1, 0, 21, kZero));
        results.push_back(handler.setStringValue("x", 42));
        // The gradient's points may be placed while rendering.
        results.push_back(handler.setGradientStartEnd(1, 2, 3, 4, 30, kZero));
    });
    // The render thread writes both the results and the log lines, so neither may be read before
    // the join.
    render.join();
    // The old sink has to return before the vector goes out of scope, or a later log message would
    // be written through a dangling pointer.
    rt::Log::setSink(previous);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, false, false, true}));
    // Five setters were refused, yet a single line was logged: a plug-in that writes on each frame
    // must not flood the log.
    EXPECT_EQ(lines.size(), 1u) << "the warning once";
}

TEST_F(KindsTest, AllParameterValuesComeAsTransactionsInIDOrder)
{
    EXPECT_TRUE(handler.getAllParameterValuesAtTime(kCMTimeZero).empty());
    // Added in the order 3, 2, 5, 4, while the list is expected as 2, 3, 5. The order therefore
    // comes from the IDs and not from the order of creation.
    ASSERT_TRUE(handler.addFloatSlider("Amount", 3, 0.5, 0, 1, 0, 1, 0.1, 0x2));
    ASSERT_TRUE(handler.addToggleButton("Invert", 2, true, 0));
    ASSERT_TRUE(handler.addPointParameter("Centre", 5, 0.25, 0.75, 0));
    ASSERT_TRUE(handler.addLevels("Levels", 4, false, 0)) << "no factory: left out";
    // Moves the slider off its default of 0.5, so the 0.75 found in the list must be the current
    // value.
    ASSERT_TRUE(handler.setFloatValue(0.75, 3, kZero));

    const auto list = handler.getAllParameterValuesAtTime(kCMTimeZero);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->parameterID(), 2u);
    // A cast to a reference throws when the type is wrong, so a transaction of another kind fails
    // the test and is never misread.
    EXPECT_TRUE(dynamic_cast<const FxBoolParameterTransaction&>(*list[0]).value);
    EXPECT_EQ(list[1]->parameterID(), 3u);
    EXPECT_EQ(dynamic_cast<const FxFloatParameterTransaction&>(*list[1]).value, 0.75);
    EXPECT_EQ(list[1]->parameterFlags() & 0x2u, 0x2u);
    const auto& point = dynamic_cast<const FxPointParameterTransaction&>(*list[2]);
    EXPECT_EQ(point.valueX, 0.25);
    EXPECT_EQ(point.valueY, 0.75);
}

TEST_F(KindsTest, HiddenChannelsReportTheirOtherBitsToTheFullFlagWord)
{
    ASSERT_TRUE(handler.addFloatSlider("Amount", 3, 0.5, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.setParameterFlags(0x2, 3));
    std::uint32_t flags = 0;
    ASSERT_TRUE(handler.getParameterFlags(&flags, 3));
    // The mask covers bits 0x2, 0x200 and 0x20000. The plug-in sees just the 0x2 it set, while the
    // full word built from the same channel carries all three.
    EXPECT_EQ(flags & 0x20202u, 0x2u);
    const std::uint32_t full = QVExtendaParameterHandler::fxParameterFlagsForChannel(*handler.channelWithID(3));
    EXPECT_EQ(full & 0x20202u, 0x20202u);
}

TEST_F(KindsTest, OnlyTheFullFlagWordReportsAnUnlimitedRange)
{
    // A range counts as unlimited when both bounds sit at the largest finite double, negative
    // below and positive above. One finite limit on either side is enough to clear bit 0x100.
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        double minimum, maximum;
        bool unlimited;
    };
    const Case cases[] = {
        {"unlimited", -kMax, kMax, true},
        {"limited below", -1000.0, kMax, false},
        {"limited above", -kMax, 1000.0, false},
        {"limited", 0.0, 1.0, false},
    };
    std::uint32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(handler.addFloatSlider("Amount", id, 0.5, c.minimum, c.maximum, 0, 1, 0.1, 0));
        const std::uint32_t full = QVExtendaParameterHandler::fxParameterFlagsForChannel(*handler.channelWithID(id));
        EXPECT_EQ((full & 0x100u) != 0, c.unlimited);
        std::uint32_t flags = 0;
        ASSERT_TRUE(handler.getParameterFlags(&flags, id));
        EXPECT_EQ(flags & 0x100u, 0u) << "the plug-in's own reading never has it";
        ++id;
    }
}

TEST_F(KindsTest, ThePointNearestInThePlugInsCoordinatesIsFoundFirstOfEqualOnes)
{
    // With no point parameters there is nothing to find, and the answer is null.
    EXPECT_EQ(handler.getPointChannel(0.5, 0.5, kCMTimeZero), nullptr);
    ASSERT_TRUE(handler.addPointParameter("A", 5, 0.2, 0.2, 0));
    ASSERT_TRUE(handler.addPointParameter("B", 6, 0.8, 0.8, 0));
    // Sits exactly on A, so any search position is equally far from both and the tie must be
    // settled by order.
    ASSERT_TRUE(handler.addPointParameter("C", 7, 0.2, 0.2, 0));
    ASSERT_TRUE(handler.addFloatSlider("Amount", 3, 0.5, 0, 1, 0, 1, 0.1, 0));
    // From (0.7, 0.9), B is 0.1 away on each axis, while A and C are 0.5 and 0.7 away.
    EXPECT_EQ(handler.getPointChannel(0.7, 0.9, kCMTimeZero), handler.channelWithID(6));
    EXPECT_EQ(handler.getPointChannel(0.2, 0.1, kCMTimeZero), handler.channelWithID(5)) << "first of equal";
}

} // namespace handlerkinds
