/*
 * Drives the preview player on a clock moved by hand and reads off what it shows, decodes and
 * sounds. The fixture writes a four-frame sequence whose red value tells which frame is on screen,
 * so a test can advance the loop by a number of tick intervals and name the frame it expects. The
 * loop is installed before a player is made and taken out after the players, which are locals of
 * the tests, are gone. Sound takes another path: a clip with a constant level feeds the player's
 * mixer, the test advances the output device itself, and an observer on the mixer keeps the
 * highest sample.
 */
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVMovieViewToo.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <footloom/FLAudioDescription.h>
#include <footloom/FLAudioRequest.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <runtime/ManualLoop.h>
#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Four frames of a numbered sequence, frame n red n × 40.
class QVPreviewPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        for (int n = 1; n <= 4; ++n) {
            KWBitmap bitmap(4, 3, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    // The frames get red 40, 80, 120 and 160, so a shown red divided by 40 is the
                    // frame number. PNG loses nothing, which allows exact comparison.
                    const unsigned char px[4] = {static_cast<unsigned char>(n * 40), 0, 0, 255};
                    std::memcpy(bitmap.getRowAddress(y) + 4 * x, px, 4);
                }
            KWImageIO::writePNG(bitmap, KWURL(KWString(temp / ("shot" + std::to_string(n) + ".png"))));
        }
        // The bracketed range names the four files as one clip.
        sequence = KWURL(KWString(temp / "shot[1-4].png"));
    }
    void TearDown() override { rt::MainLoop::install(nullptr); }

    int shownRed(const QVPreviewPlayer& player) const
    {
        const ui::Image& image = player.currentImage();
        // The first byte is the red of the first pixel. An empty player answers -1, which no byte
        // value can equal.
        return image.isNull() ? -1 : static_cast<int>(image.data()[0]);
    }

    rt::ManualLoop loop;
    rt::test::TempFolder temp;
    KWURL sequence;
};

TEST_F(QVPreviewPlayerTest, ASequencePlaysFrameByFrameOnTheLoopsClockAndStopsAtItsEnd)
{
    QVMovieViewToo player(ui::Rect(0, 0, 40, 30));
    int rateChanges = 0;
    player.setRateObserver([&](QVPreviewPlayer&) { ++rateChanges; });
    ASSERT_TRUE(player.setURL(sequence)) << player.lastError();
    // Opening the media already shows the first frame, before play is called.
    EXPECT_EQ(shownRed(player), 40);
    EXPECT_FALSE(player.isPlaying());
    const double step = player.tickInterval();
    ASSERT_GT(step, 0);
    EXPECT_NEAR(CMTimeGetSeconds(player.duration()), 4 * step, 1e-6);

    player.play();
    EXPECT_EQ(player.rate(), 1.0);
    EXPECT_EQ(rateChanges, 1);
    // Frame 1 is on screen at time 0, so the first step brings frame 2 and after three steps frame
    // 4 with red 160 is shown.
    for (int frame = 2; frame <= 4; ++frame) {
        loop.advance(step);
        EXPECT_EQ(shownRed(player), frame * 40) << frame;
    }
    // Past the end: the last frame stays, the time stands at the duration.
    loop.advance(step);
    EXPECT_FALSE(player.isPlaying());
    // One change came from play and the second from stopping by itself at the end.
    EXPECT_EQ(rateChanges, 2);
    EXPECT_TRUE(player.isAtEnd());
    EXPECT_EQ(shownRed(player), 160);
    // Frame 4 begins at 3 steps, but the time moves on to the full duration of 4.
    EXPECT_NEAR(CMTimeGetSeconds(player.currentTime()), 4 * step, 1e-6);
    const std::uint64_t decoded = player.framesDecoded();
    loop.advance(10 * step);
    // Ten more steps decode nothing, so the player does no work once it has stopped.
    EXPECT_EQ(player.framesDecoded(), decoded);

    // Play at the end starts again from the beginning.
    player.play();
    // The first frame is back before the loop moves again, so the rewind happens within play.
    EXPECT_EQ(shownRed(player), 40);
    EXPECT_NEAR(CMTimeGetSeconds(player.currentTime()), 0, 1e-6);
}

TEST_F(QVPreviewPlayerTest, PauseSeekAndLoop)
{
    QVMovieViewToo player;
    ASSERT_TRUE(player.setURL(sequence));
    const double step = player.tickInterval();
    player.play();
    loop.advance(2 * step);
    player.pause();
    // Two steps from frame 1 lead to frame 3, whose red is 3 × 40 = 120.
    EXPECT_EQ(shownRed(player), 120);
    loop.advance(5 * step);
    EXPECT_EQ(shownRed(player), 120);
    EXPECT_NEAR(CMTimeGetSeconds(player.currentTime()), 2 * step, 1e-6);

    player.seekToStart();
    // A seek while paused changes the picture at once and leaves the player paused.
    EXPECT_EQ(shownRed(player), 40);
    EXPECT_FALSE(player.isPlaying());

    // Looping wraps to the first frame and plays on.
    player.setLoops(true);
    player.play();
    loop.advance(4 * step);
    EXPECT_TRUE(player.isPlaying());
    // Four steps reach the duration, which when looping is time 0 again, so frame 1 is shown and
    // not frame 4.
    EXPECT_EQ(shownRed(player), 40);
    loop.advance(step);
    EXPECT_EQ(shownRed(player), 80);
    // Seeking while playing goes on from the new time.
    player.seekToStart();
    EXPECT_EQ(shownRed(player), 40);
    loop.advance(2 * step);
    EXPECT_EQ(shownRed(player), 120);
}

TEST_F(QVPreviewPlayerTest, MediaThatCannotBeReadLeavesAnEmptyPlayerThatNeverPlays)
{
    QVMovieViewToo player;
    // A good sequence is loaded first, so the failures below must also clear the clip and the
    // picture that were there before.
    ASSERT_TRUE(player.setURL(sequence));
    temp.mkdir("folder");
    temp.write("noise.mov", "not a movie");
    // Three ways to fail: a file that does not exist, one whose content is no movie, and a folder.
    for (const std::string& name : {std::string("missing.mov"), std::string("noise.mov"), std::string("folder")}) {
        EXPECT_FALSE(player.setURL(KWURL(KWString(temp / name)))) << name;
        EXPECT_FALSE(player.lastError().empty()) << name;
        EXPECT_FALSE(player.clip()) << name;
        EXPECT_TRUE(player.currentImage().isNull()) << name;
        player.play();
        EXPECT_FALSE(player.isPlaying()) << name;
    }
}

// A clip with one second of mono sound at a constant level.
class QVPreviewSoundClip : public FLTestClip {
public:
    QVPreviewSoundClip()
    {
        // Thirty frames of 1/30 s last as long as 44100 samples at 44100 a second, so picture and
        // sound end together.
        setVideo(4, 4, 30, CMTimeMake(1, 30));
        AudioTrack track;
        track.channels = {AudioChannel{"Mono", 0}};
        track.sampleRate = 44100;
        track.sampleCount = 44100;
        setAudioTracks({track});
    }
    std::int32_t getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest&,
                          std::vector<std::vector<float>>& buffers) override
    {
        // A request that runs over the end is cut short: 2048 samples from 44000 give 100. One
        // that starts at or past the end gives an empty buffer and still succeeds, and the
        // comparison below keeps the unsigned difference from wrapping round.
        const std::uint64_t end = std::min<std::uint64_t>(44100, first + count);
        buffers.assign(1, std::vector<float>(first < end ? end - first : 0, 0.25f));
        return kFLNoErr;
    }
};

void QVPreviewPlayerTestPeak(void* ref, double, std::uint32_t channels, std::uint32_t frames,
                             const float* const* buffers, std::uint32_t)
{
    // The reference is the caller's float. It can only grow here, so the caller has to set it back
    // to 0 before a new measurement.
    auto* peak = static_cast<float*>(ref);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t f = 0; f < frames; ++f)
            *peak = std::max(*peak, std::fabs(buffers[c][f]));
}

TEST_F(QVPreviewPlayerTest, TheTwoDefaultMoviesOpenAndPlayThroughTheMovieReader)
{
    struct Case {
        bool filter;
        int frames;
        double width;
    };
    for (const Case c : {Case{true, 15, 128}, Case{false, 30, 160}}) {
        const std::optional<std::string> path = QVLibraryEntry::defaultPreviewMoviePath(c.filter);
        ASSERT_TRUE(path) << "the framework bundle lacks a default movie";
        QVMovieViewToo player;
        ASSERT_TRUE(player.setURL(KWURL(KWString(*path)))) << player.lastError();
        const double step = player.tickInterval();
        EXPECT_NEAR(CMTimeGetSeconds(player.duration()), c.frames * step, 1e-6) << *path;
        EXPECT_EQ(player.currentImage().size().width, c.width) << *path;
        player.play();
        loop.advance(3 * step);
        // One frame was decoded on opening and one for each of the three steps, so no frame is
        // decoded twice or ahead of time.
        EXPECT_EQ(player.framesDecoded(), 4u) << *path;
        // Together with the three steps before, this goes past the end of either movie.
        loop.advance(c.frames * step);
        EXPECT_FALSE(player.isPlaying()) << *path;
    }
}

TEST_F(QVPreviewPlayerTest, SoundPlaysThroughTheOutputAndMutingSilencesIt)
{
    // The device is chosen before the player is made. This one renders when the test advances it,
    // so no real output or waiting is involved.
    QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
    QVMovieViewToo player;
    ASSERT_TRUE(player.setClip(std::make_shared<QVPreviewSoundClip>()));
    ASSERT_TRUE(player.hasSound());
    QXModuleRef level = nullptr;
    // The observer sits on the overall level, where it hears the mix that goes out and not a
    // single source.
    ASSERT_EQ(QXMixerGetOverallLevelModule(player.soundMixer(), &level), kQXNoErr);
    QXCallbackRef observer = nullptr;
    ASSERT_EQ(QXCallbackMakeObserver(&QVPreviewPlayerTestPeak, &observer), kQXNoErr);
    float peak = 0;
    ASSERT_EQ(QXModuleAddAudioObserver(level, observer, &peak), kQXNoErr);

    struct Case {
        bool muted;
        bool playing;
        bool heard;
    };
    // The order matters because the cases share one player: the third shows that sound comes back
    // after muting, the last that pausing silences it without muting.
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        player.setMuted(c.muted);
        if (c.playing)
            player.play();
        else
            player.pause();
        EXPECT_EQ(player.isMuted(), c.muted);
        // Cleared after the state has been changed, so the peak covers just the samples of the
        // next advance.
        peak = 0;
        QXDeviceAdvance(player.soundDevice(), 2048);
        if (c.heard)
            EXPECT_NEAR(peak, 0.25f, 0.05f) << c.muted << c.playing;
        else
            EXPECT_EQ(peak, 0.0f) << c.muted << c.playing;
    }
    // The observer holds the address of a local and sits on a module of the player's mixer, so it
    // is removed while both exist, and freed after that.
    QXModuleRemoveAudioObserver(level, observer, &peak);
    QXCallbackFree(observer);
}

} // namespace
