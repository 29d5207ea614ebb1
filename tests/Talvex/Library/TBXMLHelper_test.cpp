/*
 * Feeds short XML texts and template files on disk to TBXMLHelper and compares what it collected
 * from the head of the document with a table of expected names and values. The string cases go
 * through fromData and the file cases through the path constructor, and both then follow the same
 * order: parse() first, then sceneSettings(). The two answers are checked apart, because a failed
 * parse can still leave collected values, and a successful one can leave none.
 */
#include <Talvex/Library/TBXMLHelper.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string fixtureTemplate(const std::string& relative)
{
    // The data folder macro must expand to a string literal, since it is joined to the next
    // literal at compile time. The prefix ends in a slash, so relative must not begin with one.
    return std::string(PLEXA_TEST_DATA_DIR "/templates/system/Templates.localized/") + relative;
}

struct HeaderCase {
    const char* name;
    std::string xml;
    // The wanted return value of parse(). It says nothing about expected: malformedBefore wants
    // false here and still wants width 7 to have been collected.
    bool parses;
    // An empty map stands for a null answer from sceneSettings(), not for a pointer to an empty
    // map.
    TBXMLHelper::Settings expected;
};

class TBXMLHelperCases : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TBXMLHelperCases, CollectsTheHeaderValues)
{
    const HeaderCase& c = GetParam();
    TBXMLHelper reader = TBXMLHelper::fromData(c.xml);
    EXPECT_EQ(reader.parse(), c.parses);
    const TBXMLHelper::Settings* settings = reader.sceneSettings();
    if (c.expected.empty()) {
        EXPECT_EQ(settings, nullptr);
    } else {
        // An assertion rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(*settings, c.expected);
    }
}

// Ten characters past the cap, so this one description exceeds it whatever the cap's value is.
const std::string kBigText(TBXMLHelper::kMaxCollectedBytes + 10, 'x');

// In "whole", width stays 1280 and theme stays Sports although a layer's width 99 and a later
// theme follow, because reading ends with the scene settings. In "chunks", the line break before
// 640 is a chunk of its own and is dropped, while the spaces on the line of the number stay. The
// name of a case becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, TBXMLHelperCases,
    ::testing::Values(
        HeaderCase{"whole",
                   "<qvml><description>Opening</description><template><theme>Sports</theme><flags>2</flags>"
                   "</template><scene><sceneSettings><width>1280</width><height>720</height>"
                   "<frameRate>25</frameRate></sceneSettings><layer><width>99</width></layer></scene>"
                   "<later><theme>Other</theme></later></qvml>",
                   true,
                   {{"description", "Opening"},
                    {"theme", "Sports"},
                    {"flags", "2"},
                    {"width", "1280"},
                    {"height", "720"},
                    {"frameRate", "25"}}},
        // The template's values end with it: what lies between it and the
        // scene settings is not collected under its own names.
        HeaderCase{"templateEnds",
                   "<qvml><template><theme>T</theme></template><canvas><width>5</width><zoom>2</zoom></canvas>"
                   "<description>Late</description><scene><sceneSettings><height>9</height></sceneSettings>"
                   "</scene></qvml>",
                   true,
                   {{"theme", "T"}, {"description", "Late"}, {"height", "9"}}},
        // Chunks join untrimmed; a chunk of white space only between them is dropped.
        HeaderCase{"chunks",
                   "<qvml><description>Line one\n   line two &amp; more</description><scene><sceneSettings>"
                   "<width>\n  640  </width></sceneSettings></scene></qvml>",
                   true,
                   {{"description", "Line one   line two & more"}, {"width", "  640  "}}},
        // A description below the root is not one unless collecting is on.
        HeaderCase{"nestedDescription",
                   "<qvml><scene><description>No</description><sceneSettings><description>Yes</description>"
                   "</sceneSettings></scene></qvml>",
                   true,
                   {{"description", "Yes"}}},
        // Ill-formed after the scene settings: reading stopped there.
        HeaderCase{"endsEarly",
                   "<qvml><scene><sceneSettings><width>7</width></sceneSettings><broken</qvml>", true,
                   {{"width", "7"}}},
        HeaderCase{"malformedBefore", "<qvml><scene><sceneSettings><width>7</wid></sceneSettings></scene></qvml>",
                   false, {{"width", "7"}}},
        HeaderCase{"noSettings", "<qvml><scene/></qvml>", true, {}},
        HeaderCase{"doctypeRefused",
                   "<?xml version=\"1.0\"?><!DOCTYPE qvml [<!ENTITY a \"x\">]><qvml><description>&a;</description>"
                   "</qvml>",
                   false, {}},
        HeaderCase{"textCapped", "<qvml><description>" + kBigText + "</description></qvml>", false, {}}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(TBXMLHelper, ReadsFixtureFilesUpToTheSceneSettings)
{
    TBXMLHelper intro(fixtureTemplate("Compositions.localized/Basics.localized/Intro/Intro.plxn"));
    // Asserted, because the settings are dereferenced below and a file that was not read would
    // have none.
    ASSERT_TRUE(intro.parse());
    EXPECT_TRUE(intro.successfullyEndedParsing());
    ASSERT_NE(intro.sceneSettings(), nullptr);
    const TBXMLHelper::Settings& values = *intro.sceneSettings();
    EXPECT_EQ(values.at("description"), "A plain opening");
    EXPECT_EQ(values.at("width"), "1920");
    EXPECT_EQ(values.at("height"), "1080");
    EXPECT_EQ(values.at("frameRate"), "25");
    EXPECT_EQ(values.at("duration"), "250");
    // Counted instead of read with at(), which would throw for a key that is absent.
    EXPECT_EQ(values.count("theme"), 0u);

    TBXMLHelper early(fixtureTemplate("Compositions.localized/Basics.localized/Early/Early.plxn"));
    EXPECT_TRUE(early.parse());
    ASSERT_NE(early.sceneSettings(), nullptr);
    EXPECT_EQ(early.sceneSettings()->at("theme"), "News");
    EXPECT_EQ(early.sceneSettings()->at("frameRate"), "29.97");

    TBXMLHelper hostile(fixtureTemplate("Compositions.localized/Basics.localized/Hostile/Hostile.plxn"));
    // Only the refusal is checked; whether anything was collected before it is left open.
    EXPECT_FALSE(hostile.parse());

    TBXMLHelper missing(fixtureTemplate("nothing-here.plxn"));
    // A path with no file behind it can be given to the constructor; the failure shows in parse(),
    // and there are no settings afterwards.
    EXPECT_FALSE(missing.parse());
    EXPECT_EQ(missing.sceneSettings(), nullptr);
}

} // namespace
