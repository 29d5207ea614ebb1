// plexa open FILE --sheet NAME --screenshot PNG: each of the window's
// sheets over samples/hello, grabbed once drawn, against its golden image
// (tests/data/ui/sheet-NAME.png, see the folder's README).
#include "PlexaTestRun.h"
#include "support/GoldenImage.h"
#include "support/XvfbServer.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace opensheetstest {

std::string sheetSourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

class OpenSheetsTest : public plexatest::ScratchFolderTest {
protected:
    OpenSheetsTest() : ScratchFolderTest("plexa-sheets-window") {}
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error)) << error;
    }

    // The template fixture as the shared and the user's template folders
    // (so that the save-as-template sheet lists its collections), and fresh
    // preferences and data in the scratch folder.
    std::string environment()
    {
        namespace fs = std::filesystem;
        const std::string fixture = PLEXA_TEST_DATA_DIR "/templates";
        fs::create_directories(_folder + "/shared/plexa/content");
        fs::create_directories(_folder + "/home/Videos");
        fs::copy(fixture + "/system/Templates.localized", _folder + "/shared/plexa/content/Templates.localized",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        fs::copy(fixture + "/user/Plexa Templates.localized", _folder + "/home/Videos/Plexa Templates.localized",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        return "HOME=" + quoted(_folder + "/home") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
               " XDG_DATA_DIRS=" + quoted(_folder + "/shared") + " XDG_CONFIG_HOME=" + quoted(_folder + "/config") +
               " LANGUAGE= LANG=C ";
    }
};

TEST_F(OpenSheetsTest, EachSheetIsDrawnAtItsSizeAndMatchesItsGolden)
{
    struct Case {
        const char* sheet;
        int width;
        int height;
    };
    // The sizes are the sheets' own content sizes (their builders').
    const std::vector<Case> cases = {
        {"render-quality", 340, 214},   {"preset", 420, 330},           {"recording-options", 320, 176},
        {"bake", 420, 110},             {"restore", 380, 120},          {"convert-effect", 440, 190},
        {"convert-title", 440, 190},    {"convert-transition", 440, 190}, {"save-as-template", 460, 250},
        {"convert-to-bezier", 420, 110}, {"find", 420, 196},
    };
    const std::string project = quoted(sheetSourceFile("samples/hello/hello.plxn"));
    const std::string env = environment();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::string shot = _folder + "/" + c.sheet + ".png";
        const plexatest::PlexaRun run =
            plexatest::runPlexa("open " + project + " --sheet " + c.sheet + " --screenshot " + quoted(shot), true, env);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), c.width);
        ASSERT_EQ(got->getHeight(), c.height);

        // Independently of the golden: the sheet's dark background stands at
        // its top left corner, and its buttons draw in the bottom band,
        // brighter than that background.
        auto pixel = [&](int x, int y) {
            const unsigned char* p = got->getRowAddress(y) + 4 * x;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        const std::array<int, 3> background = pixel(1, 1);
        EXPECT_LT(background[0], 80) << "a dark sheet";
        long brighter = 0;
        for (int y = c.height - 40; y < c.height - 4; ++y)
            for (int x = c.width / 2; x < c.width - 4; ++x)
                brighter += pixel(x, y)[0] > background[0] + 60 ? 1 : 0;
        EXPECT_GT(brighter, 20) << "the buttons' titles draw";

        plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR "/ui/sheet-") + c.sheet + ".png",
                                       std::string("plexa open --sheet ") + c.sheet);
    }
}

} // namespace opensheetstest
