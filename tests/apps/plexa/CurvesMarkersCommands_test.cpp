// plexa curves and plexa markers: the curve view of hello's title position
// and of an Oscillate behaviour's channel (the processed curve beside the
// keyed one) against their goldens, the exit codes of unknown objects and
// channels and of an existing picture, and markers added, listed as JSON,
// refused where none starts, and deleted.

#include "PlexaTestRun.h"

#include <support/GoldenImage.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <string>

namespace curvesmarkerscommands_test {

using plexatest::contents;
using plexatest::runPlexa;

const std::string kSamples = std::string(PLEXA_TEST_DATA_DIR "/../../samples");

class CurvesMarkersTest : public plexatest::ScratchFolderTest {
protected:
    CurvesMarkersTest() : ScratchFolderTest("plexa-curves") {}
    // Gives a path inside the test's scratch folder; it creates nothing.
    std::string out(const std::string& name) const { return _folder + "/" + name; }
};

TEST_F(CurvesMarkersTest, CurvesPicturesMatchTheirGoldens)
{
    struct Case {
        // The first word is the sample's path below the samples folder, and the rest is passed on
        // to the command as written.
        const char* arguments;
        const char* golden;
    };
    for (const Case& c :
         {Case{"hello/hello.plxn Title Properties/Transform/Position/X", "curves-hello-title-x.png"},
          Case{"behaviours/parameters.plxn Oscillate Properties/Transform/Position/X --range 0-90 --size 400x200",
               "curves-oscillate-x.png"}}) {
        SCOPED_TRACE(c.arguments);
        const std::string png = out(c.golden);
        const std::string args = std::string(c.arguments);
        // Splits at the first space: "hello/hello.plxn Title Properties/..." gives the file
        // hello/hello.plxn and the remainder "Title Properties/...". Only the file is quoted, so
        // the shell splits the remainder into object, channel and options. A sample path with a
        // space in it would be cut in the wrong place.
        const std::string file = kSamples + "/" + args.substr(0, args.find(' '));
        ASSERT_EQ(runPlexa("curves '" + file + "' " + args.substr(args.find(' ') + 1) + " --png '" + png + "'")
                      .exitCode,
                  0);
        const std::string bytes = contents(png);
        // The picture is decoded from the bytes just read and compared with the golden of the same
        // name in the ui folder of the test data.
        plexa::test::expectGoldenImage(KWImageIO::decodePNG(bytes.data(), bytes.size()),
                                       std::string(PLEXA_TEST_DATA_DIR "/ui/").append(c.golden), png);
    }
}

TEST_F(CurvesMarkersTest, CurvesRefuseUnknownNamesAndAnExistingPicture)
{
    const std::string hello = kSamples + "/hello/hello.plxn";
    const std::string png = out("x.png");
    struct Case {
        std::string arguments;
        // Unknown objects and channels give 2, a missing --png or a size of 10x10 gives 1, and a
        // project that is not there gives 3.
        int exitCode;
    } cases[] = {
        {"'" + hello + "' Nobody --png '" + png + "'", 2},
        {"'" + hello + "' Title Properties/Nothing --png '" + png + "'", 2},
        {"'" + hello + "' Title", 1},
        {"'" + hello + "' Title Properties/Transform/Position/X --png '" + png + "' --size 10x10", 1},
        {"'" + _folder + "/missing.plxn' Title --png '" + png + "'", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runPlexa("curves " + c.arguments).exitCode, c.exitCode) << c.arguments;
    // The refused commands above name this same picture. Success without --overwrite therefore
    // also shows that none of them left a file there, as an existing one gives 4.
    ASSERT_EQ(runPlexa("curves '" + hello + "' Title Properties/Transform/Position/X --png '" + png + "'").exitCode,
              0);
    // The very same command again: only the picture written a moment ago makes it fail.
    EXPECT_EQ(runPlexa("curves '" + hello + "' Title Properties/Transform/Position/X --png '" + png + "'").exitCode,
              4);
    EXPECT_EQ(runPlexa("curves '" + hello + "' Title Properties/Transform/Position/X --png '" + png +
                       "' --overwrite")
                  .exitCode,
              0);
}

TEST_F(CurvesMarkersTest, MarkersAreAddedListedAndDeleted)
{
    const std::string hello = kSamples + "/hello/hello.plxn";
    const std::string marked = out("marked.plxn");
    // Three markers are asked for but two are stored, because frame 30 is given twice. The name
    // checked below is "Intro", so the first one given for a frame stays.
    ASSERT_EQ(runPlexa("markers '" + hello + "' --add 30:Intro --add 30:Again --add 45 -o '" + marked + "'").exitCode,
              0);
    const plexatest::PlexaRun listed = runPlexa("markers '" + marked + "' --json");
    ASSERT_EQ(listed.exitCode, 0);
    rt::Json report;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(listed.output, report, error)) << error << "\n" << listed.output;
    const rt::Json* markers = report.find("markers");
    // Ends the test when the list is absent, since the pointer is followed next; the size check
    // then covers at(0) and at(1).
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->size(), 2u) << "a second marker at frame 30 adds nothing";
    EXPECT_EQ(markers->at(0).find("frame")->asNumber(), 30);
    EXPECT_EQ(markers->at(0).find("name")->asString(), "Intro");
    EXPECT_EQ(markers->at(0).find("owner")->asString(), "project");
    EXPECT_EQ(markers->at(1).find("frame")->asNumber(), 45);

    const std::string fewer = out("fewer.plxn");
    // Deleting goes by the exact frame: 31 lies next to the marker at 30 and still matches
    // nothing.
    EXPECT_EQ(runPlexa("markers '" + marked + "' --delete 31 -o '" + fewer + "'").exitCode, 2);
    EXPECT_EQ(runPlexa("markers '" + marked + "' --add 10").exitCode, 2) << "edits need -o";
    EXPECT_EQ(runPlexa("markers '" + marked + "' --add x -o '" + fewer + "'").exitCode, 2);
    // The refused edits above that name this output must not have created it, or this run would
    // end with 4 as the last check does.
    ASSERT_EQ(runPlexa("markers '" + marked + "' --delete 30 -o '" + fewer + "'").exitCode, 0);
    const plexatest::PlexaRun after = runPlexa("markers '" + fewer + "'");
    EXPECT_EQ(after.output.find("Intro"), std::string::npos) << after.output;
    // The marker at 45 must remain, so that deleting one frame is told apart from clearing the
    // whole list.
    EXPECT_NE(after.output.find("45"), std::string::npos) << after.output;
    EXPECT_EQ(runPlexa("markers '" + marked + "' --delete 45 -o '" + fewer + "'").exitCode, 4) << "OUT exists";
}

} // namespace curvesmarkerscommands_test
