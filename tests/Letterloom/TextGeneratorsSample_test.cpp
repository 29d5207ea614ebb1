// The generators sample (samples/text/generators.plxn): text that writes
// itself, white DejaVu Sans 36 over grey on a 640 × 360 frame at 29.97
// frames a second (drop-frame), 60 frames long:
//  - a number generator as a new one counts, in en_US: the frames of its
//    extent from the first frame number, 1 at frame 0, 60 at frame 59;
//  - a timecode generator in the project's base, offset by 1790 frames, so
//    the minute boundary and its skipped frame numbers fall inside the
//    sample (00:00:59;20 at frame 0, 00:01:01;21 at frame 59, where a
//    non-drop count would show 00:01:01;19);
//  - a time and date generator in en_US, medium date, no time, cut to the
//    day, running from 20 December 2026 to 59 days later (Dec 20, 2026 at
//    frame 0, Feb 17, 2027 at frame 59).
// Made here through the model so it can be made again
// (PLEXA_UPDATE_SAMPLES=1 writes it into samples/text), then frames 0 and
// 59 rendered by `plexa render` on GL and on the processor.
//
// Each frame is first held to what the test works out itself: the strings
// from the drop-frame rule (KWTimecode) and from ICU (TSNumberFormatter,
// TSDateFormatter) called directly, and the ink of every glyph at the place the layout
// reports for it at that frame, its FreeType outline rasterised by FreeType
// (FT_Outline_Render). GL, the processor and the golden images
// (tests/data/Letterloom/text-generators-normal-*.png, PLEXA_UPDATE_GOLDEN=1
// writes them from the GL render) agree.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWTimecode.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelTimecode.h>
#include <typeset/TSDateFormatter.h>
#include <typeset/TSLocale.h>
#include <typeset/TSNumberFormatter.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace textgeneratorssample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr double kSize = 36.0;
constexpr int kFrames = 60;
constexpr int kShownFrames[] = {0, 59};
constexpr int kTimecodeOffset = 1790;
constexpr double kCounterY = 100.0;
constexpr double kTimecodeY = 20.0;
constexpr double kDateY = -80.0;
/// 2026-12-20 12:00 in Los Angeles (20:00 UTC), in seconds since 2001.
constexpr double kStart = 1797796800.0 - TSDateFormatter::kReferenceDateSince1970;
constexpr double kDays = 59.0;

CMTime frameTime(int n) { return CMTimeMake(1001LL * n, 30000); }

/// The ink (0–1) of a render at a pixel (x right, y down): its excess over
/// the grey in linear light, as a share of white's.
double inkAt(const Picture& p, int x, int y)
{
    const double grey = toLinear(kGrey);
    return std::clamp((toLinear(p.at(x, y, 1) / 255.0) - grey) / (1.0 - grey), 0.0, 1.0);
}

using Coverage = std::vector<double>;

/// What lies under the ink at each pixel: the grey (0), the timecode's
/// black background box (1), or a pixel the box's edge cuts (2, left out of
/// the comparison: the box's edge is the renderer's to smooth).
using Under = std::vector<int>;

void spans(int y, int count, const FT_Span* span, void* user)
{
    auto* c = static_cast<Coverage*>(user);
    const int row = kHeight - 1 - y; // FreeType's rows count up from the bottom
    if (row < 0 || row >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = span[i].x; x < span[i].x + span[i].len; ++x)
            if (x >= 0 && x < kWidth) {
                double& v = (*c)[static_cast<std::size_t>(row) * kWidth + x];
                v = std::min(1.0, v + span[i].coverage / 255.0);
            }
}

/// Holds a render's ink to the reference's: every pixel within 2/255 of the
/// reference but for at most 0.2 % up to 16/255 (glyph edges).
::testing::AssertionResult meets(const Picture& p, const Coverage& want, const Under& under)
{
    if (p.width != kWidth || p.height != kHeight)
        return ::testing::AssertionFailure() << "a " << p.width << " × " << p.height << " frame";
    std::size_t beyond = 0;
    double worst = 0.0, got = 0.0, wanted = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            if (under[i] == 2)
                continue;
            const double base = under[i] == 1 ? 0.0 : toLinear(kGrey);
            const double w = want[i];
            const double value = 255.0 * toSRGB(base + w * (1.0 - base));
            const double d = std::abs(value - p.at(x, y, 1));
            worst = std::max(worst, d);
            beyond += d > 2.5;
            if (under[i] == 0)
                got += inkAt(p, x, y), wanted += w;
        }
    const double share = static_cast<double>(beyond) / (kWidth * kHeight);
    if (worst <= 16.5 && share <= 0.002)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << worst << "/255, " << share * 100
                                         << " % of the pixels beyond 2/255; ink " << got << " against " << wanted;
}

/// The timecode the drop-frame rule gives frame n of the sample.
std::string expectedTimecode(int n)
{
    return KWTimecode::getTimecode(kTimecodeOffset + n, KWTimecodeMode::thirtyDropFrame());
}

/// The date ICU gives frame n: the moment run from Start to End, cut to
/// midnight of its day in Los Angeles, as en_US's medium date.
std::string expectedDate(int n)
{
    const double moment = kStart + kDays * 86400.0 * n / (kFrames - 1);
    const std::string zone = "America/Los_Angeles";
    auto day = TSDateFormatter::calendarDate(moment, zone);
    if (!day)
        return "?";
    day->hour = day->minute = day->second = 0;
    const auto midnight = TSDateFormatter::dateFromCalendarDate(*day, zone);
    TSDateFormatter f;
    f.setLocaleID("en_US");
    f.setTimeZoneID("UTC");
    f.setDateStyle(2);
    f.setTimeStyle(0);
    return midnight ? f.stringFromDate(*midnight) : "?";
}

/// The count ICU gives frame n: from the first frame number F (1) to the
/// frame count N, each whole number for an equal share of the frames
/// (0.9999 added to the larger end, rounded down), in en_US.
std::string expectedCount(int n)
{
    const double start = 1.0, end = kFrames + 0.9999;
    const double v = start + (end - start) * n / (kFrames - 1);
    TSNumberFormatter f;
    f.setLocale(TSLocale::make("en_US"));
    f.setMaximumFractionDigits(0);
    f.setMinimumFractionDigits(0);
    f.setRoundingMode(TSNumberFormatter::kRoundFloor);
    return KWString(f.stringFromNumber(v)).toUTF8();
}

class TextGeneratorsSampleTest : public txtest::TextLayerFixture {
protected:
    TextGeneratorsSampleTest() { TSDateFormatter::setDefaultTimeZoneID("UTC"); }
    ~TextGeneratorsSampleTest() override { TSDateFormatter::setDefaultTimeZoneID(""); }

    static std::string samplePath() { return repoPath("samples/text/generators.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/text-generators-normal-" + std::to_string(frame) + ".png");
    }

    template <class Generator>
    static Generator* add(QVScene& scene, const KWUUID& factoryID, const char* name, double y)
    {
        auto* g = dynamic_cast<Generator*>(theApp->createSceneNode(factoryID, KWString(name), 0));
        EXPECT_NE(g, nullptr);
        if (!g)
            return nullptr;
        scene.addNode(g, KWString(name), 0, false, nullptr);
        const std::shared_ptr<TXTextStyle> style = g->getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(kSize);
        g->getPositionChannel().getY().setValue(kCMTimeZero, y, false);
        return g;
    }

    /// The sample as the model writes it once it has been read.
    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(29.97, true);
        const KWTimeRange all(kCMTimeZero, frameTime(kFrames));
        scene->setTimeRange(all);
        scene->setPlayRange(all);

        auto* counter = add<TXNumberGenerator>(*scene, TXNumberGenerator::kFactoryID, "Counter", kCounterY);
        auto* timecode = add<TXTimecodeGenerator>(*scene, TXTimecodeGenerator::kFactoryID, "Timecode", kTimecodeY);
        auto* date = add<TXTimeDateGenerator>(*scene, TXTimeDateGenerator::kFactoryID, "Date", kDateY);
        if (!counter || !timecode || !date)
            return {};
        // The counter as a new one counts: the frames of its extent, from the
        // first frame number on.
        counter->setLocale(TSLocale::make("en_US"));
        counter->setAlignmentAtCursor(1, true);
        timecode->getOffsetChannel()->setValue(kCMTimeZero, kTimecodeOffset, false);
        date->setLocale(TSLocale::make("en_US"));
        date->setAlignmentAtCursor(1, true);
        date->getAnimateChannel()->setValue(kCMTimeZero, 1, false);
        // Fixed moments (and defaults), so the file is the same on every make.
        const double end = kStart + kDays * 86400.0;
        for (auto [channel, value] : {std::pair{date->getValueChannel(), kStart}, std::pair{date->getStartChannel(), kStart},
                                      std::pair{date->getEndChannel(), end}}) {
            channel->setDefaultValue(value);
            channel->setValue(kCMTimeZero, value, false);
        }
        date->getDateStyleChannel()->setValue(kCMTimeZero, 2, false);
        date->getTimeStyleChannel()->setValue(kCMTimeZero, 0, false);
        date->getUnitsChannel()->setValue(kCMTimeZero, 3, false);
        return save(read(save(document)));
    }

    /// The sample's generators, read from the committed file.
    struct Layers {
        TXNumberGenerator* counter = nullptr;
        TXTimecodeGenerator* timecode = nullptr;
        TXTimeDateGenerator* date = nullptr;
    };
    Layers readSample()
    {
        QVDocument& document = read(readText(samplePath()));
        Layers out;
        QVScene* scene = document.getScene();
        for (auto it = scene->begin_t<TXNumberGenerator>(); it != scene->end_t<TXNumberGenerator>(); ++it)
            out.counter = *it;
        for (auto it = scene->begin_t<TXTimecodeGenerator>(); it != scene->end_t<TXTimecodeGenerator>(); ++it)
            out.timecode = *it;
        for (auto it = scene->begin_t<TXTimeDateGenerator>(); it != scene->end_t<TXTimeDateGenerator>(); ++it)
            out.date = *it;
        return out;
    }

    Picture render(bool cpu, int frame, std::string* errors)
    {
        const std::string out =
            _folder + std::string("/generators-") + (cpu ? "cpu-" : "gl-") + std::to_string(frame) + ".png";
        // The date shows in the process's zone: pin it, as the test pins its own.
        const std::string command = std::string("TZ=UTC '") + PLEXA_PROGRAM + "' render '" + samplePath() +
                                    "' --frames " + std::to_string(frame) + " --overwrite --quality normal" +
                                    (cpu ? " --cpu" : " --gl") + " -o '" + out + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(out);
    }

    /// The generators' glyphs at a frame, where the layout places them,
    /// rasterised by FreeType.
    static Coverage laidOut(const std::vector<TXTextGenerator*>& layers, int frame, Under& under,
                            std::string& problem)
    {
        Coverage coverage(static_cast<std::size_t>(kWidth) * kHeight, 0.0);
        under.assign(coverage.size(), 0);
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        const double seconds = CMTimeGetSeconds(frameTime(frame));
        for (TXTextGenerator* layer : layers) {
            layer->prepareForRender(QVRenderState(frameTime(frame)));
            QVTextLayoutDescription layout;
            const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
            if (!describe || !describe(*layer, seconds, true, layout)) {
                problem = "no layout";
                break;
            }
            const double originX = kWidth / 2.0 + layer->getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
            const double originY = kHeight / 2.0 + layer->getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
            if (layer->showBackgroundRect()) {
                // The box is the layer's original bounds (y up, from the layer's origin).
                KWRect<double> box;
                layer->getOriginalBounds(box, QVRenderState(frameTime(frame)));
                const double left = originX + box.x, right = left + box.width;
                const double top = kHeight - (originY + box.y + box.height), bottom = top + box.height;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const bool inside = x >= left && x + 1 <= right && y >= top && y + 1 <= bottom;
                        const bool touched = x + 1 > left && x < right && y + 1 > top && y < bottom;
                        int& u = under[static_cast<std::size_t>(y) * kWidth + x];
                        u = inside ? 1 : touched ? 2 : u;
                    }
            }
            const std::u16string text = layer->getString().utf16();
            for (const QVTextLayoutDescription::Glyph& g : layout.glyphs) {
                const char16_t c = g.charIndex < text.size() ? text[g.charIndex] : u' ';
                if (c == u' ')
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
                                     std::lround((originY + g.y) * 64));
                FT_Raster_Params params{};
                params.source = &face->glyph->outline;
                params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
                params.gray_spans = &spans;
                params.user = &coverage;
                params.clip_box = {0, 0, kWidth, kHeight};
                EXPECT_EQ(FT_Outline_Render(library, &face->glyph->outline, &params), 0);
                FT_Done_Face(face);
            }
        }
        FT_Done_FreeType(library);
        return coverage;
    }
};

TEST_F(TextGeneratorsSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextGeneratorsSampleTest, TheGeneratedStringsAreTheDropFrameRulesAndICUs)
{
    // The rule and ICU called directly, against the texts they are known to give.
    EXPECT_EQ(expectedTimecode(0), "00:00:59;20");
    EXPECT_EQ(expectedTimecode(59), "00:01:01;21") << "frame numbers 00 and 01 of the minute are skipped";
    EXPECT_EQ(expectedCount(0), "1");
    EXPECT_EQ(expectedCount(30), "31");
    EXPECT_EQ(expectedCount(59), "60");
    EXPECT_EQ(expectedDate(0), "Dec 20, 2026");
    EXPECT_EQ(expectedDate(59), "Feb 17, 2027");
    const Layers layers = readSample();
    ASSERT_NE(layers.counter, nullptr);
    ASSERT_NE(layers.timecode, nullptr);
    ASSERT_NE(layers.date, nullptr);
    for (const int frame : {0, 1, 10, 30, 58, 59}) {
        layers.counter->prepareForRender(QVRenderState(frameTime(frame)));
        EXPECT_EQ(layers.counter->getString().toUTF8(), expectedCount(frame)) << frame;
        layers.timecode->prepareForRender(QVRenderState(frameTime(frame)));
        layers.date->prepareForRender(QVRenderState(frameTime(frame)));
        EXPECT_EQ(layers.timecode->getString().toUTF8(), expectedTimecode(frame)) << frame;
        EXPECT_EQ(layers.date->getString().toUTF8(), expectedDate(frame)) << frame;
    }
}

TEST_F(TextGeneratorsSampleTest, FramesMatchTheFreeTypeReferenceTheGoldenAndEachOther)
{
    const Layers layers = readSample();
    ASSERT_NE(layers.counter, nullptr);
    ASSERT_NE(layers.timecode, nullptr);
    ASSERT_NE(layers.date, nullptr);
    for (const int frame : kShownFrames) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::string problem;
        Under under;
        const Coverage want = laidOut({layers.counter, layers.timecode, layers.date}, frame, under, problem);
        ASSERT_GT(std::count(under.begin(), under.end(), 1), 1000) << "the timecode's box";
        ASSERT_TRUE(problem.empty()) << problem;
        ASSERT_EQ(layers.timecode->getString().toUTF8(), expectedTimecode(frame));
        std::string errors;
        const Picture gl = render(false, frame, &errors);
        const Picture cpu = render(true, frame, &errors);
        ASSERT_EQ(gl.width, kWidth);
        ASSERT_EQ(cpu.width, kWidth);
        EXPECT_TRUE(meets(gl, want, under)) << "GL against the reference";
        EXPECT_TRUE(meets(cpu, want, under)) << "CPU against the reference";
        EXPECT_TRUE(agree(gl, cpu, 16, 0.002)) << "GL against CPU";
        const std::string golden = goldenPath(frame);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/generators-gl-" + std::to_string(frame) + ".png", golden,
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(golden);
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl, committed, 16, 0.002)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu, committed, 16, 0.002)) << "CPU against the golden";
    }
}

// A frame's time printed in seconds (59 frames at 29.97 is 1.968633...)
// describes that frame, not the one before it that the rounded seconds
// would fall in: the drop-frame timecode shows ;21, not ;20.
TEST_F(TextGeneratorsSampleTest, ADescriptionAtAFramesPrintedSecondsShowsThatFrame)
{
    const Layers layers = readSample();
    ASSERT_NE(layers.timecode, nullptr);
    const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
    ASSERT_TRUE(describe);
    for (const double seconds : {1.968633, CMTimeGetSeconds(frameTime(59))}) {
        QVTextLayoutDescription layout;
        ASSERT_TRUE(describe(*layers.timecode, seconds, false, layout)) << seconds;
        EXPECT_EQ(layout.string, expectedTimecode(59)) << seconds;
    }
    // Halfway between frames the seconds name the earlier frame.
    QVTextLayoutDescription layout;
    ASSERT_TRUE(describe(*layers.timecode, CMTimeGetSeconds(frameTime(59)) - 0.5 / 29.97, false, layout));
    EXPECT_EQ(layout.string, expectedTimecode(58));
}

} // namespace textgeneratorssample_test
