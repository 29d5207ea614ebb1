// The subcommands that write where the user says make the missing folders
// of that place, and refuse (exit 4, naming the path, writing nothing) when
// one cannot be made.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace outputfoldertest {

namespace fs = std::filesystem;

std::string dataFile(const std::string& name)
{
    return plexatest::sourceFile("tests/data/") + name;
}

// Gives the program a home of its own inside the scratch folder, with one vault entry to restore
// and a plain file to stand in the way of a folder.
class OutputFolderTest : public plexatest::ScratchFolderTest {
protected:
    OutputFolderTest() : ScratchFolderTest("plexa-folders") {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        const std::string vault = _folder + "/home/Videos/Plexa Projects/Autosave Vault/Spot";
        fs::create_directories(vault);
        // The "vault restore" writer asks for this very entry by folder and file name, so the two
        // must change together.
        fs::copy_file(dataFile("Document/scene.plxn"), vault + "/Spot_2026-03-07_0900.plxn");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a run starts.
        std::ofstream(_folder + "/plain") << "a file";
    }
    plexatest::PlexaRun run(const std::string& arguments)
    {
        // The assignments go in front of the command, and the closing space keeps the last one
        // apart from what follows.
        return plexatest::runPlexa(arguments, true,
                                   "HOME=" + quoted(_folder + "/home") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
                                       " XDG_CACHE_HOME=" + quoted(_folder + "/cache") + " ");
    }
    /// Every path under the scratch folder but the program's own settings.
    std::set<std::string> tree() const
    {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(_folder)) {
            const std::string path = entry.path().string();
            // rfind with position 0 tests for a prefix only. These folders are left out because a
            // refused run may still touch them, which would upset the before and after comparison.
            if (path.rfind(_folder + "/config", 0) != 0 && path.rfind(_folder + "/data", 0) != 0 &&
                path.rfind(_folder + "/cache", 0) != 0)
                paths.insert(path);
        }
        return paths;
    }
};

/// A subcommand writing under folder, and the file it then holds.
struct Writer {
    const char* name;
    // Receives the folder unquoted and puts the shell quotes around the full path itself.
    std::function<std::string(const std::string& folder)> arguments;
    const char* file; // relative to the folder
};

const Writer kWriters[] = {
    {"new", [](const std::string& f) { return "new '" + f + "/n.plxn'"; }, "n.plxn"},
    {"convert", [](const std::string& f) { return "convert '" + dataFile("Document/scene.plxn") + "' '" + f + "/c.plxn'"; },
     "c.plxn"},
    {"import",
     [](const std::string& f) { return "import '" + dataFile("nimbrel/gradient_linear.png") + "' -o '" + f + "/i.plxn'"; },
     "i.plxn"},
    {"collect", [](const std::string& f) { return "collect '" + dataFile("Document/scene.plxn") + "' '" + f + "'"; },
     "scene/scene.plxn"},
    {"vault restore", [](const std::string& f) { return "vault restore Spot/Spot_2026-03-07_0900.plxn '" + f + "/v.plxn'"; },
     "v.plxn"},
    {"render",
     [](const std::string& f) {
         // The pattern numbers the frames with two digits, so frames 0-1 give r.00.png and
         // r.01.png; the later one is the file looked for.
         return "render '" + dataFile("Talvex/RenderEngine/background-mode1.plxn") + "' -o '" + f +
                "/r.%02d.png' --frames 0-1";
     },
     "r.01.png"},
};

TEST_F(OutputFolderTest, MissingFoldersAreMadeNestedAndAFileInTheWayIsRefused)
{
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // The first three letters (new, con, imp, col, vau, ren) differ between the writers, so
        // each starts with its folder missing. A new writer that shares them with another would
        // find the folder already made.
        const std::string made = _folder + "/made/" + std::string(w.name).substr(0, 3) + "/deeper/still";
        const plexatest::PlexaRun written = run(w.arguments(made));
        EXPECT_EQ(written.exitCode, 0) << written.output;
        EXPECT_TRUE(fs::is_regular_file(made + "/" + w.file)) << written.output;

        // "plain" is a file: no folder can be made below it.
        const std::set<std::string> before = tree();
        // The snapshot is taken after the successful run, so the files that run made count as
        // present on both sides.
        const plexatest::PlexaRun refused = run(w.arguments(_folder + "/plain/sub"));
        EXPECT_EQ(refused.exitCode, 4);
        // The message must name the file in the way, not the "sub" folder asked for.
        EXPECT_NE(refused.output.find(_folder + "/plain: exists and is not a folder"), std::string::npos)
            << refused.output;
        // Compares paths, not contents: it catches files or folders added or removed.
        EXPECT_EQ(tree(), before) << "nothing written";
    }
}

} // namespace outputfoldertest
