/*
 * Checks a set of helpers: conversion between video frames and audio samples, clamping of sizes to
 * the texture limit, reading of whole files, corner order, clock and random values, PNG encoding
 * of bitmaps and the expansion of image sequences. The conversions are compared with worked
 * numbers and also run forward and back. Clamping depends on two replaceable hooks, one for the
 * limit and one for the alert, and on theApp, so its tests swap these and put the former values
 * back.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap_t.h>
#include <kernwell/KWColorSpaceCache.h>
#include <rasterine/Context.h>
#include <rasterine/RSInfo.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FrameCase {
    double frame;
    int fps;
    // When set, the real rate is fps / 1.001, so 30 means about 29.97 frames a second.
    bool rateFlag;
    float sampleRate;
    std::int64_t samples;
};

class QVUtilFrameToSample : public ::testing::TestWithParam<FrameCase> {};

TEST_P(QVUtilFrameToSample, GivesTheSamplePosition)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(QVSoundSampleFromFrameInt(c.frame, c.fps, c.rateFlag, c.sampleRate), c.samples)
        << "frame " << c.frame << " at " << c.fps << (c.rateFlag ? "/1.001" : "") << " fps, " << c.sampleRate;
}

// At 30/1.001 fps and 48 kHz a frame lasts 1601.6 samples, so frames 1 to 5 lie at 1602, 3203,
// 4805, 6406 and 8008. Whole cycles are added to the place within one: frame 7 is 8008 + 3203.
// Part frames are interpolated: 2.5 is 3203 + 1602 / 2 = 4004. Negative frames mirror positive
// ones. A table may differ from plain rounding: at 44.1 kHz a frame lasts 1471.47 samples, yet
// frame 101 adds 1472.
INSTANTIATE_TEST_SUITE_P(
    Cadences, QVUtilFrameToSample,
    ::testing::Values(
        // 30/1.001 fps at 48 kHz: the five-frame cycle of 8008 samples.
        FrameCase{1, 30, true, 48000, 1602}, FrameCase{5, 30, true, 48000, 8008},
        FrameCase{-1, 30, true, 48000, -1602}, FrameCase{2.5, 30, true, 48000, 4004},
        FrameCase{-2, 30, true, 48000, -3203}, FrameCase{-5, 30, true, 48000, -8008},
        FrameCase{7, 30, true, 48000, 8008 + 3203}, FrameCase{-6, 30, true, 48000, -(8008 + 1602)},
        // 24/1.001 fps at 48 kHz: every frame 2002 samples.
        FrameCase{1, 24, true, 48000, 2002}, FrameCase{10, 24, true, 48000, 20020},
        FrameCase{0.5, 24, true, 48000, 1001},
        // The other tables.
        FrameCase{15, 30, true, 32000, 16016}, FrameCase{2, 30, true, 32000, 2135},
        FrameCase{100, 30, true, 44100, 147147}, FrameCase{101, 30, true, 44100, 147147 + 1472},
        FrameCase{3, 30, true, 44100, 4415},
        // The plain formula.
        FrameCase{1, 25, false, 48000, 1920}, FrameCase{1, 30, true, 22050, 736},
        FrameCase{-1, 30, true, 22050, -736}, FrameCase{1, 30, false, 48000, 1600},
        FrameCase{1, 24, true, 44100, 1839}, // 1837.5 x 1.001 = 1839.3375
        FrameCase{0.5, 25, false, 3, 0},     // 0.06 rounds to 0
        FrameCase{2.5, 25, false, 10, 1},    // 1.0 exactly
        FrameCase{1.25, 25, false, 10, 1}), // 0.5 rounds away from zero
    [](const ::testing::TestParamInfo<FrameCase>& info) { return "case" + std::to_string(info.index); });

TEST(QVUtilFrameFromSample, CadenceAndPlainFormula)
{
    // Starts at a value that no expected offset has, so an output left unwritten would be noticed.
    double into = -1;
    // Sample 4004 lies between frame 2 at 3203 and frame 3 at 4805, 801 of 1602 samples in, which
    // gives 2.5 and the offset 801.
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(4004, 48000, 30, true, &into), 2.5);
    EXPECT_DOUBLE_EQ(into, 801);
    // One whole cycle of five frames and one frame more, with nothing left over.
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(8008 + 1602, 48000, 30, true, &into), 6.0);
    EXPECT_DOUBLE_EQ(into, 0);
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(3003, 48000, 24, true, &into), 1.5);
    EXPECT_DOUBLE_EQ(into, 1001);
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(-1602, 48000, 30, true, &into), -1.0);
    EXPECT_DOUBLE_EQ(into, 0);
    // The offset is optional and may be left out.
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(147147, 44100, 30, true), 100.0);

    // At 25 fps a frame lasts 1920 samples, so 2880 is one frame and 960 samples of the next.
    EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(2880, 48000, 25, false, &into), 1.5);
    EXPECT_NEAR(into, 960, 1e-9);
    // This rate follows the plain formula with 735.735 samples a frame. The rounded 736 therefore
    // comes back as about 1.0004, not as 1.
    EXPECT_NEAR(QVAudioFrameFromSample(736, 22050, 30, true), 736 / 1.001 * 30 / 22050, 1e-12);
    EXPECT_NEAR(QVAudioFrameFromSample(1103.6025, 22050, 30, true, &into), 1.5, 1e-12);
    EXPECT_NEAR(into, 0.5 * 735.735, 1e-9);
}

TEST(QVUtilFrameFromSample, RoundTripsThroughTheTables)
{
    // These rates have tables, so whole frames come back exactly, which the plain formula does not
    // promise. The range covers full cycles of 5, 15 and 100 frames on both sides of zero.
    for (float rate : {32000.0f, 44100.0f, 48000.0f})
        for (int frame = -120; frame <= 120; ++frame) {
            const auto sample = QVSoundSampleFromFrameInt(frame, 30, true, rate);
            EXPECT_DOUBLE_EQ(QVAudioFrameFromSample(static_cast<double>(sample), rate, 30, true), frame)
                << rate << " frame " << frame;
        }
}

// The last argument is the frame at which the span ends: one frame ending at 5 runs from frame 4
// to 5, one ending at 2 from frame 1 to 2. Three frames ending at 0 run from -4805 to 0.
TEST(QVUtilSampleSpan, FollowsTheCadenceOfWhereTheSpanLies)
{
    EXPECT_EQ(QVAudioSampleFromFrame(1, 30, true, 48000, 5), 1602);  // 8008 - 6406
    EXPECT_EQ(QVAudioSampleFromFrame(1, 30, true, 48000, 2), 1601);  // 3203 - 1602
    EXPECT_EQ(QVAudioSampleFromFrame(0, 30, true, 48000, 5), 0);
    EXPECT_EQ(QVAudioSampleFromFrame(3, 30, true, 48000, 0), 4805);
    EXPECT_EQ(QVAudioSampleFromFrame(2, 25, false, 48000, 10), 3840);
}

TEST(QVUtilTime, ConvertsTimescalesRoundingAwayFromZero)
{
    CMTime t = QVAudioSampleTimeFromFrameTime(CMTimeMake(1001, 30000), 48000.0f);
    EXPECT_EQ(t.timescale, 48000);
    EXPECT_EQ(t.value, 1602); // 1601.6
    t = QVAudioSampleTimeFromFrameTime(CMTimeMake(-1001, 30000), 48000.0f);
    EXPECT_EQ(t.value, -1602);
    // Rounding away from zero is not rounding to the nearest: anything past 1 becomes 2.
    t = QVAudioFrameTimeFromSampleTime(CMTimeMake(1601, 48000), 30);
    EXPECT_EQ(t.timescale, 30);
    EXPECT_EQ(t.value, 2); // 1.000625
}

/// Installs a fake limit and a recording alert; restores both and the
/// application object afterwards.
class QVUtilClamp : public ::testing::Test {
protected:
    struct Alert {
        std::string name;
        std::string message;
        bool flag;
        int bits;
        double limit;
    };

    void SetUp() override
    {
        _savedApp = theApp;
        // Without an application object alerts are not held back; a test that wants noUI sets its
        // own.
        theApp = nullptr;
        // A fixed limit keeps the expected sizes independent of the machine's graphics hardware.
        // The setter returns the former hook for TearDown.
        _savedQuery = QVSetMaxTextureSizeQuery([this](int bits) {
            queriedBits.push_back(bits);
            return 16384.0;
        });
        _savedAlert = QVSetTooLargeAlert([this](const KWString& name, const KWString& message, bool flag, int bits,
                                                double limit) {
            alerts.push_back({name.toUTF8(), message.toUTF8(), flag, bits, limit});
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must be replaced before it is destroyed.
        QVSetMaxTextureSizeQuery(_savedQuery);
        QVSetTooLargeAlert(_savedAlert);
        theApp = _savedApp;
    }

    std::vector<int> queriedBits;
    std::vector<Alert> alerts;

private:
    QVApplication* _savedApp = nullptr;
    QVMaxTextureSizeQuery _savedQuery;
    QVTooLargeAlert _savedAlert;
};

TEST(QVUtilClampGraphics, WithoutAQueryTheGraphicsLayerGivesTheLimit)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    const Rasterine::ContextPtr context = Rasterine::makeContext(); // the device limits are read
    const int limit = RSInfo::getMaxTextureSize(0, 32);
    ASSERT_GT(limit, 0);
    // An empty query takes the hook away, so the clamp has to get the limit from the graphics
    // layer. The ASSERT checks come before this line, so an early return leaves no hook changed.
    const QVMaxTextureSizeQuery savedQuery = QVSetMaxTextureSizeQuery({});
    int alerts = 0;
    const QVTooLargeAlert savedAlert =
        QVSetTooLargeAlert([&](const KWString&, const KWString&, bool, int, double) { ++alerts; });
    double w = limit + 100.0, h = 10;
    QVClampBoundsToMaxTextureSize("Wide", &w, &h, 32);
    EXPECT_EQ(w, double(limit));
    EXPECT_EQ(h, 10.0);
    EXPECT_EQ(alerts, 1);
    // There is no fixture to restore the hooks here, and the alert hook refers to a local counter.
    QVSetMaxTextureSizeQuery(savedQuery);
    QVSetTooLargeAlert(savedAlert);
}

TEST_F(QVUtilClamp, ClampsToTheLimitAndAlertsOnce)
{
    double w = 20000, h = 100;
    QVClampBoundsToMaxTextureSize("Big Image", &w, &h, 16);
    EXPECT_EQ(w, 16384);
    EXPECT_EQ(h, 100);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].name, "Big Image");
    EXPECT_EQ(alerts[0].message, QVLocalizedString("Object is too big message").toUTF8());
    EXPECT_FALSE(alerts[0].message.empty());
    EXPECT_TRUE(alerts[0].flag);
    EXPECT_EQ(alerts[0].bits, 16);
    EXPECT_EQ(alerts[0].limit, 16384);
    // The limit is asked for once per call, with the caller's bits, although two sides are
    // checked.
    EXPECT_EQ(queriedBits, std::vector<int>{16});

    w = 30000;
    h = 40000;
    QVClampBoundsToMaxTextureSize("Both", &w, &h, 8);
    EXPECT_EQ(w, 16384);
    EXPECT_EQ(h, 16384);
    EXPECT_EQ(alerts.size(), 2u); // one alert for both
}

TEST_F(QVUtilClamp, ZeroBecomesOneWithoutAlert)
{
    // A side equal to the limit is not too large, and raising 0 to 1 is not worth an alert.
    double w = 0, h = 16384;
    QVClampBoundsToMaxTextureSize("Thin", &w, &h, 8);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 16384);
    // Either side may be null. Here w, already 1 from the call above, is passed as the height and
    // stays as it is.
    QVClampBoundsToMaxTextureSize("Only height", nullptr, &w, 8);
    EXPECT_EQ(w, 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(QVUtilClamp, IntegerAndRectangleForms)
{
    // Both sides are corrected in one call, but only the 70000 gives cause for an alert.
    std::uint32_t w = 0, h = 70000;
    QVClampBoundsToMaxTextureSize("Ints", &w, &h, 32);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 16384u);
    EXPECT_EQ(alerts.size(), 1u);

    KWRect<double> r(5, 6, 17000, 0);
    QVClampBoundsToMaxTextureSize("Rect", &r, 8);
    // The origin stays at 5, 6; only the width and height are changed.
    EXPECT_EQ(r, KWRect<double>(5, 6, 16384, 1));
    EXPECT_EQ(alerts.size(), 2u);
    // A null rectangle is skipped without an alert, so the count stays at 2.
    QVClampBoundsToMaxTextureSize("None", static_cast<KWRect<double>*>(nullptr), 8);
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(QVUtilClamp, NoAlertWithoutUIAndDefaultAlertLogs)
{
    QVApplication app;
    app.noUI = true;
    theApp = &app;
    double w = 20000;
    // Without an interface only the alert is dropped; the size is still clamped.
    QVClampBoundsToMaxTextureSize("Quiet", &w, nullptr, 8);
    EXPECT_EQ(w, 16384);
    EXPECT_TRUE(alerts.empty());
    theApp = nullptr;

    // An empty function brings back the default alert, which writes the object's name to the log.
    QVSetTooLargeAlert({});
    rt::LogCapture capture;
    w = 20000;
    QVClampBoundsToMaxTextureSize("Logged Object", &w, nullptr, 8);
    EXPECT_TRUE(capture.contains("Logged Object"));
}

TEST(QVUtilFile, ReadsWholeFilesAndFailsCleanly)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("qvutil_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The length is given because the text holds a zero byte, at which the constructor would
    // otherwise stop: 17 characters, the zero and 9 more make 27.
    const std::string text = std::string("line one\nline two\0with zero", 27);
    {
        // The block closes both streams before the files are read; opening the second is enough to
        // create an empty file.
        std::ofstream out(dir / "full.txt", std::ios::binary);
        out << text;
        std::ofstream empty(dir / "empty.txt", std::ios::binary);
    }
    // The caller owns the returned array and frees it with delete[].
    std::unique_ptr<char[]> full(QVFileToString((dir / "full.txt").c_str()));
    ASSERT_TRUE(full);
    EXPECT_EQ(std::string(full.get(), text.size()), text);
    // A zero follows the last byte of the file. It cannot serve to find the length here, since the
    // text has a zero of its own.
    EXPECT_EQ(full[text.size()], '\0');

    std::unique_ptr<char[]> empty(QVFileToString((dir / "empty.txt").c_str()));
    ASSERT_TRUE(empty);
    // An empty file gives an empty string, while null is kept for failure.
    EXPECT_EQ(empty[0], '\0');

    EXPECT_EQ(QVFileToString((dir / "missing.txt").c_str()), nullptr);
    EXPECT_EQ(QVFileToString(dir.c_str()), nullptr); // a folder cannot be read as a file
    std::filesystem::remove_all(dir);
}

TEST(QVUtilGeometry, CornersInOrder)
{
    float c[4][3];
    // The rectangle is given by origin and size, so the far corner is 1 + 10, 2 + 20. The corners
    // run around the edge from the origin, with z at 0.
    QVGetCornersFromBounds3d(KWRect<double>(1, 2, 10, 20), c);
    const float expected[4][3] = {{1, 2, 0}, {11, 2, 0}, {11, 22, 0}, {1, 22, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c[i][k], expected[i][k]) << i << "," << k;
    // This form takes the two x limits and then the two y limits, not an origin and a size.
    QVGetCornersFromBounds3d(-1.f, 3.f, -2.f, 5.f, c);
    const float expected2[4][3] = {{-1, -2, 0}, {3, -2, 0}, {3, 5, 0}, {-1, 5, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c[i][k], expected2[i][k]) << i << "," << k;
}

TEST(QVUtilClockAndRandom, BasicProperties)
{
    const double s1 = QVGetTimeInSeconds();
    const double s2 = QVGetTimeInSeconds();
    // Equal is allowed, since two reads may fall within one tick of the clock.
    EXPECT_GE(s2, s1);
    (void)QVGetTime();
    for (int i = 0; i < 1000; ++i) {
        const float r = QVRandomFloat(-2.0f, 3.0f);
        EXPECT_GE(r, -2.0f);
        EXPECT_LE(r, 3.0f);
    }
    // A range without width gives back its bound exactly.
    EXPECT_EQ(QVRandomFloat(4.0f, 4.0f), 4.0f);
}

TEST(QVUtilImage, BitmapBecomesAPNGOfTheSamePixels)
{
    auto bitmap = std::make_shared<KWBitmap_t<KWPixel4>>(4, 2, KWPixelFormat::kRGBA8,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // The red and green values tell every pixel apart, so swapped rows or columns would be
            // noticed. Alpha falls from 255 to 195, so color values changed by transparency would
            // be noticed as well.
            unsigned char* p = bitmap->getPixel<unsigned char>(x, y);
            p[0] = static_cast<unsigned char>(60 * x);
            p[1] = static_cast<unsigned char>(100 * y);
            p[2] = 7;
            p[3] = static_cast<unsigned char>(255 - 20 * x);
        }

    const QVEncodedImage image = CreateCGImageFromKWBitmap(bitmap);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelWidth, 4);
    EXPECT_EQ(image.pixelHeight, 2);
    EXPECT_EQ(image.width, 4.0);
    EXPECT_EQ(image.height, 2.0);
    const std::shared_ptr<KWBitmap> back = KWImageIO::decodePNG(image.png.data(), image.png.size());
    // The comparison below takes four bytes a pixel in this order, so a different order ends the
    // test here.
    ASSERT_EQ(back->getChannelOrder(), KWPixelFormat::kRGBA8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(back->getRowAddress(y)[x * 4 + c], bitmap->getPixel<unsigned char>(x, y)[c])
                    << x << "," << y << "," << c;

    // The scale changes only the nominal size: 4x2 pixels at 2.0 measure 2x1, with the same PNG
    // bytes.
    const QVEncodedImage retina = CreateNSImageFromKWBitmap(bitmap, 2.0);
    EXPECT_EQ(retina.pixelWidth, 4);
    EXPECT_EQ(retina.width, 2.0);
    EXPECT_EQ(retina.height, 1.0);
    EXPECT_EQ(retina.png, image.png);
}

TEST(QVUtilImage, NothingToConvertGivesANullImage)
{
    EXPECT_TRUE(CreateCGImageFromKWBitmap(nullptr).isNull());
    EXPECT_TRUE(CreateNSImageFromKWBitmap(nullptr, 2.0).isNull());
    // A bitmap of float pixels is not converted; the result is a null image with no size, not an
    // error thrown.
    auto floats = std::make_shared<KWBitmap_t<KWPixel4>>(2, 2, KWPixelFormat::kRGBAFloat,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    const QVEncodedImage image = CreateCGImageFromKWBitmap(floats);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(image.pixelWidth, 0);
}

} // namespace

TEST(QVUtilImageSequence, FramesOfASequenceAsFileURLs)
{
    // Both ends of the range belong to it, and the numbers keep their width: 009, 010 and 011.
    const KWURL sequence{KWString("/shots/take[009-011].png")};
    EXPECT_TRUE(QVIsImageSequenceURL(sequence));
    const auto frames = QVImageSequenceURLs(sequence);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[0].getPath().toUTF8(), "/shots/take009.png");
    EXPECT_EQ((*frames)[2].getPath().toUTF8(), "/shots/take011.png");

    // In the root folder the path keeps its single slash, and a range without leading zeros gives
    // none.
    const auto atRoot = QVImageSequenceURLs(KWURL(KWString("/take[1-2].png")));
    ASSERT_TRUE(atRoot.has_value());
    EXPECT_EQ((*atRoot)[1].getPath().toUTF8(), "/take2.png");

    // A name without a range gives no list at all, not a list of one frame.
    const KWURL still{KWString("/shots/take.png")};
    EXPECT_FALSE(QVIsImageSequenceURL(still));
    EXPECT_FALSE(QVImageSequenceURLs(still).has_value());
}
