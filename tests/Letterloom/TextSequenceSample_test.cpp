// The sequence sample (samples/text/sequence.plxn): "rise and fade" in
// DejaVu Sans 72, white on grey, with two sequence behaviours: over frames
// 0–20 the characters rise 50 pixels into place and brighten from a quarter
// to full opacity, left to right (From, spread 2, format position Y −50 and
// format opacity 0.25); over frames 10–30 the words dim to 40 % face opacity
// from the middle out (To, spread 1). Made here through the model
// (PLEXA_UPDATE_SAMPLES=1 writes it), rendered by `plexa render` on GL and on
// the processor at frames 0, 15, 30 and 45 (after both behaviours: the
// glyphs at rest, the measure of each glyph's full ink).
//
// Each frame is held first to what the influence worked out here gives each
// glyph: the rows of its ink shifted by its offset and the ink itself scaled
// by its opacity, against the glyph at rest in frame 45; then against the
// golden images (tests/data/Letterloom/text-sequence-*.png,
// PLEXA_UPDATE_GOLDEN=1 rewrites them from the GL render) and GL against
// the processor.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace textsequencesample_test {

using namespace textreference;
using SB = TXSequenceBehavior;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr double kRise = -50.0;        // the characters' start offset
constexpr double kFaint = 0.25;        // their start opacity
constexpr double kDim = 0.4;           // the words' end face opacity
constexpr int kFrames[] = {0, 15, 30}; // the goldens
constexpr int kRest = 45;

// The influence of the unit at position pos of a From or To sweep with
// constant speed, one pass: the plateau starts at a + (b − a) × x and is
// `width` long, with ramps of s on both sides.
double sweep(bool from, double x, double pos, double e, double s)
{
    if (from) {
        const double start = x * (1.0 - e + s + 0.0001);
        return pos >= start ? 1.0 : std::clamp((pos - (start - s)) / s, 0.0, 1.0);
    }
    const double start = (-1.0 - s) + x * (-e + 1.0 + s);
    const double end = start + 1.0;
    return pos <= end ? 1.0 : std::clamp((end + s - pos) / s, 0.0, 1.0);
}

// Progress of frame f through a behaviour of `frames` frames from `first`.
double progress(int f, int first, int frames)
{
    return std::clamp(static_cast<double>(f - first) / (frames - 1), 0.0, 0.999999);
}

struct Expected {
    double offset = 0;  // pixels up
    double opacity = 1;
};

// Glyph c of "rise and fade" at frame f.
Expected expected(std::size_t c, int f)
{
    Expected out;
    if (f <= 20) {
        // Thirteen characters left to right: positions c / 13 (single
        // precision), spread 2 / 13, span 1 / 13.
        const double pos = static_cast<float>(c) / 13.0f;
        const double w = sweep(true, progress(f, 0, 21), pos, 1.0 / 13, 2.0 / 13);
        out.offset = kRise * w;
        out.opacity = 1.0 + (kFaint - 1.0) * w;
    }
    if (f >= 10 && f <= 30) {
        // Three words from the middle out: units 1, 0, 1 at positions u / 2,
        // the spread over one half, span 1 / 3.
        const int word = c < 4 ? 0 : c < 8 ? 1 : 2;
        const double pos = word == 1 ? 0.0 : 0.5;
        const double w = sweep(false, progress(f, 10, 21), pos, 1.0 / 3, 1.0);
        out.opacity *= 1.0 + (kDim - 1.0) * w;
    }
    return out;
}

class TextSequenceSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/sequence.plxn"); }
    static std::string goldenPath(int f)
    {
        return repoPath("tests/data/Letterloom/text-sequence-" + std::to_string(f) + ".png");
    }

    SB* addSequence(TXTextInput& layer, int first, int frames)
    {
        auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        const KWTimeRange extent(CMTimeMake(first, 30), CMTimeMake(frames, 30));
        b->getRootChannel()->setTimeExtent(extent);
        layer.addBehavior(b, nullptr);
        // Adding places the behaviour at the layer's start.
        b->getRootChannel()->setTimeExtent(extent);
        return b;
    }

    static void target(SB* b, QVChannelBase* channel, double value)
    {
        b->arAddChannel(channel);
        dynamic_cast<QVChannel*>(channel)->setValue(kCMTimeZero, value);
    }

    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(30, false);
        const KWTimeRange range(kCMTimeZero, CMTimeMake(60, 30));
        scene->setTimeRange(range);
        scene->setPlayRange(range);
        importInto(document, {writeFile("sequence.txt", "rise and fade")});
        TXTextInput& layer = *textLayers(document).back();
        layer.getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer.getStyleList().front()->setSize(72.0);
        layer.getPositionChannel().getX().setInitialValue(-250.0);
        layer.getPositionChannel().getY().setInitialValue(-20.0);

        SB* characters = addSequence(layer, 0, 21);
        characters->getParameter(SB::kSequencingID)->setValue(kCMTimeZero, SB::kFrom);
        characters->getParameter(SB::kSpreadID)->setValue(kCMTimeZero, 2.0);
        TXSequenceChannels& a = characters->getSequenceChannels();
        auto* position = dynamic_cast<QVChannelFolder*>(a.findChannel(TXSequenceChannels::kPositionID, 0, 0));
        target(characters, position->getChild(1), kRise);
        target(characters, a.findChannel(TXSequenceChannels::kFormatOpacityID, 0, 0), kFaint);

        SB* words = addSequence(layer, 10, 21);
        words->getParameter(SB::kSequencingID)->setValue(kCMTimeZero, SB::kTo);
        words->getParameter(SB::kUnitsID)->setValue(kCMTimeZero, SB::kWord);
        words->getParameter(SB::kDirectionID)->setValue(kCMTimeZero, SB::kMiddleOut);
        target(words, words->getSequenceChannels().findChannel(TXSequenceChannels::kFaceOpacityID, 0, 0), kDim);
        return save(read(save(document)));
    }

    /// The four frames, rendered into the scratch folder.
    std::vector<Picture> render(bool cpu)
    {
        const std::string pattern = _folder + "/sequence-" + (cpu ? "cpu" : "gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + samplePath() +
                                    "' --frames 0-45:15 --overwrite --quality best" + (cpu ? " --cpu" : " --gl") +
                                    " -o '" + pattern + "'";
        std::string errors;
        EXPECT_EQ(run(command, &errors), 0) << command << "\n" << errors;
        std::vector<Picture> out;
        for (int f : {0, 15, 30, 45}) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d", f);
            out.push_back(readPicture(_folder + "/sequence-" + (cpu ? "cpu" : "gl") + "." + name + ".png"));
        }
        return out;
    }
};

/// A glyph's ink in a column band: the coverage of white over the grey per
/// pixel (from linear light), summed, and the mean row it weights.
struct Ink {
    double amount = 0;
    double row = 0;
};

Ink inkIn(const Picture& p, int x0, int x1)
{
    const double grey = toLinear(128.0 / 255.0);
    Ink ink;
    double rows = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = std::max(0, x0); x <= std::min(p.width - 1, x1); ++x) {
            const double a = std::max(0.0, (toLinear(p.at(x, y, 1) / 255.0) - grey) / (1.0 - grey));
            if (a < 0.02)
                continue;
            ink.amount += a;
            rows += a * y;
        }
    ink.row = ink.amount > 0 ? rows / ink.amount : 0;
    return ink;
}

TEST_F(TextSequenceSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    checkCommittedSample(made, samplePath());
}

TEST_F(TextSequenceSampleTest, EachGlyphMovesAndFadesByItsInfluence)
{
    QVDocument& document = read(readText(samplePath()));
    ASSERT_EQ(textLayers(document).size(), 1u);
    TXTextInput& layer = *textLayers(document).front();
    QVTextLayoutDescription layout;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(layer, 0.0, true, layout));
    const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const std::u16string text = layer.getString().utf16();
    ASSERT_EQ(text, u"rise and fade");

    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "CPU" : "GL");
        const std::vector<Picture> frames = render(cpu);
        ASSERT_EQ(frames.size(), 4u);
        for (const Picture& p : frames)
            ASSERT_FALSE(p.rgb.empty());
        const Picture& rest = frames[3];
        int checked = 0;
        for (const auto& g : layout.glyphs) {
            if (g.charIndex >= text.size() || text[g.charIndex] == u' ')
                continue;
            // The middle four fifths of the glyph's box: no neighbour's ink.
            const double left = originX + g.x + g.boundsX, width = g.boundsWidth;
            const int x0 = static_cast<int>(std::ceil(left + width * 0.1));
            const int x1 = static_cast<int>(std::floor(left + width * 0.9));
            const Ink full = inkIn(rest, x0, x1);
            ASSERT_GT(full.amount, 50.0) << "char " << g.charIndex;
            for (std::size_t k = 0; k < 3; ++k) {
                const int f = kFrames[k];
                const Expected e = expected(g.charIndex, f);
                const Ink ink = inkIn(frames[k], x0, x1);
                EXPECT_NEAR(ink.amount / full.amount, e.opacity, 0.03)
                    << "char " << g.charIndex << " frame " << f;
                // Up in the scene is up the picture: rows fall by the offset.
                if (e.opacity > 0.1) {
                    EXPECT_NEAR(ink.row, full.row - e.offset, 0.75) << "char " << g.charIndex << " frame " << f;
                }
            }
            ++checked;
        }
        EXPECT_EQ(checked, 11);
    }
}

TEST_F(TextSequenceSampleTest, RendersMatchTheGoldensAndEachOther)
{
    const std::vector<Picture> gl = render(false);
    const std::vector<Picture> cpu = render(true);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("frame " + std::to_string(kFrames[k]));
        EXPECT_TRUE(agree(gl[k], cpu[k], 24, 0.002)) << "GL against CPU";
        const std::string golden = goldenPath(kFrames[k]);
        if (plexa::test::updatingGoldenImages()) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d", kFrames[k]);
            std::filesystem::copy_file(_folder + "/sequence-gl." + name + ".png", golden,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const Picture committed = readPicture(golden);
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl[k], committed, 24, 0.002)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu[k], committed, 24, 0.002)) << "CPU against the golden";
    }
}

} // namespace textsequencesample_test
