/*
 * Makes a project with plexa import, moves its media folder away and checks how plexa relink finds
 * the file again. movedProject sets this up for each test, and the tests then run relink with
 * different searches and compare exit codes, report lines and the written project. The JSON is
 * checked as plain text, so the expected strings depend on its spacing. The input project must
 * keep its bytes in the tests, since later steps read it again with its media still missing.
 */
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class RelinkCommandTest : public plexatest::ScratchFolderTest {
protected:
    RelinkCommandTest() : ScratchFolderTest("plexa-relink") {}

    /// A project in source/ showing the sample still at source/media/NAME
    /// (made by plexa import), whose media folder then moves to `movedTo`.
    std::string movedProject(const std::string& movedTo, const std::string& name = "a.png")
    {
        // When the variable isn't set, the sample is looked for below the current folder.
        const char* source = std::getenv("PLEXA_SOURCE_DIR");
        fs::create_directories(_folder + "/source/media");
        fs::copy_file(std::string(source ? source : ".") + "/samples/hello/hello.png",
                      _folder + "/source/media/" + name);
        const std::string file = _folder + "/source/project.plxn";
        // The import has to come before the move, so that the project records the location under
        // source/media that no longer exists afterwards.
        EXPECT_EQ(plexatest::runPlexa("import " + quoted(_folder + "/source/media/" + name) + " -o " + quoted(file))
                      .exitCode,
                  0);
        // Only the parent is made, because the rename itself creates the last part of movedTo. The
        // media folder takes on that name: moved to store/x/y/z, the still is at
        // store/x/y/z/a.png.
        fs::create_directories(fs::path(movedTo).parent_path());
        fs::rename(_folder + "/source/media", movedTo);
        return file;
    }
};

TEST_F(RelinkCommandTest, AProjectWhoseMediaMovedComesBackComplete)
{
    const std::string in = movedProject(_folder + "/elsewhere/media");
    const std::string before = plexatest::contents(in);
    const std::string out = _folder + "/fixed.plxn";

    const plexatest::PlexaRun run =
        plexatest::runPlexa("relink --json --search " + quoted(_folder + "/elsewhere") + " " + quoted(in) + " " +
                            quoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"missingCount\": 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"oldLocation\": \"" + _folder + "/source/media/a.png\""), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"newLocation\": \"" + _folder + "/elsewhere/media/a.png\""), std::string::npos)
        << run.output;
    EXPECT_EQ(plexatest::contents(in), before); // IN never changes
    EXPECT_NE(plexatest::contents(out).find(_folder + "/elsewhere/media/a.png"), std::string::npos);

    // The written project misses nothing: plexa info lists no missing media,
    // and relinking it finds nothing to do.
    const plexatest::PlexaRun info = plexatest::runPlexa("info --json " + quoted(out));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("\"missingMedia\": []"), std::string::npos);
    const plexatest::PlexaRun missingBefore = plexatest::runPlexa("info --json " + quoted(in));
    // The input still names the old location, so plexa info reports the missing file and exits 1.
    // This shows that the exit code 0 for the written project is due to the relinking.
    EXPECT_EQ(missingBefore.exitCode, 1);
    EXPECT_NE(missingBefore.output.find("\"location\": \"" + _folder + "/source/media/a.png\""), std::string::npos)
        << missingBefore.output;
    // No search folder is given, so this can only succeed because nothing is missing any more.
    const plexatest::PlexaRun again =
        plexatest::runPlexa("relink --json " + quoted(out) + " " + quoted(_folder + "/again.plxn"));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("\"items\": []"), std::string::npos) << again.output;
}

TEST_F(RelinkCommandTest, DeeperThanTwoLevelsNeedsTheDeepSearch)
{
    const std::string in = movedProject(_folder + "/store/x/y/z");
    const std::string store = quoted(_folder + "/store");
    struct Case {
        std::string options;
        int exitCode;
        std::string found; // "null" when not found
    };
    // The still lies three folders below store, one more than a plain search goes down. The first
    // row gives no folder to search and the second searches without --deep; both leave the new
    // location null and exit 1.
    const Case cases[] = {
        {"", 1, "null"},
        {"--search " + store, 1, "null"},
        {"--deep --search " + store, 0, "\"" + _folder + "/store/x/y/z/a.png\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes a file of its own, because an output that already exists is refused.
        const std::string out = _folder + "/out" + std::to_string(n++) + ".plxn";
        const plexatest::PlexaRun run =
            plexatest::runPlexa("relink --json " + c.options + " " + quoted(in) + " " + quoted(out));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << run.output;
        EXPECT_NE(run.output.find("\"newLocation\": " + c.found), std::string::npos) << c.options << run.output;
        EXPECT_TRUE(fs::exists(out)) << c.options; // written even with media still missing
    }
}

TEST_F(RelinkCommandTest, RefusedRunsWriteNothing)
{
    const std::string in = movedProject(_folder + "/elsewhere/media");
    const std::string taken = _folder + "/taken.plxn";
    // This makes a valid project at the output path, whose bytes are then kept to show that the
    // refused runs don't touch it.
    plexatest::runPlexa("convert " + quoted(in) + " " + quoted(taken));
    const std::string kept = plexatest::contents(taken);
    const std::string out = quoted(_folder + "/out.plxn");
    struct Case {
        std::string arguments;
        int exitCode;
    };
    // Exit code 2 is for wrong arguments, including a search folder that doesn't exist, 3 for an
    // input that can't be read and 4 for an output that may not be written. The last row shows
    // that --overwrite doesn't allow the input to be its own output.
    const Case cases[] = {
        {"relink", 2},
        {"relink " + quoted(in), 2},
        {"relink --bogus " + quoted(in) + " " + out, 2},
        {"relink --search", 2},
        {"relink --search " + quoted(_folder + "/none") + " " + quoted(in) + " " + out, 2},
        {"relink --help", 0},
        {"relink " + quoted(_folder + "/none.plxn") + " " + out, 3},
        {"relink " + quoted(in) + " " + quoted(taken), 4},
        {"relink --overwrite " + quoted(in) + " " + quoted(in), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plexatest::runPlexa(c.arguments).exitCode, c.exitCode) << c.arguments;
    // Several rows name this same output, so one look after the loop covers them all.
    EXPECT_FALSE(fs::exists(_folder + "/out.plxn"));
    EXPECT_EQ(plexatest::contents(taken), kept);
    // With --overwrite the existing file is replaced.
    EXPECT_EQ(plexatest::runPlexa("relink --overwrite --search " + quoted(_folder + "/elsewhere") + " " +
                                  quoted(in) + " " + quoted(taken))
                  .exitCode,
              0);
    // The kept bytes name the old location and the relinked project names the new one, so the
    // contents have to differ.
    EXPECT_NE(plexatest::contents(taken), kept);
}

} // namespace
