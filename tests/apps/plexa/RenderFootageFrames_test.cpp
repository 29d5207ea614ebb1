// plexa render of projects made from movies whose frames carry their index:
// every rendered frame shows the media frame its scene time asks for.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <support/MediaFixtures.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

namespace renderfootageframestest {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class RenderFootageFramesTest : public plexatest::ScratchFolderTest {
protected:
    RenderFootageFramesTest() : ScratchFolderTest("plexa-footage-frames") {}
    std::string at(const std::string& name) const { return _folder + "/" + name; }
    /// The frame index read from the block row of a rendered frame; -1 when
    /// the file is not there.
    static int indexOf(const std::string& png)
    {
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(png)));
        if (!got)
            return -1;
        const int bytesPerSample = static_cast<int>(got->getBytesPerRow() / (4u * static_cast<std::size_t>(got->getWidth())));
        return mediafixtures::frameNumber(got->getRowAddress(0), got->getBytesPerRow(), bytesPerSample);
    }
    /// Renders frames first..last of the project and reads back their
    /// indices.
    std::vector<int> render(const std::string& project, int first, int last, const std::string& options)
    {
        const std::string pattern = at("frame.%04d.png");
        const std::string frames = " --frames " + std::to_string(first) + "-" + std::to_string(last);
        const plexatest::PlexaRun run =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(pattern) + frames + " --overwrite " +
                                options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<int> indices;
        for (int n = first; n <= last; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "frame.%04d.png", n);
            indices.push_back(indexOf(at(name)));
        }
        return indices;
    }
};

} // namespace renderfootageframestest

using renderfootageframestest::quoted;
using renderfootageframestest::RenderFootageFramesTest;

TEST_F(RenderFootageFramesTest, AMovieProjectShowsEachMediaFrameAtItsOwnRate)
{
    mediafixtures::MovieSpec movie;
    movie.codec = "ffv1";
    movie.frames = 30;
    mediafixtures::writeMovie(at("index.mov"), movie);
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("index.mov")) + " -o " + quoted(at("p.plxn")))
                  .exitCode,
              0);
    std::system(("rm -rf /tmp/i63keep; cp -r " + _folder + " /tmp/i63keep").c_str());
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(render(at("p.plxn"), 0, 11, "--cpu"), expected) << "processor";
    EXPECT_EQ(render(at("p.plxn"), 0, 11, ""), expected) << "GL";
}
