/*
 * Drives the plexa program as a user would: it imports a numbered run of four pictures as one
 * sequence, collects the project into another folder, and compares copies and renders with the
 * originals. The fixture gives the test a scratch folder under which the pictures, both projects
 * and the rendered frames are kept. The order of steps carries the proof, since the source
 * pictures are deleted between the two renders.
 */
#include "PlexaTestRun.h"

#include <support/ImageFixtures.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class CollectSequenceTest : public plexatest::ScratchFolderTest {
protected:
    CollectSequenceTest() : ScratchFolderTest("plexa-collect-sequence") {}
};

TEST_F(CollectSequenceTest, EveryFrameIsCopiedAndTheCopyRendersLikeTheOriginal)
{
    fs::create_directories(_folder + "/source/shots");
    fs::create_directories(_folder + "/out");
    for (int n = 1; n <= 4; ++n)
        imagefixtures::writePNG16(_folder + "/source/shots/s_0" + std::to_string(n) + ".png", 6, 4, 3);
    const std::string in = _folder + "/source/project.plxn";
    // Only s_02.png is named, yet all four frames are expected further on, so the import has to
    // find the whole run from one member that isn't even the first.
    ASSERT_EQ(plexatest::runPlexa("import --sequence " + quoted(_folder + "/source/shots/s_02.png") + " -o " +
                                  quoted(in))
                  .exitCode,
              0);

    const plexatest::PlexaRun run =
        plexatest::runPlexa("collect --json " + quoted(in) + " " + quoted(_folder + "/out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"fileCount\": 4"), std::string::npos) << run.output;
    const std::string media = _folder + "/out/project/Media";
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "s_0" + std::to_string(n) + ".png";
        EXPECT_EQ(plexatest::contents(media + "/" + name), plexatest::contents(_folder + "/source/shots/" + name))
            << name;
    }
    const std::string collected = _folder + "/out/project/project.plxn";
    // The collected project must refer to the copies: the range s_[01-04].png has to follow the
    // new Media folder's path.
    EXPECT_NE(plexatest::contents(collected).find(media + "/s_[01-04].png"), std::string::npos);

    // With the originals gone, the collected project renders what the
    // original did.
    ASSERT_EQ(plexatest::runPlexa("render " + quoted(in) + " --frames 0-3 -o " + quoted(_folder + "/a_%d.png"))
                  .exitCode,
              0);
    // Deleting comes after the first render, which still needs these files, and before the second,
    // which must manage without them.
    fs::remove_all(_folder + "/source/shots");
    ASSERT_EQ(plexatest::runPlexa("render " + quoted(collected) + " --frames 0-3 -o " +
                                  quoted(_folder + "/b_%d.png"))
                  .exitCode,
              0);
    for (int n = 0; n <= 3; ++n) {
        const std::string a = plexatest::contents(_folder + "/a_" + std::to_string(n) + ".png");
        // Two empty strings would compare equal, so the first render is checked to hold something
        // before the two are compared.
        EXPECT_FALSE(a.empty()) << n;
        EXPECT_EQ(a, plexatest::contents(_folder + "/b_" + std::to_string(n) + ".png")) << n;
    }
}

} // namespace
