// The sample projects (samples/render, samples/hello) rendered by plexa
// render and compared with their golden images.

#include "PlexaTestRun.h"

#include "../../Talvex/RenderEngine/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rendersamplestest {

std::string sourceFile(const std::string& name)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + name;
}

/// The PNG file that plexa render wrote, within 2/255 of the golden image
/// `golden`; PLEXA_UPDATE_GOLDEN=1 makes it the golden image.
void expectGoldenFile(const std::string& rendered, const std::string& golden)
{
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(rendered)));
    ASSERT_TRUE(got) << rendered;
    goldenimage::expectGolden(got, golden, rendered);
}

class RenderSamplesTest : public plexatest::ScratchFolderTest {
protected:
    RenderSamplesTest() : ScratchFolderTest("plexa-samples") {}
};

TEST_F(RenderSamplesTest, EachSampleRendersItsGoldenImage)
{
    // With GL (the default); the samples marked also on the processor
    // (--cpu), against the same golden image.
    struct Case {
        const char* name;
        bool alsoOnTheProcessor;
    };
    const bool update = std::getenv("PLEXA_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : {Case{"layers2d", false}, Case{"depth3d", false}, Case{"equirect", false},
                          Case{"solids", false}, Case{"dropshadow", true}, Case{"gradientenv", true}}) {
        SCOPED_TRACE(c.name);
        const std::string project = sourceFile(std::string("samples/render/") + c.name + ".plxn");
        const std::string golden = std::string("samples-render-") + c.name + ".png";
        const std::string out = _folder + "/" + c.name + ".png";
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0").exitCode, 0);
        expectGoldenFile(out, golden);
        // The golden image is the GL frame; the processor's is only compared.
        if (!c.alsoOnTheProcessor || update)
            continue;
        const std::string cpu = _folder + "/" + c.name + "-cpu.png";
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(cpu) + " --frames 0 --cpu").exitCode,
                  0);
        expectGoldenFile(cpu, golden);
    }
}

TEST_F(RenderSamplesTest, HelloFramesAndOneOfItsLayersAlone)
{
    const std::string project = sourceFile("samples/hello/hello.plxn");
    // The title slides from left to right over the first two seconds.
    ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(_folder + "/hello.%04d.png") +
                                  " --frames 0-24:12")
                  .exitCode,
              0);
    for (const char* frame : {"0000", "0012", "0024"}) {
        SCOPED_TRACE(frame);
        expectGoldenFile(_folder + "/hello." + frame + ".png", std::string("samples-hello-") + frame + ".png");
    }
    // The background layer by itself, framed by its own bounds.
    const std::string node = _folder + "/background.png";
    ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " --node 10003 -o " + quoted(node)).exitCode, 0);
    expectGoldenFile(node, "samples-hello-node-10003.png");
}

} // namespace rendersamplestest
