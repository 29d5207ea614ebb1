// The time and date generator: styles in en_US, the unit cuts (64-bit
// seconds, Pacific midnight), padding of lone digits, the 24-hour
// adaptation, animation over the extent (a one-frame extent included), End
// at the first insertion, the region element, and the invalid unit.

#include "TextLayerFixture.h"

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <runtime/UndoManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <typeset/TSDateFormatter.h>
#include <typeset/TSLocale.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace txtimedategenerator_test {

// 2026-12-20 19:06:05 UTC (11:06:05 in Los Angeles), in seconds since 2001.
constexpr double kWinter = 1797793565.0 - TSDateFormatter::kReferenceDateSince1970;
// Bit 32, one past what a 32-bit mask can hold, so the constant and the flags it is tested against
// need a 64-bit type.
constexpr std::uint64_t kAlwaysSave = 0x100000000ull;

/// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char* old = std::getenv(name))
            _old = old;
        ::setenv(name, value, 1);
    }
    // A variable that did not exist is removed again rather than left empty. Locale lookups can
    // tell the two apart, and later tests run in the same process.
    ~ScopedEnv()
    {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    // Held as a bare pointer and used again in the destructor, so the name must outlive the
    // object. The tests pass string literals.
    const char* _name;
    // Empty optional: the variable was not set. An optional holding an empty string: it was set to
    // nothing.
    std::optional<std::string> _old;
};

class TXTimeDateGeneratorTest : public txtest::TextLayerFixture {
protected:
    // The zone is a static setting of the formatter, so it is fixed before each test body.
    // Otherwise the expected hours would depend on the machine the tests run on.
    TXTimeDateGeneratorTest() { TSDateFormatter::setDefaultTimeZoneID("UTC"); }
    ~TXTimeDateGeneratorTest() override { TSDateFormatter::setDefaultTimeZoneID(""); }

    /// A generator in an en_US locale in the current document's scene of
    /// `frames` frames at `rate`.
    TXTimeDateGenerator& inScene(int rate = 25, int frames = 250)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        scene->getSettings().setFrameRate(rate, false);
        // The range must be set before the node is added below, because the first insertion
        // derives End from the extent: 250 frames at 25 per second give 10 seconds.
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(frames, rate)));
        auto* generator = dynamic_cast<TXTimeDateGenerator*>(
            theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
        EXPECT_NE(generator, nullptr);
        // Pinned so that the expected texts do not follow the region the generator was made with,
        // which comes from the user's environment.
        generator->setLocale(TSLocale::make("en_US"));
        scene->addNode(generator, KWString("Date"), 0, false, nullptr);
        _scene = scene;
        return *generator;
    }

    // Formats as the generator would for a frame drawn at `t`. A time outside the generator's
    // extent gives an empty string.
    static std::string textAt(TXTimeDateGenerator& g, const CMTime& t)
    {
        QVRenderParams params;
        params.setTime(t);
        KWString out;
        g.generateString(out, params);
        return out.toUTF8();
    }

    // Sets the still moment and its styles. Styles run from 0 (leave that part out) through 1
    // short, 2 medium and 3 long to 4 full; unit 0 leaves the moment uncut. Animate is not
    // touched, and while it is on the text comes from Start and End instead.
    static void show(TXTimeDateGenerator& g, double moment, int dateStyle, int timeStyle, int unit = 0)
    {
        g.getValueChannel()->setValue(kCMTimeZero, moment, false);
        g.getDateStyleChannel()->setValue(kCMTimeZero, dateStyle, false);
        g.getTimeStyleChannel()->setValue(kCMTimeZero, timeStyle, false);
        g.getUnitsChannel()->setValue(kCMTimeZero, unit, false);
    }

    // Null until inScene() has run; tests that use it call that first.
    QVScene* _scene = nullptr;
};

TEST_F(TXTimeDateGeneratorTest, ChannelsDefaultsAndTheMomentOfConstruction)
{
    // Clock readings on both sides of the construction bracket the moment the generator takes for
    // itself, so the test needs no fixed time and no tolerance.
    const double before = TXTimeDateGenerator::now();
    TXTimeDateGenerator& g = inScene();
    const double after = TXTimeDateGenerator::now();
    struct Case {
        QVChannel* channel;
        std::uint32_t id;
    };
    // The IDs are pinned as plain numbers, 500 to 508 with the folder at 509, so renumbering a
    // channel fails here.
    const Case cases[] = {{g.getTimeStyleChannel(), 500}, {g.getDateStyleChannel(), 501}, {g.getAnimateChannel(), 502},
                          {g.getValueChannel(), 503},     {g.getStartChannel(), 504},     {g.getEndChannel(), 505},
                          {g.getUnitsChannel(), 506},     {g.getUpdateTimeChannel(), 507}, {g.getPaddingChannel(), 508}};
    for (const Case& c : cases)
        EXPECT_EQ(c.channel->getID(), c.id);
    EXPECT_EQ(g.getFolder()->getID(), 509u);
    EXPECT_EQ(g.getTimeStyleChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(g.getDateStyleChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(g.getTimeStyleChannel()->getDefaultValue(), 2.0);
    EXPECT_EQ(g.getAnimateChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(g.getUnitsChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(g.getValueChannel()->getDisplayScale(), 60.0);
    // The default is the moment of construction too, so it differs between generators made at
    // different times. Value and Start are therefore both checked against the bracket and against
    // their own defaults.
    for (QVChannelDouble* c : {g.getValueChannel(), g.getStartChannel()}) {
        EXPECT_GE(c->getValueAsDouble(kCMTimeZero), before);
        EXPECT_LE(c->getValueAsDouble(kCMTimeZero), after);
        EXPECT_EQ(c->getDefaultValue(), c->getValueAsDouble(kCMTimeZero));
        EXPECT_TRUE(c->testFlag(kAlwaysSave));
    }
    // End: Start plus the extent's ten seconds, set once, at the first insertion.
    EXPECT_TRUE(g.isEndInitialized());
    EXPECT_EQ(g.getEndChannel()->getValueAsDouble(kCMTimeZero), g.getStartChannel()->getValueAsDouble(kCMTimeZero) + 10);
    EXPECT_EQ(g.getEndChannel()->getDefaultValue(), g.getEndChannel()->getValueAsDouble(kCMTimeZero));
    EXPECT_TRUE(g.getEndChannel()->testFlag(kAlwaysSave));
    // 5 is a value the insertion would never compute, so finding it after a second didAddToScene
    // shows that End was left alone.
    g.getEndChannel()->setValue(kCMTimeZero, 5, false);
    g.didAddToScene(_scene);
    EXPECT_EQ(g.getEndChannel()->getValueAsDouble(kCMTimeZero), 5.0) << "not again";
    // The copy constructor must carry the mark along with the locale; the copy is never added to a
    // scene here.
    std::unique_ptr<TXTimeDateGenerator> copy(new TXTimeDateGenerator(g, 0));
    EXPECT_TRUE(copy->isEndInitialized());
    EXPECT_EQ(copy->getLocale()->identifier(), "en_US");
}

TEST_F(TXTimeDateGeneratorTest, StylesInEnglish)
{
    TXTimeDateGenerator& g = inScene();
    struct Case {
        double moment;
        int date, time;
        const char* text;
    };
    // ICU 72's en_US texts, pinned; U+202F is ICU's narrow space before AM/PM.
    const Case cases[] = {
        {0, 3, 0, "January 1, 2001"}, // the reference date, in the formatter's zone (UTC here)
        {0, 2, 2, "Jan 1, 2001, 12:00:00\u202FAM"},
        {kWinter, 1, 1, "12/20/26, 7:06\u202FPM"},
        {kWinter, 2, 0, "Dec 20, 2026"},
        {kWinter, 4, 0, "Sunday, December 20, 2026"},
        {kWinter, 0, 2, "7:06:05\u202FPM"},
        {kWinter, 3, 3, "December 20, 2026 at 7:06:05\u202FPM UTC"},
        {kWinter, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The unit stays at its default 0, so the moment reaches the formatter whole. With both
        // styles 0 there is nothing to format and the text is empty.
        show(g, c.moment, c.date, c.time);
        EXPECT_EQ(textAt(g, kCMTimeZero), c.text) << c.date << "/" << c.time;
    }
}

TEST_F(TXTimeDateGeneratorTest, UnitCuts)
{
    // 8589934717.5 in all. A double still holds the half second exactly at this size, so the cuts
    // can be compared for equality.
    const double big = 8589934592.0 + 125.5; // 2^33 s: beyond 32 bits
    struct Case {
        double moment;
        int unit;
        double cut;
    };
    // Minutes and hours subtract the remainder of the whole seconds: 125 % 60 = 5, so 125.5
    // becomes 120.5. For -125.5 the remainder is -5, and the cut moves towards zero, to a later
    // moment. Days, months and years go by the calendar in Los Angeles even though the fixture
    // sets the formatter to UTC: kWinter is 11:06:05 there, so the day cut takes off 39965
    // seconds.
    const Case cases[] = {
        {125.5, 0, 125.5},
        {125.5, 1, 120.5}, // the fraction of a second stays
        {-125.5, 1, -120.5}, // the remainder has the moment's sign
        {7325.25, 2, 7200.25},
        {big, 1, 8589934680.5},
        {big, 2, 8589931200.5},
        {-big, 1, -8589934680.5},
        // Midnight in Los Angeles (08:00 UTC in winter, 07:00 in summer).
        {kWinter, 3, 1797753600.0 - TSDateFormatter::kReferenceDateSince1970},
        {kWinter, 4, 1796112000.0 - TSDateFormatter::kReferenceDateSince1970}, // 1 December
        {kWinter, 5, 1767254400.0 - TSDateFormatter::kReferenceDateSince1970}, // 1 January
        // 06:00 UTC on 1 January 2001 is still 31 December 2000 there.
        {6 * 3600.0, 3, -16 * 3600.0},
    };
    for (const Case& c : cases) {
        const auto cut = TXTimeDateGenerator::cutToUnit(c.moment, c.unit);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(cut) << c.unit;
        EXPECT_EQ(*cut, c.cut) << c.moment << " unit " << c.unit;
    }
    // Units run from 0 to 5. Outside them the result is an empty optional, which differs from unit
    // 0 returning the moment unchanged.
    EXPECT_FALSE(TXTimeDateGenerator::cutToUnit(1.0, 6));
    EXPECT_FALSE(TXTimeDateGenerator::cutToUnit(1.0, -1));
    // NaN must come back as a value, not as an empty optional. It is tested with isnan because NaN
    // never compares equal to itself.
    EXPECT_TRUE(std::isnan(*TXTimeDateGenerator::cutToUnit(std::nan(""), 1)));
    EXPECT_EQ(*TXTimeDateGenerator::cutToUnit(1e300, 3), 1e300) << "beyond the calendar: left as it is";
}

TEST_F(TXTimeDateGeneratorTest, ACutMomentShowsInText)
{
    TXTimeDateGenerator& g = inScene();
    // The whole seconds are 4294971021, and 1821 of them (30:21) lie past the hour, so 7:30:21
    // becomes 7:00:00. Were the seconds wrapped to 32 bits, the text would show a date in 2001.
    show(g, 4294967296.0 + 3725.75, 2, 2, 2); // beyond 2^32 seconds, cut to the hour
    EXPECT_EQ(textAt(g, kCMTimeZero), "Feb 7, 2137, 7:00:00\u202FAM");
    show(g, 4294967296.0 + 3725.75, 2, 2, 0);
    EXPECT_EQ(textAt(g, kCMTimeZero), "Feb 7, 2137, 7:30:21\u202FAM");
}

TEST_F(TXTimeDateGeneratorTest, AnInvalidUnitIsReportedAndShowsTheMoment)
{
    TXTimeDateGenerator& g = inScene();
    // Unit 9 has no cut, so the text must fall back to the full moment instead of coming out
    // empty.
    show(g, kWinter, 2, 0, 9);
    // Capture has to surround the call that formats and end before the checks, so that it holds
    // the generator's report alone.
    testing::internal::CaptureStderr();
    const std::string text = textAt(g, kCMTimeZero);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Dec 20, 2026");
    // The search stops short of the line number, so the report may move within its source without
    // failing the test.
    EXPECT_NE(errors.find("File Text/TXTimeDateGenerator, line "), std::string::npos) << errors;
    EXPECT_NE(errors.find("should not have been reached:\n\tInvalid time unit"), std::string::npos) << errors;
}

TEST(TXTimeDateGeneratorPadding, LoneDigitsGetAZero)
{
    struct Case {
        std::u16string in, out;
    };
    // A digit gets a zero when neither neighbour is an ASCII digit, whatever else stands there. In
    // "12/25/18" each digit has a neighbour, so nothing changes; in the last case the Arabic digit
    // counts as a separator and both 1 and 2 are padded.
    const Case cases[] = {
        {u"5/3/18", u"05/03/18"},
        {u"1/5/18", u"01/05/18"},
        {u"12/25/18", u"12/25/18"},
        {u"7:06:05 PM", u"07:06:05 PM"},
        {u"a5b", u"a05b"},
        {u"5", u"05"},
        {u"", u""},
        {u"\u0663/\u0664", u"\u0663/\u0664"}, // only ASCII digits count
        {u"1\u06632", u"01\u066302"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTimeDateGenerator::padLoneDigits(c.in), c.out);
}

TEST(TXTimeDateGeneratorHours, TheTwentyFourHourFormOfAPattern)
{
    struct Case {
        const char* pattern;
        const char* user;
        std::optional<std::string> out;
    };
    // The pattern changes only if the user's own pattern has an hour H and this one has an
    // unquoted h. Each h becomes H with the run's length kept, so "h" stays one digit wide even
    // when the user has "HH". The AM/PM letter goes together with the space beside it, plain or
    // U+202F. An empty optional means there is nothing to adapt: already 24-hour, a 12-hour user,
    // or an h only inside quotes.
    const Case cases[] = {
        {"h:mm:ss a", "HH", "H:mm:ss"},
        {"M/d/yy, h:mm\u202Fa", "HH 'Uhr'", "M/d/yy, H:mm"},
        {"hh:mm a", "HH", "HH:mm"}, // the whole run of h
        {"a h:mm", "HH", "H:mm"},
        // Quoted text stays: "at" keeps its "a".
        {"MMMM d, y 'at' h:mm:ss a z", "HH", "MMMM d, y 'at' H:mm:ss z"},
        {"HH:mm", "HH", std::nullopt},
        {"h:mm a", "h\u202Fa", std::nullopt},
        {"'h' mm", "HH", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTimeDateGenerator::adapt24Hour(c.pattern, c.user), c.out) << c.pattern;
}

TEST_F(TXTimeDateGeneratorTest, TheUsersLocaleChoosesTheTwentyFourHourClock)
{
    TXTimeDateGenerator& g = inScene();
    show(g, kWinter, 2, 2);
    {
        // Only the clock follows the environment: the month name and order stay those of the
        // generator's en_US. The variable is consulted at each formatting, so the same generator
        // switches back in the next block.
        ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(textAt(g, kCMTimeZero), "Dec 20, 2026, 19:06:05");
    }
    {
        ScopedEnv all("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(textAt(g, kCMTimeZero), "Dec 20, 2026, 7:06:05\u202FPM");
    }
}

TEST_F(TXTimeDateGeneratorTest, PaddingShowsInTheText)
{
    TXTimeDateGenerator& g = inScene();
    show(g, 0, 1, 0);
    EXPECT_EQ(textAt(g, kCMTimeZero), "1/1/01");
    // Both lone 1s gain a zero, while the year "01" is already a pair and stays.
    g.getPaddingChannel()->setValue(kCMTimeZero, 1, false);
    EXPECT_EQ(textAt(g, kCMTimeZero), "01/01/01");
}

TEST_F(TXTimeDateGeneratorTest, AnimationRunsFromStartToEndOverTheExtent)
{
    TXTimeDateGenerator& g = inScene(25, 250);
    g.getAnimateChannel()->setValue(kCMTimeZero, 1, false);
    g.getStartChannel()->setValue(kCMTimeZero, kWinter, false);
    g.getEndChannel()->setValue(kCMTimeZero, kWinter + 10, false);
    // Leaves the time alone in the text; its style is still the default 2, which shows the seconds
    // the checks rely on.
    g.getDateStyleChannel()->setValue(kCMTimeZero, 0, false);
    EXPECT_EQ(textAt(g, kCMTimeZero), "7:06:05\u202FPM");
    // The span is counted in steps between frames, 249 here, so frame 249 reaches End exactly.
    // Dividing by all 250 frames would give Start plus 9.96 seconds and show 7:06:14.
    EXPECT_EQ(textAt(g, CMTimeMake(249, 25)), "7:06:15\u202FPM") << "the last frame shows End";
    EXPECT_EQ(textAt(g, CMTimeMake(250, 25)), "") << "past the last frame: nothing";
    // The extent now starts at one second and holds frame 25 alone, so its first frame is also its
    // last and the number of steps is zero.
    g.setTimeExtent(KWTimeRange(CMTimeMake(25, 25), CMTimeMake(1, 25)), false);
    EXPECT_EQ(textAt(g, CMTimeMake(24, 25)), "") << "before the start: nothing";
    // A one-frame extent has no span to run over: Start, not a division by zero.
    EXPECT_EQ(textAt(g, CMTimeMake(25, 25)), "7:06:05\u202FPM");
}

TEST_F(TXTimeDateGeneratorTest, TheRegionIsSavedAndRead)
{
    TXTimeDateGenerator& g = inScene();
    g.setLocale(TSLocale::make("fr_FR"));
    show(g, kWinter, 3, 0);
    EXPECT_EQ(textAt(g, kCMTimeZero), "20 d\u00E9cembre 2026");
    const std::string xml = save(*_scene->getDocument());
    EXPECT_NE(xml.find("<region value=\"fr_FR\"/>"), std::string::npos);
    QVDocument& again = read(xml);
    TXTimeDateGenerator* loaded = nullptr;
    // Keeps the last generator found; the saved scene holds just one.
    for (auto it = again.getScene()->begin_t<TXTimeDateGenerator>(); it != again.getScene()->end_t<TXTimeDateGenerator>();
         ++it)
        loaded = *it;
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->getLocale());
    EXPECT_EQ(loaded->getLocale()->identifier(), "fr_FR");
    EXPECT_EQ(loaded->getValueChannel()->getValueAsDouble(kCMTimeZero), kWinter);
    EXPECT_EQ(textAt(*loaded, kCMTimeZero), "20 d\u00E9cembre 2026");

    // An embedding application that asks for it keeps the region a
    // generator is made with over the saved one; everything else is read.
    std::unique_ptr<QVSceneNode> fresh(theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("D"), 0));
    auto* made = dynamic_cast<TXTimeDateGenerator*>(fresh.get());
    ASSERT_TRUE(made && made->getLocale());
    // Read from the generator, not written out, since the region it is made with depends on the
    // environment of the test run.
    const std::string constructed = made->getLocale()->identifier();
    // The saved region must differ from the constructed one, or both passes of the loop below
    // would give the same answer and prove nothing.
    const char* saved = constructed == "fr_FR" ? "de_DE" : "fr_FR";
    g.setLocale(TSLocale::make(saved));
    const std::string file = save(*_scene->getDocument());
    for (const bool ignored : {true, false}) {
        theApp->ignoresSavedDateRegions = ignored;
        QVDocument& embedded = read(file);
        // Reset straight after reading and before the ASSERTs, which leave the test on failure and
        // would otherwise keep the application-wide switch on for later tests.
        theApp->ignoresSavedDateRegions = false;
        TXTimeDateGenerator* kept = nullptr;
        for (auto it = embedded.getScene()->begin_t<TXTimeDateGenerator>();
             it != embedded.getScene()->end_t<TXTimeDateGenerator>(); ++it)
            kept = *it;
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(kept->getLocale());
        // With the switch on, the region from construction stays; with it off, the saved one
        // replaces it. Value comes from the file in both passes.
        EXPECT_EQ(kept->getLocale()->identifier(), ignored ? constructed : std::string(saved)) << ignored;
        EXPECT_EQ(kept->getValueChannel()->getValueAsDouble(kCMTimeZero), kWinter) << ignored;
    }
}

// A date generator is made in the user's first preferred language, a
// number generator in the current locale.
TEST_F(TXTimeDateGeneratorTest, NewDateAndNumberGeneratorsTakeTheirOwnRegions)
{
    struct Case {
        const char* language;
        const char* all;
        const char* date;
        const char* number;
    };
    // Each case gives the two variables different regions, so a generator that consulted the wrong
    // one would be caught. LANGUAGE may be a colon-separated list, of which the first entry
    // counts: "fr_CA:en_US" gives fr_CA.
    for (const Case& c : {Case{"de_DE", "en_GB", "de_DE", "en_GB"}, Case{"fr_CA:en_US", "ja_JP", "fr_CA", "ja_JP"}}) {
        const ScopedEnv language("LANGUAGE", c.language);
        const ScopedEnv all("LC_ALL", c.all);
        // Both generators must be made after the variables are set, because the region is taken at
        // construction.
        const TXTimeDateGenerator d(theApp->factories->findFactory(TXTimeDateGenerator::kFactoryID), KWString("D"), 0);
        const TXNumberGenerator n(theApp->factories->findFactory(TXNumberGenerator::kFactoryID), KWString("N"), 0);
        ASSERT_TRUE(d.getLocale() && n.getLocale());
        EXPECT_EQ(d.getLocale()->identifier(), c.date) << c.language;
        EXPECT_EQ(n.getLocale()->identifier(), c.number) << c.all;
    }
}

TEST_F(TXTimeDateGeneratorTest, ReplacingTheRegionIsOneUndoStep)
{
    QVObjCDocument window;
    QVDocument& document = *window.getDocument();
    rt::UndoManager& undo = *window.undoManager();
    auto* g = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(g, nullptr);
    g->setLocale(TSLocale::make("en_US"));
    document.getScene()->addNode(g, KWString("Date"), 0, false, nullptr);
    // Closes the group holding the insertion. Otherwise the region change below could join it, and
    // one undo would take back both.
    undo.closeEventGroup();
    const bool couldUndo = undo.canUndo();
    const std::string before = undo.undoActionName();
    g->setLocale(TSLocale::make("de_DE"));
    undo.closeEventGroup();
    ASSERT_TRUE(undo.canUndo());
    // The name on top of the undo stack must have changed; if nothing could be undone before, it
    // is compared with an empty name instead.
    EXPECT_NE(undo.undoActionName(), couldUndo ? before : std::string()) << "a step of its own";
    // The phrase goes through the same localization as the action name and is searched for within
    // it, so the test holds in other interface languages and with words around it.
    EXPECT_NE(undo.undoActionName().find(QVLocalizedString("Text Generator Region Change").toUTF8()),
              std::string::npos)
        << undo.undoActionName();
    undo.undo();
    // Undo takes back the region alone, so the node is still in the scene and `g` can still be
    // read.
    EXPECT_EQ(g->getLocale()->identifier(), "en_US");
    undo.redo();
    EXPECT_EQ(g->getLocale()->identifier(), "de_DE");
}

TEST_F(TXTimeDateGeneratorTest, TheFactoryMakesGeneratorsAndPreviews)
{
    currentDocument();
    std::unique_ptr<QVSceneNode> node(theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("D"), 0));
    auto* g = dynamic_cast<TXTimeDateGenerator*>(node.get());
    ASSERT_NE(g, nullptr);
    // Compared with the user's preferred locale as it is now, since this test sets no environment
    // of its own.
    EXPECT_EQ(g->getLocale()->identifier(), TSLocale::preferred()->identifier());
    // The caller owns the preview node, which must be a generator of the same type.
    std::unique_ptr<QVSceneNode> preview(g->getPreviewSceneNode());
    ASSERT_NE(dynamic_cast<TXTimeDateGenerator*>(preview.get()), nullptr);
    // Spelled out because the lookups elsewhere go through the constant and would pass with any
    // other ID.
    EXPECT_EQ(TXTimeDateGenerator::kFactoryID.getString().toUTF8(), "5459A366-BE23-4379-B5BE-D11706CBF91A");
}

} // namespace txtimedategenerator_test
