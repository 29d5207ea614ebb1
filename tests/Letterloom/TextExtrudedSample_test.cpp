// The extruded sample (samples/text/extruded.plxn): "3D" in Nimbus Sans Bold
// 160, extruded 40 deep with a rounded front edge, lit by one spot light that
// casts shadows (the style's self shadows on), with a glow, turning about Y
// from frame 0 (face on) to frame 24. Made here through the model so that it
// can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into samples/text).
//
// Before the goldens are looked at, a variant of frame 0 without bevel and
// without glow, seen face on, is held to a reference made here without the
// renderer: the front faces must cover what FreeType's own rasterisation of
// "3D" covers at the place the layout gives, and the side walls seen in the
// camera's perspective must reach exactly as far as the back faces 40 units
// behind project, worked out here from the camera distance; a flat image of
// the glyphs covers no wall, a box drawn for a glyph covers the counters.
// Then frames 0 and 24 by `plexa render` on GL and on the processor against
// each other and against the goldens (tests/data/Letterloom/text-extruded-N.png,
// PLEXA_UPDATE_GOLDEN=1 rewrites them from the GL render), and on GL against
// the same frames without the glow, which the scene draws directly rather
// than precomposed: inside the glyphs they agree. A processor frame
// draws on its GL context only what the frame shows: the spot light's shadow
// passes make maps that nothing in the sample receives.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSolidRendererImageSource.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace textextrudedsample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.25f;
constexpr int kFramesPerSecond = 24;
constexpr const char* kText = "3D";
constexpr const char* kFont = "NimbusSans-Bold";
constexpr double kSize = 160.0;
constexpr double kDepth = 40.0;
constexpr double kBevel = 4.0;
constexpr double kTurnDegrees = 30.0;
constexpr double kLayerX = -110.0;
constexpr double kLayerY = 60.0;
constexpr double kPlainX = -300.0;
constexpr int kLightingStyle = 0; // no built-in lights: the scene's spot light alone

class TextExtrudedSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/extruded.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/text-extruded-" + std::to_string(frame) + ".png");
    }

    /// The sample; `plain` leaves out the bevel, the glow and the turn.
    std::string make(bool plain)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        // The plain variant stands on blue, which no grey of the text can be.
        if (plain)
            setFrame(*scene, kWidth, kHeight, 0.0f, 0.0f, 0.6f);
        else
            setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(kFramesPerSecond, false);
        const KWTimeRange span(kCMTimeZero, CMTimeMake(2, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        importInto(document, {writeFile("extruded.txt", kText)});
        TXTextInput& layer = *textLayers(document).back();
        // The group the import made is 3D, so that the scene's light
        // reaches the text.
        auto* group = dynamic_cast<QVGroup*>(layer.getParent());
        EXPECT_NE(group, nullptr);
        if (group)
            group->setDimensionType(QVGroup::kDimension3D, false);
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString(kFont));
        style->setSize(kSize);
        layer.didToggleIs3D(true, true);
        QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
        extrusion.getDepthChannel().setInitialValue(kDepth);
        extrusion.getDirectionChannel().setInitialValue(0); // back from the face
        extrusion.getFrontProfileChannel().setInitialValue(plain ? 0 : 2);
        extrusion.getFrontSizeChannel().getX().setInitialValue(kBevel);
        extrusion.getFrontSizeChannel().getY().setInitialValue(kBevel);
        extrusion.getBackProfileChannel().setInitialValue(2);
        extrusion.getLightingStyleChannel().setInitialValue(kLightingStyle);
        extrusion.getSelfShadowsFolder().enable(true);
        // The plain variant stands far left of the centre, where the walls that
        // the perspective shows are wide.
        layer.getPositionChannel().getX().setInitialValue(plain ? kPlainX : kLayerX);
        layer.getPositionChannel().getY().setInitialValue(kLayerY);
        if (!plain) {
            QVChannel& turn = layer.getRotationChannel().getY();
            turn.addKeypointAt(kCMTimeZero);
            turn.addKeypointAt(CMTimeMake(24, kFramesPerSecond));
            turn.setValue(kCMTimeZero, 0.0);
            turn.setValue(CMTimeMake(24, kFramesPerSecond), kTurnDegrees * M_PI / 180.0);
            TXTextStyle& s = *style;
            s.getAttributeFolder(TXTextStyle::kGlow)->enable(true);
            s.getColorChannel(TXTextStyle::kGlow)
                ->setColor(kCMTimeZero, KWColor(1.0f, 0.7f, 0.1f, 1.0f, KWColorSpaceCache::sRGB()));
        }

        // One spot light in front, above and to the left, shining along -z
        // and casting shadows.
        QVLight* light = QVLight::create(KWString("Spot"), 0);
        EXPECT_NE(light, nullptr);
        if (!light)
            return std::string();
        scene->addRootNodeBefore(light, nullptr);
        light->setTimeExtent(span);
        light->getTypeChannel().setInitialValue(QVLight::kSpot);
        light->getIntensityChannel().setInitialValue(1.0);
        light->getSpotAngleChannel().setInitialValue(60.0 * M_PI / 180.0);
        light->getPositionChannel().getX().setInitialValue(-200.0);
        light->getPositionChannel().getY().setInitialValue(200.0);
        light->getPositionChannel().getZ().setInitialValue(700.0);
                        light->getShadowFolder().hasShadows(kCMTimeZero, true);
        return save(read(save(document)));
    }

    /// The frames, on GL or the processor, of a sample file.
    std::map<int, Picture> render(const std::string& sample, const std::string& stem, const std::string& frames,
                                  const std::vector<int>& numbers, bool cpu, std::string* errors,
                                  const char* quality = "best")
    {
        const std::string pattern = _folder + "/" + stem + (cpu ? "-cpu" : "-gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample + "' --frames " +
                                    frames + " --overwrite --quality " + quality + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    pattern + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> out;
        for (int f : numbers) {
            char name[32];
            std::snprintf(name, sizeof name, ".%04d.png", f);
            out[f] = readPicture(_folder + "/" + stem + (cpu ? "-cpu" : "-gl") + name);
        }
        return out;
    }
};


// --- The independent reference ------------------------------------------------------------------

struct Coverage {
    std::vector<double> c = std::vector<double>(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
    double& at(int x, int y) { return c[static_cast<std::size_t>(y) * kWidth + x]; }
    double at(int x, int y) const { return c[static_cast<std::size_t>(y) * kWidth + x]; }
};

void coverageSpans(int y, int count, const FT_Span* span, void* user)
{
    auto* canvas = static_cast<Coverage*>(user);
    if (y < 0 || y >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth)
                canvas->at(x, y) = std::max(canvas->at(x, y), span[i].coverage / 255.0);
}

/// Paints (the maximum of) the outline's coverage into the canvas, y up.
void rasterise(FT_Library library, FT_Outline& outline, Coverage& canvas)
{
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = &coverageSpans;
    params.user = &canvas;
    params.clip_box = {0, 0, kWidth, kHeight};
    EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
}

/// Where each pixel lies within `reach` pixels of one whose value passes.
Coverage grown(const Coverage& in, int reach, double level)
{
    Coverage out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (in.at(x, y) < level)
                continue;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight)
                        out.at(x + dx, y + dy) = 1.0;
        }
    return out;
}

/// The front faces of the plain variant, and the solid they make in the
/// camera's perspective: every depth from the front face (scale 1) back to
/// the back face 40 behind, whose points project towards the frame's centre
/// by d / (d + 40), d the camera's distance from the text's plane.
struct Reference {
    Coverage front;
    Coverage solid;
    std::string problem;
};

/// The camera the scene renders a 3D group through when it has none: its
/// angle of view, 45 degrees, spans the frame's width, and the text's
/// plane (z = 0) lies at the distance that shows it at one pixel a unit.
double defaultCameraDistance()
{
    return (kWidth / 2.0) / std::tan(45.0 / 2.0 * M_PI / 180.0);
}

/// FreeType's coverage of the layer's glyphs where the layout puts them, and
/// the solid swept back from them under the perspective.
Reference reference(TXTextInput& layer)
{
    Reference out;
    QVTextLayoutDescription layout;
    const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
    if (!describe || !describe(layer, 0.0, true, layout)) {
        out.problem = "no layout";
        return out;
    }
    const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
    const double d = defaultCameraDistance();
    const double back = d / (d + kDepth);
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
        const auto [file, index] = fontFile(g.face);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0) {
            out.problem = "no font file for " + g.face;
            break;
        }
        EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(kSize * 64)), 72, 72), 0);
        EXPECT_EQ(FT_Load_Glyph(face, g.glyphID, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        FT_Outline& outline = face->glyph->outline;
        FT_Outline_Translate(&outline, std::lround((originX + g.x) * 64), std::lround((originY + g.y) * 64));
        rasterise(library, outline, out.front);
        // Depths from the face back, each the face's outline drawn towards
        // the centre by its projection.
        constexpr int kSteps = 48;
        for (int i = 0; i <= kSteps; ++i) {
            const double t = 1.0 + (back - 1.0) * i / kSteps;
            FT_Outline copy;
            EXPECT_EQ(FT_Outline_New(library, outline.n_points, outline.n_contours, &copy), 0);
            EXPECT_EQ(FT_Outline_Copy(&outline, &copy), 0);
            FT_Matrix m{static_cast<FT_Fixed>(std::lround(t * 65536)), 0, 0,
                        static_cast<FT_Fixed>(std::lround(t * 65536))};
            FT_Outline_Transform(&copy, &m);
            FT_Outline_Translate(&copy, std::lround(kWidth / 2.0 * (1.0 - t) * 64),
                                 std::lround(kHeight / 2.0 * (1.0 - t) * 64));
            rasterise(library, copy, out.solid);
            FT_Outline_Done(library, &copy);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

/// Whether the frame's pixel (y up) shows the text rather than the blue
/// ground: any red (a grey of the text), or little blue (a dark one).
bool ink(const Picture& p, int x, int yUp)
{
    const int y = kHeight - 1 - yUp;
    return p.at(x, y, 0) > 12 || p.at(x, y, 2) < 110;
}

TEST_F(TextExtrudedSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make(false);
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextExtrudedSampleTest, FaceOnTheFrontFacesAreTheGlyphsAndTheWallsReachAsDeepAsTheExtrusion)
{
    const std::string plain = make(true);
    ASSERT_FALSE(plain.empty());
    const std::string path = writeFile("extruded-plain.plxn", plain);
    QVDocument& document = read(plain);
    const std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    const Reference r = reference(*layers[0]);
    ASSERT_TRUE(r.problem.empty()) << r.problem;
    const Coverage nearFront = grown(r.front, 2, 0.01);
    const Coverage nearSolid = grown(r.solid, 2, 0.01);

    std::string errors;
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "CPU" : "GL");
        const Picture p = render(path, "plain", "0-0", {0}, cpu, &errors).at(0);
        ASSERT_EQ(p.width, kWidth);
        int faces = 0, facesInked = 0, walls = 0, wallsInked = 0, outside = 0, outsideInked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool shows = ink(p, x, y);
                if (r.front.at(x, y) >= 0.99) {
                    ++faces;
                    facesInked += shows;
                } else if (r.solid.at(x, y) >= 0.99 && nearFront.at(x, y) == 0.0) {
                    ++walls;
                    wallsInked += shows;
                } else if (nearSolid.at(x, y) == 0.0) {
                    ++outside;
                    outsideInked += shows;
                }
            }
        // The faces are where FreeType puts the glyphs.
        ASSERT_GT(faces, 5000);
        EXPECT_GE(facesInked, faces * 99 / 100) << facesInked << " of " << faces;
        // The side walls show between the faces and the projected back
        // faces: a flat image of the glyphs has none.
        ASSERT_GT(walls, 1000);
        EXPECT_GE(wallsInked, walls * 95 / 100) << wallsInked << " of " << walls;
        // Nothing beyond the projected depth, and nothing in the counters
        // that the walls leave open (a glyph drawn as its box fills them).
        // (Walls 24 deep would leave some 200 pixels there, walls 56 deep
        // cover a third less wall.)
        EXPECT_LE(outsideInked, 20) << outsideInked << " of " << outside;
    }
}

TEST_F(TextExtrudedSampleTest, FramesZeroAndTwentyFourAgreeOnGLAndTheProcessorAndMatchTheirGoldens)
{
    std::string errors;
    // Normal quality: the processor's glow pass at best quality takes
    // minutes a frame.
    const std::map<int, Picture> gl = render(samplePath(), "extruded", "0-24:24", {0, 24}, false, &errors, "normal");
    const std::map<int, Picture> cpu = render(samplePath(), "extruded", "0-24:24", {0, 24}, true, &errors, "normal");
    ASSERT_EQ(errors.find("could not"), std::string::npos) << errors;
    for (int f : {0, 24}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(gl.at(f).width, kWidth);
        ASSERT_EQ(cpu.at(f).width, kWidth);
        EXPECT_TRUE(agree(gl.at(f), cpu.at(f), 16, 0.002)) << "GL against CPU";
        char name[32];
        std::snprintf(name, sizeof name, ".%04d.png", f);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/extruded-gl" + name, goldenPath(f),
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(goldenPath(f));
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl.at(f), committed, 16, 0.002)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu.at(f), committed, 16, 0.002)) << "CPU against the golden";
    }
    // The turn shows: frame 24 is not frame 0.
    EXPECT_FALSE(agree(gl.at(0), gl.at(24), 16, 0.002));
}

TEST_F(TextExtrudedSampleTest, PrecomposedForItsGlowTheSolidsStandWhereTheSceneDrawsThemWithoutIt)
{
    // The glow precomposes the layer through the scene's camera; without it
    // the scene draws the solids directly. Either way they stand where the
    // layer puts them, lit alike: inside the glyphs (4 pixels clear of
    // their edges, where the glow's rim falls) frames 0 and 24 agree.
    // (Solids drawn at the origin of the layer's parent and carried to the
    // layer's place as a flat image show other walls: two thirds of those
    // pixels differ at frame 0, nearly all at frame 24.)
    std::ifstream in(samplePath(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty()) << samplePath();
    QVDocument& document = read(xml);
    const std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_TRUE(layers[0]->isPrecomposed(kCMTimeZero));
    for (const auto& style : layers[0]->getStyleList())
        style->getAttributeFolder(TXTextStyle::kGlow)->enable(false);
    ASSERT_FALSE(layers[0]->isPrecomposed(kCMTimeZero));
    const std::string without = writeFile("extruded-without-glow.plxn", save(document));

    std::string errors;
    const std::map<int, Picture> glow = render(samplePath(), "with-glow", "0-24:24", {0, 24}, false, &errors, "normal");
    const std::map<int, Picture> direct = render(without, "without-glow", "0-24:24", {0, 24}, false, &errors, "normal");
    ASSERT_EQ(errors.find("could not"), std::string::npos) << errors;
    for (int f : {0, 24}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Picture& a = glow.at(f);
        const Picture& b = direct.at(f);
        ASSERT_EQ(a.width, kWidth);
        ASSERT_EQ(b.width, kWidth);
        // The glyphs: what the direct frame draws away from the frame's grey
        // (its corner shows it).
        auto background = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                return true;
            for (int c = 0; c < 3; ++c)
                if (std::abs(b.at(x, y, c) - b.at(0, 0, c)) > 2)
                    return false;
            return true;
        };
        int inside = 0, differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                bool clear = true;
                for (int dy = -4; dy <= 4 && clear; ++dy)
                    for (int dx = -4; dx <= 4 && clear; ++dx)
                        clear = !background(x + dx, y + dy);
                if (!clear)
                    continue;
                ++inside;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(a.at(x, y, c) - b.at(x, y, c)));
                differ += d > 2;
            }
        ASSERT_GT(inside, 5000);
        EXPECT_LE(differ, inside / 200) << differ << " of " << inside;
    }
}

TEST_F(TextExtrudedSampleTest, AProcessorFrameDrawsOnItsGLContextNoMoreThanTheFrame)
{
    // The spot light's shadow passes make a map for each caster at the
    // scale the caster asks (some 12,000 pixels a side here, 3 GB of
    // floats), which nothing in the sample receives: only the pictures a
    // frame reads are drawn.
    std::ifstream in(samplePath(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty()) << samplePath();
    QVDocument& document = read(xml);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    VxRenderingTechnology technology;
    technology.setIsCPU(true);
    QVRenderParams params;
    QVFillExportRenderParams(document, kCMTimeZero, -1, false, 1.0f, 1.0f, 0, KWColorSpaceCache::sRGB(),
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0, params);
    const std::uint64_t before = VxSolidRendererImageSource::getProcessorPixelsDrawn();
    GLRenderer renderer;
    ASSERT_EQ(renderer.render(scene, params), GLRenderer::kSucceeded);
    const std::shared_ptr<KWImage> image = params.getRenderedImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), kWidth);
    const std::uint64_t drawn = VxSolidRendererImageSource::getProcessorPixelsDrawn() - before;
    EXPECT_GT(drawn, 0u) << "the text's partition";
    EXPECT_LE(drawn, static_cast<std::uint64_t>(kWidth) * kHeight);
}

} // namespace textextrudedsample_test
