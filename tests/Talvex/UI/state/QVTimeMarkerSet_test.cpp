/*
 * Tests an ordered set of time markers that holds at most one marker per start time. The searches
 * are checked at their exact boundaries, where a marker touches or just misses the time asked for.
 * For the file format, write() turns a set into XML and read() parses XML into a set through a
 * small parent handler, so the two can be chained into a round trip. Older files go through the
 * same read() with a lower version and a frame duration.
 */
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace timemarkersettest {

// Counts in 600ths of a second, so 1.5 s becomes 900/600.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

// A standard marker with an empty comment and colour 1; a duration of 0 makes it a point marker.
QVTimeMarker span(double start, double duration, const char* label = "")
{
    return QVTimeMarker(KWTimeRange(sec(start), sec(duration)), label, "", 1, kQVMarkerStandard);
}

// Hands the document's "timemarkerset" element to a set.
class Document : public KWSerializer {
public:
    explicit Document(QVTimeMarkerSet& set) : _set(set) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Tag numbers have meaning only within a scope table, so the set's table must be in place
        // before its element can be recognised in parseElement().
        stream.pushScope(QVTimeMarkerSet::getScope());
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Once pushed, the set itself handles what lies inside its element. Other elements are
        // passed over, and returning true keeps the parse going.
        if (element.getScopeTable() == QVTimeMarkerSet::getScope() && element.getTag() == 72)
            stream.pushHandler(&_set);
        return true;
    }

private:
    QVTimeMarkerSet& _set;
};

// The set's element is still open after writeBody(), so it is ended here, and the stream is closed
// before the text is taken.
std::string write(QVTimeMarkerSet& set)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    set.writeHeader(stream, false);
    set.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// Adds the markers in the XML to the set. The frame duration is needed only for files that count
// in frames; the invalid default leaves the stream's time scale alone.
void read(const std::string& xml, QVTimeMarkerSet& set, int major = 5, CMTime frame = kCMTimeInvalid)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(major, 0);
    if (CMTIME_IS_VALID(frame))
        stream.setTimeScale(frame);
    Document doc(set);
    stream.pushHandler(&doc);
    ASSERT_TRUE(stream.parse()) << xml;
}

TEST(QVTimeMarkerSet, NextAndPreviousSkipTheMarkerAtTheTime)
{
    QVTimeMarkerSet set;
    set.insert(QVTimeMarker(sec(1)));
    set.insert(QVTimeMarker(sec(2)));
    // Both searches are strict: from 1 s the next marker is the one at 2 s, never the one at 1 s
    // itself.
    EXPECT_EQ(set.findNextMarker(sec(1))->range.start, sec(2));
    EXPECT_EQ(set.findNextMarker(sec(2)), set.end());
    EXPECT_EQ(set.findPreviousMarker(sec(2))->range.start, sec(1));
    EXPECT_EQ(set.findPreviousMarker(sec(1)), set.rend());
    // With no marker further on, the time variants return the time they were given instead of an
    // end iterator.
    EXPECT_EQ(set.findNextMarkerTime(sec(2)), sec(2));
    EXPECT_EQ(set.findPreviousMarkerTime(sec(1)), sec(1));
    EXPECT_EQ(set.findNextMarkerTime(sec(0.5)), sec(1));
    const QVTimeMarkerSet& constant = set;
    EXPECT_EQ(constant.findPreviousMarker(sec(9))->range.start, sec(2));
}

TEST(QVTimeMarkerSet, CoveringAndMeetingSearches)
{
    QVTimeMarkerSet set;
    set.insert(span(1, 1));
    // Given a time and a duration, the marker must cover the whole stretch. The marker runs from 1
    // s to 2 s, so 1.5 s plus 0.5 s just fits, while 1.5 s plus 0.6 s ends at 2.1 s and does not.
    EXPECT_NE(set.findFirstMarker(sec(1.5), sec(0.5)), set.end()) << "covers 1.5 s to 2 s";
    EXPECT_EQ(set.findFirstMarker(sec(1.5), sec(0.6)), set.end());
    // Given a range, touching is enough: the marker ends at 2 s, exactly where the range starts.
    EXPECT_NE(set.findFirstMarker(KWTimeRange(sec(2), sec(1))), set.end()) << "closed intervals meet at 2 s";
    EXPECT_EQ(set.findFirstMarker(KWTimeRange(sec(2.01), sec(1))), set.end());

    QVTimeMarkerSet two;
    two.insert(span(1, 1));
    two.insert(span(1.5, 1));
    // Both markers cover 1.6 s. The top one is the one that starts last, the first one the one
    // that starts earliest.
    EXPECT_EQ(two.findTopMarker(sec(1.6), kCMTimeZero)->range.start, sec(1.5));
    EXPECT_EQ(two.findFirstMarker(sec(1.6), kCMTimeZero)->range.start, sec(1));
    // The range ends at 1 s, so it meets the first marker at a single point and never reaches the
    // one at 1.5 s.
    EXPECT_EQ(two.findTopMarker(KWTimeRange(sec(0), sec(1)))->range.start, sec(1));
    EXPECT_EQ(two.findTopMarker(KWTimeRange(sec(3), sec(1))), two.rend());
}

TEST(QVTimeMarkerSet, OneMarkerPerStart)
{
    QVTimeMarkerSet set;
    set.insert(span(1, 0, "first"));
    // The start alone is the key: a different duration and label do not make room for a second
    // marker, and the returned iterator points to the one already there.
    const auto [it, inserted] = set.insert(span(1, 2, "second"));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(it->label, KWString("first"));
    const QVTimeMarkerSet copy(set);
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_TRUE(*copy.begin() == *set.begin());
    EXPECT_FALSE(span(1, 0, "first") == span(1, 0, "other"));
    // One side is 600/600 and the other 1/1, which differ in their fields but are the same time.
    EXPECT_TRUE(span(1, 0) == QVTimeMarker(CMTimeMake(1, 1))) << "times compare as times";
}

TEST(QVTimeMarkerSet, SpecialKindsShowTheirLocalisedName)
{
    QVTimeMarker buildOut(KWTimeRange(sec(1), kCMTimeZero), "mine", "", 1, kQVMarkerBuildOutMandatory);
    EXPECT_EQ(buildOut.getLabel(), QVLocalizedString("Marker Build Out Mandatory"));
    EXPECT_NE(buildOut.getLabel(), KWString("mine"));
    // A kind outside the known values has no name to look up, so the marker's own label shows.
    QVTimeMarker odd(KWTimeRange(sec(1), kCMTimeZero), "mine", "", 1, static_cast<QVTimeMarkerType>(42));
    EXPECT_EQ(odd.getLabel(), KWString("mine"));

    QVTimeMarkerSet set;
    set.insert(buildOut);
    // The shown name follows from the kind, so the label "mine" is not kept in the file.
    EXPECT_EQ(write(set).find("<label>"), std::string::npos) << "a special kind writes no label";
}

TEST(QVTimeMarkerSet, EachSpecialKindHasItsOwnName)
{
    const struct {
        QVTimeMarkerType kind;
        const char* key;
        const char* text;
    } kinds[] = {
        {kQVMarkerBuildInMandatory, "Marker Build In Mandatory", "Build In (Mandatory)"},
        {kQVMarkerBuildInOptional, "Marker Build In Optional", "Build In (Optional)"},
        {kQVMarkerBuildOutMandatory, "Marker Build Out Mandatory", "Build Out (Mandatory)"},
        {kQVMarkerBuildOutOptional, "Marker Build Out Optional", "Build Out (Optional)"},
        {kQVMarkerLoopEnd, "Marker Project Loop End", "Loop End"},
        {kQVMarkerPosterFrame, "Marker Project Poster Frame", "Poster Frame"},
        {kQVMarkerTextEdit, "Marker Text Edit", "Text Edit"},
    };
    // The name is checked against both the lookup and the literal text, because a lookup that
    // merely returned its key would satisfy the first check alone.
    for (const auto& k : kinds) {
        const QVTimeMarker marker(KWTimeRange(sec(2), kCMTimeZero), "mine", "", 1, k.kind);
        EXPECT_EQ(marker.getLabel(), QVLocalizedString(k.key)) << k.key;
        EXPECT_EQ(marker.getLabel().toUTF8(), k.text) << k.key;
    }
    // These kinds have no fixed name and show the label they were given.
    for (const QVTimeMarkerType plain : {kQVMarkerStandard, kQVMarkerMenuLoop, kQVMarkerAlphaTransition}) {
        const QVTimeMarker marker(KWTimeRange(sec(2), kCMTimeZero), "mine", "", 1, plain);
        EXPECT_EQ(marker.getLabel(), KWString("mine")) << plain;
    }
}

TEST(QVTimeMarkerSet, WritesAndReadsItsMarkers)
{
    QVTimeMarkerSet set;
    set.insert(QVTimeMarker(KWTimeRange(sec(1), sec(2)), "Intro", "first cut", 12, kQVMarkerStandard));
    set.insert(QVTimeMarker(sec(4)));
    const std::string xml = write(set);
    EXPECT_NE(xml.find("<timemarkerset>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<outpoint>"), std::string::npos);
    // The first and last occurrence coincide, so the element appears exactly once.
    EXPECT_EQ(xml.find("<outpoint>"), xml.rfind("<outpoint>")) << "the point marker writes none";
    EXPECT_NE(xml.find("<color>12</color>"), std::string::npos) << "colours outside 0 to 8 are kept";

    QVTimeMarkerSet loaded;
    read(xml, loaded);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(*loaded.begin() == *set.begin());
    // This marker has no out point, label or comment in the file, so values left over from "Intro"
    // would show up here.
    const QVTimeMarker& point = *std::next(loaded.begin());
    EXPECT_EQ(point.range.duration, kCMTimeZero) << "nothing of the marker read before it";
    EXPECT_TRUE(point.label.empty());
    EXPECT_TRUE(point.comment.empty());
    EXPECT_EQ(write(loaded), xml);

    // The marker at 9 s shares its start with neither of those read, at 1 s and 4 s, so all three
    // remain.
    QVTimeMarkerSet again;
    again.insert(QVTimeMarker(sec(9)));
    read(xml, again);
    EXPECT_EQ(again.size(), 3u) << "reading adds to what the set holds";
}

TEST(QVTimeMarkerSet, OldFilesCountFramesAndLegacyKindsBecomeLabels)
{
    QVTimeMarkerSet set;
    // A frame lasts 1/30 s, so in 10 and out 20 give a start of 1/3 s and a duration of 10 frames.
    // The last two markers both start at frame 30, which is 1 s, so the later one is dropped.
    read("<timemarkerset><timemarker><inpoint>10</inpoint><outpoint>20</outpoint><type>2</type></timemarker>"
         "<timemarker><inpoint>30</inpoint><type>1</type></timemarker>"
         "<timemarker><inpoint>30</inpoint><label>dropped</label></timemarker></timemarkerset>",
         set, 4, CMTimeMake(1, 30));
    ASSERT_EQ(set.size(), 2u);
    const QVTimeMarker& first = *set.begin();
    EXPECT_EQ(CMTimeCompare(first.range.start, CMTimeMake(10, 30)), 0);
    EXPECT_EQ(CMTimeCompare(first.range.duration, CMTimeMake(10, 30)), 0);
    // The old type number survives only as a label; the marker itself becomes a standard one.
    EXPECT_EQ(first.type, kQVMarkerStandard);
    EXPECT_EQ(first.label, QVLocalizedString("Marker DVD Alpha Transition Label"));
    const QVTimeMarker& second = *std::next(set.begin());
    EXPECT_EQ(second.label, QVLocalizedString("Marker DVD Menu Loop Label")) << "the first marker at 1 s stays";
}

} // namespace timemarkersettest
