// The credits sample (samples/text/credits.plxn): a list of credits in
// DejaVu Sans 28, centred, white over grey on a 640 × 360 frame at 30 frames a
// second, rolled upwards by the scroll text behaviour: automatic speed,
// vertical, flicker adjustment to even pixels, starting where the text is
// laid out (not off screen), over 400 frames. Made here through the model so
// it can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into
// samples/text), then frames 0, 60 and 120 rendered by `plexa render` on GL
// and on the processor.
//
// Each frame is first held to a reference worked out here without the
// scroll code: the roll's step from the automatic-speed rule, (frame height
// + text height) / (frames − 1) taken up to a whole pixel and then to an
// even one, times the frame number; every glyph at the place the layout
// reports for it at frame 0, moved up by that many pixels, its FreeType
// outline rasterised by FreeType (FT_Outline_Render). The first row of ink of
// each frame is the reference's to the pixel, the ink of every frame meets
// the reference's within the text render goldens' tolerances, and GL, the
// processor and the golden images (tests/data/Letterloom/text-credits-*.png,
// PLEXA_UPDATE_GOLDEN=1 writes them from the GL render) agree.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace textcreditssample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr double kSize = 28.0;
constexpr int kFrameRate = 30;
constexpr int kFrames = 400;
constexpr int kShownFrames[] = {0, 60, 120};
/// The reference canvas runs this far below the frame, so that the text
/// that rolls in later is drawn too.
constexpr int kBelow = 1200;
constexpr int kTall = kHeight + kBelow;
constexpr const char* kCredits = "CREDITS\n"
                                 "\n"
                                 "Directed by\n"
                                 "Nobody in Particular\n"
                                 "\n"
                                 "Written by\n"
                                 "Someone Else\n"
                                 "\n"
                                 "Music by\n"
                                 "The Quiet Ones\n"
                                 "\n"
                                 "Edited by\n"
                                 "A Patient Hand\n"
                                 "\n"
                                 "Titles by\n"
                                 "Letterloom\n"
                                 "\n"
                                 "THE END";

/// The ink (0–1) of a render at a pixel (x right, y down): its excess over
/// the grey in linear light, as a share of white's.
double inkAt(const Picture& p, int x, int y)
{
    const double grey = toLinear(kGrey);
    return std::clamp((toLinear(p.at(x, y, 1) / 255.0) - grey) / (1.0 - grey), 0.0, 1.0);
}

/// Coverage over the frame and the canvas below it, rows top first.
using Coverage = std::vector<double>;

void spans(int y, int count, const FT_Span* span, void* user)
{
    auto* c = static_cast<Coverage*>(user);
    // FreeType's rows count up from the canvas's bottom.
    const int row = kTall - 1 - y;
    if (row < 0 || row >= kTall)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth) {
                double& v = (*c)[static_cast<std::size_t>(row) * kWidth + x];
                v = std::min(1.0, v + span[i].coverage / 255.0);
            }
}

/// The roll's step for a text `height` high: the automatic speed's
/// distance (frame and text) over the frames of travel, taken up to a whole
/// pixel and then to an even one.
int evenStep(double height)
{
    const double step = (kHeight + height) / (kFrames - 1);
    const auto whole = static_cast<int>(std::ceil(step));
    return whole % 2 ? whole + 1 : whole;
}

class TextCreditsSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/credits.plxn"); }
    static std::string goldenPath(const char* quality, int frame)
    {
        return repoPath(std::string("tests/data/Letterloom/text-credits-") + quality + "-" + std::to_string(frame) +
                        ".png");
    }

    /// The sample as the model writes it once it has been read.
    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(kFrameRate, false);
        const KWTimeRange all(kCMTimeZero, CMTimeMake(kFrames, kFrameRate));
        scene->setTimeRange(all);
        scene->setPlayRange(all);
        importInto(document, {writeFile("credits.txt", kCredits)});
        const std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), 1u);
        if (layers.empty())
            return {};
        TXTextInput& layer = *layers.front();
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(kSize);
        for (const auto& paragraph : layer.getParagraphStyles())
            paragraph->setAlignment(1);
        layer.setTimeExtent(all, false);
        auto* roll = dynamic_cast<TXTextScrollBehavior*>(
            TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("Credits Roll"), 0));
        EXPECT_NE(roll, nullptr);
        if (!roll)
            return {};
        layer.addBehavior(roll, nullptr);
        roll->getRootChannel()->setTimeExtent(all);
        EXPECT_EQ(roll->getScrollDirection(), 1) << "horizontal text rolls vertically";
        EXPECT_EQ(roll->getSpeedControl(), 0) << "automatic speed";
        roll->getInterlaceAdjustChan()->setValue(kCMTimeZero, 2);
        roll->getStartOffScreenChan()->setValue(kCMTimeZero, 0.0);
        return save(read(save(document)));
    }

    Picture render(bool cpu, const char* quality, int frame, std::string* errors)
    {
        const std::string out = _folder + std::string("/credits-") + (cpu ? "cpu-" : "gl-") + quality + "-" +
                                std::to_string(frame) + ".png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + samplePath() + "' --frames " +
                                    std::to_string(frame) + " --overwrite --quality " + quality +
                                    (cpu ? " --cpu" : " --gl") + " -o '" + out + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(out);
    }

    /// The text as laid out at frame 0, rasterised by FreeType from the
    /// layout's glyph places, and the text's height; an empty coverage and a
    /// problem when something is missing.
    Coverage laidOut(double& textHeight, std::string& problem)
    {
        QVDocument& document = read(readText(samplePath()));
        const std::vector<TXTextInput*> layers = textLayers(document);
        if (layers.size() != 1) {
            problem = "not one text layer";
            return {};
        }
        TXTextInput& layer = *layers.front();
        QVTextLayoutDescription layout;
        const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
        if (!describe || !describe(layer, 0.0, true, layout)) {
            problem = "no layout";
            return {};
        }
        textHeight = layout.boundsHeight;
        const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
        const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
        Coverage coverage(static_cast<std::size_t>(kWidth) * kTall, 0.0);
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        const std::u16string text = layer.getString().utf16();
        for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
            const char16_t c = g.charIndex < text.size() ? text[g.charIndex] : u' ';
            if (c == u' ' || c == u'\n')
                continue;
            const auto [file, index] = fontFile(g.face);
            if (file.empty()) {
                problem = "fontconfig knows no file of " + g.face;
                break;
            }
            FT_Face face = nullptr;
            EXPECT_EQ(FT_New_Face(library, file.c_str(), index, &face), 0) << file;
            if (!face)
                continue;
            EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(kSize * 64)), 72, 72), 0);
            EXPECT_EQ(FT_Load_Glyph(face, g.glyphID, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            FT_Outline_Translate(&face->glyph->outline, std::lround((originX + g.x) * 64),
                                 std::lround((originY + g.y + kBelow) * 64));
            FT_Raster_Params params{};
            params.source = &face->glyph->outline;
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
            params.gray_spans = &spans;
            params.user = &coverage;
            params.clip_box = {0, 0, kWidth, kTall};
            EXPECT_EQ(FT_Outline_Render(library, &face->glyph->outline, &params), 0);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return coverage;
    }
};

/// The reference of a frame: the laid-out text moved up by `rise` whole
/// pixels (what leaves the top is gone; what lay below the frame comes in).
Coverage risen(const Coverage& laid, int rise)
{
    Coverage out(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
    for (int row = 0; row < kHeight; ++row) {
        const int from = row + rise;
        if (from < 0 || from >= kTall)
            continue;
        std::copy_n(laid.begin() + static_cast<std::ptrdiff_t>(from) * kWidth, kWidth,
                    out.begin() + static_cast<std::ptrdiff_t>(row) * kWidth);
    }
    return out;
}

/// The first row (from the top) with ink above a tenth; kHeight when none.
int firstInkRow(const std::function<double(int, int)>& ink)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (ink(x, y) > 0.1)
                return y;
    return kHeight;
}

/// Holds a render's ink to the reference's: every pixel within 2/255 of
/// white's share but for at most 0.2 % up to 16/255 (glyph edges), measured
/// on the ink rather than the channel.
::testing::AssertionResult meets(const Picture& p, const Coverage& want)
{
    if (p.width != kWidth || p.height != kHeight)
        return ::testing::AssertionFailure() << "a " << p.width << " × " << p.height << " frame";
    std::size_t beyond = 0;
    double worst = 0.0, got = 0.0, wanted = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double w = want[static_cast<std::size_t>(y) * kWidth + x];
            // In the picture's own 8-bit terms: the reference's value there.
            const double grey = toLinear(kGrey);
            const double value = 255.0 * toSRGB(grey + w * (1.0 - grey));
            const double d = std::abs(value - p.at(x, y, 1));
            worst = std::max(worst, d);
            beyond += d > 2.5;
            got += inkAt(p, x, y), wanted += w;
        }
    const double share = static_cast<double>(beyond) / (kWidth * kHeight);
    if (worst <= 16.5 && share <= 0.002)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << worst << "/255, " << share * 100
                                         << " % of the pixels beyond 2/255; ink " << got << " against " << wanted;
}

/// How two renders differ: the largest channel difference and the share of
/// pixels more than 2/255 apart.
TEST_F(TextCreditsSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextCreditsSampleTest, TheCreditsRollByEvenPixelStepsOnGLAndTheProcessor)
{
    double textHeight = 0.0;
    std::string problem;
    const Coverage laid = laidOut(textHeight, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_GT(textHeight, kHeight) << "credits longer than the frame";
    const int step = evenStep(textHeight);
    ASSERT_EQ(step % 2, 0);
    ASSERT_EQ(static_cast<int>(std::ceil((kHeight + textHeight) / (kFrames - 1))) % 2, 1)
        << "whole pixels alone would give an odd step: the even rule shows";
    const int laidTop = firstInkRow([&](int x, int y) { return laid[static_cast<std::size_t>(y) * kWidth + x]; });
    ASSERT_LT(laidTop, kHeight / 4) << "the credits start near the top of the frame";
    ASSERT_GT(textHeight, kShownFrames[2] * step) << "credits still show at the last frame looked at";
    for (const char* quality : {"normal", "best"}) {
        for (const int frame : kShownFrames) {
            SCOPED_TRACE(testing::Message() << quality << ", frame " << frame);
            const int rise = frame * step;
            const Coverage want = risen(laid, rise);
            const int wantTop = firstInkRow([&](int x, int y) { return want[static_cast<std::size_t>(y) * kWidth + x]; });
            ASSERT_LT(wantTop, kHeight) << "some credits still show";
            std::string errors;
            const Picture gl = render(false, quality, frame, &errors);
            const Picture cpu = render(true, quality, frame, &errors);
            ASSERT_EQ(gl.width, kWidth);
            ASSERT_EQ(cpu.width, kWidth);
            EXPECT_EQ(firstInkRow([&](int x, int y) { return inkAt(gl, x, y); }), wantTop) << "GL's first row of ink";
            EXPECT_EQ(firstInkRow([&](int x, int y) { return inkAt(cpu, x, y); }), wantTop)
                << "the processor's first row of ink";
            EXPECT_TRUE(meets(gl, want)) << "GL against the reference";
            EXPECT_TRUE(meets(cpu, want)) << "CPU against the reference";
            EXPECT_TRUE(agree(gl, cpu, 16, 0.002)) << "GL against CPU";
            const std::string golden = goldenPath(quality, frame);
            if (plexa::test::updatingGoldenImages())
                std::filesystem::copy_file(_folder + "/credits-gl-" + quality + "-" + std::to_string(frame) + ".png",
                                           golden, std::filesystem::copy_options::overwrite_existing);
            const Picture committed = readPicture(golden);
            ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
            EXPECT_TRUE(agree(gl, committed, 16, 0.002)) << "GL against the golden";
            EXPECT_TRUE(agree(cpu, committed, 16, 0.002)) << "CPU against the golden";
        }
    }
}

} // namespace textcreditssample_test
