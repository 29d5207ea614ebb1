// The path sample (samples/text/path.plxn): "Text on a circle" in DejaVu
// Sans 36 on a circle of radius 110, and "and on a wave" on a wave of
// amplitude 30 over a baseline 280 long, white over grey on a 640 × 360
// frame. Made here through the model so it can be made again
// (PLEXA_UPDATE_SAMPLES=1 writes it into samples/text), then rendered by
// `plexa render` on GL and on the processor.
//
// The frame is first held to a reference worked out here without the
// layout: each line shaped by HarfBuzz, each glyph's leading edge at its
// pen position along the path, its centre half its width on (the width of
// its padded image, worked out from the outline's box, not its advance);
// on the circle the arc gives the centre's point and tangent, on the wave
// the sine formula measured in fine steps. Each glyph's FreeType outline,
// turned by the tangent angle and put with its origin half its width back
// along the tangent from the centre, is rasterised by FreeType
// (FT_Outline_Render).
// Every glyph's ink centre in the render lies within 0.5 pixel of the
// reference's, its ink is turned as the reference's (the axis of its second
// moments within 2 degrees, for glyphs whose ink is at least twice as long one way as the other), and its
// coverage meets the reference's. Then GL, the processor and the golden
// images (tests/data/Letterloom/text-path-*.png, PLEXA_UPDATE_GOLDEN=1
// writes them from the GL render) agree.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "../platform/typeset/ShapingReference.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFolder.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

namespace textpathsample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr double kSize = 36.0;
constexpr double kPi = std::numbers::pi;

constexpr double kRadius = 110.0;
constexpr double kCircleX = -270.0, kCircleY = -40.0;
constexpr double kWaveLength = 280.0, kWaveAmplitude = 30.0, kWaveFrequency = 1.0;
constexpr double kWaveX = 20.0, kWaveY = -40.0;
constexpr const char* kCircleText = "Text on a circle";
constexpr const char* kWaveText = "and on a wave";

/// One glyph of the reference: its coverage over the frame (y up), its
/// origin and turn.
struct RefGlyph {
    std::vector<double> coverage;
    double angle = 0.0;
    char32_t character = 0;
};

void spans(int y, int count, const FT_Span* span, void* user)
{
    auto* c = static_cast<std::vector<double>*>(user);
    if (y < 0 || y >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth)
                (*c)[static_cast<std::size_t>(y) * kWidth + x] = span[i].coverage / 255.0;
}

/// The point of the wave y = A sin(2π F v) over a baseline of length
/// `length` along x at arc length c, and its direction there, measured in
/// fine steps.
void onWave(double c, double& x, double& y, double& angle)
{
    constexpr int kSteps = 200000;
    auto at = [](double v, double& px, double& py) {
        px = v * kWaveLength;
        py = kWaveAmplitude * std::sin(2 * kPi * kWaveFrequency * v);
    };
    double px = 0, py = 0, walked = 0;
    at(0, px, py);
    for (int i = 1; i <= kSteps; ++i) {
        double qx = 0, qy = 0;
        at(static_cast<double>(i) / kSteps, qx, qy);
        const double step = std::hypot(qx - px, qy - py);
        if (walked + step >= c) {
            const double f = (c - walked) / step;
            x = px + f * (qx - px), y = py + f * (qy - py), angle = std::atan2(qy - py, qx - px);
            return;
        }
        walked += step;
        px = qx, py = qy;
    }
    x = px, y = py, angle = 0.0;
}

/// Ink moments of a coverage over a set of pixels: the centre and the
/// second moments.
struct Moments {
    double sum = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    void add(double px, double py, double w)
    {
        sum += w, x += w * px, y += w * py, xx += w * px * px, yy += w * py * py, xy += w * px * py;
    }
    double cx() const { return x / sum; }
    double cy() const { return y / sum; }
    double vxx() const { return xx / sum - cx() * cx(); }
    double vyy() const { return yy / sum - cy() * cy(); }
    double vxy() const { return xy / sum - cx() * cy(); }
    /// The angle of the main axis, in (−π/2, π/2].
    double axis() const { return 0.5 * std::atan2(2 * vxy(), vxx() - vyy()); }
    /// How much longer the main axis is than the other (1: none).
    double elongation() const
    {
        const double m = 0.5 * (vxx() + vyy()), d = std::sqrt(0.25 * std::pow(vxx() - vyy(), 2) + vxy() * vxy());
        return m - d > 0 ? (m + d) / (m - d) : 1e9;
    }
};

class TextPathSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/path.plxn"); }
    static std::string goldenPath(const char* quality)
    {
        return repoPath(std::string("tests/data/Letterloom/text-path-") + quality + ".png");
    }

    static void set(TXTextLayout& layer, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setInitialValue(value);
    }
    static void set2D(TXTextLayout& layer, std::uint32_t id, double x, double y)
    {
        auto* channel = dynamic_cast<QVChannel2D*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->getX().setInitialValue(x);
        channel->getY().setInitialValue(y);
    }

    TXTextInput& addLayer(QVDocument& document, const char* name, const char* text, double x, double y)
    {
        const std::vector<TXTextInput*> before = textLayers(document);
        importInto(document, {writeFile(name, text)});
        TXTextInput* made = nullptr;
        for (TXTextInput* layer : textLayers(document))
            if (std::find(before.begin(), before.end(), layer) == before.end())
                made = layer;
        EXPECT_NE(made, nullptr) << name;
        TXTextInput& layer = *made;
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(kSize);
        layer.getPositionChannel().getX().setInitialValue(x);
        layer.getPositionChannel().getY().setInitialValue(y);
        layer.setLayoutMethod(TXTextLayout::kLayoutPath);
        return layer;
    }

    /// The sample as the model writes it once it has been read.
    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        const KWTimeRange second(kCMTimeZero, CMTimeMakeWithSeconds(1.0, 600));
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        TXTextInput& circle = addLayer(document, "circle.txt", kCircleText, kCircleX, kCircleY);
        set(circle, TXTextLayout::kPathShapeID, 2);
        set2D(circle, TXTextLayout::kCircleRadiusID, kRadius, kRadius);
        TXTextInput& wave = addLayer(document, "wave.txt", kWaveText, kWaveX, kWaveY);
        set(wave, TXTextLayout::kPathShapeID, 4);
        set2D(wave, TXTextLayout::kWaveStartID, 0.0, 0.0);
        set2D(wave, TXTextLayout::kWaveEndID, kWaveLength, 0.0);
        set(wave, TXTextLayout::kWaveAmplitudeID, kWaveAmplitude);
        set(wave, TXTextLayout::kWaveFrequencyID, kWaveFrequency);
        return save(read(save(document)));
    }

    /// The reference glyphs of both lines, worked out from the shaping and
    /// the shapes' geometry alone.
    static std::vector<RefGlyph> referenceGlyphs()
    {
        std::vector<RefGlyph> out;
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Face(library, tsref::dejaVuFile("DejaVuSans").c_str(), 0, &face), 0);
        if (!face)
            return out;
        EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kSize * 64), 72, 72), 0);
        for (const bool onCircle : {true, false}) {
            const std::string text8 = onCircle ? kCircleText : kWaveText;
            const std::u16string text(text8.begin(), text8.end());
            const tsref::Reference shaped = tsref::directShape(text, HB_DIRECTION_LTR, "DejaVuSans", kSize);
            const double originX = kWidth / 2.0 + (onCircle ? kCircleX : kWaveX);
            const double originY = kHeight / 2.0 + (onCircle ? kCircleY : kWaveY);
            double pen = 0.0;
            for (std::size_t g = 0; g < shaped.glyphs.size(); ++g) {
                const char16_t c = text[shaped.clusters[g]];
                if (c == u' ') {
                    pen += shaped.advances[g];
                    continue;
                }
                // The glyph's width on the path: its image's, the outline's
                // tight box in font units at the size, from the origin or
                // from the ink's left where that lies left of it, with a
                // 2-pixel margin either side, rounded up to whole pixels.
                EXPECT_EQ(FT_Load_Glyph(face, shaped.glyphs[g], FT_LOAD_NO_SCALE), 0);
                FT_BBox box{};
                FT_Outline_Get_BBox(&face->glyph->outline, &box);
                const double unit = kSize / face->units_per_EM;
                const double w =
                    std::ceil(std::fabs(box.xMin * unit) + static_cast<double>(box.xMax - box.xMin) * unit + 4.0);
                const double centre = pen + w / 2;
                pen += shaped.advances[g];
                double px = 0, py = 0, angle = 0;
                if (onCircle) {
                    const double theta = centre / kRadius;
                    px = kRadius - kRadius * std::cos(theta), py = kRadius * std::sin(theta);
                    angle = std::atan2(std::cos(theta), std::sin(theta));
                } else {
                    onWave(centre, px, py, angle);
                }
                const double ox = originX + px - w / 2 * std::cos(angle);
                const double oy = originY + py - w / 2 * std::sin(angle);
                EXPECT_EQ(FT_Load_Glyph(face, shaped.glyphs[g], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                FT_Outline& outline = face->glyph->outline;
                FT_Matrix turn{static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536)),
                               static_cast<FT_Fixed>(std::lround(-std::sin(angle) * 65536)),
                               static_cast<FT_Fixed>(std::lround(std::sin(angle) * 65536)),
                               static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536))};
                FT_Outline_Transform(&outline, &turn);
                FT_Outline_Translate(&outline, std::lround(ox * 64), std::lround(oy * 64));
                RefGlyph glyph;
                glyph.coverage.assign(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
                glyph.angle = angle;
                glyph.character = c;
                FT_Raster_Params params{};
                params.source = &outline;
                params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
                params.gray_spans = &spans;
                params.user = &glyph.coverage;
                params.clip_box = {0, 0, kWidth, kHeight};
                EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
                out.push_back(std::move(glyph));
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return out;
    }

    Picture render(bool cpu, const char* quality, std::string* errors)
    {
        const std::string out = _folder + std::string("/path-") + (cpu ? "cpu-" : "gl-") + quality + ".png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + samplePath() +
                                    "' --frames 0 --overwrite --quality " + quality + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    out + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(out);
    }

};

/// The render's ink (0–1) at a pixel, y up: its excess over the grey in
/// linear light, as a share of white's.
double inkAt(const Picture& p, std::size_t upIndex)
{
    const int x = static_cast<int>(upIndex % kWidth), y = kHeight - 1 - static_cast<int>(upIndex / kWidth);
    const double grey = toLinear(kGrey);
    return std::clamp((toLinear(p.at(x, y, 1) / 255.0) - grey) / (1.0 - grey), 0.0, 1.0);
}

/// Holds every glyph of a render to the reference; the pixels each glyph
/// owns are those within 2 pixels of its reference ink and of no other's.
void meetsReference(const Picture& render, const std::vector<RefGlyph>& glyphs, const char* what)
{
    ASSERT_EQ(render.width, kWidth) << what;
    ASSERT_EQ(render.height, kHeight) << what;
    const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
    std::vector<int> owner(n, -1);
    for (std::size_t g = 0; g < glyphs.size(); ++g)
        for (std::size_t i = 0; i < n; ++i) {
            if (glyphs[g].coverage[i] == 0.0)
                continue;
            const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    if (x + dx < 0 || x + dx >= kWidth || y + dy < 0 || y + dy >= kHeight)
                        continue;
                    int& o = owner[static_cast<std::size_t>(y + dy) * kWidth + x + dx];
                    o = o == -1 || o == static_cast<int>(g) ? static_cast<int>(g) : -2;
                }
        }
    std::size_t outside = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (owner[i] == -1 && inkAt(render, i) > 0.1)
            ++outside;
    EXPECT_EQ(outside, 0u) << what << ": ink where no glyph stands";
    int turned = 0;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        SCOPED_TRACE(testing::Message() << what << ", glyph " << g << " '" << static_cast<char>(glyphs[g].character)
                                        << "'");
        Moments want, got;
        double difference = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (owner[i] != static_cast<int>(g))
                continue;
            const double x = static_cast<double>(i % kWidth) + 0.5, y = static_cast<double>(i / kWidth) + 0.5;
            const double ink = inkAt(render, i);
            want.add(x, y, glyphs[g].coverage[i]);
            got.add(x, y, ink);
            difference += std::abs(ink - glyphs[g].coverage[i]);
        }
        ASSERT_GT(got.sum, 0.25 * want.sum) << "the glyph shows";
        EXPECT_NEAR(got.cx(), want.cx(), 0.5) << "ink centre x";
        EXPECT_NEAR(got.cy(), want.cy(), 0.5) << "ink centre y";
        if (want.elongation() > 2.0) {
            double turn = got.axis() - want.axis();
            turn -= kPi * std::round(turn / kPi);
            EXPECT_NEAR(turn, 0.0, 2.0 * kPi / 180.0) << "turned with the path";
            ++turned;
        }
        EXPECT_LE(difference, 0.25 * want.sum) << "coverage against FreeType's: ink " << got.sum << " against " << want.sum;
    }
    EXPECT_GE(turned, 7) << what << ": the long letters (T, t, l, i, r and others) have an axis to compare";
}

/// How two renders differ: the largest channel difference and the share of
/// pixels more than 2/255 apart.
TEST_F(TextPathSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    checkCommittedSample(made, samplePath());
}

TEST_F(TextPathSampleTest, GlyphsStandOnTheCircleAndTheWaveOnGLAndTheProcessor)
{
    const std::vector<RefGlyph> glyphs = referenceGlyphs();
    ASSERT_EQ(glyphs.size(), 23u) << "the letters of both lines";
    for (const char* quality : {"normal", "best"}) {
        SCOPED_TRACE(quality);
        std::string errors;
        const Picture gl = render(false, quality, &errors);
        const Picture cpu = render(true, quality, &errors);
        meetsReference(gl, glyphs, "GL");
        meetsReference(cpu, glyphs, "CPU");
        EXPECT_TRUE(agree(gl, cpu, 16, 0.002)) << "GL against CPU";
        const std::string golden = goldenPath(quality);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/path-gl-" + quality + ".png", golden,
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(golden);
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl, committed, 16, 0.002)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu, committed, 16, 0.002)) << "CPU against the golden";
    }
}

} // namespace textpathsample_test
