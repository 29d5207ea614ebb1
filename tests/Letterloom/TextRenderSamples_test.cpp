// The text render samples (samples/text/hello.plxn, samples/text/hello-styled.plxn,
// samples/text/hello-gradient.plxn, samples/text/hello-glow.plxn,
// samples/text/hello-crawl.plxn, whose crawl layer GL draws through the
// layer's glyph node and the processor through its multi-blend,
// samples/text/hello-pinned.plxn, whose faces are pinned by their corners,
// samples/text/notes.plxn, samples/text/notes.rtf imported,
// samples/text/styles.plxn, one style element a word, each also measured on
// its own):
// made here through the model so they can be made again
// (PLEXA_UPDATE_SAMPLES=1 writes them into samples/text), then rendered by
// `plexa render` on GL and on the processor, at normal and best quality.
//
// Every frame is checked against a reference drawn here without the text
// renderer: each line shaped by HarfBuzz (hb_shape) from the font file
// fontconfig names for the face, each glyph rasterised by FreeType itself
// (FT_Outline_Render of the outline at the size and at the position the
// layout reports, FT_Stroker for outlines, the FT_LOAD_COLOR bitmap for
// emoji) and composited over the background here. Then against the golden
// image (tests/data/Letterloom/text-*.png, PLEXA_UPDATE_GOLDEN=1 rewrites
// them from the GL render) and GL against the processor.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannel2D.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace textrendersamples_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;

// The tolerances: every channel within 2/255, except at most 0.2 % of the
// pixels (glyph edges), which stay within 16/255.
constexpr int kClose = 2;
constexpr int kEdge = 16;
constexpr double kEdgeShare = 0.002;

/// How two pictures differ: the largest channel difference, and the share
/// of pixels with a channel more than kClose apart.
struct Difference {
    int largest = 0;
    double farShare = 0.0;
    bool sameSize = false;
};

Difference compare(const Picture& a, const Picture& b)
{
    Difference d;
    d.sameSize = a.width == b.width && a.height == b.height && !a.rgb.empty();
    if (!d.sameSize)
        return d;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
        d.largest = std::max(d.largest, worst);
        far += worst > kClose ? 1 : 0;
    }
    d.farShare = static_cast<double>(far) / (a.rgb.size() / 3);
    return d;
}

::testing::AssertionResult withinTolerance(const Picture& a, const Picture& b)
{
    const Difference d = compare(a, b);
    if (!d.sameSize)
        return ::testing::AssertionFailure() << "sizes differ";
    if (d.largest <= kEdge && d.farShare <= kEdgeShare)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << d.largest << "/255, " << d.farShare * 100
                                         << " % of the pixels beyond " << kClose << "/255";
}

// --- The independent reference ----------------------------------------------------------------------

/// Coverage (0–1) of one colour over the whole frame, y up (row 0 is the
/// bottom), painted over by the reference's glyphs in order.
struct Canvas {
    std::vector<double> rgb = std::vector<double>(static_cast<std::size_t>(kWidth) * kHeight * 3, 0.0);
    std::vector<double> coverage;
    double color[3] = {1, 1, 1};
};

void spans(int y, int count, const FT_Span* span, void* user)
{
    auto* canvas = static_cast<Canvas*>(user);
    if (y < 0 || y >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth)
                canvas->coverage[static_cast<std::size_t>(y) * kWidth + x] =
                    std::max(canvas->coverage[static_cast<std::size_t>(y) * kWidth + x], span[i].coverage / 255.0);
}

/// Paints the coverage of an outline (26.6 pixels of the frame, y up) in a
/// colour over the frame's linear colours.
void paintOutline(FT_Library library, FT_Outline& outline, const double color[3], std::vector<double>& linear,
                  double opacity,
                  const std::function<void(double x, double y, double rgb[3])>& colorAt =
                      std::function<void(double, double, double[3])>())
{
    Canvas canvas;
    canvas.coverage.assign(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = &spans;
    params.user = &canvas;
    params.clip_box = {0, 0, kWidth, kHeight};
    ASSERT_EQ(FT_Outline_Render(library, &outline, &params), 0);
    for (std::size_t i = 0; i < canvas.coverage.size(); ++i) {
        const double a = canvas.coverage[i] * opacity;
        if (a == 0.0)
            continue;
        double rgb[3] = {color[0], color[1], color[2]};
        if (colorAt)
            colorAt(static_cast<double>(i % kWidth) + 0.5, static_cast<double>(i / kWidth) + 0.5, rgb);
        for (int c = 0; c < 3; ++c)
            linear[i * 3 + c] = rgb[c] * a + linear[i * 3 + c] * (1.0 - a);
    }
}

/// The coverage (0–1) of an outline over the whole frame, y up.
std::vector<double> coverageOf(FT_Library library, FT_Outline& outline)
{
    Canvas canvas;
    canvas.coverage.assign(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = &spans;
    params.user = &canvas;
    params.clip_box = {0, 0, kWidth, kHeight};
    EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
    return std::move(canvas.coverage);
}

/// A Gaussian blur of standard deviation sigma (pixels) along both axes,
/// sampled at whole pixels out to ceil(3 sigma) and normalised over that
/// reach; nothing outside the frame.
void blurCoverage(std::vector<double>& c, double sigma)
{
    const int reach = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> w(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0.0;
    for (int k = -reach; k <= reach; ++k)
        sum += w[static_cast<std::size_t>(k + reach)] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& v : w)
        v /= sum;
    std::vector<double> t(c.size(), 0.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = -reach; k <= reach; ++k)
                if (x + k >= 0 && x + k < kWidth)
                    t[static_cast<std::size_t>(y) * kWidth + x] +=
                        w[static_cast<std::size_t>(k + reach)] * c[static_cast<std::size_t>(y) * kWidth + x + k];
    std::fill(c.begin(), c.end(), 0.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = -reach; k <= reach; ++k)
                if (y + k >= 0 && y + k < kHeight)
                    c[static_cast<std::size_t>(y) * kWidth + x] +=
                        w[static_cast<std::size_t>(k + reach)] * t[static_cast<std::size_t>(y + k) * kWidth + x];
}

/// What the reference draws of one run of glyphs.
struct RunLook {
    std::string face;
    double size = 72.0;
    double color[3] = {1, 1, 1};
    double outlineWidth = 0.0; // the stroke width in pixels; 0 none
    double outlineColor[3] = {0, 0, 0};
};

// --- The samples --------------------------------------------------------------------------------------

struct Sample {
    const char* name;
    const char* text;
    bool styled;
    bool gradient = false;
    bool glow = false;
    /// A crawl layout (one line, flattened: drawn through the layer's own
    /// node) over a window the size of the frame.
    bool crawl = false;
    /// The face's four corners pinned (kPinOffsets).
    bool pinned = false;
    /// Imported from samples/text/notes.rtf instead of the text: fonts,
    /// sizes, colours, bold, italic and alignment from the file.
    bool rtf = false;
    /// One style element a word (kStyleWords), each measured on its own.
    bool styles = false;
};

constexpr Sample kSamples[] = {
    {"hello", "Hello,\ntext", false},
    {"hello-styled", "Hello,\ntext \xF0\x9F\x99\x82", true},
    {"hello-gradient", "Hello,\ntext", false, true},
    {"hello-glow", "Hello,\ntext", false, false, true},
    {"hello-crawl", "Hello, crawl", false, false, false, true},
    {"hello-pinned", "Hello,\ntext", false, false, false, false, true},
    {"notes", "", false, false, false, false, false, true},
    {"styles", "Glow Outline\nGradient Blur\nShadow", false, false, false, false, false, false, true},
};

// The styles sample: DejaVu Sans 56, one element a word so that each can be
// measured apart from the others: a glow of radius 5 (strength 1.5) and blur
// amount 1 in orange, an outline of width 3 in blue drawn by the filter
// (the maximum minus the minimum of the face's coverage), a face filled by
// the gradient sample's gradient, a face blurred by 0.5, and a black drop
// shadow at 0.75 opacity, 8 points away at 45 degrees (up and to the right),
// blurred by 0.5.
enum class Element { kPlain, kGlow, kOutline, kGradient, kBlur, kShadow };
struct StyleWord {
    std::uint32_t start;
    std::uint32_t length;
    Element element;
};
constexpr StyleWord kStyleWords[] = {{0, 4, Element::kGlow},
                                     {5, 7, Element::kOutline},
                                     {13, 8, Element::kGradient},
                                     {22, 4, Element::kBlur},
                                     {27, 6, Element::kShadow}};
constexpr double kStylesSize = 56.0;
constexpr double kStylesX = -230.0;
constexpr double kStylesY = 85.0;
constexpr double kStylesGlowColor[3] = {1.0, 0.6, 0.0}; // sRGB
constexpr double kStylesGlowRadius = 5.0;
constexpr double kStylesGlowBlur = 1.0;
constexpr double kStylesOutlineWidth = 3.0;
constexpr double kStylesFaceBlur = 0.5;
constexpr double kStylesShadowOpacity = 0.75;
constexpr double kStylesShadowDistance = 8.0;
constexpr double kStylesShadowAngle = M_PI / 4.0;
constexpr double kStylesShadowBlur = 0.5;

Element elementAt(std::uint32_t charIndex)
{
    for (const StyleWord& w : kStyleWords)
        if (charIndex >= w.start && charIndex < w.start + w.length)
            return w.element;
    return Element::kPlain;
}

// The pinned sample's face corners, offsets from each glyph's image box
// (bottom left, bottom right, top right, top left; points, y up): the
// right side 20 further right and the top 12 further right again, so every
// glyph is widened and slanted.
constexpr double kPinOffsets[4][2] = {{0, 0}, {20, 0}, {32, 0}, {12, 0}};

/// The homography taking the four corners `from` onto `to`, solved here
/// (u = (a x + b y + c) / (g x + h y + 1), v = (d x + e y + f) / (…)) by
/// Gaussian elimination with partial pivoting; row-major 3 × 3.
std::array<double, 9> quadToQuad(const double from[4][2], const double to[4][2])
{
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i][0], y = from[i][1], u = to[i][0], v = to[i][1];
        const double rowU[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double rowV[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(rowU, rowU + 9, m[2 * i]);
        std::copy(rowV, rowV + 9, m[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    std::array<double, 9> h{};
    for (int i = 0; i < 8; ++i)
        h[static_cast<std::size_t>(i)] = m[i][8] / m[i][i];
    h[8] = 1.0;
    return h;
}

// The glow sample: a yellow glow (sRGB 1, 0.8, 0) at half opacity with a
// blur amount of 1 and a black drop shadow at half opacity, 5 points away
// at 315 degrees (down and to the right), blurred by 0.5. A blur amount b
// is a Gaussian of standard deviation 575 (b / 1675)^0.65 pixels at scale 1.
constexpr double kGlowColor[3] = {1.0, 0.8, 0.0};
constexpr double kGlowOpacity = 0.5;
constexpr double kGlowBlur = 1.0;
constexpr double kShadowOpacity = 0.5;
constexpr double kShadowBlur = 0.5;
constexpr double kShadowDistance = 5.0;
double blurSigma(double amount) { return 575.0 * std::pow(amount / 1675.0, 0.65); }

// The gradient sample's face fill: linear red to blue (linear light), left
// to right across each glyph's typographic box.
constexpr double kGradientFrom[3] = {1.0, 0.0, 0.0};
constexpr double kGradientTo[3] = {0.0, 0.0, 1.0};

class TextRenderSamplesTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath(const Sample& s) { return repoPath(std::string("samples/text/") + s.name + ".plxn"); }
    static std::string goldenPath(const Sample& s, const char* quality)
    {
        return repoPath(std::string("tests/data/Letterloom/text-") + s.name + "-" + quality + ".png");
    }

    /// The sample as the model writes it once it has been read.
    std::string make(const Sample& sample)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        // One second, so that the layer the import makes lasts that long.
        const KWTimeRange second(kCMTimeZero, CMTimeMakeWithSeconds(1.0, 600));
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        if (sample.rtf) {
            importInto(document, {repoPath("samples/text/notes.rtf")});
            // The file's view is 450 points wide and its text starts at the
            // layer's position: moved left by half of that, it stands in
            // the middle of the frame.
            textLayers(document).back()->getPositionChannel().getX().setInitialValue(-225.0);
            return save(read(save(document)));
        }
        importInto(document, {writeFile(std::string(sample.name) + ".txt", sample.text)});
        TXTextInput& layer = *textLayers(document).back();
        const std::shared_ptr<TXTextStyle> first = layer.getStyleList().front();
        first->setFont(KWString("DejaVuSans"));
        first->setSize(72.0);
        layer.getPositionChannel().getX().setInitialValue(-240.0);
        layer.getPositionChannel().getY().setInitialValue(40.0);
        if (sample.styles) {
            makeStyles(layer, first);
            return save(read(save(document)));
        }
        if (sample.styled) {
            // "text" in a second style: Nimbus Sans Bold, red, with an
            // unblurred stroked outline of width 2 in blue.
            auto second = std::make_shared<TXTextStyle>(*first);
            second->setFont(KWString("NimbusSans-Bold"));
            second->getColorChannel(TXTextStyle::kFace)
                ->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
            second->getAttributeFolder(TXTextStyle::kOutline)->enable(true);
            second->getColorChannel(TXTextStyle::kOutline)
                ->setColor(kCMTimeZero, KWColor(0.0f, 0.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
            auto* width = dynamic_cast<QVChannel*>(
                second->getAttributeFolder(TXTextStyle::kOutline)->getChildWithID(TXTextStyle::kOutlineWidthID));
            EXPECT_NE(width, nullptr);
            if (width)
                width->setInitialValue(2.0);
            // Stroked along the outline (the other method grows the glyph's
            // image by the width).
            auto* method = dynamic_cast<QVChannel*>(
                second->getAttributeFolder(TXTextStyle::kOutline)->getChildWithID(TXTextStyle::kOutlineMethodID));
            EXPECT_NE(method, nullptr);
            if (method)
                method->setInitialValue(1.0);
            layer.clearStyleRunsWithoutAbort();
            layer.addStyle(first, false);
            layer.addStyle(second, true);
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(first, 0, 7));
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(second, 7, 4));
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(first, 11, layer.getLength() - 11));
        }
        if (sample.gradient) {
            first->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
            QVChannelGradientPositioned* gradient = first->getGradientChannel(TXTextStyle::kFace);
            EXPECT_NE(gradient, nullptr);
            if (gradient) {
                gradient->setColorStops({{0.0, float(kGradientFrom[0]), float(kGradientFrom[1]), float(kGradientFrom[2])},
                                         {1.0, float(kGradientTo[0]), float(kGradientTo[1]), float(kGradientTo[2])}});
                gradient->setOpacityStops({{0.0, 1.0}, {1.0, 1.0}});
                gradient->getTypeChannel().setValue(kCMTimeZero, 0.0);
                gradient->getStartChannel().setValue(kCMTimeZero, 0.0, 0.0);
                gradient->getEndChannel().setValue(kCMTimeZero, 1.0, 0.0);
            }
        }
        if (sample.crawl) {
            layer.setLayoutMethod(TXTextLayout::kLayoutCrawl);
            const std::pair<std::uint32_t, double> margins[] = {{TXTextLayout::kLeftMarginID, -kWidth / 2.0},
                                                                {TXTextLayout::kRightMarginID, kWidth / 2.0},
                                                                {TXTextLayout::kTopMarginID, kHeight / 2.0},
                                                                {TXTextLayout::kBottomMarginID, -kHeight / 2.0}};
            for (const auto& [id, value] : margins) {
                auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
                EXPECT_NE(channel, nullptr) << id;
                if (channel)
                    channel->setInitialValue(value);
            }
        }
        if (sample.pinned)
            for (std::uint32_t i = 0; i < 4; ++i)
                first->getFourCornerChannel(TXTextStyle::kFace)
                    .setCorner(i, kCMTimeZero, kPinOffsets[i][0], kPinOffsets[i][1]);
        if (sample.glow) {
            TXTextStyle& style = *first;
            style.getAttributeFolder(TXTextStyle::kGlow)->enable(true);
            style.getColorChannel(TXTextStyle::kGlow)
                ->setColor(kCMTimeZero, KWColor(float(kGlowColor[0]), float(kGlowColor[1]), float(kGlowColor[2]),
                                                1.0f, KWColorSpaceCache::sRGB()));
            setAttributeValue(style, TXTextStyle::kGlow, TXTextStyle::kGlowOpacityID, kGlowOpacity);
            style.getBlurChannel(TXTextStyle::kGlow).getX().setInitialValue(kGlowBlur);
            style.getBlurChannel(TXTextStyle::kGlow).getY().setInitialValue(kGlowBlur);
            style.getAttributeFolder(TXTextStyle::kDropShadow)->enable(true);
            style.getColorChannel(TXTextStyle::kDropShadow)
                ->setColor(kCMTimeZero, KWColor(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
            setAttributeValue(style, TXTextStyle::kDropShadow, TXTextStyle::kDropShadowOpacityID, kShadowOpacity);
            style.getBlurChannel(TXTextStyle::kDropShadow).getX().setInitialValue(kShadowBlur);
            style.getBlurChannel(TXTextStyle::kDropShadow).getY().setInitialValue(kShadowBlur);
            style.getDropShadowDistanceChannel().setInitialValue(kShadowDistance);
            style.getDropShadowAngleChannel().setInitialValue(7.0 * M_PI / 4.0);
        }
        return save(read(save(document)));
    }

    /// The styles sample's words, each in a style of its own made from the
    /// plain one; spaces and line feeds stay plain.
    static void makeStyles(TXTextInput& layer, const std::shared_ptr<TXTextStyle>& plain)
    {
        plain->setSize(kStylesSize);
        layer.getPositionChannel().getX().setInitialValue(kStylesX);
        layer.getPositionChannel().getY().setInitialValue(kStylesY);
        const auto srgb = [](double r, double g, double b) {
            return KWColor(float(r), float(g), float(b), 1.0f, KWColorSpaceCache::sRGB());
        };
        layer.clearStyleRunsWithoutAbort();
        layer.addStyle(plain, false);
        std::uint32_t at = 0;
        for (const StyleWord& word : kStyleWords) {
            auto style = std::make_shared<TXTextStyle>(*plain);
            TXTextStyle& s = *style;
            switch (word.element) {
            case Element::kGlow:
                s.getAttributeFolder(TXTextStyle::kGlow)->enable(true);
                s.getColorChannel(TXTextStyle::kGlow)
                    ->setColor(kCMTimeZero, srgb(kStylesGlowColor[0], kStylesGlowColor[1], kStylesGlowColor[2]));
                setAttributeValue(s, TXTextStyle::kGlow, TXTextStyle::kGlowOpacityID, 1.0);
                setAttributeValue(s, TXTextStyle::kGlow, TXTextStyle::kGlowRadiusID, kStylesGlowRadius);
                s.getBlurChannel(TXTextStyle::kGlow).getX().setInitialValue(kStylesGlowBlur);
                s.getBlurChannel(TXTextStyle::kGlow).getY().setInitialValue(kStylesGlowBlur);
                break;
            case Element::kOutline:
                s.getAttributeFolder(TXTextStyle::kOutline)->enable(true);
                s.getColorChannel(TXTextStyle::kOutline)->setColor(kCMTimeZero, srgb(0, 0, 1));
                setAttributeValue(s, TXTextStyle::kOutline, TXTextStyle::kOutlineWidthID, kStylesOutlineWidth);
                setAttributeValue(s, TXTextStyle::kOutline, TXTextStyle::kOutlineOpacityID, 1.0);
                setAttributeValue(s, TXTextStyle::kOutline, TXTextStyle::kOutlineMethodID, 0.0);
                s.getBlurChannel(TXTextStyle::kOutline).getX().setInitialValue(0.0);
                s.getBlurChannel(TXTextStyle::kOutline).getY().setInitialValue(0.0);
                break;
            case Element::kGradient: {
                s.getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
                QVChannelGradientPositioned* gradient = s.getGradientChannel(TXTextStyle::kFace);
                EXPECT_NE(gradient, nullptr);
                if (gradient) {
                    gradient->setColorStops(
                        {{0.0, float(kGradientFrom[0]), float(kGradientFrom[1]), float(kGradientFrom[2])},
                         {1.0, float(kGradientTo[0]), float(kGradientTo[1]), float(kGradientTo[2])}});
                    gradient->setOpacityStops({{0.0, 1.0}, {1.0, 1.0}});
                    gradient->getTypeChannel().setValue(kCMTimeZero, 0.0);
                    gradient->getStartChannel().setValue(kCMTimeZero, 0.0, 0.0);
                    gradient->getEndChannel().setValue(kCMTimeZero, 1.0, 0.0);
                }
                break;
            }
            case Element::kBlur:
                s.getBlurChannel(TXTextStyle::kFace).getX().setInitialValue(kStylesFaceBlur);
                s.getBlurChannel(TXTextStyle::kFace).getY().setInitialValue(kStylesFaceBlur);
                break;
            case Element::kShadow:
                s.getAttributeFolder(TXTextStyle::kDropShadow)->enable(true);
                s.getColorChannel(TXTextStyle::kDropShadow)->setColor(kCMTimeZero, srgb(0, 0, 0));
                setAttributeValue(s, TXTextStyle::kDropShadow, TXTextStyle::kDropShadowOpacityID,
                                  kStylesShadowOpacity);
                s.getBlurChannel(TXTextStyle::kDropShadow).getX().setInitialValue(kStylesShadowBlur);
                s.getBlurChannel(TXTextStyle::kDropShadow).getY().setInitialValue(kStylesShadowBlur);
                s.getDropShadowDistanceChannel().setInitialValue(kStylesShadowDistance);
                s.getDropShadowAngleChannel().setInitialValue(kStylesShadowAngle);
                break;
            case Element::kPlain: break;
            }
            layer.addStyle(style, true);
            if (word.start > at)
                layer.appendStyleRun(std::make_unique<TXTextStyleRun>(plain, at, word.start - at));
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(style, word.start, word.length));
            at = word.start + word.length;
        }
        if (layer.getLength() > at)
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(plain, at, layer.getLength() - at));
    }

    static void setAttributeValue(TXTextStyle& style, int attribute, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(style.getAttributeFolder(attribute)->getChildWithID(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setInitialValue(value);
    }

    /// One glyph of the styles sample: its element and its FreeType coverage
    /// over the frame (y up) where the layout places it, its origin and its
    /// unhinted advance (pixels of the frame).
    struct StyledGlyph {
        std::uint32_t charIndex = 0;
        Element element = Element::kPlain;
        std::vector<double> coverage;
        /// The coverage with the origin moved down to whole pixels (the
        /// outline filter works on the glyph in its own space, which the
        /// frame then moves by the rest).
        std::vector<double> wholePixelCoverage;
        double x = 0.0, y = 0.0, advance = 0.0;
    };

    /// The styles sample's glyphs, shaped and rasterised without the text
    /// renderer; empty, with a reason, when the sample cannot be read.
    std::vector<StyledGlyph> stylesGlyphs(const Sample& sample, std::string* problem)
    {
        std::vector<StyledGlyph> glyphs;
        QVDocument& document = read(readText(samplePath(sample)));
        const std::vector<TXTextInput*> layers = textLayers(document);
        if (layers.size() != 1) {
            *problem = "the sample has no single text layer";
            return glyphs;
        }
        TXTextInput& layer = *layers[0];
        QVTextLayoutDescription layout;
        const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
        if (!describe || !describe(layer, 0.0, true, layout)) {
            *problem = "no layout";
            return glyphs;
        }
        const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
        const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
        const std::u16string text = layer.getString().utf16();
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
            const char16_t c = g.charIndex < text.size() ? text[g.charIndex] : u' ';
            if (c == u' ' || c == u'\n')
                continue;
            const auto [file, index] = fontFile(g.face);
            FT_Face face = nullptr;
            if (file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0) {
                *problem = "no font file for " + g.face;
                break;
            }
            hb_font_t* font = hb_ft_font_create_referenced(face);
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                                static_cast<int>(text.size()), g.charIndex, static_cast<int>(g.charCount));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            EXPECT_EQ(count, 1u) << "char " << g.charIndex;
            if (count >= 1) {
                EXPECT_EQ(infos[0].codepoint, g.glyphID) << "char " << g.charIndex << " of " << g.face;
            }
            hb_buffer_destroy(buffer);
            hb_font_destroy(font);
            EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(kStylesSize * 64)), 72, 72), 0);
            EXPECT_EQ(FT_Load_Glyph(face, g.glyphID, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            StyledGlyph glyph;
            glyph.charIndex = g.charIndex;
            glyph.element = elementAt(g.charIndex);
            glyph.x = originX + g.x;
            glyph.y = originY + g.y;
            glyph.advance = face->glyph->linearHoriAdvance / 65536.0;
            const FT_Pos dx = std::lround(glyph.x * 64), dy = std::lround(glyph.y * 64);
            FT_Outline_Translate(&face->glyph->outline, dx & ~FT_Pos(63), dy & ~FT_Pos(63));
            glyph.wholePixelCoverage = coverageOf(library, face->glyph->outline);
            FT_Outline_Translate(&face->glyph->outline, dx & 63, dy & 63);
            glyph.coverage = coverageOf(library, face->glyph->outline);
            glyphs.push_back(std::move(glyph));
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return glyphs;
    }

    /// A coverage moved by (dx, dy) pixels (y up), read bilinearly; nothing
    /// comes from outside the frame.
    static std::vector<double> shifted(const std::vector<double>& c, double dx, double dy)
    {
        std::vector<double> out(c.size(), 0.0);
        const int ix = static_cast<int>(std::floor(dx)), iy = static_cast<int>(std::floor(dy));
        const double fx = dx - ix, fy = dy - iy;
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0
                                                                 : c[static_cast<std::size_t>(y) * kWidth + x];
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int sx = x - ix, sy = y - iy;
                out[static_cast<std::size_t>(y) * kWidth + x] =
                    (at(sx, sy) * (1 - fx) + at(sx - 1, sy) * fx) * (1 - fy) +
                    (at(sx, sy - 1) * (1 - fx) + at(sx - 1, sy - 1) * fx) * fy;
            }
        return out;
    }

    /// The maximum (grow) or minimum of a coverage over a box reaching r
    /// pixels each way; outside the frame counts as empty.
    static std::vector<double> boxExtreme(const std::vector<double>& c, int r, bool maximum)
    {
        auto pass = [&](const std::vector<double>& in, bool horizontal) {
            std::vector<double> out(in.size(), 0.0);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double v = maximum ? 0.0 : 1.0;
                    for (int k = -r; k <= r; ++k) {
                        const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                        const double s = sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight
                                             ? 0.0
                                             : in[static_cast<std::size_t>(sy) * kWidth + sx];
                        v = maximum ? std::max(v, s) : std::min(v, s);
                    }
                    out[static_cast<std::size_t>(y) * kWidth + x] = v;
                }
            return out;
        };
        return pass(pass(c, true), false);
    }

    /// The shadow offset of the styles sample (pixels, y up).
    static std::pair<double, double> stylesShadowOffset()
    {
        return {kStylesShadowDistance * std::cos(kStylesShadowAngle),
                kStylesShadowDistance * std::sin(kStylesShadowAngle)};
    }

    /// How the styles sample's reference draws its elements: as they are
    /// meant, or with one of them drawn in a way the measurements must tell
    /// from it.
    enum class Variant { kAsMeant, kOutlineAsScaledFace, kGlowAsOffsetCopy, kUnblurredShadow };

    /// A coverage scaled by s about (cx, cy) (pixels, y up), read bilinearly.
    static std::vector<double> scaledAbout(const std::vector<double>& c, double cx, double cy, double s)
    {
        std::vector<double> out(c.size(), 0.0);
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0
                                                                 : c[static_cast<std::size_t>(y) * kWidth + x];
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double u = (x + 0.5 - cx) / s + cx - 0.5, v = (y + 0.5 - cy) / s + cy - 0.5;
                const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                const double fu = u - u0, fv = v - v0;
                out[static_cast<std::size_t>(y) * kWidth + x] =
                    (at(u0, v0) * (1 - fu) + at(u0 + 1, v0) * fu) * (1 - fv) +
                    (at(u0, v0 + 1) * (1 - fu) + at(u0 + 1, v0 + 1) * fu) * fv;
            }
        return out;
    }

    /// The ink box of a coverage (pixels, y up): x0, y0, x1, y1 inclusive;
    /// x1 < x0 when empty.
    static std::array<int, 4> inkBox(const std::vector<double>& c, double threshold = 0.0)
    {
        std::array<int, 4> box{kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (c[static_cast<std::size_t>(y) * kWidth + x] > threshold) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        return box;
    }

    /// The styles sample's layer image (premultiplied linear RGBA, y up),
    /// back to front as the renderer stacks the passes: every shadow, every
    /// outline, every glow, every face.
    static std::vector<double> composeStyles(const std::vector<StyledGlyph>& glyphs,
                                             Variant variant = Variant::kAsMeant)
    {
        const double shadowSigma = variant == Variant::kUnblurredShadow ? 0.0 : blurSigma(kStylesShadowBlur);
        std::vector<double> layer(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0);
        const double glow[3] = {toLinear(kStylesGlowColor[0]), toLinear(kStylesGlowColor[1]),
                                toLinear(kStylesGlowColor[2])};
        const double strength = 1.0 + 0.1 * kStylesGlowRadius;
        const auto [shadowX, shadowY] = stylesShadowOffset();
        auto over = [&](std::size_t i, const double rgb[3], double a) {
            double* px = &layer[i * 4];
            for (int c = 0; c < 3; ++c)
                px[c] = rgb[c] * a + px[c] * (1.0 - a);
            px[3] = a + px[3] * (1.0 - a);
        };
        for (int pass = 0; pass < 4; ++pass)
            for (const StyledGlyph& g : glyphs) {
                if (pass == 0 && g.element == Element::kShadow) {
                    std::vector<double> c = shifted(g.coverage, shadowX, shadowY);
                    if (shadowSigma > 0.0)
                        blurCoverage(c, shadowSigma);
                    const double black[3] = {0, 0, 0};
                    for (std::size_t i = 0; i < c.size(); ++i)
                        if (c[i] > 0.0)
                            over(i, black, c[i] * kStylesShadowOpacity);
                } else if (pass == 1 && g.element == Element::kOutline) {
                    // The band of the glyph at whole pixels, moved by the
                    // rest of its offset (read bilinearly).
                    const int r = static_cast<int>(std::lround(kStylesOutlineWidth));
                    const double fx = std::lround(g.x * 64) % 64 / 64.0, fy = std::lround(g.y * 64) % 64 / 64.0;
                    std::vector<double> grown = shifted(boxExtreme(g.wholePixelCoverage, r, true), fx, fy);
                    std::vector<double> shrunk = shifted(boxExtreme(g.wholePixelCoverage, r, false), fx, fy);
                    if (variant == Variant::kOutlineAsScaledFace) {
                        // The face scaled about its ink box's middle until
                        // that box is 2 r wider.
                        const std::array<int, 4> b = inkBox(g.coverage);
                        const double w = b[2] - b[0] + 1.0;
                        grown = scaledAbout(g.coverage, (b[0] + b[2] + 1) / 2.0, (b[1] + b[3] + 1) / 2.0,
                                            (w + 2.0 * r) / w);
                        std::fill(shrunk.begin(), shrunk.end(), 0.0);
                    }
                    const double blue[3] = {0, 0, 1};
                    for (std::size_t i = 0; i < grown.size(); ++i)
                        if (grown[i] - shrunk[i] > 0.0)
                            over(i, blue, grown[i] - shrunk[i]);
                } else if (pass == 2 && g.element == Element::kGlow) {
                    // The glow mix: k = clamp(strength × coverage), the
                    // colour times k squared, added.
                    std::vector<double> c = g.coverage;
                    if (variant == Variant::kGlowAsOffsetCopy)
                        c = shifted(c, 3.0, -3.0);
                    else
                        blurCoverage(c, blurSigma(kStylesGlowBlur));
                    for (std::size_t i = 0; i < c.size(); ++i) {
                        const double k = std::clamp(c[i] * strength, 0.0, 1.0);
                        for (int ch = 0; ch < 3; ++ch)
                            layer[i * 4 + ch] += glow[ch] * k * k;
                        layer[i * 4 + 3] += k * k;
                    }
                } else if (pass == 3) {
                    std::vector<double> c = g.coverage;
                    if (g.element == Element::kBlur)
                        blurCoverage(c, blurSigma(kStylesFaceBlur));
                    for (std::size_t i = 0; i < c.size(); ++i) {
                        if (c[i] <= 0.0)
                            continue;
                        double rgb[3] = {1, 1, 1};
                        if (g.element == Element::kGradient) {
                            const double px = static_cast<double>(i % kWidth) + 0.5;
                            const double t = std::clamp((px - g.x) / g.advance, 0.0, 1.0);
                            for (int ch = 0; ch < 3; ++ch)
                                rgb[ch] = kGradientFrom[ch] * (1.0 - t) + kGradientTo[ch] * t;
                        }
                        over(i, rgb, c[i]);
                    }
                }
            }
        return layer;
    }

    /// A layer image (premultiplied linear, y up) over the grey, as a picture.
    static Picture overGrey(const std::vector<double>& layer)
    {
        Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
        const double grey = toLinear(kGrey);
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                const double* px = &layer[(static_cast<std::size_t>(row) * kWidth + col) * 4];
                for (int c = 0; c < 3; ++c)
                    picture.rgb[(static_cast<std::size_t>(kHeight - 1 - row) * kWidth + col) * 3 + c] =
                        static_cast<int>(std::lround(255.0 * toSRGB(std::clamp(px[c] + grey * (1.0 - px[3]), 0.0, 1.0))));
            }
        return picture;
    }

    /// What the styles sample's elements measure in a frame.
    struct StyleMeasures {
        /// The visible outline's width (pixels) outside the "O"'s leftmost
        /// point, the "e"'s rightmost point and the right side of the "l"'s
        /// stem: the blue in excess of the red summed across it.
        double outlineO = 0.0, outlineE = 0.0, outlineL = 0.0;
        /// The same inside the "O"'s counter, from the inner edge of its left
        /// side (the ring follows the outline into the counter).
        double outlineCounter = 0.0;
        /// How far (pixels) above the "l" of "Glow" the glow still adds at
        /// least 2/255 to the red.
        int glowReach = 0;
        /// The drop shadow's offset fitted (pixels, y up), and the RMS misfit
        /// of the blurred and of the unblurred model there.
        double shadowX = 0.0, shadowY = 0.0, shadowMisfit = 1.0, unblurredMisfit = 0.0;
        /// The face blur's deviation along x and y (pixels) from the growth
        /// of the ink's variance, and the ink kept (blurred over unblurred).
        double blurX = 0.0, blurY = 0.0, blurInk = 0.0;
        /// The largest difference (linear light) of a fully covered pixel of
        /// "Gradient" from the gradient at that pixel, and how many.
        double gradientWorst = 1.0;
        int gradientPixels = 0;
    };

    /// A frame of the styles sample as the measures read it: its linear light
    /// (the background outside it) and the glyphs' coverage.
    struct StyleFrame {
        const Picture& p;
        const std::vector<StyledGlyph>& glyphs;
        /// The background as the 8-bit frame holds it.
        double grey = toLinear(std::lround(kGrey * 255.0) / 255.0);

        double lin(int x, int y, int c) const
        {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                return grey;
            return toLinear(p.at(x, kHeight - 1 - y, c) / 255.0);
        }
        static double cov(const StyledGlyph& g, int x, int y)
        {
            return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0
                                                                 : g.coverage[static_cast<std::size_t>(y) * kWidth + x];
        }
        const StyledGlyph* glyphAt(std::uint32_t charIndex) const
        {
            for (const StyledGlyph& g : glyphs)
                if (g.charIndex == charIndex)
                    return &g;
            return nullptr;
        }
        /// The ring's width outward from a row's first fully covered pixel.
        double ring(int y, int xInside, int step, int reach) const
        {
            double width = 0.0;
            for (int k = 0; k <= reach; ++k)
                width += lin(xInside + step * k, y, 2) - lin(xInside + step * k, y, 0);
            return width;
        }
        /// The row of a glyph's leftmost (step -1) or rightmost ink and its
        /// first fully covered pixel inward from there.
        static void extreme(const StyledGlyph& g, int step, int& row, int& inside)
        {
            const std::array<int, 4> b = inkBox(g.coverage, 0.5);
            const int edge = step < 0 ? b[0] : b[2];
            std::vector<int> rows;
            for (int y = b[1]; y <= b[3]; ++y)
                if (cov(g, edge, y) > 0.5)
                    rows.push_back(y);
            row = rows.empty() ? b[1] : rows[rows.size() / 2];
            inside = edge;
            while (cov(g, inside, row) < 0.99 && std::abs(inside - edge) < 10)
                inside -= step;
        }
    };

    /// The outlines outside the "O", the "e" and the "l" of "Outline", and
    /// inside the "O"'s counter.
    static void measureOutlines(const StyleFrame& f, StyleMeasures& m)
    {
        if (const StyledGlyph* o = f.glyphAt(5)) { // "O"
            int row = 0, inside = 0;
            StyleFrame::extreme(*o, -1, row, inside);
            m.outlineO = f.ring(row, inside, -1, 10);
            int inner = inside;
            while (StyleFrame::cov(*o, inner + 1, row) >= 0.99 && inner - inside < 20)
                ++inner;
            m.outlineCounter = f.ring(row, inner, 1, 6);
        }
        if (const StyledGlyph* e = f.glyphAt(11)) { // "e"
            int row = 0, inside = 0;
            StyleFrame::extreme(*e, 1, row, inside);
            m.outlineE = f.ring(row, inside, 1, 10);
        }
        if (const StyledGlyph* l = f.glyphAt(8)) { // the "l" of "Outline", halfway up
            const std::array<int, 4> b = inkBox(l->coverage, 0.5);
            const int row = (b[1] + b[3]) / 2;
            int inside = b[2];
            while (StyleFrame::cov(*l, inside, row) < 0.99 && inside > b[0])
                --inside;
            m.outlineL = f.ring(row, inside, 1, 5);
        }
    }

    /// How far the glow reaches above the "l" of "Glow".
    static void measureGlowReach(const StyleFrame& f, StyleMeasures& m)
    {
        if (const StyledGlyph* l = f.glyphAt(1)) { // the "l" of "Glow"
            const std::array<int, 4> b = inkBox(l->coverage);
            const int column = (b[0] + b[2]) / 2;
            int top = b[3];
            while (top > b[1] && StyleFrame::cov(*l, column, top) < 0.5)
                --top;
            for (int d = 1; d < 40; ++d)
                if (top + d < kHeight && f.p.at(column, kHeight - 1 - (top + d), 0) - 128 >= 2)
                    m.glowReach = d;
        }
    }

    /// The model's shadow opacity, blurred and unblurred, over the faces'
    /// coverage and the shadows' ink box.
    struct ShadowModels {
        std::vector<double> faces, blurred, sharp;
        std::array<int, 4> box{kWidth, kHeight, -1, -1};
    };
    static ShadowModels shadowModels(const std::vector<StyledGlyph>& glyphs)
    {
        ShadowModels s;
        s.faces.assign(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
        for (const StyledGlyph& g : glyphs)
            for (std::size_t i = 0; i < s.faces.size(); ++i)
                s.faces[i] += g.coverage[i];
        s.blurred.assign(s.faces.size(), 1.0);
        s.sharp.assign(s.faces.size(), 1.0);
        for (const StyledGlyph& g : glyphs) {
            if (g.element != Element::kShadow)
                continue;
            const std::array<int, 4> b = inkBox(g.coverage);
            s.box = {std::min(s.box[0], b[0]), std::min(s.box[1], b[1]), std::max(s.box[2], b[2]),
                     std::max(s.box[3], b[3])};
            std::vector<double> c = g.coverage;
            for (std::size_t i = 0; i < c.size(); ++i)
                s.sharp[i] *= 1.0 - kStylesShadowOpacity * c[i];
            blurCoverage(c, blurSigma(kStylesShadowBlur));
            for (std::size_t i = 0; i < c.size(); ++i)
                s.blurred[i] *= 1.0 - kStylesShadowOpacity * c[i];
        }
        for (std::size_t i = 0; i < s.blurred.size(); ++i) {
            s.blurred[i] = 1.0 - s.blurred[i];
            s.sharp[i] = 1.0 - s.sharp[i];
        }
        return s;
    }

    /// A pixel near the shadows where no face covers, and the shadow's
    /// opacity seen there.
    struct ShadowSeen {
        int x, y;
        double opacity;
    };
    static std::vector<ShadowSeen> shadowSeen(const StyleFrame& f, const ShadowModels& s)
    {
        std::vector<ShadowSeen> seen;
        for (int y = std::max(0, s.box[1] - 20); y <= std::min(kHeight - 1, s.box[3] + 20); ++y)
            for (int x = std::max(0, s.box[0] - 20); x <= std::min(kWidth - 1, s.box[2] + 20); ++x)
                if (s.faces[static_cast<std::size_t>(y) * kWidth + x] < 0.01) {
                    const double l = (f.lin(x, y, 0) + f.lin(x, y, 1) + f.lin(x, y, 2)) / 3.0;
                    seen.push_back({x, y, 1.0 - l / f.grey});
                }
        return seen;
    }

    /// The RMS misfit of the model moved by (dx, dy), read bilinearly.
    static double shadowMisfit(const std::vector<ShadowSeen>& seen, const std::vector<double>& model, double dx,
                               double dy)
    {
        const int ix = static_cast<int>(std::floor(dx)), iy = static_cast<int>(std::floor(dy));
        const double fx = dx - ix, fy = dy - iy;
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0
                                                                 : model[static_cast<std::size_t>(y) * kWidth + x];
        };
        double sum = 0.0;
        for (const ShadowSeen& s : seen) {
            const int sx = s.x - ix, sy = s.y - iy;
            const double v = (at(sx, sy) * (1 - fx) + at(sx - 1, sy) * fx) * (1 - fy) +
                             (at(sx, sy - 1) * (1 - fx) + at(sx - 1, sy - 1) * fx) * fy;
            sum += (s.opacity - v) * (s.opacity - v);
        }
        return seen.empty() ? 1.0 : std::sqrt(sum / seen.size());
    }

    /// The offset that fits the model best, to whole pixels and then to
    /// eighths of a pixel about it; answers the misfit there.
    static double fitShadow(const std::vector<ShadowSeen>& seen, const std::vector<double>& model, double& bestX,
                            double& bestY)
    {
        double best = 1e9;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx)
                if (const double e = shadowMisfit(seen, model, dx, dy); e < best) {
                    best = e;
                    bestX = dx;
                    bestY = dy;
                }
        const double cx = bestX, cy = bestY;
        for (int j = -8; j <= 8; ++j)
            for (int i = -8; i <= 8; ++i)
                if (const double e = shadowMisfit(seen, model, cx + i / 8.0, cy + j / 8.0); e < best) {
                    best = e;
                    bestX = cx + i / 8.0;
                    bestY = cy + j / 8.0;
                }
        return best;
    }

    /// The shadow: its opacity where no face covers, fitted by the model's
    /// shadow moved.
    static void measureShadow(const StyleFrame& f, StyleMeasures& m)
    {
        const ShadowModels models = shadowModels(f.glyphs);
        const std::vector<ShadowSeen> seen = shadowSeen(f, models);
        m.shadowMisfit = fitShadow(seen, models.blurred, m.shadowX, m.shadowY);
        double ux = 0.0, uy = 0.0;
        m.unblurredMisfit = fitShadow(seen, models.sharp, ux, uy);
    }

    /// The ink's sum, its first moments and its second moments along x and y
    /// within 14 pixels of the box, leaving out the pixels marked in others.
    static void inkMoments(const std::array<int, 4>& b, const std::vector<double>& others,
                           const std::function<double(int, int)>& ink, double out[5])
    {
        std::fill(out, out + 5, 0.0);
        for (int y = std::max(0, b[1] - 14); y <= std::min(kHeight - 1, b[3] + 14); ++y)
            for (int x = std::max(0, b[0] - 14); x <= std::min(kWidth - 1, b[2] + 14); ++x) {
                if (others[static_cast<std::size_t>(y) * kWidth + x] > 0.0)
                    continue;
                const double w = ink(x, y);
                out[0] += w;
                out[1] += w * x;
                out[2] += w * y;
                out[3] += w * x * x;
                out[4] += w * y * y;
            }
    }

    /// The face blur: a Gaussian of deviation s adds s squared to the
    /// variance of the ink along each axis and keeps the ink.
    static void measureFaceBlur(const StyleFrame& f, StyleMeasures& m)
    {
        std::vector<double> face(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
        std::vector<double> others(face.size(), 0.0);
        for (const StyledGlyph& g : f.glyphs)
            for (std::size_t i = 0; i < face.size(); ++i)
                (g.element == Element::kBlur ? face : others)[i] += g.coverage[i];
        // Pixels the other words' faces and outlines reach stay out.
        others = boxExtreme(others, 6, true);
        const std::array<int, 4> b = inkBox(face);
        double sharpMoments[5], blurMoments[5];
        inkMoments(b, others, [&](int x, int y) { return face[static_cast<std::size_t>(y) * kWidth + x]; },
                   sharpMoments);
        inkMoments(
            b, others,
            [&](int x, int y) {
                const double l = (f.lin(x, y, 0) + f.lin(x, y, 1) + f.lin(x, y, 2)) / 3.0;
                return std::clamp((l - f.grey) / (1.0 - f.grey), 0.0, 1.0);
            },
            blurMoments);
        auto variance = [](const double v[5], int axis) {
            const double mean = v[1 + axis] / v[0];
            return v[3 + axis] / v[0] - mean * mean;
        };
        if (sharpMoments[0] > 0.0 && blurMoments[0] > 0.0) {
            m.blurInk = blurMoments[0] / sharpMoments[0];
            m.blurX = std::sqrt(std::max(0.0, variance(blurMoments, 0) - variance(sharpMoments, 0)));
            m.blurY = std::sqrt(std::max(0.0, variance(blurMoments, 1) - variance(sharpMoments, 1)));
        }
    }

    /// The gradient: every pixel a glyph covers fully, its neighbours too,
    /// has the gradient's colour at its centre.
    static void measureGradient(const StyleFrame& f, StyleMeasures& m)
    {
        m.gradientWorst = 0.0;
        for (const StyledGlyph& g : f.glyphs) {
            if (g.element != Element::kGradient)
                continue;
            for (int y = 1; y < kHeight - 1; ++y)
                for (int x = 1; x < kWidth - 1; ++x) {
                    bool full = true;
                    for (int j = -1; j <= 1 && full; ++j)
                        for (int i = -1; i <= 1 && full; ++i)
                            full = StyleFrame::cov(g, x + i, y + j) >= 0.999;
                    if (!full)
                        continue;
                    const double t = std::clamp((x + 0.5 - g.x) / g.advance, 0.0, 1.0);
                    for (int c = 0; c < 3; ++c)
                        m.gradientWorst = std::max(m.gradientWorst, std::abs(f.lin(x, y, c) - (kGradientFrom[c] * (1.0 - t) +
                                                                                            kGradientTo[c] * t)));
                    ++m.gradientPixels;
                }
        }
    }

    static StyleMeasures measureStyles(const Picture& p, const std::vector<StyledGlyph>& glyphs)
    {
        const StyleFrame frame{p, glyphs};
        StyleMeasures m;
        measureOutlines(frame, m);
        measureGlowReach(frame, m);
        measureShadow(frame, m);
        measureFaceBlur(frame, m);
        measureGradient(frame, m);
        return m;
    }

    /// The reference frame of a committed sample, drawn as the file comment
    /// says; empty when the sample cannot be read.
    Picture reference(const Sample& sample, std::string* problem, double opacity = 1.0)
    {
        if (sample.styles) {
            const std::vector<StyledGlyph> glyphs = stylesGlyphs(sample, problem);
            return problem->empty() ? overGrey(composeStyles(glyphs)) : Picture();
        }
        QVDocument& document = read(readText(samplePath(sample)));
        const std::vector<TXTextInput*> layers = textLayers(document);
        if (layers.size() != 1) {
            *problem = "the sample has no single text layer";
            return Picture();
        }
        TXTextInput& layer = *layers[0];
        QVTextLayoutDescription layout;
        const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
        if (!describe || !describe(layer, 0.0, true, layout)) {
            *problem = "no layout";
            return Picture();
        }
        const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
        const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);

        std::vector<double> linear(static_cast<std::size_t>(kWidth) * kHeight * 3, toLinear(kGrey));
        // The glow sample's layer is drawn into an image of its own
        // (premultiplied, transparent at first): every glyph's blurred,
        // moved shadow over it, every glow added, every face over, and the
        // image over the background.
        std::vector<double> image(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0);
        std::vector<FT_Glyph> outlines;
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        const std::u16string text = layer.getString().utf16();
        for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
            const char16_t c = g.charIndex < text.size() ? text[g.charIndex] : u' ';
            if (c == u' ' || c == u'\n')
                continue;
            RunLook look;
            look.face = g.face;
            if (sample.rtf) {
                // The size and colour of the glyph's style run, as read.
                const TXTextStyleRun* run = layer.getStyleRunAtCharOffset(g.charIndex);
                EXPECT_NE(run, nullptr) << "char " << g.charIndex;
                if (run && run->getStyle()) {
                    look.size = run->getStyle()->getSize(kCMTimeZero);
                    const KWColor color = run->getStyle()->getColorChannel(TXTextStyle::kFace)->getColorInColorSpace(
                        kCMTimeZero, KWColorSpaceCache::linearRec709());
                    float rgb[3] = {1, 1, 1};
                    color.getRGB(KWColorSpaceCache::linearRec709(), rgb[0], rgb[1], rgb[2]);
                    for (int c = 0; c < 3; ++c)
                        look.color[c] = rgb[c];
                }
            }
            if (sample.styled && g.charIndex >= 7 && g.charIndex < 11) {
                look.color[1] = look.color[2] = 0.0;
                look.outlineWidth = std::max(1.0, 72.0 * 2.0 * 0.01);
                look.outlineColor[2] = 1.0;
            }
            const auto [file, index] = fontFile(g.face);
            if (file.empty()) {
                *problem = "fontconfig knows no file of " + g.face;
                break;
            }
            FT_Face face = nullptr;
            EXPECT_EQ(FT_New_Face(library, file.c_str(), index, &face), 0) << file;
            if (!face)
                continue;

            // The glyph the shaper gives the cluster must be the one laid out.
            hb_font_t* font = hb_ft_font_create_referenced(face);
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                                static_cast<int>(text.size()), g.charIndex, static_cast<int>(g.charCount));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            EXPECT_EQ(count, 1u) << "char " << g.charIndex;
            if (count >= 1) {
                EXPECT_EQ(infos[0].codepoint, g.glyphID) << "char " << g.charIndex << " of " << g.face;
            }
            hb_buffer_destroy(buffer);
            hb_font_destroy(font);

            const double x = originX + g.x, y = originY + g.y;
            if (FT_HAS_COLOR(face) && face->num_fixed_sizes > 0) {
                paintColorGlyph(face, g.glyphID, look.size, x, y, linear);
            } else {
                EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(look.size * 64)), 72, 72), 0);
                EXPECT_EQ(FT_Load_Glyph(face, g.glyphID, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                const FT_Pos dx = std::lround(x * 64), dy = std::lround(y * 64);
                if (look.outlineWidth > 0.0) {
                    // The outline under the face, as the renderer stacks them.
                    FT_Glyph stroked = nullptr;
                    FT_Get_Glyph(face->glyph, &stroked);
                    FT_Stroker stroker = nullptr;
                    FT_Stroker_New(library, &stroker);
                    FT_Stroker_Set(stroker, std::lround(look.outlineWidth * 0.5 * 64), FT_STROKER_LINECAP_BUTT,
                                   FT_STROKER_LINEJOIN_MITER_FIXED, std::lround(20.5 * 65536));
                    FT_Glyph_Stroke(&stroked, stroker, true);
                    FT_Outline& ring = reinterpret_cast<FT_OutlineGlyph>(stroked)->outline;
                    FT_Outline_Translate(&ring, dx, dy);
                    paintOutline(library, ring, look.outlineColor, linear, opacity);
                    FT_Stroker_Done(stroker);
                    FT_Done_Glyph(stroked);
                }
                FT_Outline_Translate(&face->glyph->outline, dx, dy);
                if (sample.pinned) {
                    paintPinned(library, face->glyph->outline, layer, g.charIndex, x, y, linear);
                } else if (sample.glow) {
                    FT_Glyph copy = nullptr;
                    FT_Get_Glyph(face->glyph, &copy);
                    outlines.push_back(copy);
                } else if (sample.gradient) {
                    // The gradient runs level across the glyph's typographic
                    // box, from its origin over its (unhinted) advance.
                    const double advance = face->glyph->linearHoriAdvance / 65536.0;
                    const double x0 = x, x1 = x + advance;
                    paintOutline(library, face->glyph->outline, look.color, linear, opacity,
                                 [&](double px, double, double rgb[3]) {
                                     const double t = std::clamp((px - x0) / (x1 - x0), 0.0, 1.0);
                                     for (int c = 0; c < 3; ++c)
                                         rgb[c] = kGradientFrom[c] * (1.0 - t) + kGradientTo[c] * t;
                                 });
                } else {
                    paintOutline(library, face->glyph->outline, look.color, linear, opacity);
                }
            }
            FT_Done_Face(face);
        }
        if (sample.glow) {
            composeGlowLayer(library, outlines, image);
            for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i)
                for (int c = 0; c < 3; ++c)
                    linear[i * 3 + c] = image[i * 4 + c] + linear[i * 3 + c] * (1.0 - image[i * 4 + 3]);
        }
        for (FT_Glyph g : outlines)
            FT_Done_Glyph(g);
        FT_Done_FreeType(library);

        Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.rgb.resize(linear.size());
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col)
                for (int c = 0; c < 3; ++c)
                    picture.rgb[(static_cast<std::size_t>(kHeight - 1 - row) * kWidth + col) * 3 + c] = static_cast<int>(
                        std::lround(255.0 * toSRGB(linear[(static_cast<std::size_t>(row) * kWidth + col) * 3 + c])));
        return picture;
    }

    /// A pinned glyph: its FreeType coverage over the frame, mapped through
    /// the homography of the glyph's image box (as the layer reports it)
    /// onto the pinned corners, solved here from the four corners; each
    /// pixel centre is taken back through the inverse map and the coverage
    /// read there bilinearly; painted white over the frame.
    static void paintPinned(FT_Library library, FT_Outline& outline, TXTextInput& layer, std::uint32_t charIndex,
                            double originX, double originY, std::vector<double>& linear)
    {
        TXTextObject* object = nullptr;
        for (const auto& o : layer.getTextObjects())
            if (o && o->charIndex == charIndex)
                object = o.get();
        ASSERT_NE(object, nullptr) << "char " << charIndex;
        KWRect<double> box;
        object->getImageBoundsOfAttribute(&box, QVRenderState(kCMTimeZero), 0, true, false, true, 0.0, 0.0, 0.0,
                                          0.0);
        double from[4][2] = {{box.x, box.y},
                             {box.x + box.width, box.y},
                             {box.x + box.width, box.y + box.height},
                             {box.x, box.y + box.height}};
        double to[4][2];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k) {
                from[i][k] += k == 0 ? originX : originY;
                to[i][k] = from[i][k] + kPinOffsets[i][k];
            }
        // The frame's pinned pixels back to the unpinned coverage.
        const std::array<double, 9> back = quadToQuad(to, from);
        const std::vector<double> c = coverageOf(library, outline);
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0
                                                                 : c[static_cast<std::size_t>(y) * kWidth + x];
        };
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                const double X = px + 0.5, Y = py + 0.5;
                const double w = back[6] * X + back[7] * Y + back[8];
                const double u = (back[0] * X + back[1] * Y + back[2]) / w - 0.5;
                const double v = (back[3] * X + back[4] * Y + back[5]) / w - 0.5;
                const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                const double fu = u - u0, fv = v - v0;
                const double a = (at(u0, v0) * (1 - fu) + at(u0 + 1, v0) * fu) * (1 - fv) +
                                 (at(u0, v0 + 1) * (1 - fu) + at(u0 + 1, v0 + 1) * fu) * fv;
                if (a <= 0.0)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    double& out = linear[(static_cast<std::size_t>(py) * kWidth + px) * 3 + k];
                    out = a + out * (1.0 - a);
                }
            }
    }

    /// The glow sample's layer image from its glyph outlines (placed in the
    /// frame): shadows, then glows, then faces.
    static void composeGlowLayer(FT_Library library, const std::vector<FT_Glyph>& outlines,
                                 std::vector<double>& layer)
    {
        const double shadowX = kShadowDistance * std::cos(7.0 * M_PI / 4.0);
        const double shadowY = kShadowDistance * std::sin(7.0 * M_PI / 4.0);
        const double glow[3] = {toLinear(kGlowColor[0]), toLinear(kGlowColor[1]), toLinear(kGlowColor[2])};
        for (int pass = 0; pass < 3; ++pass)
            for (FT_Glyph g : outlines) {
                FT_Glyph copy = nullptr;
                FT_Glyph_Copy(g, &copy);
                FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(copy)->outline;
                if (pass == 0)
                    FT_Outline_Translate(&outline, std::lround(shadowX * 64), std::lround(shadowY * 64));
                std::vector<double> c = coverageOf(library, outline);
                FT_Done_Glyph(copy);
                if (pass < 2)
                    blurCoverage(c, blurSigma(pass == 0 ? kShadowBlur : kGlowBlur));
                for (std::size_t i = 0; i < c.size(); ++i) {
                    double* px = &layer[i * 4];
                    if (pass == 0) {
                        // Black at the shadow's opacity, over.
                        const double a = c[i] * kShadowOpacity;
                        for (int k = 0; k < 4; ++k)
                            px[k] *= 1.0 - a;
                        px[3] += a;
                    } else if (pass == 1) {
                        // The glow mix at strength 1: k = coverage, the
                        // colour times k squared, faded by the opacity;
                        // added.
                        const double k = std::clamp(c[i], 0.0, 1.0);
                        for (int ch = 0; ch < 3; ++ch)
                            px[ch] += glow[ch] * k * k * kGlowOpacity;
                        px[3] += k * k * kGlowOpacity;
                    } else {
                        // The white face, over.
                        const double a = c[i];
                        for (int ch = 0; ch < 3; ++ch)
                            px[ch] = a + px[ch] * (1.0 - a);
                        px[3] = a + px[3] * (1.0 - a);
                    }
                }
            }
    }

    /// An emoji from its colour bitmap (FT_LOAD_COLOR), scaled to the size
    /// by averaging 4 × 4 bilinear samples a pixel.
    static void paintColorGlyph(FT_Face face, unsigned glyph, double size, double x, double y,
                                std::vector<double>& linear)
    {
        ASSERT_EQ(FT_Select_Size(face, 0), 0);
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_COLOR), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        ASSERT_EQ(b.pixel_mode, FT_PIXEL_MODE_BGRA);
        const double s = size / (face->available_sizes[0].y_ppem / 64.0);
        const double left = x + face->glyph->bitmap_left * s, top = y + face->glyph->bitmap_top * s;
        auto texel = [&](int col, int row, int ch) -> double {
            if (col < 0 || row < 0 || col >= static_cast<int>(b.width) || row >= static_cast<int>(b.rows))
                return 0.0;
            return b.buffer[static_cast<std::size_t>(row) * b.pitch + col * 4 + ch] / 255.0;
        };
        const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(left + b.width * s));
        const int y0 = static_cast<int>(std::floor(top - b.rows * s)), y1 = static_cast<int>(std::ceil(top));
        for (int py = std::max(0, y0); py < std::min(kHeight, y1); ++py)
            for (int px = std::max(0, x0); px < std::min(kWidth, x1); ++px) {
                double sum[4] = {0, 0, 0, 0};
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double u = (px + (sx + 0.5) / 4 - left) / s - 0.5;
                        const double v = (top - (py + (sy + 0.5) / 4)) / s - 0.5;
                        const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                        const double fu = u - u0, fv = v - v0;
                        for (int ch = 0; ch < 4; ++ch)
                            sum[ch] += (texel(u0, v0, ch) * (1 - fu) + texel(u0 + 1, v0, ch) * fu) * (1 - fv) +
                                       (texel(u0, v0 + 1, ch) * (1 - fu) + texel(u0 + 1, v0 + 1, ch) * fu) * fv;
                    }
                const double alpha = sum[3] / 16;
                // The bitmap is premultiplied sRGB (BGRA); straight colours go
                // to linear light before compositing.
                for (int c = 0; c < 3; ++c) {
                    const double premultiplied = sum[2 - c] / 16;
                    const double straight = alpha > 0 ? std::min(1.0, premultiplied / alpha) : 0.0;
                    double& out = linear[(static_cast<std::size_t>(py) * kWidth + px) * 3 + c];
                    out = toLinear(straight) * alpha + out * (1 - alpha);
                }
            }
    }

    Picture render(const Sample& sample, bool cpu, const char* quality, std::string* errors,
                   const std::string& project = std::string())
    {
        const std::string out = _folder + "/" + sample.name + (cpu ? "-cpu-" : "-gl-") + quality + ".png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" +
                                    (project.empty() ? samplePath(sample) : project) +
                                    "' --frames 0 --overwrite --quality " + quality + (cpu ? " --cpu" : " --gl") +
                                    " -o '" + out + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(out);
    }

};

TEST_F(TextRenderSamplesTest, TheCommittedSamplesAreWhatTheModelMakes)
{
    for (const Sample& sample : kSamples) {
        const std::string made = make(sample);
        SCOPED_TRACE(sample.name);
        checkCommittedSample(made, samplePath(sample));
    }
}

TEST_F(TextRenderSamplesTest, RendersMatchTheFreeTypeReferenceTheGoldenAndEachOther)
{
    for (const Sample& sample : kSamples) {
        std::string problem;
        const Picture expected = reference(sample, &problem);
        ASSERT_TRUE(problem.empty()) << sample.name << ": " << problem;
        for (const char* quality : {"normal", "best"}) {
            SCOPED_TRACE(std::string(sample.name) + " at " + quality);
            std::string errors;
            const Picture gl = render(sample, false, quality, &errors);
            const Picture cpu = render(sample, true, quality, &errors);
            if (sample.pinned) {
                // Pinned glyph images are resampled through their
                // homography: edges soften as in a draft render (at most
                // 64/255, 3 % of the pixels beyond 2/255), nothing moves.
                for (const Picture* p : {&gl, &cpu}) {
                    const Difference d = compare(*p, expected);
                    EXPECT_TRUE(d.sameSize);
                    EXPECT_LE(d.largest, 64) << (p == &gl ? "GL" : "CPU") << " against the reference";
                    EXPECT_LE(d.farShare, 0.03) << (p == &gl ? "GL" : "CPU") << " against the reference";
                }
            } else {
                EXPECT_TRUE(withinTolerance(gl, expected)) << "GL against the reference";
                EXPECT_TRUE(withinTolerance(cpu, expected)) << "CPU against the reference";
            }
            EXPECT_TRUE(withinTolerance(gl, cpu)) << "GL against CPU";
            const std::string golden = goldenPath(sample, quality);
            if (plexa::test::updatingGoldenImages())
                std::filesystem::copy_file(_folder + "/" + sample.name + "-gl-" + quality + ".png", golden,
                                           std::filesystem::copy_options::overwrite_existing);
            const Picture committed = readPicture(golden);
            ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
            EXPECT_TRUE(withinTolerance(gl, committed)) << "GL against the golden";
            EXPECT_TRUE(withinTolerance(cpu, committed)) << "CPU against the golden";
        }
    }
}

TEST_F(TextRenderSamplesTest, APrecomposedLayerIsDrawnWhereItStandsAtItsOpacity)
{
    // A changed opacity precomposes the layer: its glyphs are rendered into
    // an image of their own, which the frame shows at half opacity.
    const Sample& hello = kSamples[0];
    QVDocument& document = read(readText(samplePath(hello)));
    TXTextInput& layer = *textLayers(document).front();
    layer.getOpacityChannel().setInitialValue(0.5);
    ASSERT_TRUE(layer.isPrecomposed(kCMTimeZero));
    const std::string project = _folder + "/half.plxn";
    std::ofstream(project, std::ios::binary) << save(document);
    std::string problem;
    const Picture expected = reference(hello, &problem, 0.5);
    ASSERT_TRUE(problem.empty()) << problem;
    std::string errors;
    for (const bool cpu : {false, true})
        EXPECT_TRUE(withinTolerance(render(hello, cpu, "best", &errors, project), expected)) << (cpu ? "CPU" : "GL");
}

TEST_F(TextRenderSamplesTest, AFlattenedLayerDrawsThroughItsOwnImageAsTheSceneDrawsIt)
{
    // The hello sample flattened: one image of the whole layer (its own
    // node: the glyph node with its atlas on GL at draft quality, the
    // multi-blend otherwise) instead of glyphs in the scene; the picture is
    // the same FreeType reference, and GL and the processor agree.
    const Sample& hello = kSamples[0];
    QVDocument& document = read(readText(samplePath(hello)));
    TXTextInput& layer = *textLayers(document).front();
    auto* flatten = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kFlattenID));
    ASSERT_NE(flatten, nullptr);
    flatten->setInitialValue(1.0);
    ASSERT_TRUE(layer.isFlattened());
    const std::string project = _folder + "/flat.plxn";
    std::ofstream(project, std::ios::binary) << save(document);
    std::string problem;
    const Picture expected = reference(hello, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    for (const char* quality : {"draft", "normal", "best"}) {
        SCOPED_TRACE(quality);
        std::string errors;
        const Picture gl = render(hello, false, quality, &errors, project);
        const Picture cpu = render(hello, true, quality, &errors, project);
        EXPECT_TRUE(withinTolerance(gl, cpu)) << "GL against CPU";
        if (std::string(quality) != "draft") {
            EXPECT_TRUE(withinTolerance(gl, expected)) << "GL against the reference";
            EXPECT_TRUE(withinTolerance(cpu, expected)) << "CPU against the reference";
            continue;
        }
        // Draft draws every glyph image at its own scale and resamples it:
        // edges soften, nothing moves.
        for (const Picture* p : {&gl, &cpu}) {
            const Difference d = compare(*p, expected);
            EXPECT_TRUE(d.sameSize);
            EXPECT_LE(d.largest, 64) << (p == &gl ? "GL" : "CPU");
            EXPECT_LE(d.farShare, 0.03) << (p == &gl ? "GL" : "CPU");
        }
    }
}

TEST_F(TextRenderSamplesTest, TheCountersOfTheLettersStayBackground)
{
    // Glyphs drawn as boxes fill the counters of "e" and "o": the middle of
    // each counter is the background's grey in every render.
    const Sample& hello = kSamples[0];
    QVDocument& document = read(readText(samplePath(hello)));
    TXTextInput& layer = *textLayers(document).front();
    QVTextLayoutDescription layout;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(layer, 0.0, true, layout));
    const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
    const std::u16string text = layer.getString().utf16();
    std::string errors;
    for (const bool cpu : {false, true}) {
        const Picture frame = render(hello, cpu, "best", &errors);
        ASSERT_FALSE(frame.rgb.empty());
        int checked = 0;
        for (const auto& g : layout.glyphs) {
            if (text[g.charIndex] != u'e' && text[g.charIndex] != u'o')
                continue;
            // "o": the middle of its box; "e": the middle of its upper bowl.
            const double cx = originX + g.x + g.boundsX + g.boundsWidth / 2;
            const double cy = originY + g.y + g.boundsY + g.boundsHeight * (text[g.charIndex] == u'e' ? 0.68 : 0.5);
            const int px = static_cast<int>(cx), py = kHeight - 1 - static_cast<int>(cy);
            EXPECT_NEAR(frame.at(px, py, 0), 128, 2) << "char " << g.charIndex << (cpu ? " on the CPU" : " on GL");
            ++checked;
        }
        EXPECT_EQ(checked, 3); // the "e" and "o" of "Hello", the "e" of "text"
    }
}

TEST_F(TextRenderSamplesTest, EachElementOfTheStylesSampleMeasuresAsSet)
{
    // Each element of the styles sample measured on its own, on GL and on
    // the processor, against what the style asks for: the outline 3 pixels
    // wide outside the face wherever it is measured (the counter of the "O"
    // too), the glow reaching as
    // far above the "l" as the Gaussian of its blur amount (within a pixel),
    // the shadow 8 pixels away at 45 degrees (within half a pixel) and
    // blurred, the face blur's deviation that of its amount (within 10 %)
    // with the ink kept, the gradient's colour at every fully covered pixel
    // (within 0.03 in linear light). The reference drawn with one element
    // wrong (an outline as a scaled-up face, a glow as a plain offset copy,
    // an unblurred shadow) fails the measure of that element.
    const Sample* styles = nullptr;
    for (const Sample& s : kSamples)
        if (s.styles)
            styles = &s;
    ASSERT_NE(styles, nullptr);
    std::string problem;
    const std::vector<StyledGlyph> glyphs = stylesGlyphs(*styles, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    const double shadowX = kStylesShadowDistance * std::cos(kStylesShadowAngle);
    const double shadowY = kStylesShadowDistance * std::sin(kStylesShadowAngle);
    const double faceSigma = blurSigma(kStylesFaceBlur);
    const StyleMeasures model = measureStyles(overGrey(composeStyles(glyphs)), glyphs);

    auto check = [&](const StyleMeasures& m, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(m.outlineO, kStylesOutlineWidth, 0.35);
        EXPECT_NEAR(m.outlineE, kStylesOutlineWidth, 0.35);
        EXPECT_NEAR(m.outlineL, kStylesOutlineWidth, 0.35);
        EXPECT_NEAR(m.outlineCounter, kStylesOutlineWidth, 0.35);
        EXPECT_NEAR(m.glowReach, model.glowReach, 1);
        EXPECT_GE(m.glowReach, 3);
        EXPECT_NEAR(m.shadowX, shadowX, 0.5);
        EXPECT_NEAR(m.shadowY, shadowY, 0.5);
        EXPECT_LE(m.shadowMisfit, 0.02);
        EXPECT_GE(m.unblurredMisfit, 2.5 * m.shadowMisfit);
        EXPECT_NEAR(m.blurX, faceSigma, 0.1 * faceSigma);
        EXPECT_NEAR(m.blurY, faceSigma, 0.1 * faceSigma);
        EXPECT_NEAR(m.blurInk, 1.0, 0.03);
        EXPECT_GE(m.gradientPixels, 100);
        EXPECT_LE(m.gradientWorst, 0.03);
    };
    check(model, "the reference");
    std::string errors;
    for (const bool cpu : {false, true})
        check(measureStyles(render(*styles, cpu, "normal", &errors), glyphs), cpu ? "CPU" : "GL");

    const StyleMeasures scaled = measureStyles(overGrey(composeStyles(glyphs, Variant::kOutlineAsScaledFace)), glyphs);
    EXPECT_GT(std::abs(scaled.outlineCounter - kStylesOutlineWidth), 0.35) << "an outline as a scaled-up face";
    const StyleMeasures offset = measureStyles(overGrey(composeStyles(glyphs, Variant::kGlowAsOffsetCopy)), glyphs);
    EXPECT_GT(std::abs(offset.glowReach - model.glowReach), 1) << "a glow as an offset copy";
    const StyleMeasures sharp = measureStyles(overGrey(composeStyles(glyphs, Variant::kUnblurredShadow)), glyphs);
    EXPECT_GT(sharp.shadowMisfit, 0.02) << "an unblurred shadow";
}

} // namespace textrendersamples_test
