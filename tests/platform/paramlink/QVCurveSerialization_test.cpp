/*
 * Sends curves through the XML streams and back, and checks the text written, the tolerance for
 * bad input, the order of keys and what an abandoned reading leaves behind. The write helper plays
 * the channel: it pushes the channel scope, opens a parameter element and lets the curve add its
 * own part. The read helper does the reverse through a small handler that passes curve elements on
 * to the curve under test. Input that the writer would not produce is built as text from single
 * keypoints. Handles are set to zero before keys of different curves are compared.
 */
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <memory>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a channel does: its own element, then the curve's header and body.
std::string write(QVCurve& curve)
{
    // The scope goes in before the first element, since elements and attributes are named by the
    // scope's constants. The text is taken only after close, when the stream has finished the
    // document.
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    stream.pushScope(kQVChannelScope);
    stream.startElement(kQVChannelScopeParameter);
    stream.writeAttribute(kQVParameterName, "Opacity");
    curve.writeHeader(stream, false);
    curve.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// Stands in for a channel reader: hands its "curve" element to the curve.
class ChannelReader : public KWSerializer {
public:
    // Only a reference is kept, so the curve has to outlive the reader.
    explicit ChannelReader(QVCurve& curve) : _curve(curve) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Pushed before any element arrives, because parseElement compares tags that belong to
        // this scope.
        stream.pushScope(kQVChannelScope);
        return true;
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Other elements, such as the enclosing parameter, are passed over; returning true for
        // them keeps the parse going until the curve inside is reached.
        if (element.getTag() == kQVChannelScopeCurve)
            _curve.readCurveElement(stream, element);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }

private:
    QVCurve& _curve;
};

bool read(const std::string& xml, QVCurve& curve)
{
    // The stream works on the caller's characters and the handler is a local object, so both must
    // stay alive until parse returns. The result is false for text that breaks off in the middle
    // of a tag.
    KWXMLReadStream stream(xml.data(), xml.size());
    ChannelReader reader(curve);
    stream.pushHandler(&reader);
    return stream.parse();
}

std::vector<QVKeyframe> withoutHandles(std::vector<QVKeyframe> keys)
{
    // Handles identify keys within a running curve and are not part of the text, so a key read
    // back gets another one. The vector is taken by value, which leaves the caller's keys as they
    // were.
    for (QVKeyframe& k : keys)
        k.handle = 0;
    return keys;
}

void animate(QVCurveDouble& curve)
{
    // The settings and keys here are chosen to be hard to carry through text: different
    // timescales, an extremely small number, one that needs 17 digits, and flags that differ from
    // key to key.
    curve.setDefaultValue(0.25);
    QVKeyframe a;
    a.time = CMTimeMake(1, 30);
    a.value = 0.5;
    a.interpolation = kQVInterpolationBezier;
    a.outTangentTime = 0.25;
    a.outTangentValue = 1;
    QVKeyframe b;
    // Deliberately not reduced to 3/1: the text must carry value and timescale as given, not just
    // the same moment.
    b.time = CMTimeMake(90, 30);
    b.value = -1e-300;
    b.interpolation = kQVInterpolationEaseOut;
    b.inTangentTime = -0.125;
    b.inTangentValue = 0.1;
    b.flags = 0x20;
    QVKeyframe c;
    c.time = CMTimeMake(7, 2);
    // The next double above 3. Written with fewer digits it would read back as plain 3 and fail
    // the comparison.
    c.value = 3.0000000000000004;
    c.enabled = false;
    c.locked = true;
    curve.setKeyframes({a, b, c});
    // Index 0 is the side before the keys and index 1 the side after them; two different modes
    // reveal a swap.
    curve.setExtrapolation(kQVExtrapolationPingPong, 0);
    curve.setExtrapolation(kQVExtrapolationProgressiveRepeat, 1);
    curve.setIsSpline(true);
}

TEST(QVCurveSerialization, WriteReadWriteGivesTheSameBytes)
{
    QVCurveDouble curve;
    animate(curve);
    const std::string first = write(curve);

    QVCurveDouble back;
    ASSERT_TRUE(read(first, back));
    EXPECT_EQ(withoutHandles(back.getKeyframes()), withoutHandles(curve.getKeyframes()));
    EXPECT_EQ(back.getExtrapolation(0), kQVExtrapolationPingPong);
    EXPECT_EQ(back.getExtrapolation(1), kQVExtrapolationProgressiveRepeat);
    EXPECT_TRUE(back.isSpline());
    EXPECT_EQ(back.getDefaultValue(), 0.25);
    // Writing the copy again also covers whatever the getters above do not compare.
    EXPECT_EQ(write(back), first);
}

TEST(QVCurveSerialization, TheFileShape)
{
    QVCurveDouble curve;
    animate(curve);
    const std::string text = write(curve);
    // Searching for the whole tag fixes the order of the attributes as well as their values. The
    // plain extrapolation attribute is index 0 and postExtrapolation is index 1.
    EXPECT_NE(text.find("<curve kind=\"1\" extrapolation=\"3\" postExtrapolation=\"4\" spline=\"1\" default=\"0.25\">"),
              std::string::npos)
        << text;
    // The four numbers of a time are value, timescale, flags and epoch; CMTimeMake sets the valid
    // flag, 1, and epoch 0. Attributes at their defaults are left out, so this key shows neither
    // flags nor an in tangent, and a tangent is written as its time followed by its value.
    EXPECT_NE(text.find("<keypoint time=\"1 30 1 0\" value=\"0.5\" interpolation=\"4\" outTangent=\"0.25 1\"/>"),
              std::string::npos)
        << text;
    // The flags set as 0x20 appear in decimal, as 32.
    EXPECT_NE(text.find("<keypoint time=\"90 30 1 0\" value=\"-1e-300\" interpolation=\"7\" flags=\"32\" "
                        "inTangent=\"-0.125 0.1\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<keypoint time=\"7 2 1 0\" value=\"3.0000000000000004\" interpolation=\"1\" enabled=\"0\" "
                        "locked=\"1\"/>"),
              std::string::npos)
        << text;
}

TEST(QVCurveSerialization, ACurveWithoutKeysIsWrittenOnlyWithChangedSettings)
{
    // A default value of 3 given at construction does not count as a change, so nothing is
    // written.
    QVCurveDouble plain(3);
    EXPECT_EQ(write(plain).find("<curve"), std::string::npos);
    // Enumeration and Boolean curves are built constant: that is no change.
    QVCurveBool flag;
    EXPECT_EQ(write(flag).find("<curve"), std::string::npos);
    // Linear is a change for a Boolean curve, though a new double curve is linear already: what
    // counts is the difference from how that type of curve is built.
    flag.setInterpolation(kQVInterpolationLinear);
    EXPECT_NE(write(flag).find("<curve kind=\"1\""), std::string::npos);

    QVCurveDouble extrapolated;
    extrapolated.setExtrapolation(kQVExtrapolationRepeat, 1);
    const std::string text = write(extrapolated);
    ASSERT_NE(text.find("<curve"), std::string::npos);
    QVCurveDouble back;
    ASSERT_TRUE(read(text, back));
    EXPECT_EQ(back.getExtrapolation(1), kQVExtrapolationRepeat);
    EXPECT_EQ(write(back), text);
}

TEST(QVCurveSerialization, MalformedKeypointsAreSkippedOrDefaulted)
{
    // A keypoint without a usable time or value is dropped, while any other unreadable attribute
    // only falls back to its default. Of the seven keypoints, the ones at 3 and 4 s remain. The
    // time "4/1" shows that a second notation is accepted, and the unknown element does not stop
    // the reading.
    const std::string xml =
        "<qvml version=\"5.10\">\n"
        "<parameter name=\"x\">\n"
        "<curve kind=\"8\" extrapolation=\"9\" postExtrapolation=\"two\" spline=\"maybe\" default=\"abc\">\n"
        "<keypoint value=\"1\"/>\n"                                  // no time: skipped
        "<keypoint time=\"garbage\" value=\"1\"/>\n"                 // unreadable time: skipped
        "<keypoint time=\"0 0 0 0\" value=\"1\"/>\n"                 // invalid time: skipped
        "<keypoint time=\"1 1 1 0\"/>\n"                             // no value: skipped
        "<keypoint time=\"2 1 1 0\" value=\"x\"/>\n"                 // unreadable value: skipped
        "<keypoint time=\"3 1 1 0\" value=\"30\" interpolation=\"-1\" flags=\"f\" inTangent=\"1\" "
        "outTangent=\"1 2 3\" enabled=\"perhaps\" locked=\"2\"/>\n"  // defaults for the rest
        "<keypoint time=\"4/1\" value=\"40\" interpolation=\"0\" outTangent=\" 0.5 nan\"/>\n"
        "<unknown/>\n"
        "</curve>\n"
        "</parameter>\n"
        "</qvml>\n";
    QVCurveDouble curve(7);
    ASSERT_TRUE(read(xml, curve));
    const std::vector<QVKeyframe> keys = curve.getKeyframes();
    ASSERT_EQ(keys.size(), 2u);

    // The fields not set here stay at a new key's defaults, which is what the bad flags, enabled
    // and locked must give, as must tangents with one or three numbers instead of two.
    QVKeyframe expected;
    expected.time = CMTimeMake(3, 1);
    expected.value = 30;
    expected.interpolation = kQVInterpolationEaseIn;  // the curve's kind
    expected.handle = keys[0].handle;
    EXPECT_EQ(keys[0], expected);
    EXPECT_EQ(keys[1].time, CMTimeMake(4, 1));
    EXPECT_EQ(keys[1].interpolation, kQVInterpolationConstant);
    // The 0.5 is readable, but its partner is not a finite number, so the pair is dropped as a
    // whole.
    EXPECT_EQ(keys[1].outTangentTime, 0);
    EXPECT_EQ(keys[1].outTangentValue, 0);

    // Kind 8 is known and accepted. The extrapolations "9" and "two" both end up as hold, one
    // being out of range and the other no number.
    EXPECT_EQ(curve.getInterpolation(), kQVInterpolationEaseIn);
    EXPECT_EQ(curve.getExtrapolation(0), kQVExtrapolationHold);
    EXPECT_EQ(curve.getExtrapolation(1), kQVExtrapolationHold);
    EXPECT_FALSE(curve.isSpline());
    // The unreadable default leaves the 7 from the constructor in place.
    EXPECT_EQ(curve.getDefaultValue(), 7);
}

std::string curveDocument(const std::string& keypoints)
{
    // The keypoints go in unchecked, so a caller can pass broken text: a trailing "<keypoint" runs
    // straight into the closing curve tag, and the document is no longer well formed.
    return "<qvml version=\"5.10\">\n<parameter name=\"x\">\n<curve kind=\"1\">\n" + keypoints +
           "</curve>\n</parameter>\n</qvml>\n";
}

std::string keypoint(int frame, double value)
{
    // std::to_string gives a double six decimals, so keypoint(2, 5) has the value "5.000000";
    // exact for the whole numbers used here, but not for arbitrary ones.
    return "<keypoint time=\"" + std::to_string(frame) + " 30 1 0\" value=\"" + std::to_string(value) + "\"/>\n";
}

std::vector<std::pair<std::int64_t, double>> framesAndValues(const QVCurve& curve)
{
    // Only the time's value is kept and its timescale dropped, which is enough while all keys
    // compared use timescale 30.
    std::vector<std::pair<std::int64_t, double>> out;
    for (const QVKeyframe& k : curve.getKeyframes())
        out.emplace_back(k.time.value, k.value);
    return out;
}

TEST(QVCurveSerialization, KeysAreReadInTimeOrderAndTheLastOfEqualTimesWins)
{
    using Keys = std::vector<std::pair<std::int64_t, double>>;
    struct Case {
        const char* what;
        std::string keypoints;
        Keys expected;
    };
    // With equal times the keypoint later in the text wins, whether the two are neighbours or not:
    // 2, 1, 2 with values 2, 1, 6 gives 1 and 6. In the last case a curve element without
    // keypoints still removes the key set beforehand.
    const Case cases[] = {
        {"in order", keypoint(1, 1) + keypoint(2, 2) + keypoint(3, 3), Keys{{1, 1}, {2, 2}, {3, 3}}},
        {"out of order", keypoint(3, 3) + keypoint(1, 1) + keypoint(2, 2), Keys{{1, 1}, {2, 2}, {3, 3}}},
        {"equal times", keypoint(1, 1) + keypoint(2, 2) + keypoint(2, 5) + keypoint(3, 3),
         Keys{{1, 1}, {2, 5}, {3, 3}}},
        {"equal times apart", keypoint(2, 2) + keypoint(1, 1) + keypoint(2, 6), Keys{{1, 1}, {2, 6}}},
        {"one key", keypoint(4, 4), Keys{{4, 4}}},
        {"no keys", "", Keys{}},
    };
    for (const Case& c : cases) {
        QVCurveDouble curve;
        curve.setKeyframe(CMTimeMake(9, 30), 9);  // replaced by what is read
        ASSERT_TRUE(read(curveDocument(c.keypoints), curve)) << c.what;
        EXPECT_EQ(framesAndValues(curve), c.expected) << c.what;
    }
}

TEST(QVCurveSerialization, CurvesReadOneAfterAnotherKeepTheirOwnKeys)
{
    QVCurveDouble first;
    QVCurveDouble second;
    QVCurveDouble broken;
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += keypoint(i, i);
    ASSERT_TRUE(read(curveDocument(many), first));
    // A reading abandoned inside a curve leaves that curve as it was.
    const std::string cut = curveDocument(keypoint(1, 1) + keypoint(2, 2) + "<keypoint");
    // Two complete keypoints come before the break, yet the curve must stay empty: keys count only
    // once their whole element has been read.
    EXPECT_FALSE(read(cut, broken));
    EXPECT_EQ(broken.getNumberOfKeyframes(), 0u);
    // Read straight after the failure, so that keys 1 and 2 left over from it would turn up here.
    ASSERT_TRUE(read(curveDocument(keypoint(5, 5) + keypoint(6, 6)), second));
    EXPECT_EQ(framesAndValues(second), (std::vector<std::pair<std::int64_t, double>>{{5, 5}, {6, 6}}));
    EXPECT_EQ(first.getNumberOfKeyframes(), 100u);
    EXPECT_EQ(first.getKeyframes().back().value, 99);
    // The curve whose reading was abandoned reads a later file whole.
    ASSERT_TRUE(read(curveDocument(keypoint(7, 7)), broken));
    EXPECT_EQ(framesAndValues(broken), (std::vector<std::pair<std::int64_t, double>>{{7, 7}}));
}

// Curves that go in the middle of their element leave nothing behind for
// the curves read after them (which may well take their memory).
TEST(QVCurveSerialization, ACurveGoneInTheMiddleOfItsElementLeavesNothingForTheNext)
{
    const std::string cut = curveDocument(keypoint(1, 1) + keypoint(2, 2) + "<keypoint");
    for (int round = 0; round < 4; ++round) {
        auto gone = std::make_unique<QVCurveDouble>();
        EXPECT_FALSE(read(cut, *gone));
        // The old curve goes before the new one is made, so the allocator can hand out the same
        // address again. Anything still remembered under that address would then add keys 1 and 2
        // to the new curve's single key.
        gone.reset();
        auto next = std::make_unique<QVCurveDouble>();
        ASSERT_TRUE(read(curveDocument(keypoint(3, 3)), *next));
        EXPECT_EQ(framesAndValues(*next), (std::vector<std::pair<std::int64_t, double>>{{3, 3}})) << round;
    }
}

// A keypoint's attributes are read whatever their order, with attributes
// the keypoint does not know left alone.
TEST(QVCurveSerialization, KeypointAttributesReadInAnyOrder)
{
    // The in and out tangents have different numbers, so attributes that are mixed up show as well
    // as ones that are missed.
    QVKeyframe full;
    full.time = CMTimeMake(3, 30);
    full.value = 0.5;
    full.interpolation = kQVInterpolationBezier;
    full.inTangentTime = -0.25;
    full.inTangentValue = 2;
    full.outTangentTime = 0.125;
    full.outTangentValue = -1;
    full.flags = 32;
    full.enabled = false;
    full.locked = true;
    // Each piece ends in a space, which lets the cases join them in any order.
    const std::string time = "time=\"3 30 1 0\" ";
    const std::string value = "value=\"0.5\" ";
    const std::string kind = "interpolation=\"" + std::to_string(kQVInterpolationBezier) + "\" ";
    const std::string in = "inTangent=\"-0.25 2\" ";
    const std::string out = "outTangent=\"0.125 -1\" ";
    const std::string rest = "flags=\"32\" enabled=\"0\" locked=\"1\" ";
    struct Case {
        const char* what;
        std::string attributes;
    };
    // In the last case time2 and valu are one letter longer and one shorter than real names and
    // carry other numbers, so a match by prefix would give frame 9 or the value 7.
    const Case cases[] = {
        {"written order", time + value + kind + in + out + rest},
        {"reversed", rest + out + in + kind + value + time},
        {"shuffled", in + rest + time + out + value + kind},
        {"unknown ones between", "x=\"1\" " + time + "time2=\"9 30 1 0\" " + value + kind + "valu=\"7\" " + in + out +
                                     rest + "z=\"\" "},
    };
    for (const Case& c : cases) {
        QVCurveDouble curve;
        ASSERT_TRUE(read(curveDocument("<keypoint " + c.attributes + "/>\n"), curve)) << c.what;
        const std::vector<QVKeyframe> keys = withoutHandles(curve.getKeyframes());
        ASSERT_EQ(keys.size(), 1u) << c.what;
        EXPECT_EQ(keys[0], full) << c.what;
    }
}

TEST(QVCurveSerialization, ACurveCanReadAWholeDocumentItself)
{
    QVCurveDouble source;
    animate(source);
    const std::string text = write(source);
    QVCurveDouble back;
    KWXMLReadStream stream(text.data(), text.size());
    // Here the curve itself is the handler, with no reader in front of it, so it has to find its
    // own element inside the enclosing parameter.
    stream.pushHandler(&back);
    ASSERT_TRUE(stream.parse());
    EXPECT_EQ(withoutHandles(back.getKeyframes()), withoutHandles(source.getKeyframes()));
}

TEST(QVCurveSerialization, TheScopeTable)
{
    // Attribute 0 marks an element. Names repeat between elements: "value" is 114 under tag 110
    // and 2 under tag 121, so an attribute is looked up by tag and number together.
    struct Entry {
        const char* name;
        std::uint32_t tag;
        std::uint32_t attribute;
    };
    for (const Entry& e : std::vector<Entry>{{"parameter", 110, 0},
                                             {"name", 110, 110},
                                             {"id", 110, 111},
                                             {"flags", 110, 112},
                                             {"factoryID", 110, 113},
                                             {"value", 110, 114},
                                             {"default", 110, 115},
                                             {"curve", 120, 0},
                                             {"kind", 120, 1},
                                             {"extrapolation", 120, 2},
                                             {"spline", 120, 3},
                                             {"postExtrapolation", 120, 4},
                                             {"default", 120, 5},
                                             {"keypoint", 121, 0},
                                             {"time", 121, 1},
                                             {"value", 121, 2},
                                             {"interpolation", 121, 3},
                                             {"flags", 121, 4},
                                             {"inTangent", 121, 5},
                                             {"outTangent", 121, 6},
                                             {"enabled", 121, 7},
                                             {"locked", 121, 8}}) {
        const KWScope* found = e.attribute ? KWScope::findAttribute(kQVChannelScope, e.tag, e.attribute)
                                           : KWScope::findElement(kQVChannelScope, e.tag);
        // Stops the test on a missing entry, since the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_STREQ(found->name, e.name);
    }
}

}  // namespace
