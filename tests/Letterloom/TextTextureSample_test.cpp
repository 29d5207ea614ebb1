// The texture sample (samples/text/hello-texture.plxn): "Hello, text" in
// DejaVu Sans 72 over grey, its face filled with the picture of an image
// layer (samples/text/hello-texture-stripes.png: four vertical stripes of
// 16 pixels, red, green, blue and yellow, 64 × 16; the layer stands off the
// frame). Made here through the model so it can be made again
// (PLEXA_UPDATE_SAMPLES=1 writes both files into samples/text), then
// rendered by `plexa render` on GL and on the processor.
//
// Each frame is checked against a reference drawn here without the text
// renderer: every glyph rasterised by FreeType (FT_Outline_Render) at the
// position `plexa info --layout --glyphs` reports, coloured by the stripe
// the texture puts there, and composited over the grey in linear light. The
// texture is centred, glyph by glyph, at half the glyph's image width (plus
// its image x where that is positive) from the glyph's origin, and held at
// its edge stripes beyond its sides (wrap setting 0). Pixels within 1.5
// pixels of a stripe boundary are resampled between two stripes and left
// out; the rest must meet the reference within 2/255, but for at most 0.2 %
// of them (glyph edges) within 16/255.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextureDecal.h>

#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/KWTimeRange.h>
#include <footloom/FLTestClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace texttexturesample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr int kStripe = 16;
constexpr int kTextureWidth = 4 * kStripe;
constexpr int kTextureHeight = 16;
// Each component is 0 or 255, which the sRGB curve leaves at 0 and 1, so the reference can blend
// these colours as linear light without converting them.
constexpr unsigned char kStripes[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// One glyph's coverage of the frame, 0 to 1 per pixel. Row 0 is the bottom row, because FreeType
// counts y upwards; reference() turns the rows over at the end.
struct Coverage {
    std::vector<double> c = std::vector<double>(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
};

// FreeType calls this once for a row's spans while it renders an outline in direct mode. Pixels no
// span names keep their 0. Full coverage, 255, becomes exactly 1.0, which the stripe count in
// reference() tests for with an equality.
void coverageSpans(int y, int count, const FT_Span* span, void* user)
{
    auto* coverage = static_cast<Coverage*>(user);
    if (y < 0 || y >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth)
                coverage->c[static_cast<std::size_t>(y) * kWidth + x] = span[i].coverage / 255.0;
}

/// The reference frame (top row first) and the pixels left out of the
/// comparison (near a stripe boundary inside a glyph).
struct Reference {
    Picture picture;
    std::vector<bool> skipped;
    // Fully covered pixels per stripe, away from the boundaries. The test uses them to prove that
    // all four colours really appear in the text.
    int stripePixels[4] = {0, 0, 0, 0};
};

// Builds the sample through the model, draws the frame it should give with FreeType, and renders
// the committed file with the program. The reference and the renders both read the committed
// sample, not the one make() has just built; the first test ties the two together.
class TextTextureSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/hello-texture.plxn"); }
    static std::string texturePath() { return repoPath("samples/text/hello-texture-stripes.png"); }

    static void writeStripes(const std::string& path)
    {
        KWBitmap bitmap(kTextureWidth, kTextureHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < kTextureHeight; ++y)
            for (int x = 0; x < kTextureWidth; ++x) {
                unsigned char* p = bitmap.getRowAddress(y) + 4 * x;
                // Integer division picks the stripe: x = 15 gives 0, x = 16 gives 1 and x = 63
                // gives 3. The three colour bytes are copied and the fourth is set to opaque.
                std::memcpy(p, kStripes[x / kStripe], 3);
                p[3] = 255;
            }
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
    }

    /// The sample as the model saves it next to its texture in the scratch
    /// folder.
    std::string make()
    {
        // The file has to exist before the import below, and under this name, which the
        // replacement at the end looks for.
        writeStripes(_folder + "/hello-texture-stripes.png");
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        const KWTimeRange second(kCMTimeZero, CMTimeMakeWithSeconds(1.0, 600));
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        importInto(document, {_folder + "/hello-texture-stripes.png"});
        std::vector<QVElement*> pictures;
        // The scan runs while the picture is the only thing imported, so a single element among
        // the root nodes must be it.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* element = dynamic_cast<QVElement*>(node))
                pictures.push_back(element);
        // An ASSERT macro cannot be used in a function that returns a value. The failure is
        // recorded here, and the empty string returned below stops the calling test.
        EXPECT_EQ(pictures.size(), 1u);
        if (pictures.empty())
            return std::string();
        // The picture stands off the frame: it shows only in the text.
        pictures.front()->getPositionChannel().getX().setInitialValue(2000.0);
        importInto(document, {writeFile("hello-texture.txt", "Hello,\ntext")});
        TXTextInput& layer = *textLayers(document).back();
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(72.0);
        layer.getPositionChannel().getX().setInitialValue(-240.0);
        layer.getPositionChannel().getY().setInitialValue(40.0);
        style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillTexture);
        QVChannelImageWithOptions* texture = style->getTextureChannel(TXTextStyle::kFace);
        EXPECT_NE(texture, nullptr);
        if (!texture)
            return std::string();
        // The face refers to the picture layer by its instance ID, so the layer must already be in
        // the scene.
        texture->getImage().setObjectID(pictures.front()->getInstanceID());
        // With no offset and wrap setting 0, the reference can centre the texture without a
        // further term and clamp to the edge stripes. Changing either value here calls for the
        // same change in reference().
        texture->getOffset()->setValue(kCMTimeZero, 0.0, 0.0);
        texture->getWrapMode().setValue(kCMTimeZero, 0);
        EXPECT_TRUE(style->hasTexture(TXTextStyle::kFace));
        const std::string path = _folder + "/hello-texture.plxn";
        // The project is saved beside its texture, so the path it stores is that of the scratch
        // folder. In the pattern below, [^<]* cannot cross a tag, which keeps the replacement
        // inside one pathURL element.
        document.save(KWURL(KWString(path)), KWURL(KWString(path)));
        // The picture by its place beside the project, as the committed
        // sample names it wherever it was made.
        return std::regex_replace(readText(path), std::regex("<pathURL>[^<]*/hello-texture-stripes.png</pathURL>"),
                                  "<pathURL>hello-texture-stripes.png</pathURL>");
    }

    /// The reference frame of the committed sample.
    Reference reference(std::string* problem)
    {
        // Failures to set up are told through problem, which the caller must find empty before it
        // uses the result; an early return leaves the picture without pixels.
        Reference out;
        QVDocument& document = read(readText(samplePath()));
        const std::vector<TXTextInput*> layers = textLayers(document);
        if (layers.size() != 1) {
            *problem = "the sample has no single text layer";
            return out;
        }
        TXTextInput& layer = *layers[0];
        QVTextLayoutDescription layout;
        const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
        // The describer itself may be unset, so it is tested before it is called.
        if (!describe || !describe(layer, 0.0, true, layout)) {
            *problem = "no layout";
            return out;
        }
        // Positions count from the middle of the frame with y upwards. The position make() sets,
        // (-240, 40), puts the origin at 320 - 240 = 80 from the left and 180 + 40 = 220 from the
        // bottom.
        const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
        const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
        // Three linear-light values per pixel, starting as the grey background. Like the coverage
        // and skippedUp, the buffer has its bottom row first.
        std::vector<double> linear(static_cast<std::size_t>(kWidth) * kHeight * 3, toLinear(kGrey));
        std::vector<bool> skippedUp(static_cast<std::size_t>(kWidth) * kHeight, false);
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        const std::u16string text = layer.getString().utf16();
        for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
            // An index beyond the string counts as a space, so that glyph is left out along with
            // the spaces and line breaks, which have no ink to draw.
            const char16_t c = g.charIndex < text.size() ? text[g.charIndex] : u' ';
            if (c == u' ' || c == u'\n')
                continue;
            const auto [file, index] = fontFile(g.face);
            // Leaving the loop, not the function, lets the FreeType library still be released
            // below.
            if (file.empty()) {
                *problem = "fontconfig knows no file of " + g.face;
                break;
            }
            FT_Face face = nullptr;
            EXPECT_EQ(FT_New_Face(library, file.c_str(), index, &face), 0) << file;
            if (!face)
                continue;
            // The size is in 64ths of a point, and at 72 dpi a point is a pixel, so this gives 72
            // pixels per em, the size make() sets on the style.
            EXPECT_EQ(FT_Set_Char_Size(face, 0, 72 * 64, 72, 72), 0);
            // Hinting would fit the outline to the pixel grid and change its shape. Refusing
            // embedded bitmaps makes sure that the slot holds an outline, which the steps below
            // move and render.
            EXPECT_EQ(FT_Load_Glyph(face, g.glyphID, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            const double x = originX + g.x, y = originY + g.y;
            // Outline coordinates are 64ths of a pixel, so the fraction of the position survives:
            // x = 80.25 becomes 5136. Rounding to whole pixels here would shift the antialiased
            // edges.
            FT_Outline_Translate(&face->glyph->outline, std::lround(x * 64), std::lround(y * 64));
            Coverage coverage;
            FT_Raster_Params params{};
            params.source = &face->glyph->outline;
            // Direct mode hands spans to the callback instead of filling a bitmap, and the clip
            // flag makes FreeType heed clip_box, which is in whole pixels.
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
            params.gray_spans = &coverageSpans;
            params.user = &coverage;
            params.clip_box = {0, 0, kWidth, kHeight};
            EXPECT_EQ(FT_Outline_Render(library, &face->glyph->outline, &params), 0);
            // The outline belongs to the face's glyph slot, so the face can go only after the
            // render; from here on the coverage alone is used.
            FT_Done_Face(face);
            // The texture's left edge in the frame: its centre stands at
            // half the image width (plus a positive image x) from the origin.
            const double centre = x + g.boundsWidth * 0.5 + std::max(g.boundsX, 0.0);
            // For a glyph at x = 80 with an image 52 wide starting at 6, the centre is 80 + 26 + 6
            // = 112 and the 64-pixel texture begins at 80. A negative image x would add nothing.
            const double left = centre - kTextureWidth / 2.0;
            for (std::size_t i = 0; i < coverage.c.size(); ++i) {
                const double a = coverage.c[i];
                if (a == 0.0)
                    continue;
                // The pixel is sampled at its centre: with left = 80, frame column 100 gives 20.5,
                // which lies in the second stripe.
                const double column = static_cast<double>(i % kWidth) + 0.5 - left;
                // The clamp holds the edge colours beyond the texture: column -3 falls to -1 and
                // becomes stripe 0, and column 70 falls to 4 and becomes stripe 3.
                const int stripe = std::clamp(static_cast<int>(std::floor(column / kStripe)), 0, 3);
                // Only the inner boundaries at 16, 32 and 48 count. At 0 and 64 the colour does
                // not change, because the edge stripe carries on, so pixels there stay in the
                // comparison.
                for (int boundary = 1; boundary < 4; ++boundary)
                    if (std::abs(column - boundary * kStripe) < 1.5)
                        skippedUp[i] = true;
                // Partly covered pixels mix in the grey, so they would be weak proof that a stripe
                // is visible.
                if (a == 1.0 && !skippedUp[i])
                    ++out.stripePixels[stripe];
                // The stripe goes over what is already there, weighted by coverage. Half-covered
                // red over the grey, about 0.214 in linear light, gives 0.5 + 0.107 = 0.607.
                // Blending the sRGB values instead would give different glyph edges.
                for (int ch = 0; ch < 3; ++ch)
                    linear[i * 3 + ch] = kStripes[stripe][ch] / 255.0 * a + linear[i * 3 + ch] * (1.0 - a);
            }
        }
        FT_Done_FreeType(library);
        out.picture.width = kWidth;
        out.picture.height = kHeight;
        out.picture.rgb.resize(linear.size());
        out.skipped.assign(skippedUp.size(), false);
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                const std::size_t up = static_cast<std::size_t>(row) * kWidth + col;
                // Row 0 here is the bottom of the frame and lands in row 359 of the picture. The
                // skip flags are turned over with the same index, so they stay with their pixels.
                const std::size_t down = static_cast<std::size_t>(kHeight - 1 - row) * kWidth + col;
                out.skipped[down] = skippedUp[up];
                for (int c = 0; c < 3; ++c)
                    out.picture.rgb[down * 3 + c] = static_cast<int>(std::lround(255.0 * toSRGB(linear[up * 3 + c])));
            }
        return out;
    }

    Picture render(bool cpu, const char* quality, std::string* errors)
    {
        // Road and quality are both in the name, so the four renders do not overwrite one another;
        // the golden update copies the GL files by these names.
        const std::string out = _folder + std::string("/texture-") + (cpu ? "cpu-" : "gl-") + quality + ".png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + samplePath() +
                                    "' --frames 0 --overwrite --quality " + quality + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    out + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(out);
    }

    static std::string withIDsByOrder(const std::string& xml)
    {
        std::map<std::string, std::size_t> order;
        std::string out;
        const std::regex number("(?:id|style|value|default)=\"([0-9]{5,})\"|>([0-9]{5,})<");
        auto at = xml.cbegin();
        for (std::sregex_iterator it(xml.begin(), xml.end(), number), end; it != end; ++it) {
            const auto& digits = (*it)[1].matched ? (*it)[1] : (*it)[2];
            out.append(at, digits.first);
            const auto [entry, added] = order.emplace(digits.str(), order.size());
            out += "#" + std::to_string(entry->second);
            at = digits.second;
        }
        out.append(at, xml.cend());
        return out;
    }
};

::testing::AssertionResult meetsReference(const Picture& render, const Reference& reference)
{
    // Both pictures are read with one index below, so a difference in size has to end the
    // comparison first.
    if (render.width != reference.picture.width || render.height != reference.picture.height)
        return ::testing::AssertionFailure() << "sizes differ";
    std::size_t compared = 0, far = 0;
    int largest = 0;
    for (std::size_t i = 0; i < reference.skipped.size(); ++i) {
        if (reference.skipped[i])
            continue;
        ++compared;
        // A pixel counts by its worst component, so an error in one colour is not averaged away by
        // the other two.
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(render.rgb[i * 3 + c] - reference.picture.rgb[i * 3 + c]));
        largest = std::max(largest, worst);
        far += worst > 2;
    }
    // Both limits must hold: a few pixels may differ by up to 16, but no pixel by more. With no
    // pixel skipped, 640 × 360 = 230400 are compared, and the share of 0.002 allows 460 of them
    // beyond 2. The floor of 1 avoids a division by zero when all are skipped.
    const double share = static_cast<double>(far) / static_cast<double>(std::max<std::size_t>(compared, 1));
    if (largest <= 16 && share <= 0.002)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << largest << "/255, " << share * 100
                                         << " % of the pixels beyond 2/255";
}

TEST_F(TextTextureSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    // The texture is copied when the check returns true, and before the comparison below, so the
    // project and its picture are replaced as a pair.
    if (checkCommittedSample(made, samplePath()))
        std::filesystem::copy_file(_folder + "/hello-texture-stripes.png", texturePath(),
                                   std::filesystem::copy_options::overwrite_existing);
    // The whole PNG files are compared, so a change in how the writer encodes them fails here even
    // if the pixels are the same.
    EXPECT_EQ(readText(_folder + "/hello-texture-stripes.png"), readText(texturePath()));
}

TEST_F(TextTextureSampleTest, TheFaceShowsTheTexturesStripesOnGLAndTheProcessor)
{
    std::string problem;
    const Reference expected = reference(&problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // Guards the comparison itself: if a stripe hardly showed in the reference, a renderer that
    // got its colour wrong could still pass.
    for (int s = 0; s < 4; ++s)
        EXPECT_GT(expected.stripePixels[s], 50) << "stripe " << s << " shows inside the glyphs";
    const double skippedShare =
        static_cast<double>(std::count(expected.skipped.begin(), expected.skipped.end(), true)) / expected.skipped.size();
    EXPECT_LT(skippedShare, 0.02) << "most of the frame is compared";
    // Both qualities are held to the same reference, as the tolerance leaves room for their
    // differences at the edges.
    for (const char* quality : {"normal", "best"}) {
        SCOPED_TRACE(quality);
        std::string errors;
        const Picture gl = render(false, quality, &errors);
        // Looked at before the processor's render is handed the same string.
        EXPECT_EQ(errors.find("texture"), std::string::npos) << errors;
        const Picture cpu = render(true, quality, &errors);
        EXPECT_TRUE(meetsReference(gl, expected)) << "GL against the reference";
        EXPECT_TRUE(meetsReference(cpu, expected)) << "CPU against the reference";
        // The copy comes before the golden is read, so an updating run compares with the new
        // image. The comparison with the drawn reference still applies to that run.
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/texture-gl-" + quality + ".png",
                                       repoPath(std::string("tests/data/Letterloom/text-hello-texture-") + quality +
                                                ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        // Wrapping the golden as a Reference lets meetsReference serve again, with the same pixels
        // left out.
        Reference golden;
        golden.picture = readPicture(repoPath(std::string("tests/data/Letterloom/text-hello-texture-") + quality + ".png"));
        golden.skipped = expected.skipped;
        ASSERT_FALSE(golden.picture.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(meetsReference(gl, golden)) << "GL against the golden";
        EXPECT_TRUE(meetsReference(cpu, golden)) << "CPU against the golden";
    }
}

TEST_F(TextTextureSampleTest, EveryGlyphsDecalStandsAtItsImageCentre)
{
    QVDocument& document = read(readText(samplePath()));
    TXTextInput& layer = *textLayers(document).front();
    layer.doLayout(QVRenderState(kCMTimeZero));
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    QVChannelImageWithOptions* texture = layer.getStyleList().front()->getTextureChannel(TXTextStyle::kFace);
    ASSERT_NE(texture, nullptr);
    // The offset and the wrap setting differ from the sample's zeros, so a decal that ignored the
    // channels would be noticed.
    texture->getOffset()->setValue(kCMTimeZero, 3.0, -2.0);
    texture->getWrapMode().setValue(kCMTimeZero, 2);
    int checked = 0;
    for (const auto& glyph : layer.getTextObjects()) {
        if (TXTextLayout::isRenderSkippedGlyph(*glyph))
            continue;
        const KWRect<double> image = glyph->getImageBounds(params.getRenderState());
        const KWRect<double>& box = glyph->getTypographicBounds();
        KWPtr<TXTextureDecal> decal = layer.makeTextureDecal(*glyph, params, TXTextStyle::kFace, true, 2, 2, 5, 6);
        // Worked for an image 40 wide: with x = 4 the expected offset is 3 + 20 + 4 = 27, and with
        // x = -4 it is 23.
        ASSERT_TRUE(decal);
        // The image x counts only where it is positive.
        EXPECT_DOUBLE_EQ(decal->offsetX, 3.0 + image.width * 0.5 + std::max(image.x, 0.0));
        // Vertically the decal follows the typographic box, not the image: a third of the box's
        // top edge, plus the channel's offset. A box from -18 with height 90 gives -2 + 72 / 3 =
        // 22.
        EXPECT_DOUBLE_EQ(decal->offsetY, -2.0 + (box.y + box.height) / 3.0);
        EXPECT_EQ(decal->wrapMode, 2);
        EXPECT_EQ(decal->scaleX, 2.0) << "asked of a version 5 layer";
        EXPECT_EQ(decal->pivotY, 6.0);
        EXPECT_FALSE(decal->keepPosition);
        EXPECT_TRUE(decal->texture);
        // Without the scale asked, none; the outline has a colour fill.
        EXPECT_EQ(layer.makeTextureDecal(*glyph, params, TXTextStyle::kFace, false, 2, 2, 5, 6)->scaleX, 1.0);
        EXPECT_FALSE(layer.makeTextureDecal(*glyph, params, TXTextStyle::kOutline, false, 1, 1, 0, 0));
        // The attribute sources put the decal over the glyph's source.
        KWPtr<VxImageSource> source(new TXTextureDecal(KWPtr<VxImageSource>()));
        // The source is itself a TXTextureDecal, so the cast below would succeed even if it came
        // back unchanged. It is the check of the input that proves a new decal was laid over it.
        KWPtr<VxImageSource> filled =
            layer.addFillSource(source, glyph.get(), params, TXTextStyle::kFace, false, 1, 1, 0, 0);
        auto* fill = dynamic_cast<TXTextureDecal*>(filled.get());
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->getInput(), source.get());
        ++checked;
    }
    // Six characters and four, the line break not counting. The total also fails the test if the
    // loop passed over glyphs it should have checked.
    EXPECT_EQ(checked, 10) << "\"Hello,\" and \"text\"";
    // A texture naming nothing fills nothing.
    texture->getImage().setObjectID(0);
    EXPECT_FALSE(layer.makeTextureDecal(*layer.getTextObjects().front(), params, TXTextStyle::kFace, false, 1, 1, 0,
                                        0));
}

TEST_F(TextTextureSampleTest, ATextureKeyFollowsThePictureItShows)
{
    QVDocument& document = read(readText(samplePath()));
    TXTextInput& layer = *textLayers(document).front();
    layer.doLayout(QVRenderState(kCMTimeZero));
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
    QVChannelImageWithOptions* texture = style->getTextureChannel(TXTextStyle::kFace);
    ASSERT_NE(texture, nullptr);
    auto* picture = dynamic_cast<QVElement*>(style->getTextureNode(*texture));
    ASSERT_NE(picture, nullptr) << "the stripes layer the face shows";
    TXTextObject& glyph = *layer.getTextObjects().front();
    double sx = 1.0, sy = 1.0;
    const KWHash128 before = glyph.getTextureCacheHashForAttribute(params, 0, sx, sy, false);
    // The same question must give the same key; without this, the difference found after the move
    // would prove nothing.
    EXPECT_EQ(glyph.getTextureCacheHashForAttribute(params, 0, sx, sy, false), before);
    // The picture moved: the glyph's texture pixels change, so does its key.
    QVChannelPosition3D* moved = &picture->getPositionChannel();
    moved->getX().setValue(kCMTimeZero, moved->getX().getValueAsDouble(kCMTimeZero) + 7.0);
    const KWHash128 after = glyph.getTextureCacheHashForAttribute(params, 0, sx, sy, false);
    EXPECT_NE(after, before);
    // A texture naming no picture keys by its channel alone.
    texture->getImage().setObjectID(0);
    // Compared with the key taken after the move, the latest one that still had a picture behind
    // it.
    EXPECT_NE(glyph.getTextureCacheHashForAttribute(params, 0, sx, sy, false), after);
}

// A face showing a movie has new pixels at every frame, so its texture key
// takes the time; a face showing a still does not, and keeps its image.
TEST_F(TextTextureSampleTest, AFaceShowingAMovieKeysByTheTimeAndAStillDoesNot)
{
    QVDocument& document = read(readText(samplePath()));
    TXTextInput& layer = *textLayers(document).front();
    layer.doLayout(QVRenderState(kCMTimeZero));
    QVScene* scene = document.getScene();
    const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
    QVChannelImageWithOptions* texture = style->getTextureChannel(TXTextStyle::kFace);
    ASSERT_NE(texture, nullptr);
    TXTextObject& glyph = *layer.getTextObjects().front();
    struct Case {
        const char* what;
        std::uint64_t frames;
        bool keysByTime;
    };
    // The two cases differ in the clip's frame count alone, so that count must account for the
    // different keys.
    const Case cases[] = {{"a movie of 48 frames", 48, true}, {"a still", 1, false}};
    for (const Case& c : cases) {
        // The scene keeps the item, as an imported one.
        auto* item = new QVFootage(nullptr, KWString(c.what), QVChannelBase::nextID());
        scene->addRootNodeBefore(item, nullptr);
        QVFootage& footage = *item;
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/texture.mov")));
        clip->setVideo(64, 48, c.frames, CMTimeMake(1, 24));
        footage.setClip(clip);
        // Makes sure the footage took its length from the clip before the keys are judged by it.
        ASSERT_EQ(footage.getFrames(), c.frames) << c.what;
        // The reference by its value: the picker offers layers, the key
        // reads whatever node the reference names.
        texture->getImage().setValue(kCMTimeZero, static_cast<double>(footage.getInstanceID()));
        ASSERT_EQ(style->getTextureNode(*texture), &footage) << c.what;
        const QVRenderParams first{QVRenderState(kCMTimeZero)};
        // Five frames in at 24 per second, well inside the movie's 48, so a different picture is
        // due by then.
        const QVRenderParams later{QVRenderState(CMTimeMake(5, 24))};
        double sx = 1.0, sy = 1.0;
        const KWHash128 atFirst = glyph.getTextureCacheHashForAttribute(first, 0, sx, sy, false);
        // At an unchanged time even the movie's key must hold, or its images could not be reused
        // within a frame.
        EXPECT_EQ(glyph.getTextureCacheHashForAttribute(first, 0, sx, sy, false), atFirst) << c.what;
        const KWHash128 atLater = glyph.getTextureCacheHashForAttribute(later, 0, sx, sy, false);
        if (c.keysByTime) {
            EXPECT_NE(atLater, atFirst) << c.what;
        } else {
            EXPECT_EQ(atLater, atFirst) << c.what;
        }
        // Lets go of this footage, so the next case starts with the texture naming nothing.
        texture->getImage().setObjectID(0);
    }
}

} // namespace texttexturesample_test
