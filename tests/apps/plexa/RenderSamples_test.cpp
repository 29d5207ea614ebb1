// The render samples (samples/render) rendered by plexa render and compared
// with their golden images.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace rendersamplestest {

std::string sourceFile(const std::string& name)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + name;
}

int runPlexa(const std::string& arguments)
{
    const std::string command = "'" + std::string(PLEXA_PROGRAM) + "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Every channel within 2/255 of the golden image; PLEXA_UPDATE_GOLDEN=1
/// writes the golden image instead.
void compareWithGolden(const std::string& rendered, const std::string& golden)
{
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(rendered)));
    ASSERT_TRUE(got) << rendered;
    if (std::getenv("PLEXA_UPDATE_GOLDEN")) {
        std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    const std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(golden)));
    ASSERT_TRUE(want) << "cannot read " << golden;
    ASSERT_EQ(got->getWidth(), want->getWidth());
    ASSERT_EQ(got->getHeight(), want->getHeight());
    int worst = 0;
    for (int y = 0; y < got->getHeight(); ++y) {
        const unsigned char* a = got->getRowAddress(y);
        const unsigned char* b = want->getRowAddress(y);
        for (int i = 0; i < 4 * got->getWidth(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    EXPECT_LE(worst, 2) << golden;
}

class RenderSamplesTest : public plexatest::ScratchFolderTest {
protected:
    RenderSamplesTest() : ScratchFolderTest("plexa-samples") {}
};

TEST_F(RenderSamplesTest, EachSampleRendersItsGoldenImage)
{
    for (const char* name : {"layers2d", "depth3d"}) {
        SCOPED_TRACE(name);
        const std::string project = sourceFile(std::string("samples/render/") + name + ".plxn");
        const std::string out = _folder + "/" + name + ".png";
        ASSERT_EQ(runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0"), 0);
        compareWithGolden(out, sourceFile(std::string("tests/data/Talvex/RenderEngine/samples-render-") + name +
                                          ".png"));
    }
}

} // namespace rendersamplestest
