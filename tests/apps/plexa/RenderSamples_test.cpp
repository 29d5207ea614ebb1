// The sample projects (samples/render, samples/hello) rendered by plexa
// render and compared with their golden images.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace rendersamplestest {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

/// The PNG file that plexa render wrote against the golden image `golden`
/// in tests/data/Talvex/RenderEngine; PLEXA_UPDATE_GOLDEN=1 makes it the
/// golden image.
void expectGoldenFile(const std::string& rendered, const std::string& golden)
{
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(rendered)));
    ASSERT_TRUE(got) << rendered;
    plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(golden), rendered);
}

/// A frame that plexa render wrote, with what the run said on standard error.
struct SampleFrame {
    std::string file;
    plexatest::PlexaRun run;
};

class RenderSamplesTest : public plexatest::ScratchFolderTest {
protected:
    RenderSamplesTest() : ScratchFolderTest("plexa-samples") {}

    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-samples-frames-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        framesFolder() = pattern;
    }
    static void TearDownTestSuite()
    {
        if (!framesFolder().empty())
            std::filesystem::remove_all(framesFolder());
        framesFolder().clear();
        frames().clear();
    }

    /// Frame 0 of samples/render/NAME.plxn, unchanged, as `plexa render`
    /// draws it with GL or on the processor. Several cases look at the same
    /// frame: it is rendered once for the whole suite, in a folder of its
    /// own, and every case reads that file.
    static const SampleFrame& sampleFrame(const std::string& name, bool cpu)
    {
        const std::string key = name + (cpu ? "-cpu" : "");
        auto found = frames().find(key);
        if (found != frames().end())
            return found->second;
        SampleFrame frame;
        frame.file = framesFolder() + "/" + key + ".png";
        // Standard error is kept: a render that fails says why in the message.
        frame.run = plexatest::runPlexa("render " + quoted(sourceFile("samples/render/" + name + ".plxn")) + " -o " +
                                            quoted(frame.file) + " --frames 0" + (cpu ? " --cpu" : " --gl"),
                                        true);
        return frames().emplace(key, std::move(frame)).first->second;
    }

private:
    static std::string& framesFolder()
    {
        static std::string folder;
        return folder;
    }
    static std::map<std::string, SampleFrame>& frames()
    {
        static std::map<std::string, SampleFrame> made;
        return made;
    }
};

TEST_F(RenderSamplesTest, EachSampleRendersItsGoldenImageWithGLAndOnTheProcessor)
{
    // One golden image each, written from the GL frame in update mode; the
    // processor's frame (--cpu) meets the same image.
    for (const char* name :
         {"layers2d", "depth3d", "equirect", "solids", "dropshadow", "gradientenv", "shadows", "shapes", "dof",
          "reflect", "spotshadow", "ssaa", "translucent", "iris"}) {
        SCOPED_TRACE(name);
        const std::string golden = std::string("samples-render-") + name + ".png";
        const SampleFrame& render = sampleFrame(name, false);
        ASSERT_EQ(render.run.exitCode, 0) << render.run.output;
        expectGoldenFile(render.file, golden);
        if (plexa::test::updatingGoldenImages())
            continue;
        const SampleFrame& onProcessor = sampleFrame(name, true);
        ASSERT_EQ(onProcessor.run.exitCode, 0) << onProcessor.run.output;
        expectGoldenFile(onProcessor.file, golden);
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
        const SampleFrame& frame = sampleFrame("layers2d", cpu);
        ASSERT_EQ(frame.run.exitCode, 0) << frame.run.output;
        const std::string& out = frame.file;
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

TEST_F(RenderSamplesTest, ShapesDrawTheirFillsAndOutlinesWhereTheGeometryPutsThem)
{
    // Values that follow from the sample's definition (720 × 480, shape
    // space centred with y up, colours linear and written in sRGB, straight
    // alpha): interiors exact, nothing beyond the 2-pixel border of a fill
    // or the half width of an outline, and the outline opaque on its
    // contour.
    const auto byte = [](double linear) { return static_cast<int>(std::lround(encodeSRGB(linear) * 255.0)); };
    // Fill and outline colours are sRGB channels: converted into the linear
    // working space and encoded again for the file, they come back as they
    // were set.
    const auto srgb = [](double encoded) { return static_cast<int>(std::lround(encoded * 255.0)); };
    struct Point {
        int x, y;
        std::array<int, 4> rgba;
        const char* what;
    };
    const std::array<int, 4> none = {0, 0, 0, 0};
    const std::vector<Point> points = {
        // The star (at (−200, 100), tip radius 90): its centre, and beyond
        // its top tip at y = 240 − 190 = 50 by more than the border.
        {160, 140, {255, srgb(0.5), 0, 255}, "star interior"},
        {160, 46, none, "beyond the star's tip"},
        {160, 52, {255, srgb(0.5), 0, 255}, "inside the star's tip"},
        // The square (at (20, 100), 120 wide, outline 10): the fill, the
        // outline on the contour x = 440, and nothing past 440 + 5.
        {380, 140, {0, srgb(0.25), 255, 255}, "square fill"},
        {439, 140, {255, 255, 255, 255}, "outline inside the contour"},
        {440, 140, {255, 255, 255, 255}, "outline outside the contour"},
        {445, 140, none, "beyond the outline"},
        {318, 140, {255, 255, 255, 255}, "outline on the left contour"},
        {314, 140, none, "beyond the left outline"},
        // The super-ellipse (at (220, 100), radii 60, top contour at
        // y = 80) with a feather of 10: opaque on the contour, nothing
        // beyond 10 pixels out.
        {580, 140, {0, 255, 0, 255}, "super-ellipse interior"},
        {580, 80, {0, 255, 0, 255}, "on the feathered contour"},
        {580, 69, none, "beyond the feather"},
        // The figure-eight (at (−200, −110)): both lobes filled, nothing
        // above its waist.
        {110, 350, {255, 255, 0, 255}, "left lobe"},
        {210, 350, {255, 255, 0, 255}, "right lobe"},
        {160, 300, none, "above the crossing"},
        // The white square feathered inwards by 10 (at (−45, −110), 100
        // wide: its left contour at x = 265 on row 350): nothing outside,
        // opaque more than 10 pixels in.
        {263, 350, none, "outside the inward feather"},
        {276, 350, {255, 255, 255, 255}, "beyond the inward feather"},
        // The triangle outline (at (100, −110), 6 wide, no fill): its inside
        // stays empty and its bottom edge y = 410 is drawn.
        {460, 370, none, "inside the unfilled triangle"},
        {460, 410, {255, srgb(0.2), srgb(0.6), 255}, "triangle outline"},
        {460, 415, none, "below the triangle outline"},
        // The gradient bar (at (−120, −10), 240 × 40, rows 230 to 270): the
        // gradient runs from x = 120 (black) to 360 (white); its middle is
        // grey 0.5.
        {240, 250, {byte(0.5), byte(0.5), byte(0.5), 255}, "the gradient's middle"},
        {150, 250, {byte(30.5 / 240), byte(30.5 / 240), byte(30.5 / 240), 255}, "the gradient near its start"},
        {330, 250, {byte(210.5 / 240), byte(210.5 / 240), byte(210.5 / 240), 255}, "the gradient near its end"},
        {240, 226, none, "above the gradient bar"},
        // The line (at (180, −10), from x = 420 to 660 on row 250, 8 wide)
        // drawn on from its start to its middle, x = 540.
        {430, 250, {255, 255, 255, 255}, "the drawn half of the line"},
        {535, 250, {255, 255, 255, 255}, "the line just before its middle"},
        {550, 250, none, "the line beyond its drawn half"},
        {620, 250, none, "the undrawn half of the line"},
        {480, 256, none, "beside the drawn line"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const SampleFrame& frame = sampleFrame("shapes", cpu);
        ASSERT_EQ(frame.run.exitCode, 0) << frame.run.output;
        const std::string& out = frame.file;
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got && got->getWidth() == 720 && got->getHeight() == 480) << out;
        for (const Point& p : points) {
            const unsigned char* px = got->getRowAddress(p.y) + 4 * p.x;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(px[c], p.rgba[c], 1) << p.what << " channel " << c;
        }
        // Across the star's left edge on its middle row the border fades
        // from opaque to transparent over a few pixels.
        int partial = 0;
        for (int x = 0; x < 160; ++x) {
            const int a = got->getRowAddress(140)[4 * x + 3];
            partial += a > 8 && a < 247;
        }
        EXPECT_GE(partial, 1) << "the star's edge is anti-aliased";
        EXPECT_LE(partial, 3) << "the star's edge is anti-aliased over at most 3 pixels";
        // Halfway out through the feather (y = 75, between rows 74 and 75)
        // the coverage is about one half.
        const double half = (got->getRowAddress(74)[4 * 580 + 3] + got->getRowAddress(75)[4 * 580 + 3]) / 510.0;
        EXPECT_NEAR(half, 0.5, 0.03) << "halfway through the feather";
        // The inward feather: about 0 on the contour, one half 5 pixels in.
        EXPECT_LE(got->getRowAddress(350)[4 * 265 + 3], 8) << "the inward feather on its contour";
        const double inside = (got->getRowAddress(350)[4 * 269 + 3] + got->getRowAddress(350)[4 * 270 + 3]) / 510.0;
        EXPECT_NEAR(inside, 0.5, 0.03) << "halfway through the inward feather";
    }
}

TEST_F(RenderSamplesTest, OneShapeAloneIsFramedByItsBounds)
{
    // The star (node 10004) by itself: its outline's bounds (2·90·cos 18°
    // = 171.2 by 90 + 90·cos 36° = 162.8) grown by the 2-pixel border on
    // each side, in whole pixels; its centre point (0, 0) sits 2 + 90
    // pixels below the top.
    const std::string project = sourceFile("samples/render/shapes.plxn");
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string out = _folder + (cpu ? "/star-cpu.png" : "/star.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " --node 10004 -o " + quoted(out) +
                                      (cpu ? " --cpu" : " --gl"))
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got) << out;
        EXPECT_EQ(got->getWidth(), 176);
        EXPECT_EQ(got->getHeight(), 167);
        const unsigned char* centre = got->getRowAddress(92) + 4 * 88;
        EXPECT_NEAR(centre[0], 255, 1);
        EXPECT_NEAR(centre[3], 255, 1);
        const unsigned char* corner = got->getRowAddress(1) + 4 * 1;
        EXPECT_EQ(corner[3], 0);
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
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const SampleFrame& on = sampleFrame("shadows", cpu);
        ASSERT_EQ(on.run.exitCode, 0) << on.run.output;
        const std::string& withShadows = on.file;
        const std::string without = _folder + (cpu ? "/off-cpu.png" : "/off.png");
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

// Shadow maps are kept between the frames of a render while their light
// and caster stay (the cameras of samples/render/shadows.plxn and
// solidshadows.plxn do not move): every frame is the picture of maps made
// again each frame (PLEXA_KEEP_SHADOW_MAPS=0), byte for byte, on GL and the
// processor, for the layer renderer's maps (shadows) and the solid
// renderer's (solidshadows: two cubes, each shadowed by a spot and a point
// light). (The caster seen nearly edge-on from its light was drawn into a
// map made afresh over the shadow's request, which reached the light's
// horizon: the map lost part of the caster, and on GL the kept map, drawn
// over its own rectangle, held it.)
TEST_F(RenderSamplesTest, ShadowMapsKeptBetweenFramesGiveThePicturesOfMapsMadeAgain)
{
    struct Case {
        const char* sample;
        const char* scale;
    };
    for (const Case& c : {Case{"shadows", "4"}, Case{"solidshadows", "2"}}) {
        const std::string project = quoted(sourceFile(std::string("samples/render/") + c.sample + ".plxn"));
        for (bool cpu : {true, false}) {
            SCOPED_TRACE(std::string(c.sample) + (cpu ? ", processor" : ", GL"));
            const std::string flags =
                std::string(" --frames 0-3 --scale ") + c.scale + (cpu ? " --cpu" : " --gl");
            const std::string base = _folder + "/" + c.sample;
            const std::string kept = base + (cpu ? "-kept-cpu" : "-kept-gl");
            const std::string made = base + (cpu ? "-made-cpu" : "-made-gl");
            ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(kept + ".%04d.png") + flags).exitCode,
                      0);
            ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(made + ".%04d.png") + flags, false,
                                          "PLEXA_KEEP_SHADOW_MAPS=0 ")
                          .exitCode,
                      0);
            for (int frame = 0; frame < 4; ++frame) {
                SCOPED_TRACE(frame);
                const std::string number = "000" + std::to_string(frame) + ".png";
                const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(kept + "." + number)));
                const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(made + "." + number)));
                ASSERT_TRUE(a && b);
                ASSERT_EQ(a->getWidth(), b->getWidth());
                ASSERT_EQ(a->getHeight(), b->getHeight());
                int differing = 0, worst = 0;
                for (int y = 0; y < a->getHeight(); ++y)
                    for (int x = 0; x < 4 * a->getWidth(); ++x) {
                        const int d = std::abs(a->getRowAddress(y)[x] - b->getRowAddress(y)[x]);
                        differing += d != 0;
                        worst = std::max(worst, d);
                    }
                EXPECT_EQ(differing, 0) << "channel values differ, by up to " << worst;
            }
        }
    }
    // The solid sample's shadows are there to be kept: where both lights'
    // shadows of the left cube meet, only the ambient light is left on the
    // wall (grey below 125, about 1.6 % of the frame; frame 0 at scale 2,
    // 640 x 360).
    const std::shared_ptr<KWBitmap> frame = KWImageIO::readPNG(KWURL(KWString(_folder + "/solidshadows-kept-gl.0000.png")));
    ASSERT_TRUE(frame);
    long dark = 0;
    for (int y = 0; y < frame->getHeight(); ++y)
        for (int x = 0; x < frame->getWidth(); ++x) {
            const unsigned char* p = frame->getRowAddress(y) + 4 * x;
            dark += std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8 && p[0] < 125;
        }
    EXPECT_GT(dark, 640L * 360 / 100) << "grey pixels in both shadows";
}

TEST_F(RenderSamplesTest, BestQualityMixesTheIntersectingLayersAlongTheirSeam)
{
    // In depth3d the blue layer, turned by 60 degrees, passes through the red
    // one along the column x = 79.5 (rows 50 to 75): left of it the blue
    // layer's near half is in front, right of it the red layer.
    struct Probe {
        int x, y;
        int red, blue; // -1: mixed, both above a quarter
        const char* what;
    };
    const Probe probes[] = {
        {75, 60, 0, 255, "blue in front, left of the seam"},
        {84, 60, 255, 0, "red in front, right of the seam"},
        {79, 60, -1, -1, "the seam's left pixel"},
        {80, 70, -1, -1, "the seam's right pixel"},
        {20, 20, 0, 0, "the background"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string out = _folder + (cpu ? "/best-cpu.png" : "/best.png");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(sourceFile("samples/render/depth3d.plxn")) + " -o " +
                                      quoted(out) + flags + " --quality best")
                      .exitCode,
                  0);
        const SampleFrame& plain = sampleFrame("depth3d", cpu);
        ASSERT_EQ(plain.run.exitCode, 0) << plain.run.output;
        const std::shared_ptr<KWBitmap> best = KWImageIO::readPNG(KWURL(KWString(out)));
        const std::shared_ptr<KWBitmap> normal = KWImageIO::readPNG(KWURL(KWString(plain.file)));
        ASSERT_TRUE(best && normal);
        for (const Probe& p : probes) {
            const unsigned char* b = best->getRowAddress(p.y) + 4 * p.x;
            const unsigned char* n = normal->getRowAddress(p.y) + 4 * p.x;
            if (p.red < 0) {
                EXPECT_GT(b[0], 64) << p.what << ": red in the mix";
                EXPECT_GT(b[2], 64) << p.what << ": blue in the mix";
                EXPECT_TRUE(n[0] < 64 || n[2] < 64) << p.what << ": the default quality cuts sharply";
            } else {
                EXPECT_NEAR(b[0], p.red, 2) << p.what;
                EXPECT_NEAR(b[2], p.blue, 2) << p.what;
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(b[c], n[c], 1) << p.what << " as at the default quality, channel " << c;
            }
        }
        // The 360 sample's layers cross too.
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(sourceFile("samples/render/equirect.plxn")) + " -o " +
                                      quoted(_folder + (cpu ? "/eq-cpu.png" : "/eq.png")) + flags +
                                      " --quality best")
                      .exitCode,
                  0);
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

TEST_F(RenderSamplesTest, TheLitSampleSumsItsFourLightsAndItsSpecularLayerShines)
{
    // The golden image (samples-render-lit.png), written from the GL frame
    // in update mode; --cpu meets the same image.
    const std::string project = sourceFile("samples/render/lit.plxn");
    std::string text;
    {
        std::ifstream in(project, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const char* still : {"depth3d-red.png", "depth3d-green.png", "depth3d-blue.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    // A copy of the project with every light's intensity but `keep`'s at
    // 0 (keep empty: all at 0), or with the specular layer matt.
    const char* lights[4] = {"Ambient", "Directional", "Point", "Spot"};
    auto variant = [&](const std::string& keep, bool specular) {
        std::string t = text;
        for (const char* l : lights) {
            if (keep == "all" || keep == l)
                continue;
            const std::size_t node = t.find(std::string("<scenenode name=\"") + l + "\"");
            const std::size_t at = t.find("<parameter name=\"Intensity\" id=\"102\" flags=\"0\" value=\"", node);
            const std::size_t end = t.find('"', at + 55);
            t.replace(at + 55, end - (at + 55), "0");
        }
        if (!specular) {
            const std::string on = "<parameter name=\"Specular\" id=\"232\" flags=\"0\" factoryID=\"11\" value=\"1\"";
            const std::size_t at = t.find(on);
            t.replace(at, on.size(), "<parameter name=\"Specular\" id=\"232\" flags=\"0\" factoryID=\"11\" value=\"0\"");
        }
        const std::string file = _folder + "/lit-" + (keep.empty() ? "none" : keep) + (specular ? "" : "-matt") + ".plxn";
        std::ofstream(file, std::ios::binary) << t;
        return file;
    };
    struct Probe {
        int x, y, channel;
        const char* what;
    };
    const Probe probes[] = {
        {65, 56, 0, "the red layer"},
        {98, 56, 1, "the green layer"},
        {75, 65, 2, "the blue (specular) layer"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        auto render = [&](const std::string& file, const std::string& name) {
            const std::string out = _folder + "/" + name + (cpu ? "-cpu.png" : ".png");
            EXPECT_EQ(plexatest::runPlexa("render " + quoted(file) + " -o " + quoted(out) + flags).exitCode, 0);
            return KWImageIO::readPNG(KWURL(KWString(out)));
        };
        const std::shared_ptr<KWBitmap> all = render(project, "lit");
        ASSERT_TRUE(all);
        expectGoldenFile(_folder + (cpu ? "/lit-cpu.png" : "/lit.png"), "samples-render-lit.png");
        if (plexa::test::updatingGoldenImages())
            return;
        // Lighting adds: in linear light, each probe is the sum of what each
        // light alone gives it (within the rounding of five 8-bit pictures),
        // and every light adds something.
        std::vector<std::shared_ptr<KWBitmap>> alone;
        for (const char* l : lights) {
            alone.push_back(render(variant(l, true), std::string("alone-") + l));
            ASSERT_TRUE(alone.back()) << l;
        }
        const std::shared_ptr<KWBitmap> dark = render(variant("", true), "dark");
        const std::shared_ptr<KWBitmap> matt = render(variant("all", false), "matt");
        ASSERT_TRUE(dark && matt);
        const auto linear = [](const std::shared_ptr<KWBitmap>& b, const Probe& p) {
            return decodeSRGB(b->getRowAddress(p.y)[4 * p.x + p.channel] / 255.0);
        };
        for (const Probe& p : probes) {
            double sum = 0;
            for (std::size_t k = 0; k < alone.size(); ++k) {
                const double v = linear(alone[k], p);
                EXPECT_GT(v, linear(dark, p) + 0.005) << p.what << ": " << lights[k] << " lights it";
                sum += v;
            }
            EXPECT_NEAR(linear(all, p), sum, 0.02) << p.what;
            EXPECT_LT(linear(dark, p), 0.01) << p.what << ": dark without lights";
        }
        EXPECT_GT(linear(all, probes[2]), linear(matt, probes[2]) + 0.005) << "the specular highlight";
        EXPECT_NEAR(linear(all, probes[0]), linear(matt, probes[0]), 1.0 / 255) << "the matt layers keep their light";
    }
}

/// The spotshadow world's geometry (samples/render, made by the render
/// samples' generator): the camera frames z = 0 at 1:1 with its eye
/// f = 120 / tan 22.5° behind its position at z = 200; a polyhedron's half
/// extent is its Size over sqrt 3.
struct SpotShadowWorld {
    const double f = 120.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double eye = 200.0 + f;
    const double h = 60.0 / std::sqrt(3.0); // the cube's half extent
    const double cubeX = -0.7;
    const double wallZ = -150.0 + 4.0 / std::sqrt(3.0); // the wall's face
    const double lightX = -200.0, lightZ = 300.0;
    /// The pixel column and row of a point of the scene.
    double column(double x, double z) const { return 120.0 + f * x / (eye - z); }
    double row(double y, double z) const { return 90.0 - f * y / (eye - z); }
    /// Where the spot light throws a point of the scene onto the wall.
    double onWallX(double x, double z) const { return lightX + (x - lightX) * (lightZ - wallZ) / (lightZ - z); }
    double onWallY(double y, double z) const { return y * (lightZ - wallZ) / (lightZ - z); }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RenderSamplesTest, TheSpotshadowSampleShadowsTheWallWhereTheCubeHidesTheSpotLight)
{
    // The same project with the spot light's shadows off. In the shadow the
    // wall keeps only the ambient light: its colour 0.8 (sRGB) times 0.2 in
    // linear light. The shadow's right and upper edges are those of the
    // cube's front face thrown onto the wall from the light.
    std::string text = readFile(sourceFile("samples/render/spotshadow.plxn"));
    const std::size_t spot = text.find("<scenenode name=\"Spot\"");
    const std::string on = "<parameter name=\"Shadows\" id=\"109\" flags=\"4096\"";
    const std::size_t at = text.find(on, spot);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, on.size(), "<parameter name=\"Shadows\" id=\"109\" flags=\"36864\"");
    std::ofstream(_folder + "/off.plxn", std::ios::binary) << text;

    const SpotShadowWorld w;
    const double shadowRight = w.column(w.onWallX(w.cubeX + w.h, w.h), w.wallZ);  // 208.5
    const double shadowTop = w.row(w.onWallY(w.h, w.h), w.wallZ);                  // 63.4
    const int inShadow[2][2] = {{static_cast<int>(shadowRight) - 12, 90}, {static_cast<int>(shadowRight) - 30, 75}};
    const int lit[2][2] = {{40, 90}, {228, 90}};
    const double ambientOnly = encodeSRGB(decodeSRGB(0.8) * 0.2) * 255.0;
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        auto render = [&](const std::string& file, const std::string& name) {
            const std::string out = _folder + "/" + name + (cpu ? "-cpu.png" : ".png");
            EXPECT_EQ(plexatest::runPlexa("render " + quoted(file) + " -o " + quoted(out) + flags).exitCode, 0);
            return KWImageIO::readPNG(KWURL(KWString(out)));
        };
        const SampleFrame& on = sampleFrame("spotshadow", cpu);
        EXPECT_EQ(on.run.exitCode, 0) << on.run.output;
        const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(on.file)));
        const std::shared_ptr<KWBitmap> b = render(_folder + "/off.plxn", "off");
        ASSERT_TRUE(a && b);
        const auto grey = [](const std::shared_ptr<KWBitmap>& img, int x, int y) {
            return static_cast<double>(img->getRowAddress(y)[4 * x]);
        };
        for (const auto& p : inShadow) {
            EXPECT_NEAR(grey(a, p[0], p[1]), ambientOnly, 3.0) << p[0] << "," << p[1] << ": ambient light only";
            EXPECT_GT(grey(b, p[0], p[1]), ambientOnly + 30.0) << p[0] << "," << p[1] << ": lit without shadows";
        }
        for (const auto& p : lit)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a->getRowAddress(p[1])[4 * p[0] + c], b->getRowAddress(p[1])[4 * p[0] + c], 1)
                    << p[0] << "," << p[1] << ": outside the shadow";
        // The edges: the first lit column of row 90 right of the shadow, the
        // first shadowed row of the column 10 left of its right edge.
        const double half = (ambientOnly + grey(b, static_cast<int>(shadowRight) + 4, 90)) / 2;
        int right = -1;
        for (int x = static_cast<int>(shadowRight) - 20; x < 239 && right < 0; ++x)
            if (grey(a, x, 90) > half)
                right = x;
        EXPECT_NEAR(right, shadowRight, 1.5) << "the shadow's right edge";
        const int column = static_cast<int>(shadowRight) - 10;
        int top = -1;
        for (int y = 40; y < 90 && top < 0; ++y)
            if (grey(a, column, y) < (ambientOnly + grey(b, column, y)) / 2)
                top = y;
        EXPECT_NEAR(top, shadowTop, 1.5) << "the shadow's upper edge";
    }
}

TEST_F(RenderSamplesTest, TheSsaaSampleCoversTheCubesEdgePixelByWhatTheEdgeCovers)
{
    // The cube's left front edge lies on column 97.5 of row 90 (the cube's
    // front face at z = h). Supersampled six times and filtered down, pixel
    // 97 is half the face and half the wall behind it, in linear light;
    // drawn without anti-aliasing (draft quality) it is one or the other.
    const SpotShadowWorld w;
    const double edge = w.column(w.cubeX - w.h, w.h);
    ASSERT_NEAR(edge, 97.5, 0.01);
    const int x = static_cast<int>(edge);
    const auto coverage = [&](const std::shared_ptr<KWBitmap>& img) {
        // Red: the lit grey wall against the blue face.
        const auto lin = [&](int px) { return decodeSRGB(img->getRowAddress(90)[4 * px] / 255.0); };
        const double wall = lin(x - 5), face = lin(x + 5);
        return (lin(x) - wall) / (face - wall);
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const SampleFrame& frame = sampleFrame("ssaa", cpu);
        ASSERT_EQ(frame.run.exitCode, 0) << frame.run.output;
        const std::string& out = frame.file;
        const std::string draft = _folder + (cpu ? "/draft-cpu.png" : "/draft.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(sourceFile("samples/render/spotshadow.plxn")) + " -o " +
                                      quoted(draft) + flags + " --quality draft")
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(out)));
        const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(draft)));
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(coverage(a), 0.5, 0.15) << "supersampled";
        const double plain = coverage(b);
        EXPECT_TRUE(plain < 0.05 || plain > 0.95) << "without anti-aliasing: " << plain;
    }
}

TEST_F(RenderSamplesTest, TheTranslucentSampleCompositesItsSquaresNearestOverFarthest)
{
    // Over black, in linear light, a square alone gives half its colour; a
    // nearer square over a farther one gives the nearer one's alone plus
    // half the farther one's, whatever order the project lists them in
    // (nearest first). Drawn at draft quality the renderer takes no care of
    // transparency and composites them in the listed order: the control.
    struct Probe {
        int x, y;
    };
    const Probe red{45, 25}, green{95, 45}, blue{106, 88}, redGreen{65, 45}, greenBlue{97, 78}, all{81, 61};
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const SampleFrame& frame = sampleFrame("translucent", cpu);
        ASSERT_EQ(frame.run.exitCode, 0) << frame.run.output;
        const std::string& out = frame.file;
        const std::string draft = _folder + (cpu ? "/draft-cpu.png" : "/draft.png");
        const std::string project = quoted(sourceFile("samples/render/translucent.plxn"));
        ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(draft) + flags + " --quality draft").exitCode,
                  0);
        const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(out)));
        const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(draft)));
        ASSERT_TRUE(a && b);
        const auto lin = [](const std::shared_ptr<KWBitmap>& img, const Probe& p, int c) {
            return decodeSRGB(img->getRowAddress(p.y)[4 * p.x + c] / 255.0);
        };
        double wrongOrder = 0;
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_NEAR(lin(a, red, c), c == 0 ? 0.5 : 0.0, 0.1) << "half the red square's colour";
            const double rg = lin(a, red, c) + 0.5 * lin(a, green, c);
            const double gb = lin(a, green, c) + 0.5 * lin(a, blue, c);
            const double rgb = lin(a, red, c) + 0.5 * lin(a, green, c) + 0.25 * lin(a, blue, c);
            const auto near = [](double got, double want) {
                return std::fabs(encodeSRGB(got) - encodeSRGB(want)) * 255.0;
            };
            EXPECT_LE(near(lin(a, redGreen, c), rg), 3.0) << "red over green";
            EXPECT_LE(near(lin(a, greenBlue, c), gb), 3.0) << "green over blue";
            EXPECT_LE(near(lin(a, all, c), rgb), 3.0) << "red over green over blue";
            wrongOrder = std::max(wrongOrder, near(lin(b, redGreen, c), rg));
        }
        EXPECT_GT(wrongOrder, 20.0) << "the listed order alone composites red and green wrongly";
    }
}

/// One row of a picture's alpha (0 … 1).
std::vector<double> alphaRow(const KWBitmap& img, int y)
{
    std::vector<double> a(static_cast<std::size_t>(img.getWidth()));
    for (int x = 0; x < img.getWidth(); ++x)
        a[static_cast<std::size_t>(x)] = img.getRowAddress(y)[4 * x + 3] / 255.0;
    return a;
}

/// A row spread as the default depth-of-field filter spreads a flat layer
/// of one blur radius r along it: four rounds of eight taps, at the offsets
/// below times r / 24, averaged, each tap read between pixels linearly
/// (ends held).
std::vector<double> scatteredRow(const std::vector<double>& row, double r)
{
    static const double taps[4][8] = {{-3, -2, -1, 0, 0, 1, 2, 3},
                                      {-8, -6, -4, -2, 2, 4, 6, 8},
                                      {-14, -12, -8, -4, 4, 8, 12, 14},
                                      {-8, -4, -2, -1, 1, 2, 4, 8}};
    const int n = static_cast<int>(row.size());
    std::vector<double> a = row;
    for (const auto& offsets : taps) {
        std::vector<double> b(a.size());
        for (int x = 0; x < n; ++x) {
            double sum = 0;
            for (double o : offsets) {
                const double u = x + o * r / 24.0;
                const int i = static_cast<int>(std::floor(u));
                const double f = u - i;
                const auto at = [&](int k) { return a[static_cast<std::size_t>(std::clamp(k, 0, n - 1))]; };
                sum += at(i) * (1 - f) + at(i + 1) * f;
            }
            b[static_cast<std::size_t>(x)] = sum / 8.0;
        }
        a = std::move(b);
    }
    return a;
}

/// Where a falling or rising profile crosses `level` first after `from`,
/// between pixels linearly; -1 when it does not.
double crossing(const std::vector<double>& v, int from, double level)
{
    for (std::size_t i = static_cast<std::size_t>(from); i + 1 < v.size(); ++i)
        if ((v[i] - level) * (v[i + 1] - level) <= 0 && v[i] != v[i + 1])
            return i + (v[i] - level) / (v[i] - v[i + 1]);
    return -1;
}

TEST_F(RenderSamplesTest, TheDofSampleKeepsTheRedLayerItFocusesOnSharpAndSpreadsTheGreenOneBehind)
{
    // The dof sample is the depth3d world (sharp, aperture 0) through a
    // camera at z = 400 with aperture 10 focused on the red layer: its eye
    // lies D = 80 / tan 22.5° behind it, the red layer D + 400 from it, the
    // focus D plus the offset of 400. The green layer lies 150 beyond, so
    // its circle of confusion is 150 · 10 / (D + 550) ≈ 2.02 pixels.
    //   Red: its upper edge over the green (column 70, in linear light)
    // stays as sharp as in the depth3d render.
    //   Green: its right edge (row 50, alpha) is the depth3d render's spread
    // by the default filter of that radius, within 3/255; the same spread
    // with a radius 1.25 times larger misses by more, showing the check
    // tells radii apart.
    const double d = 80.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double circle = 150.0 * 10.0 / (d + 550.0);
    ASSERT_NEAR(circle, 2.02, 0.005);
    const std::string flags = " --frames 0";
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const auto render = [&](const char* name) {
            const SampleFrame& frame = sampleFrame(name, cpu);
            EXPECT_EQ(frame.run.exitCode, 0) << frame.run.output;
            return KWImageIO::readPNG(KWURL(KWString(frame.file)));
        };
        const std::shared_ptr<KWBitmap> sharp = render("depth3d");
        const std::shared_ptr<KWBitmap> dof = render("dof");
        ASSERT_TRUE(sharp && dof);

        // The red layer's upper edge: 10-90 % of the way from green to red.
        const auto redColumn = [](const KWBitmap& img) {
            std::vector<double> v;
            for (int y = 36; y < 60; ++y)
                v.push_back(decodeSRGB(img.getRowAddress(y)[4 * 70] / 255.0));
            return v;
        };
        const std::vector<double> a = redColumn(*sharp), b = redColumn(*dof);
        const double sharpWidth = crossing(a, 0, 0.9) - crossing(a, 0, 0.1);
        const double dofWidth = crossing(b, 0, 0.9) - crossing(b, 0, 0.1);
        EXPECT_GT(crossing(a, 0, 0.1), 0);
        EXPECT_LE(sharpWidth, 1.0);
        EXPECT_NEAR(dofWidth, sharpWidth, 0.25) << "the red layer in focus stays sharp";
        EXPECT_NEAR(crossing(b, 0, 0.5), crossing(a, 0, 0.5), 0.25);

        // The green layer's right edge, round x = 100.
        const std::vector<double> row = alphaRow(*sharp, 50), got = alphaRow(*dof, 50);
        const auto miss = [&](double r) {
            const std::vector<double> want = scatteredRow(row, r);
            double m = 0;
            for (int x = 90; x <= 110; ++x)
                m = std::max(m, std::fabs(got[static_cast<std::size_t>(x)] - want[static_cast<std::size_t>(x)]));
            return m;
        };
        EXPECT_GT(crossing(got, 90, 0.9), 0);
        EXPECT_GT(crossing(got, 90, 0.1) - crossing(got, 90, 0.9), crossing(row, 90, 0.1) - crossing(row, 90, 0.9) + 1.5)
            << "the green layer behind the focus spreads";
        EXPECT_LE(miss(circle), 3.0 / 255.0) << "spread by the circle of confusion";
        EXPECT_GT(miss(1.25 * circle), 3.0 / 255.0) << "a larger circle spreads it further";
    }
}

/// The iris world's geometry (samples/render/iris.plxn, made by the render
/// samples' generator): a camera at z = 100 with its eye f = 120 / tan 22.5°
/// behind it, focusing f + 576 from the eye with aperture 10; a black wall
/// whose face lies at z = -3 + 4 / sqrt 3, and three small lit cubes
/// centred on z = 0.
struct IrisWorld {
    const double f = 120.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double eye = 100.0 + f;
    const double focus = f + 576.0;
    const double aperture = 10.0;
    const double wallFace = -3.0 + 4.0 / std::sqrt(3.0);
    const double points[3][2] = {{-90, 25}, {0, -25}, {90, 25}};
    double column(double x) const { return 120.0 + f * x / eye; }
    double row(double y) const { return 90.0 - f * y / eye; }
    /// The solid renderer's circle of confusion on the wall, beyond which
    /// everything round a cube lies: the distance to the focus times the
    /// aperture over the depth along the view axis.
    double circle() const
    {
        const double depth = eye - wallFace;
        return (focus - depth) * aperture / depth;
    }
    /// How far the iris gathers: whole pixels out to twice the circle.
    int reach() const { return static_cast<int>(2.0 * circle()); }
};

/// The distance from the centre of a regular polygon of `sides` sides,
/// circumradius `r` and a corner at angle `corner` to its outline, in
/// direction `angle`.
double polygonRadius(int sides, double r, double corner, double angle)
{
    const double pi = 3.14159265358979323846;
    const double step = 2.0 * pi / sides;
    double a = std::fmod(angle - corner, step);
    if (a < 0)
        a += step;
    return r * std::cos(pi / sides) / std::cos(a - pi / sides);
}

/// One bokeh of a picture: where its bright area's centre lies and how far
/// its outline (half its inner brightness, in linear light) lies from that
/// centre every 5 degrees, angles counter-clockwise from +x as the picture
/// is seen (rows grow downwards).
struct Bokeh {
    double x = 0, y = 0;
    std::vector<double> radius;
};

Bokeh measureBokeh(const KWBitmap& img, double px, double py, int window)
{
    const auto lin = [&](int x, int y) {
        x = std::clamp(x, 0, img.getWidth() - 1);
        y = std::clamp(y, 0, img.getHeight() - 1);
        return decodeSRGB(img.getRowAddress(y)[4 * x] / 255.0);
    };
    // Pixel (i, j) covers [i, i + 1) x [j, j + 1).
    const auto at = [&](double u, double v) {
        const double x = u - 0.5, y = v - 0.5;
        const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
        const double fx = x - i, fy = y - j;
        return (lin(i, j) * (1 - fx) + lin(i + 1, j) * fx) * (1 - fy) +
               (lin(i, j + 1) * (1 - fx) + lin(i + 1, j + 1) * fx) * fy;
    };
    double peak = 0;
    for (int y = int(py) - window; y <= int(py) + window; ++y)
        for (int x = int(px) - window; x <= int(px) + window; ++x)
            peak = std::max(peak, lin(x, y));
    Bokeh b;
    double n = 0;
    for (int y = int(py) - window; y <= int(py) + window; ++y)
        for (int x = int(px) - window; x <= int(px) + window; ++x)
            if (lin(x, y) > peak / 2) {
                b.x += x + 0.5;
                b.y += y + 0.5;
                ++n;
            }
    if (n == 0)
        return b;
    b.x /= n;
    b.y /= n;
    std::vector<double> inner;
    for (int y = int(b.y) - 6; y <= int(b.y) + 6; ++y)
        for (int x = int(b.x) - 6; x <= int(b.x) + 6; ++x)
            inner.push_back(lin(x, y));
    std::nth_element(inner.begin(), inner.begin() + inner.size() / 2, inner.end());
    const double half = inner[inner.size() / 2] / 2;
    for (int k = 0; k < 72; ++k) {
        const double a = k * 5.0 * 3.14159265358979323846 / 180.0;
        const double dx = std::cos(a), dy = -std::sin(a);
        double t = 0, before = at(b.x, b.y);
        for (; t < window; t += 0.05) {
            const double v = at(b.x + (t + 0.05) * dx, b.y + (t + 0.05) * dy);
            if (v < half) {
                t += 0.05 * (before - half) / (before - v);
                break;
            }
            before = v;
        }
        b.radius.push_back(t);
    }
    return b;
}

/// The largest distance between the bokeh's outline and the polygon's.
double largestMiss(const Bokeh& b, int sides, double r, double corner)
{
    double miss = 0;
    for (std::size_t k = 0; k < b.radius.size(); ++k)
        miss = std::max(miss, std::fabs(b.radius[k] - polygonRadius(sides, r, corner, k * 5.0 * 3.14159265358979323846 / 180.0)));
    return miss;
}

/// How much farther the outline lies at a hexagon's corners (0°, 60°, ...)
/// than in the middles of its sides (30°, 90°, ...), on average.
double hexagonCornerDepth(const Bokeh& b)
{
    double corners = 0, middles = 0;
    for (int k = 0; k < 6; ++k) {
        corners += b.radius[static_cast<std::size_t>(12 * k)];
        middles += b.radius[static_cast<std::size_t>(12 * k + 6)];
    }
    return (corners - middles) / 6;
}

TEST_F(RenderSamplesTest, TheIrisSampleSpreadsEachPointFarOutOfFocusOverTheIrisPolygon)
{
    // Each small cube lies far out of focus on an out-of-focus black wall,
    // so the iris gathers it into a flat polygon round it: the gather's own
    // polygon turned half a turn. Its corners lie at 2πi/n in the
    // renderer's frame, so the bokeh's lie at π + 2πi/n, the same in the
    // picture's frame (which turns y over). The gather takes whole pixels
    // strictly inside the polygon scaled by its reach, so the outline lies
    // half a pixel inside that: within 1 px of it everywhere (the
    // hexagon's sides lie 3.2 px inside its corners). A polygon of 16 sides
    // is drawn with 9; a round iris (the circle shape) has no polygon: its
    // outline misses the hexagon and has no corners where the hexagon has.
    const IrisWorld w;
    ASSERT_NEAR(w.circle(), 12.17, 0.01);
    ASSERT_EQ(w.reach(), 24);
    const double pi = 3.14159265358979323846;
    const double r = w.reach() - 0.5;
    const std::string text = readFile(sourceFile("samples/render/iris.plxn"));
    const std::string shape = "<parameter name=\"Filter Shape\" id=\"213\" flags=\"0\" factoryID=\"16\" value=\"1\"";
    const std::string sides = "<parameter name=\"Sides\" id=\"214\" flags=\"0\" factoryID=\"6\" value=\"6\"";
    ASSERT_NE(text.find(shape), std::string::npos);
    ASSERT_NE(text.find(sides), std::string::npos);
    struct Case {
        const char* name;
        bool round;
        int sides;    // set on the camera
        int drawn;    // the polygon's sides; 0: none
        bool cpu;
    };
    const Case cases[] = {
        {"six sides", false, 6, 6, false},
        {"six sides on the processor", false, 6, 6, true},
        {"sixteen sides, drawn with nine", false, 16, 9, false},
        {"a round iris", true, 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string project = text;
        if (c.round)
            project.replace(project.find(shape), shape.size(), std::string(shape, 0, shape.size() - 2) + "0\"");
        if (c.sides != 6)
            project.replace(project.find(sides), sides.size(),
                            std::string(sides, 0, sides.size() - 2) + std::to_string(c.sides) + "\"");
        const std::string name = std::string("iris-") + (c.round ? "round" : std::to_string(c.sides)) +
                                 (c.cpu ? "-cpu" : "");
        const std::string file = _folder + "/" + name + ".plxn";
        std::ofstream(file, std::ios::binary) << project;
        const std::string out = _folder + "/" + name + ".png";
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(file) + " -o " + quoted(out) + " --frames 0" +
                                      (c.cpu ? " --cpu" : " --gl"))
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> img = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(img);
        for (const auto& p : w.points) {
            SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
            const Bokeh b = measureBokeh(*img, w.column(p[0]), w.row(p[1]), 36);
            ASSERT_EQ(b.radius.size(), 72u) << "no bright area";
            EXPECT_NEAR(b.x, w.column(p[0]), 1.0) << "centred on the cube";
            EXPECT_NEAR(b.y, w.row(p[1]), 1.0) << "centred on the cube";
            if (c.drawn > 0) {
                EXPECT_LE(largestMiss(b, c.drawn, r, pi), 1.0) << c.drawn << " sides";
                if (c.drawn == 6)
                    EXPECT_NEAR(hexagonCornerDepth(b), r * (1 - std::cos(pi / 6)), 1.0);
                else
                    EXPECT_GT(largestMiss(b, 6, r, pi), 1.5) << "not a hexagon";
            } else {
                EXPECT_GT(largestMiss(b, 6, r, pi), 1.5) << "not a hexagon";
                EXPECT_LT(std::fabs(hexagonCornerDepth(b)), 1.0) << "no corners where a hexagon has them";
            }
        }
    }
}

TEST_F(RenderSamplesTest, TheReflectSampleMirrorsTheCardOnTheFloorBelowIt)
{
    // The same project with the floor's Reflection folder switched off. The
    // card stands upright on the floor and the floor's plane keeps x and
    // depth, so the card's mirror image spans the very columns of the card,
    // just below it, and half mixes red into the grey: reflectivity 0.5.
    std::string text;
    {
        std::ifstream in(sourceFile("samples/render/reflect.plxn"), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string on = "<parameter name=\"Reflection\" id=\"223\" flags=\"4096\"";
    const std::size_t at = text.find(on);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, on.size(), "<parameter name=\"Reflection\" id=\"223\" flags=\"36864\"");
    std::ofstream(_folder + "/off.plxn", std::ios::binary) << text;
    for (const char* still : {"reflect-floor.png", "reflect-card.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    const auto byte = [](double linear) { return static_cast<int>(std::lround(encodeSRGB(linear) * 255.0)); };
    const double grey = decodeSRGB(128.0 / 255.0);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const SampleFrame& on = sampleFrame("reflect", cpu);
        ASSERT_EQ(on.run.exitCode, 0) << on.run.output;
        const std::string& shiny = on.file;
        const std::string matt = _folder + (cpu ? "/off-cpu.png" : "/off.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(_folder + "/off.plxn") + " -o " + quoted(matt) + flags).exitCode,
                  0);
        const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(shiny)));
        const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(matt)));
        ASSERT_TRUE(a && b);
        const auto px = [](const std::shared_ptr<KWBitmap>& img, int x, int y) { return img->getRowAddress(y) + 4 * x; };
        // Away from the mirror image nothing changes: the card, the floor
        // beside the image, the background.
        for (const auto& [x, y] : {std::pair{80, 70}, std::pair{50, 89}, std::pair{110, 89}, std::pair{20, 20}})
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(px(a, x, y)[c], px(b, x, y)[c], 1) << x << "," << y << " channel " << c;
        // The middle of the image, clear of the blur: half grey, half red.
        for (int x : {78, 80, 82}) {
            EXPECT_EQ(px(b, x, 89)[0], 128) << "the matt floor, column " << x;
            EXPECT_NEAR(px(a, x, 89)[0], byte(0.5 * grey + 0.5), 3) << x;
            EXPECT_NEAR(px(a, x, 89)[1], byte(0.5 * grey), 3) << x;
        }
        // The image's edges (where its red is half way up, the blur being
        // symmetric) fall on the card's edges.
        const auto edges = [&](const std::shared_ptr<KWBitmap>& img, int y, int half) {
            int left = -1, right = -1;
            for (int x = 0; x < img->getWidth(); ++x)
                if (px(img, x, y)[0] > half) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            return std::pair{left, right};
        };
        const auto card = edges(a, 70, 128);
        const auto mirrored = edges(a, 89, (128 + byte(0.5 * grey + 0.5)) / 2);
        EXPECT_NEAR(mirrored.first, card.first, 2);
        EXPECT_NEAR(mirrored.second, card.second, 2);
    }
}

/// The reflect sample's text with the floor's reflection changed: its blur,
/// and with `end` above 0 its fall-off folder switched on, fading from
/// distance 0 to `end` by `exponent`; with `reflect` false its Reflection
/// folder off.
std::string reflectVariant(bool reflect, double blur, double end, double exponent)
{
    std::string text;
    {
        std::ifstream in(sourceFile("samples/render/reflect.plxn"), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The floor's folder is the one Reflection folder that is on.
    const std::string on = "<parameter name=\"Reflection\" id=\"223\" flags=\"4096\"";
    std::size_t at = text.find(on);
    if (at == std::string::npos)
        return std::string();
    const auto replaceAfter = [&](const std::string& from, const std::string& to) {
        const std::size_t where = text.find(from, at);
        if (where == std::string::npos)
            return false;
        text.replace(where, from.size(), to);
        return true;
    };
    const auto number = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    // The double channels name their factory by its place in the file's
    // factory table.
    std::smatch entry;
    if (!std::regex_search(text, entry, std::regex("<factory id=\"([0-9]+)\" uuid=\"FDC1944B-2291-11D7-B1C3-00039389B702\"/>")))
        return std::string();
    const std::string doubles = "factoryID=\"" + entry.str(1) + "\"";
    bool ok = true;
    if (!reflect)
        ok = replaceAfter(on, "<parameter name=\"Reflection\" id=\"223\" flags=\"36864\"");
    ok = ok && replaceAfter("name=\"Reflection Blur\" id=\"229\" flags=\"0\" " + doubles + " value=\"4\"",
                            "name=\"Reflection Blur\" id=\"229\" flags=\"0\" " + doubles + " value=\"" + number(blur) +
                                "\"");
    if (end > 0) {
        ok = ok && replaceAfter("<parameter name=\"Falloff\" id=\"224\" flags=\"36864\"",
                                "<parameter name=\"Falloff\" id=\"224\" flags=\"4096\"");
        ok = ok && replaceAfter("id=\"226\" flags=\"0\" " + doubles + " value=\"500\"",
                                "id=\"226\" flags=\"0\" " + doubles + " value=\"" + number(end) + "\"");
        ok = ok && replaceAfter("id=\"235\" flags=\"0\" " + doubles + " value=\"1.8\"",
                                "id=\"235\" flags=\"0\" " + doubles + " value=\"" + number(exponent) + "\"");
    }
    return ok ? text : std::string();
}

TEST_F(RenderSamplesTest, TheReflectSampleFadesTheMirrorImageByItsDistanceBehindTheFloor)
{
    // The reflect sample with the floor's fall-off on, ending 40 behind the
    // floor. The golden image (samples-render-reflect-falloff.png, the
    // sample's blur of 4 and exponent 1.8) is written from the GL frame in
    // update mode; --cpu meets it. The independent check renders without
    // blur and works out, row by row down the middle column, which point of
    // the card the mirror image shows: the fade measured in linear light
    // against the sharp reflection without fall-off is ((40 − d) / 40)^e,
    // d that point's height above the floor, within 0.03.
    for (const char* still : {"reflect-floor.png", "reflect-card.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    const auto write = [&](const std::string& name, const std::string& text) {
        EXPECT_FALSE(text.empty()) << name << ": the sample's reflection settings moved";
        std::ofstream(_folder + "/" + name + ".plxn", std::ios::binary) << text;
        return _folder + "/" + name + ".plxn";
    };
    const double end = 40.0;
    const std::string golden = write("falloff", reflectVariant(true, 4.0, end, 1.8));
    const std::string matt = write("matt", reflectVariant(false, 0.0, 0.0, 1.0));
    const std::string sharp = write("sharp", reflectVariant(true, 0.0, 0.0, 1.0));
    const std::vector<double> exponents = {1.0, 2.0};
    std::vector<std::string> faded;
    for (double e : exponents)
        faded.push_back(write("faded" + std::to_string(faded.size()), reflectVariant(true, 0.0, end, e)));

    // The scene: the eye 400 + F in front of the card (F the focal distance
    // of a 45° horizontal view over 160 pixels, in pixels per unit at depth
    // D: F / D); the card upright at z = 0 from 58 below to 2 above the
    // eye's height; the floor through (0, −60, 0) turned −85° about x.
    const double pi = 3.14159265358979323846;
    const double F = 80.0 / std::tan(22.5 * pi / 180.0);
    const double ny = std::sin(85.0 * pi / 180.0), nz = std::cos(85.0 * pi / 180.0);
    const double d0 = 60.0 * ny; // the floor: ny·y + nz·z + d0 = 0
    const auto height = [&](double y) { return ny * y + d0; };
    // Where the mirror image of the card's point (0, y, 0) lies, in pixels
    // up from the frame's foot.
    const auto mirrored = [&](double y) {
        const double s = height(y);
        const double py = y - 2.0 * s * ny, pz = -2.0 * s * nz;
        return F * py / (400.0 + F - pz) + 60.0;
    };
    // The card's point that row `row` shows (mirrored rises as y falls).
    const auto shown = [&](int row) {
        const double up = 120.0 - (row + 0.5);
        double lo = -58.0, hi = 2.0;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (mirrored(mid) > up ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const auto render = [&](const std::string& project, const std::string& name) {
            const std::string out = _folder + "/" + name + (cpu ? "-cpu.png" : ".png");
            EXPECT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + flags).exitCode, 0)
                << name;
            return KWImageIO::readPNG(KWURL(KWString(out)));
        };
        const std::string out = _folder + (cpu ? "/falloff-cpu.png" : "/falloff.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(golden) + " -o " + quoted(out) + flags).exitCode, 0);
        expectGoldenFile(out, "samples-render-reflect-falloff.png");
        if (plexa::test::updatingGoldenImages())
            return;
        const std::shared_ptr<KWBitmap> m = render(matt, "matt");
        const std::shared_ptr<KWBitmap> s = render(sharp, "sharp");
        ASSERT_TRUE(m && s);
        const auto red = [](const std::shared_ptr<KWBitmap>& img, int row) {
            return decodeSRGB(img->getRowAddress(row)[4 * 80] / 255.0);
        };
        for (std::size_t k = 0; k < exponents.size(); ++k) {
            SCOPED_TRACE("exponent " + std::to_string(exponents[k]));
            const std::shared_ptr<KWBitmap> f = render(faded[k], "faded" + std::to_string(k));
            ASSERT_TRUE(f);
            int checked = 0, cleared = 0;
            for (int row = 0; row < 120; ++row) {
                const double up = 120.0 - (row + 0.5);
                // Rows of the mirror image clear of its ends, on the floor.
                if (up > mirrored(-58.0) - 1.0 || up < mirrored(2.0) + 1.0 || m->getRowAddress(row)[4 * 80] != 128 ||
                    m->getRowAddress(row + 1)[4 * 80] != 128)
                    continue;
                const double whole = red(s, row) - red(m, row);
                ASSERT_GT(whole, 0.2) << "row " << row << " shows the mirror image";
                const double d = height(shown(row));
                const double expected = std::pow(std::max(end - d, 0.0) / end, exponents[k]);
                EXPECT_NEAR((red(f, row) - red(m, row)) / whole, expected, 0.03) << "row " << row << ", height " << d;
                ++checked;
                if (d > end)
                    ++cleared;
            }
            EXPECT_GE(checked, 12);
            EXPECT_GE(cleared, 2) << "rows beyond the end distance show the bare floor";
        }
    }
}

TEST_F(RenderSamplesTest, AFloorTurnedUpToNinetyDegreesCoversTheRowsItsPlaneGives)
{
    // The reflect sample without reflection, its floor (400 × 360 through
    // (0, −60, 0), turned about x) nearly or exactly level. The card beside
    // it reaches the horizon, so asked for over all the card covers the
    // floor's image would reach the horizon too: up to −89.6° the floor lost
    // its near part, beyond it drew nothing or ran out of memory. Every pixel
    // of four columns clear of the card is ray-cast by hand: one whose
    // corners all see the floor is the floor's grey, one whose corners all
    // miss it is empty (the pixel grown by one for the smooth edge); GL and
    // the processor agree within 2/255.
    for (const char* still : {"reflect-floor.png", "reflect-card.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    const double pi = 3.14159265358979323846;
    const double F = 80.0 / std::tan(22.5 * pi / 180.0); // pixels per unit at unit depth
    const double eye = 400.0 + F;
    for (double degrees : {-85.0, -89.5, -89.9, -89.98, -90.0}) {
        SCOPED_TRACE(std::to_string(degrees) + "°");
        std::string text = reflectVariant(false, 4.0, 0.0, 1.0);
        const std::string turn = "value=\"-1.4835298641951802\"";
        const std::size_t at = text.find(turn);
        ASSERT_NE(at, std::string::npos) << "the floor's turn moved";
        const double a = degrees * pi / 180.0;
        std::ostringstream value;
        value.precision(17);
        value << "value=\"" << a << "\"";
        text.replace(at, turn.size(), value.str());
        const std::string project = _folder + "/floor.plxn";
        std::ofstream(project, std::ios::binary) << text;
        // Whether the ray through the frame point (x, y), y down from the
        // top, meets the floor: its plane through (0, −60, 0) with axes
        // (1, 0, 0) and (0, cos a, sin a).
        const double ay = std::cos(a), az = std::sin(a);
        const double ny = -std::sin(a), nz = std::cos(a);
        const auto sees = [&](double x, double y) {
            const double dx = (x - 80.0) / F, dy = (60.0 - y) / F, dz = -1.0;
            const double den = dy * ny + dz * nz;
            if (den == 0.0)
                return false;
            const double t = ((-60.0) * ny + (0.0 - eye) * nz) / den;
            if (!(t > 0.0))
                return false;
            const double px = t * dx, py = t * dy + 60.0, pz = eye + t * dz;
            const double v = py * ay + pz * az;
            return std::fabs(px) < 200.0 && std::fabs(v) < 180.0;
        };
        std::shared_ptr<KWBitmap> images[2];
        for (int k = 0; k < 2; ++k) {
            const bool cpu = k == 1;
            SCOPED_TRACE(cpu ? "processor" : "GL");
            const std::string out = _folder + (cpu ? "/floor-cpu.png" : "/floor.png");
            std::filesystem::remove(out);
            ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0" +
                                          (cpu ? " --cpu" : " --gl"))
                          .exitCode,
                      0);
            images[k] = KWImageIO::readPNG(KWURL(KWString(out)));
            ASSERT_TRUE(images[k]);
            int full = 0;
            for (int x : {20, 40, 120, 140})
                for (int y = 0; y < 120; ++y) {
                    int corners = 0;
                    // The pixel grown by the pixel its smooth edge spreads over.
                    for (double cx : {-1.0, 2.0})
                        for (double cy : {-1.0, 2.0})
                            corners += sees(x + cx, y + cy) ? 1 : 0;
                    const unsigned char* p = images[k]->getRowAddress(y) + 4 * x;
                    if (corners == 4) {
                        EXPECT_NEAR(p[0], 128, 2) << x << "," << y << " on the floor";
                        EXPECT_GE(p[3], 253) << x << "," << y << " on the floor";
                        ++full;
                    } else if (corners == 0) {
                        EXPECT_LE(p[3], 2) << x << "," << y << " off the floor";
                    }
                }
            EXPECT_GE(full, 30) << "the floor covers rows in each column";
        }
        int worst = 0;
        for (int y = 0; y < 120; ++y)
            for (int i = 0; i < 4 * 160; ++i)
                worst = std::max(worst, std::abs(images[0]->getRowAddress(y)[i] - images[1]->getRowAddress(y)[i]));
        EXPECT_LE(worst, 2) << "GL against the processor";
    }
}

/// The text with the reflect sample's 3-D group flattened; empty when the
/// switch moved.
std::string flattened(std::string text)
{
    // The switch names its factory by its place in the file's factory table.
    std::smatch off;
    if (text.empty() ||
        !std::regex_search(text, off, std::regex("<parameter name=\"Flatten\" id=\"311\" flags=\"0\" factoryID=\"([0-9]+)\" value=\"0\"")))
        return std::string();
    const std::size_t at = static_cast<std::size_t>(off.position(0));
    const std::size_t length = static_cast<std::size_t>(off.length(0));
    text.replace(at, length,
                 "<parameter name=\"Flatten\" id=\"311\" flags=\"0\" factoryID=\"" + off.str(1) + "\" value=\"1\"");
    return text;
}

TEST_F(RenderSamplesTest, AFlattenedGroupMirrorsTheCardOnTheFloorAsTheOpenGroupDoes)
{
    // The reflect sample with its 3-D group flattened: the group draws
    // through its own projection, and the floor still mirrors the card
    // below it, as in the open group: the card's columns, half red over the
    // grey (reflectivity 0.5) clear of the blur, on GL and the processor
    // alike. The fall-off (end 40, exponent 1.8, no blur) is measured where
    // the mirrored card stands in the group: near its lower edge (2 above
    // the floor) it keeps most of the mirror image, further down less, and
    // past 40 nothing while the unfaded image still shows.
    for (const char* still : {"reflect-floor.png", "reflect-card.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    const auto write = [&](const std::string& name, const std::string& text) {
        EXPECT_FALSE(text.empty()) << name << ": the sample's settings moved";
        std::ofstream(_folder + "/" + name + ".plxn", std::ios::binary) << text;
        return _folder + "/" + name + ".plxn";
    };
    const std::string shiny = write("flat", flattened(reflectVariant(true, 4.0, 0.0, 1.0)));
    const std::string matt = write("flat-matt", flattened(reflectVariant(false, 4.0, 0.0, 1.0)));
    const std::string sharp = write("flat-sharp", flattened(reflectVariant(true, 0.0, 0.0, 1.0)));
    const std::string faded = write("flat-faded", flattened(reflectVariant(true, 0.0, 40.0, 1.8)));
    const auto byte = [](double linear) { return static_cast<int>(std::lround(encodeSRGB(linear) * 255.0)); };
    const double grey = decodeSRGB(128.0 / 255.0);
    std::map<std::string, std::shared_ptr<KWBitmap>> seen[2];
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const auto render = [&](const std::string& project, const std::string& name) {
            const std::string out = _folder + "/" + name + (cpu ? "-cpu.png" : ".png");
            EXPECT_EQ(
                plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0" + (cpu ? " --cpu" : " --gl"))
                    .exitCode,
                0);
            return seen[cpu][name] = KWImageIO::readPNG(KWURL(KWString(out)));
        };
        const std::shared_ptr<KWBitmap> a = render(shiny, "flat"), b = render(matt, "flat-matt");
        const std::shared_ptr<KWBitmap> s = render(sharp, "flat-sharp"), f = render(faded, "flat-faded");
        ASSERT_TRUE(a && b && s && f);
        const auto px = [](const std::shared_ptr<KWBitmap>& img, int x, int y) { return img->getRowAddress(y) + 4 * x; };
        // The card's lower edge down the middle column.
        int cardFoot = -1;
        for (int y = 0; y < b->getHeight(); ++y)
            if (px(b, 80, y)[0] > 250 && px(b, 80, y)[1] < 10)
                cardFoot = y;
        ASSERT_GT(cardFoot, 40) << "the card shows";
        ASSERT_LT(cardFoot, 100);
        // The mirror image's middle, clear of the blur (the card's foot is 2
        // above the floor, its mirror image 60 high).
        const int middle = cardFoot + 11;
        for (int x : {78, 80, 82}) {
            EXPECT_EQ(px(b, x, middle)[0], 128) << "the matt floor, column " << x;
            EXPECT_NEAR(px(a, x, middle)[0], byte(0.5 * grey + 0.5), 3) << x;
            EXPECT_NEAR(px(a, x, middle)[1], byte(0.5 * grey), 3) << x;
        }
        // Away from the mirror image nothing changes.
        for (const auto& [x, y] : {std::pair{80, cardFoot - 8}, std::pair{40, middle}, std::pair{120, middle}})
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(px(a, x, y)[c], px(b, x, y)[c], 1) << x << "," << y << " channel " << c;
        // The image's edges fall on the card's.
        const auto edges = [&](const std::shared_ptr<KWBitmap>& img, int y, auto inside) {
            int left = -1, right = -1;
            for (int x = 0; x < img->getWidth(); ++x)
                if (inside(px(img, x, y))) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            return std::pair{left, right};
        };
        const auto card = edges(b, cardFoot - 8, [](const unsigned char* p) { return p[0] > 250 && p[1] < 128; });
        const int half = (128 + byte(0.5 * grey + 0.5)) / 2;
        const auto image = edges(a, middle, [&](const unsigned char* p) { return p[0] > half; });
        EXPECT_NEAR(image.first, card.first, 2);
        EXPECT_NEAR(image.second, card.second, 2);

        // The fall-off, in linear light against the sharp image.
        const auto red = [&](const std::shared_ptr<KWBitmap>& img, int row) { return decodeSRGB(px(img, 80, row)[0] / 255.0); };
        double last = 2.0;
        int rows = 0, cleared = 0;
        for (int row = cardFoot + 3; row < s->getHeight(); ++row) {
            const double whole = red(s, row) - red(b, row);
            if (whole < 0.2)
                break; // past the mirror image
            const double kept = (red(f, row) - red(b, row)) / whole;
            if (row == cardFoot + 3) {
                EXPECT_GT(kept, 0.75) << "just below the card's foot";
            }
            EXPECT_LE(kept, last + 0.02) << "row " << row << " fades no less than the row above";
            last = kept;
            ++rows;
            cleared += kept < 0.02;
        }
        EXPECT_GE(rows, 12) << "rows of the mirror image";
        EXPECT_GE(cleared, 2) << "rows beyond the end distance show the bare floor";
    }
    // Both renderers draw the same pictures.
    for (const auto& [name, gl] : seen[0]) {
        const std::shared_ptr<KWBitmap>& cpu = seen[1][name];
        ASSERT_TRUE(gl && cpu) << name;
        int worst = 0;
        for (int y = 0; y < gl->getHeight(); ++y)
            for (int i = 0; i < 4 * gl->getWidth(); ++i)
                worst = std::max(worst, std::abs(gl->getRowAddress(y)[i] - cpu->getRowAddress(y)[i]));
        EXPECT_LE(worst, 2) << name;
    }
}

TEST_F(RenderSamplesTest, TheSeamsSampleMixesBothLayersAlongTheirCrossingAtBestQuality)
{
    // The golden image (samples-render-seams.png), written from the GL frame
    // at --quality best in update mode; --cpu meets the same image. The
    // layers cross along column 80: the red one is in front left of it,
    // the blue one (seen from its back) right of it, each with its near
    // half.
    const std::string project = sourceFile("samples/render/seams.plxn");
    for (const char* still : {"depth3d-red.png", "depth3d-green.png", "depth3d-blue.png"})
        std::filesystem::copy_file(sourceFile(std::string("samples/render/") + still), _folder + "/" + still);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string flags = std::string(" --frames 0") + (cpu ? " --cpu" : " --gl");
        const std::string best = _folder + (cpu ? "/seams-cpu.png" : "/seams.png");
        const std::string plain = _folder + (cpu ? "/seams-plain-cpu.png" : "/seams-plain.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(best) + flags + " --quality best")
                      .exitCode,
                  0);
        expectGoldenFile(best, "samples-render-seams.png");
        if (plexa::test::updatingGoldenImages())
            return;
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(plain) + flags).exitCode, 0);
        const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(best)));
        const std::shared_ptr<KWBitmap> n = KWImageIO::readPNG(KWURL(KWString(plain)));
        ASSERT_TRUE(b && n);
        const auto at = [](const std::shared_ptr<KWBitmap>& img, int x, int y) { return img->getRowAddress(y) + 4 * x; };
        for (int y : {58, 60, 62}) {
            // Away from the crossing both qualities agree.
            for (int x : {72, 88})
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(at(b, x, y)[c], at(n, x, y)[c], 1) << x << "," << y << " channel " << c;
            EXPECT_GT(at(b, 74, y)[0], 200) << "red in front left of the crossing, row " << y;
            EXPECT_GT(at(b, 86, y)[2], 200) << "blue in front right of it, row " << y;
            // On the crossing the default quality cuts sharply, the best
            // quality mixes both layers.
            const unsigned char* l = at(b, 79, y);
            const unsigned char* m = at(b, 80, y);
            EXPECT_GT(l[2], 40) << y;
            EXPECT_GT(m[0], 40) << y;
            // Each side of the crossing keeps more of the layer in front
            // there, whichever way each layer faces.
            EXPECT_GT(l[0], l[2]) << "mostly red left of the crossing, row " << y;
            EXPECT_GT(m[2], m[0]) << "mostly blue right of it, row " << y;
            const unsigned char* s = at(n, 80, y);
            EXPECT_TRUE(s[0] < 16 || s[2] < 16) << y;
        }
    }
}

TEST_F(RenderSamplesTest, MasksCutTheirLayersWhereTheGeometryPutsThem)
{
    // Six white 200 × 200 layers (720 × 480, shape space centred with y
    // up) centred on the pixels (120, 130), (360, 130), (600, 130),
    // (120, 370), (360, 370) and (600, 370), each cut by its masks; straight
    // alpha, so covered pixels stay white and the coverage is the alpha.
    // Probes keep 3 pixels or more from every anti-aliased edge; the
    // "circles" and "ellipses" are super-ellipses that reach their radii on
    // the axes, where the probes lie.
    const std::string project = sourceFile("samples/render/masks.plxn");
    struct Probe {
        int x, y;
        int alpha;
        const char* what;
    };
    const std::vector<Probe> probes = {
        // Add circle of radius 70.
        {120, 130, 255, "inside the add circle"},
        {180, 130, 255, "inside the add circle, near its edge"},
        {200, 130, 0, "outside the add circle, inside the layer"},
        // Add circle of radius 80 less a 60 × 60 square.
        {360, 130, 0, "inside the subtracted square"},
        {385, 130, 0, "inside the subtracted square, near its edge"},
        {410, 130, 255, "between the square and the circle's edge"},
        {360, 175, 255, "below the square, inside the circle"},
        {450, 130, 0, "outside the circle"},
        // A 160 × 160 square intersected with an ellipse of radii 90 × 40.
        {600, 130, 255, "inside both"},
        {670, 130, 255, "inside both, right"},
        {600, 100, 255, "inside both, top"},
        {600, 190, 0, "inside the square only"},
        {685, 130, 0, "inside the ellipse only"},
        // An inverted circle of radius 60.
        {120, 370, 0, "inside the inverted circle"},
        {165, 370, 0, "inside the inverted circle, near its edge"},
        {200, 370, 255, "outside the inverted circle"},
        {25, 275, 255, "the layer's corner"},
        // A circle of radius 50 feathered by 20: opaque on its contour.
        {360, 370, 255, "inside the feathered circle"},
        {405, 370, 255, "just inside the feathered contour"},
        {435, 370, 0, "beyond the feather"},
        // A 60 × 60 square at half opacity subtracted from a circle of
        // radius 70 over a square subtracted at opacity 0: the faded square
        // takes no part, so the circle starts the stack and the layer shows
        // only inside it.
        {600, 370, 128, "inside the half subtracted square"},
        {650, 370, 255, "inside the circle only"},
        {680, 370, 0, "outside the circle"},
        {696, 466, 0, "the layer's corner, outside the circle"},
        {705, 370, 0, "beyond the layer"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string out = _folder + (cpu ? "/masks-cpu.png" : "/masks.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0" +
                                      (cpu ? " --cpu" : " --gl"))
                      .exitCode,
                  0);
        expectGoldenFile(out, "samples-render-masks.png");
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got && got->getWidth() == 720 && got->getHeight() == 480) << out;
        for (const Probe& p : probes) {
            const unsigned char* px = got->getRowAddress(p.y) + 4 * p.x;
            EXPECT_NEAR(px[3], p.alpha, 2) << p.what;
            if (p.alpha > 0) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(px[c], 255, 2) << p.what << " channel " << c;
            }
        }
        // Halfway out through the feather (x = 420, between pixels 419 and
        // 420) the coverage is about one half.
        const double half = (got->getRowAddress(370)[4 * 419 + 3] + got->getRowAddress(370)[4 * 420 + 3]) / 510.0;
        EXPECT_NEAR(half, 0.5, 0.03) << "halfway through the feather";
    }
}

TEST_F(RenderSamplesTest, ImageMasksCoverTheirLayersWithTheirSourcesPictures)
{
    // Six 200 × 200 layers (720 × 480, shape space centred with y up)
    // centred on the pixels (120, 130), (360, 130), (600, 130), (120, 370),
    // (360, 370) and (600, 370), each masked by a picture: another layer's
    // alpha and luminance, its own green, an inverted alpha, a stretched
    // alpha and a wrapped one. The sources show only through their masks.
    // Probes keep 3 pixels or more from every anti-aliased edge.
    const std::string project = sourceFile("samples/render/imagemask.plxn");
    struct Probe {
        int x, y;
        int alpha;
        const char* what;
    };
    const std::vector<Probe> probes = {
        // The alpha of a 100 × 60 rectangle over the layer's centre.
        {120, 130, 255, "inside the rectangle"},
        {165, 130, 255, "inside the rectangle, near its edge"},
        {120, 155, 255, "inside the rectangle, near its bottom"},
        {180, 130, 0, "beside the rectangle"},
        {120, 170, 0, "below the rectangle"},
        {30, 40, 0, "the layer's corner"},
        // The luminance of a 120 × 120 square filled with sRGB (0.5, 0.25,
        // 1), in the linear working space (0.2140, 0.0509, 1):
        // 0.30·0.2140 + 0.59·0.0509 + 0.11·1 = 0.2042 of 255.
        {360, 130, 52, "inside the tinted square"},
        {415, 185, 52, "inside the tinted square, near its corner"},
        {430, 130, 0, "beside the tinted square"},
        // The layer's own green, sRGB 0.25 (linear 0.0509), over the whole
        // layer.
        {600, 130, 13, "the green layer's centre"},
        {505, 35, 13, "the green layer's corner"},
        {705, 130, 0, "beyond the green layer"},
        // The inverted alpha of a 100 × 100 square: a hole.
        {120, 370, 0, "inside the inverted square"},
        {165, 415, 0, "inside the inverted square, near its corner"},
        {180, 370, 255, "beside the inverted square"},
        {25, 275, 255, "the inverted layer's corner"},
        // A circle of radius 25 off to the side, stretched over the layer.
        {360, 370, 255, "the stretched circle's centre"},
        {450, 370, 255, "inside the stretched circle, right"},
        {360, 280, 255, "inside the stretched circle, top"},
        {265, 275, 0, "the stretched layer's corner"},
        // A circle of radius 20 at the layer's centre, repeated every 40 px.
        {600, 370, 255, "the tile's circle"},
        {640, 370, 255, "the next tile's circle, right"},
        {520, 290, 255, "a tile's circle two up and two left"},
        {620, 390, 0, "between four tiles"},
        {580, 350, 0, "between four tiles, up left"},
    };
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string out = _folder + (cpu ? "/imagemask-cpu.png" : "/imagemask.png");
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 0" +
                                      (cpu ? " --cpu" : " --gl"))
                      .exitCode,
                  0);
        expectGoldenFile(out, "samples-render-imagemask.png");
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got && got->getWidth() == 720 && got->getHeight() == 480) << out;
        for (const Probe& p : probes) {
            const unsigned char* px = got->getRowAddress(p.y) + 4 * p.x;
            EXPECT_NEAR(px[3], p.alpha, 2) << p.what << " at " << p.x << "," << p.y;
        }
    }
}

} // namespace rendersamplestest
