// The timeline state: its preference-backed switches and zooms, the copy
// rules, and the "timeline" element with the displayed range in both the
// time form and the older frame-number form.

#include "Talvex/Document/DocumentTestSupport.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/QVTimelineState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Hands a "timeline" element to a state, as the document does.
class TsParent : public KWSerializer {
public:
    explicit TsParent(QVTimelineState& state) : _state(state) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // The timeline's tag table has to be in scope before parseElement() can compare tag
        // numbers.
        stream.pushScope(QVTimelineStateScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // From here the state handles the content of its element itself; this parent keeps
        // nothing.
        if (element.getTag() == 81)
            stream.pushHandler(&_state);
        return true;
    }

private:
    QVTimelineState& _state;
};

// The state's element stays open after writeBody(), so it is ended here and the stream closed
// before the text is read out.
std::string tsWrite(QVTimelineState& state)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    state.writeHeader(stream, true);
    state.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// The frame duration is what turns the frame numbers of version 4 into times. A failed parse ends
// only this helper, not the calling test, although the test is still marked as failed.
void tsRead(const std::string& xml, QVTimelineState& state, int major = 5, CMTime frame = CMTimeMake(1, 30))
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(major, 0);
    stream.setTimeScale(frame);
    TsParent parent(state);
    stream.pushHandler(&parent);
    ASSERT_TRUE(stream.parse()) << xml;
}

/// The text of the first attribute of the name, or empty.
std::string tsAttribute(const std::string& text, const std::string& name)
{
    // The leading space and the equals sign with its quote keep a short name such as "in" from
    // matching the tail of a longer attribute name.
    const std::string key = " " + name + "=\"";
    const std::size_t p = text.find(key);
    if (p == std::string::npos)
        return {};
    const std::size_t from = p + key.size();
    // Takes everything up to the closing quote: for in="10" the result is 10.
    return text.substr(from, text.find('"', from) - from);
}

// Compares as times, so 10/30 equals 1/3 although value and scale differ.
bool sameTime(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) == 0; }

// Setters write through to the preferences and new states start from them, so every test needs a
// store of its own that begins at the defaults. The framework builds a new fixture for each test.
class QVTimelineStateTest : public ::testing::Test {
protected:
    doctest::ScratchPreferences _preferences;
};

} // namespace

TEST_F(QVTimelineStateTest, ANewStateStartsFromThePreferenceDefaults)
{
    const QVTimelineState state;
    EXPECT_TRUE(state.getDisplayVideo());
    EXPECT_FALSE(state.getDisplayAudio());
    EXPECT_FALSE(state.getDisplayKeyframes());
    EXPECT_TRUE(state.getDisplayMasks());
    EXPECT_TRUE(state.getDisplayBehaviors());
    EXPECT_TRUE(state.getDisplayEffects());
    // Stored as floats.
    EXPECT_DOUBLE_EQ(state.getVideoVerticalZoom(), static_cast<double>(1.555555555f));
    EXPECT_DOUBLE_EQ(state.getAudioVerticalZoom(), static_cast<double>(1.555555555f));
    // The displayed range starts empty at zero and, unlike the switches and zooms, has no
    // preference behind it.
    EXPECT_TRUE(sameTime(state.getDisplayRange().start, kCMTimeZero));
    EXPECT_TRUE(sameTime(state.getDisplayRange().duration, kCMTimeZero));
}

TEST_F(QVTimelineStateTest, EverySetterIsRememberedForTheNextState)
{
    struct Case {
        const char* name;
        void (*set)(QVTimelineState&);
        bool (*check)(const QVTimelineState&);
    };
    // Each row sets a value other than the default. The store is not reset between rows, which
    // works because each row touches a different setting. The zooms 2.0 and 1.25 are exact as
    // floats, so comparing with == is sound even though the store keeps floats.
    const Case cases[] = {
        {"video", [](QVTimelineState& s) { s.setDisplayVideo(false); },
         [](const QVTimelineState& s) { return !s.getDisplayVideo(); }},
        {"audio", [](QVTimelineState& s) { s.setDisplayAudio(true); },
         [](const QVTimelineState& s) { return s.getDisplayAudio(); }},
        {"keyframes", [](QVTimelineState& s) { s.setDisplayKeyframes(true); },
         [](const QVTimelineState& s) { return s.getDisplayKeyframes(); }},
        {"masks", [](QVTimelineState& s) { s.setDisplayMasks(false); },
         [](const QVTimelineState& s) { return !s.getDisplayMasks(); }},
        {"behaviours", [](QVTimelineState& s) { s.setDisplayBehaviors(false); },
         [](const QVTimelineState& s) { return !s.getDisplayBehaviors(); }},
        {"effects", [](QVTimelineState& s) { s.setDisplayEffects(false); },
         [](const QVTimelineState& s) { return !s.getDisplayEffects(); }},
        {"video zoom", [](QVTimelineState& s) { s.setVideoVerticalZoom(2.0); },
         [](const QVTimelineState& s) { return s.getVideoVerticalZoom() == 2.0; }},
        {"audio zoom", [](QVTimelineState& s) { s.setAudioVerticalZoom(1.25); },
         [](const QVTimelineState& s) { return s.getAudioVerticalZoom() == 1.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVTimelineState first;
        // Shows that the value is not there beforehand, so the checks that follow cannot pass by
        // default.
        EXPECT_FALSE(c.check(first));
        c.set(first);
        EXPECT_TRUE(c.check(first));
        // This state shares nothing with the first one but the preference store, so the value must
        // have travelled through it.
        const QVTimelineState next;
        EXPECT_TRUE(c.check(next));
    }
}

TEST_F(QVTimelineStateTest, ACopyKeepsSwitchesAndZoomsButNotTheRange)
{
    QVTimelineState state;
    state.setDisplayAudio(true);
    state.setVideoVerticalZoom(2.0);
    state.setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(3, 1)));
    // The preferences now contradict the state. A copy that started from them again would have
    // audio off and a zoom of 1.0.
    _preferences.store().setTimelineDisplayAudio(false);
    _preferences.store().setTimelineVideoVerticalZoom(1.0);
    const QVTimelineState copy(state);
    EXPECT_TRUE(copy.getDisplayAudio());
    EXPECT_EQ(copy.getVideoVerticalZoom(), 2.0);
    EXPECT_TRUE(copy.getDisplayRange().isEmpty());
    EXPECT_TRUE(sameTime(copy.getDisplayRange().start, kCMTimeZero));
    // Built while the audio preference is off, so the switch can only have come from the
    // assignment.
    QVTimelineState assigned;
    assigned = state;
    EXPECT_TRUE(assigned.getDisplayAudio());
    EXPECT_TRUE(sameTime(assigned.getDisplayRange().start, kCMTimeZero));
}

TEST_F(QVTimelineStateTest, TheRangeIsWrittenAsInAndOutAndReadsBack)
{
    QVTimelineState state;
    // Keyframes are off by default, so this switch shows later whether the value was really read.
    state.setDisplayKeyframes(true);
    state.setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(3, 1)));
    const std::string xml = tsWrite(state);
    // Every element, in tag order, the range last.
    std::size_t at = 0;
    // Each search begins where the previous name was found, so a name out of order is not found.
    // The last one has no closing bracket because attributes follow it.
    for (const char* name : {"<displayVideo>", "<displayAudio>", "<displayKeyframes>", "<displayMasks>",
                             "<displayBehaviors>", "<displayEffects>", "<videoVerticalZoom>",
                             "<audioVerticalZoom>", "<displayRange"}) {
        const std::size_t p = xml.find(name, at);
        ASSERT_NE(p, std::string::npos) << name << " in " << xml;
        at = p;
    }
    // "out" is the end, start + duration.
    QVTimelineState probe;
    // The range in the state runs from 2 s for 3 s and so ends at 5 s. Writing a range that starts
    // at 5 s gives the expected text without spelling out here how a time is written.
    probe.setDisplayRange(KWTimeRange(CMTimeMake(5, 1), kCMTimeZero));
    const std::string five = tsWrite(probe);
    EXPECT_EQ(tsAttribute(xml, "out"), tsAttribute(five, "in"));
    EXPECT_FALSE(tsAttribute(xml, "out").empty());

    // Resets what the setter stored, so the new state starts with keyframes off and only the XML
    // can turn them on.
    _preferences.store().setTimelineDisplayKeyframes(false);
    QVTimelineState reread;
    tsRead(xml, reread);
    EXPECT_TRUE(reread.getDisplayKeyframes());
    EXPECT_TRUE(sameTime(reread.getDisplayRange().start, CMTimeMake(2, 1)));
    EXPECT_TRUE(sameTime(reread.getDisplayRange().duration, CMTimeMake(3, 1)));
    // Writing the reread state gives the same text, so nothing was lost or altered on the way.
    EXPECT_EQ(tsWrite(reread), xml);
}

TEST_F(QVTimelineStateTest, OlderFilesGiveTheRangeInFrames)
{
    // Format 4 at 30 frames per second: frames 10 to 20 ("out" is the frame
    // after the last).
    QVTimelineState state;
    // Frame 10 at 1/30 s is 1/3 s, and 20 - 10 = 10 frames last another 1/3 s.
    tsRead("<timeline><displayRange in=\"10\" out=\"20\"/></timeline>", state, 4);
    EXPECT_TRUE(sameTime(state.getDisplayRange().start, CMTimeMake(1, 3)));
    EXPECT_TRUE(sameTime(state.getDisplayRange().duration, CMTimeMake(1, 3)));
    // At 25 frames per second the same numbers are other times.
    QVTimelineState pal;
    // With frames of 1/25 s, start and duration are both 10/25, that is 0.4 s.
    tsRead("<timeline><displayRange in=\"10\" out=\"20\"/></timeline>", pal, 4, CMTimeMake(1, 25));
    EXPECT_TRUE(sameTime(pal.getDisplayRange().start, CMTimeMake(10, 25)));
    EXPECT_TRUE(sameTime(pal.getDisplayRange().duration, CMTimeMake(10, 25)));
}

TEST_F(QVTimelineStateTest, MissingPartsLeaveTheFieldsAsTheyWere)
{
    // Only "out": the duration runs from the start there already.
    QVTimelineState fresh;
    QVTimelineState base;
    // This range ends at 2 s, which makes its "out" text the form for 2 s, ready to be used in
    // hand-written XML.
    base.setDisplayRange(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(1, 1)));
    const std::string out = tsAttribute(tsWrite(base), "out");
    ASSERT_FALSE(out.empty());
    // Without "in" the start stays at zero, so an end of 2 s gives a duration of 2 s.
    tsRead("<timeline><displayRange out=\"" + out + "\"/></timeline>", fresh);
    EXPECT_TRUE(sameTime(fresh.getDisplayRange().start, kCMTimeZero));
    EXPECT_TRUE(sameTime(fresh.getDisplayRange().duration, CMTimeMake(2, 1)));
    // Unknown elements are passed over; the others keep their values.
    QVTimelineState other;
    // Audio is off by default, so its switch proves that parsing went on after the unknown
    // element. Video is not mentioned and keeps its default.
    tsRead("<timeline><somethingElse>3</somethingElse><displayAudio>1</displayAudio></timeline>", other);
    EXPECT_TRUE(other.getDisplayAudio());
    EXPECT_TRUE(other.getDisplayVideo());
}
