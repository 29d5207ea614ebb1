// Entries of the user's font folder that are not regular files are left out
// of the fonts, with a word, instead of blocking every command that reads
// the fonts: fontconfig would open a named pipe and wait on it for ever.

#include "PlexaTestRun.h"
#include "support/FontFileFixture.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

class FontFolderEntriesTest : public plexatest::ScratchFolderTest {
protected:
    FontFolderEntriesTest() : ScratchFolderTest("plexa-font-folder") {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        const std::string fonts = _folder + "/data/fonts";
        std::filesystem::create_directories(fonts + "/nested");
        ASSERT_EQ(mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
        // A link to a pipe in a sub-folder, and a font beside it.
        std::filesystem::create_symlink(fonts + "/pipe.ttf", fonts + "/nested/linked.otf");
        ASSERT_FALSE(fontfixture::writeRenamedDejaVuSans(fonts + "/nested", "Fifoed").empty());
        // Each run gets a cache of its own: fontconfig's cache of the
        // system's folders is not what is tested.
        _environment = "XDG_DATA_HOME='" + _folder + "/data' XDG_CACHE_HOME='" + _folder + "/cache' timeout 120 ";
    }
    std::string _environment;
};

TEST_F(FontFolderEntriesTest, CommandsThatReadTheFontsFinishAndNameWhatWasLeftOut)
{
    struct Case {
        const char* what;
        std::string arguments;
    };
    const Case cases[] = {
        {"fonts", "fonts"},
        {"a render of text", "render " + quoted(plexatest::sourceFile("samples/text/hello.plxn")) + " -o " +
                                 quoted(_folder + "/t.%04d.png") + " --frames 0 --cpu --quiet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = plexatest::runPlexa(c.arguments, true, _environment);
        EXPECT_EQ(run.exitCode, 0) << "124 is the time-out: the command waited on the pipe\n" << run.output;
        EXPECT_NE(run.output.find("pipe.ttf\" is not a regular file"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("linked.otf\" is not a regular file"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(std::filesystem::exists(_folder + "/t.0000.png"));
}

TEST_F(FontFolderEntriesTest, TheOtherFontsOfTheFoldersAreStillListed)
{
    const auto run = plexatest::runPlexa("fonts", false, _environment);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("DejaVuSans"), std::string::npos) << "the system's fonts\n" << run.output.substr(0, 400);
    EXPECT_NE(run.output.find("FifoedSans"), std::string::npos) << "the font beside the pipe\n" << run.output.substr(0, 400);
}

} // namespace
