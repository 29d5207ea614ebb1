// The sample projects (samples/render, samples/hello) rendered by plexa
// render and compared with their golden images.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rendersamplestest {

std::string sourceFile(const std::string& name)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + name;
}

/// The PNG file that plexa render wrote against the golden image `golden`
/// in tests/data/Talvex/RenderEngine; PLEXA_UPDATE_GOLDEN=1 makes it the
/// golden image.
void expectGoldenFile(const std::string& rendered, const std::string& golden)
{
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(rendered)));
    ASSERT_TRUE(got) << rendered;
    plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/RenderEngine/" + golden, rendered);
}

class RenderSamplesTest : public plexatest::ScratchFolderTest {
protected:
    RenderSamplesTest() : ScratchFolderTest("plexa-samples") {}
};

TEST_F(RenderSamplesTest, EachSampleRendersItsGoldenImageWithGLAndOnTheProcessor)
{
    // One golden image each, written from the GL frame in update mode; the
    // processor's frame (--cpu) meets the same image.
    for (const char* name :
         {"layers2d", "depth3d", "equirect", "solids", "dropshadow", "gradientenv", "shadows"}) {
        SCOPED_TRACE(name);
        const std::string project = sourceFile(std::string("samples/render/") + name + ".plxn");
        const std::string golden = std::string("samples-render-") + name + ".png";
        const std::string out = _folder + "/" + name + ".png";
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0").exitCode, 0);
        expectGoldenFile(out, golden);
        if (plexa::test::updatingGoldenImages())
            continue;
        const std::string cpu = _folder + "/" + name + "-cpu.png";
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(cpu) + " --frames 0 --cpu").exitCode,
                  0);
        expectGoldenFile(cpu, golden);
    }
}

/// sRGB's encoding of a linear value.
double encodeSRGB(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double decodeSRGB(double e)
{
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

TEST_F(RenderSamplesTest, Layers2dShowsItsLayersBlendedInLinearLightUnderTheStencil)
{
    // The layers' values worked out from the sample's definition: stills in
    // sRGB, blended in linear light, written straight in sRGB; the stencil
    // layer leaves 0.75 of the alpha everywhere.
    const std::string project = sourceFile("samples/render/layers2d.plxn");
    const double grey = decodeSRGB(128 / 255.0);
    const auto byte = [](double linear) { return static_cast<int>(std::lround(encodeSRGB(linear) * 255.0)); };
    const int alpha = static_cast<int>(std::lround(0.75 * 255.0));
    struct Point {
        int x, y;
        std::array<int, 4> rgba;
        const char* what;
    };
    const std::vector<Point> points = {
        {2, 2, {128, 128, 128, alpha}, "background"},
        {15, 15, {0, 0, 255, alpha}, "blue layer"},
        // A half-strength multiply by green halves red and blue.
        {90, 80, {byte(0.5 * grey), 128, byte(0.5 * grey), alpha}, "multiply over grey"},
        {50, 50, {0, 0, byte(0.5), alpha}, "multiply over blue"},
        {130, 90, {255, 0, 0, alpha}, "red on top"},
        // The unturned square's corner lies outside the turned one.
        {111, 71, {128, 128, 128, alpha}, "beside the turned red square"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string out = _folder + (cpu ? "/layers2d-cpu.png" : "/layers2d.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0" +
                                      (cpu ? " --cpu" : ""))
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got && got->getWidth() == 160 && got->getHeight() == 120) << out;
        for (const Point& p : points) {
            const unsigned char* px = got->getRowAddress(p.y) + 4 * p.x;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(px[c], p.rgba[c], 1) << p.what << " channel " << c;
        }
        // The turned square's right corner reaches x = 130 + 20 / cos 30°
        // = 153.1 on its middle row: that pixel is part red, part grey.
        const unsigned char* edge = got->getRowAddress(90) + 4 * 153;
        EXPECT_GT(edge[0], 128 + 8) << "soft edge";
        EXPECT_LT(edge[0], 255 - 8) << "soft edge";
        EXPECT_GT(edge[1], 8) << "soft edge";
        EXPECT_LT(edge[1], 128 - 8) << "soft edge";
    }
}

TEST_F(RenderSamplesTest, TheShadowsSampleDarkensTheGreenLayerOnlyWhereTheRedOneShadowsIt)
{
    // The same project with the light's shadows switched off, beside copies
    // of its stills.
    std::string text;
    {
        std::ifstream in(sourceFile("samples/render/shadows.plxn"), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string on = "<parameter name=\"Shadows\" id=\"109\" flags=\"0\"/>";
    const std::size_t at = text.find(on);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, on.size(), "<parameter name=\"Shadows\" id=\"109\" flags=\"32768\"/>");
    std::ofstream(_folder + "/off.plxn", std::ios::binary) << text;
    for (const char* still : {"depth3d-red.png", "depth3d-green.png", "depth3d-blue.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    struct Probe {
        int x, y;
        bool shadowed;
        const char* what;
    };
    // The light stands left of the layers, so the red layer's shadow falls
    // on the right part of the green one behind it.
    const Probe probes[] = {
        {95, 60, true, "the green layer behind the red one's right edge"},
        {65, 55, false, "the red layer"},
        {20, 20, false, "the background"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : "");
        const std::string withShadows = _folder + (cpu ? "/on-cpu.png" : "/on.png");
        const std::string without = _folder + (cpu ? "/off-cpu.png" : "/off.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(sourceFile("samples/render/shadows.plxn")) + " -o " +
                                      quoted(withShadows) + flags)
                      .exitCode,
                  0);
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(_folder + "/off.plxn") + " -o " + quoted(without) + flags)
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(withShadows)));
        const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(without)));
        ASSERT_TRUE(a && b);
        for (const Probe& p : probes) {
            const unsigned char* pa = a->getRowAddress(p.y) + 4 * p.x;
            const unsigned char* pb = b->getRowAddress(p.y) + 4 * p.x;
            if (p.shadowed) {
                EXPECT_LT(pa[1], 10) << p.what << ": in full shadow";
                EXPECT_GT(pb[1], 150) << p.what << ": green without shadows";
            } else {
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(pa[c], pb[c], 1) << p.what << " channel " << c;
            }
        }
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
