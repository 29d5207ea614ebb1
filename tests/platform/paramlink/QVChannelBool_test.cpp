/*
 * Checks that a switch channel turns any number into 0 or 1 by one rule, whether it comes from a
 * setter, a file, a key or a curve's default. Each route is a small function that builds a fresh
 * channel or curve, feeds it the number and returns what is read back, and one test runs all
 * routes against all input numbers. The closing test sets a percentage channel beside it, which
 * has the same limits but merely clamps.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurveBool.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using channeltest::sec;

// Reads one "parameter" element, wrapped in a document, into the channel.
bool readParameter(const std::string& parameter, QVChannelBase& channel)
{
    // The element needs a root around it to form a document. The elements used here carry id 1,
    // the same identifier the channels are built with.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n" + parameter +
                            "\n</qvml>\n";
    return channeltest::read(xml, channel);
}

// Every path through which a number becomes a switch's value, each giving
// back what the switch then reads.
struct Path {
    const char* name;
    // Takes the number both as text and as a double so that all routes share one signature; each
    // uses one form and ignores the other.
    std::function<double(const std::string& text, double value)> run;
};

std::vector<Path> paths()
{
    return {
        {"setValue",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             b.setValue(kCMTimeZero, v);
             EXPECT_EQ(b.getInitialValue(), b.getValueAsDouble(kCMTimeZero));
             return b.getValueAsDouble(kCMTimeZero);
         }},
        {"setValue on an animated channel (a key)",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             // A key at 5 s makes the channel animated, so setting a value at 1 s creates a key
             // there instead of changing a constant.
             b.getCurve()->setKeyframe(sec(5), 0);
             b.setValue(sec(1), v);
             QVKeyframe key;
             EXPECT_TRUE(b.getCurve()->getKeyframeAt(sec(1), key));
             // The stored key itself must already hold 0 or 1; it is not enough that reading the
             // channel gives it.
             EXPECT_EQ(key.value, b.getValueAsDouble(sec(1)));
             return b.getValueAsDouble(sec(1));
         }},
        {"setDefaultValue",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             b.setDefaultValue(v);
             return b.getDefaultValue();
         }},
        {"setInitialValue",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             b.setInitialValue(v, true);
             return b.getInitialValue();
         }},
        {"the reset after setDefaultValue",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             b.setDefaultValue(v);
             b.reset();
             return b.getValueAsDouble(kCMTimeZero);
         }},
        {"\"value\" attribute",
         [](const std::string& text, double) {
             QVChannelBool b("B", nullptr, 1, 0);
             EXPECT_TRUE(readParameter("<parameter id=\"1\" value=\"" + text + "\"/>", b));
             return b.getValueAsDouble(kCMTimeZero);
         }},
        {"\"default\" attribute",
         [](const std::string& text, double) {
             QVChannelBool b("B", nullptr, 1, 0);
             EXPECT_TRUE(readParameter("<parameter id=\"1\" default=\"" + text + "\"/>", b));
             return b.getDefaultValue();
         }},
        {"keypoint of a file",
         [](const std::string& text, double) {
             QVChannelBool b("B", nullptr, 1, 0);
             // The first number of the time over the second gives seconds: 600/600 is 1 s, the
             // time at which the value is read below.
             EXPECT_TRUE(readParameter("<parameter id=\"1\"><curve kind=\"0\"><keypoint time=\"600 600 1 0\" value=\"" + text +
                                  "\"/></curve></parameter>",
                              b));
             // Makes sure that the value read next comes from the key and not from the channel's
             // constant.
             EXPECT_EQ(b.getNumberOfKeyframes(), 1u);
             return b.getValueAsDouble(sec(1));
         }},
        {"key set on the curve",
         [](const std::string&, double v) {
             QVChannelBool b("B", nullptr, 1, 0);
             b.getCurve()->setKeyframe(sec(1), v);
             return b.getValueAsDouble(sec(1));
         }},
        {"curve built with the default",
         [](const std::string&, double v) {
             QVCurveBool curve(v);
             // A null second argument must give the same result as leaving it out.
             EXPECT_EQ(curve.getValue(kCMTimeZero, nullptr), curve.getValue(kCMTimeZero));
             return curve.getValue(kCMTimeZero);
         }},
        {"curve read with a default of the caller's",
         [](const std::string&, double v) {
             QVCurveBool curve;
             // The curve has no keys, so the caller's number is what comes back, and the rule has
             // to be applied to it too.
             return curve.getValue(kCMTimeZero, v);
         }},
    };
}

TEST(QVChannelBool, TheRuleComesBeforeTheLimitsOnEveryPath)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Numbers very close to 0 on either side read as 0 and the rest as 1: 5e-08 gives 0, while
    // 1e-07 already gives 1. The negative rows fix the order of the steps. Clamping -0.5 to the
    // range 0 to 1 first would leave 0, whereas the rule applied first gives 1. NaN also counts as
    // 1.
    const Case cases[] = {
        {"-0.5", 1},  {"0.5", 1},   {"5e-08", 0}, {"-5e-08", 0}, {"1e-07", 1}, {"-1e-07", 1},
        {"2", 1},     {"-2", 1},    {"1", 1},     {"0", 0},      {"-0", 0},    {"nan", 1},
    };
    for (const Path& path : paths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.name) + " with " + c.text);
            // Both forms of the number come from one text, so file routes and setter routes are
            // given the same input.
            const double value = std::stod(c.text);
            EXPECT_EQ(path.run(c.text, value), c.expected);
        }
    }
}

TEST(QVChannelBool, ChannelAndKeyOfOneFileAgree)
{
    // The same number as the channel's value, its default and a key's value.
    QVChannelBool b("B", nullptr, 1, 0);
    ASSERT_TRUE(readParameter("<parameter id=\"1\" value=\"-0.5\" default=\"-0.5\"><curve kind=\"0\">"
                     "<keypoint time=\"1200 600 1 0\" value=\"-0.5\"/></curve></parameter>",
                     b));
    // All three places were fed -0.5. Any of them that clamped first would show 0 here and
    // disagree with the others.
    EXPECT_EQ(b.getInitialValue(), 1);
    EXPECT_EQ(b.getDefaultValue(), 1);
    EXPECT_EQ(b.getValueAsDouble(sec(2)), 1);
}

TEST(QVChannelBool, ChannelsOfOtherKindsStillClampAndIgnoreNaN)
{
    // A percentage has the same limits as a switch but no rule.
    QVChannelPercent p(0.25, "P", nullptr, 1, 0);
    // The NaN is skipped, so the 0.25 from the constructor stays, while the default of -0.5 is
    // raised to the lower limit of 0.
    ASSERT_TRUE(readParameter("<parameter id=\"1\" value=\"nan\" default=\"-0.5\"/>", p));
    EXPECT_EQ(p.getInitialValue(), 0.25) << "NaN keeps the value";
    EXPECT_EQ(p.getDefaultValue(), 0) << "clamped";
    // The setter clamps as the file does: -0.5 becomes 0, where a switch would read 1.
    p.setValue(kCMTimeZero, -0.5);
    EXPECT_EQ(p.getValueAsDouble(kCMTimeZero), 0);
}

} // namespace
