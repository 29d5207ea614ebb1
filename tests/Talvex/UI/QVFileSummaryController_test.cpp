// The media tab's file summary: durations, sizes and rates as text, and the
// fields of a still, a sound file, a file in a package and a missing file;
// the inspector header's description lines of the same media.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>

#include <footloom/FLTestClip.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace qvfilesummary_test {

// A clip that gets its length from the given seconds, for media without a picture. The timescale
// of 48000 holds the tests' lengths without loss: 3725.04 seconds are 178,801,920 ticks.
class SoundOnlyClip : public FLTestClip {
public:
    SoundOnlyClip(const KWURL& url, double seconds) : FLTestClip(url), _seconds(seconds) {}
    CMTime getDuration() const override { return CMTimeMakeWithSeconds(_seconds, 48000); }

private:
    double _seconds;
};

class FileSummaryTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    // Makes a file of exactly n bytes without any media in it; what the tests need to know of
    // picture and sound comes from the clip they set. Parent directories are made too, so a name
    // such as "Shots.rtfd/frame0001.png" works, and a name used before is simply overwritten.
    std::string file(const std::string& name, std::uint64_t n)
    {
        const std::string path = folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path).close();
        std::filesystem::resize_file(path, n);
        return path;
    }
    // Sets the URL alone: the file need not exist, and the footage has no clip from here until the
    // test sets one.
    QVFootage* footageAt(const char* name, const std::string& path)
    {
        QVFootage* footage = addFootage(name);
        footage->setURL(KWURL(KWString(path.c_str())));
        return footage;
    }
    /// The summary's fields by label key.
    std::map<std::string, std::string> summaryOf(QVFootage* footage)
    {
        // This local hides the fixture's path string of the same name. The controller is built on
        // the summary folder below the footage's root channel, not on the root itself.
        QVChannelBase* folder = footage->getRootChannel()->getDescendant(QVFootage::kSummaryFolderID);
        EXPECT_NE(folder, nullptr);
        QVFileSummaryController summary(folder, &context);
        std::map<std::string, std::string> fields;
        for (const auto& [key, text] : summary.fields())
            fields[key] = text;
        // Equal keys would fall together in the map, so 15 entries also mean 15 different labels.
        // Callers look fields up with operator[], which yields an empty string for a key that is
        // not there, never "--".
        EXPECT_EQ(fields.size(), 15u);
        return fields;
    }

    YNBuildContext context{false, KWString("test")};
};

TEST(QVFileSummaryText, DurationsSizesAndRates)
{
    // The value is rounded to tenths before it is split into hours, minutes and seconds, so a
    // carry runs through all of them: 59.96 becomes 60.0 and shows as one minute, not as
    // "00:00:60.0", and 3599.95 seconds past 100 hours show as 101 hours.
    const struct {
        double seconds;
        const char* text;
    } durations[] = {
        {3725.04, "01:02:05.0"},
        {59.96, "00:01:00.0"},
        {0, "00:00:00.0"},
        // Hours in full: 100 hours are not 0.
        {360000, "100:00:00.0"},
        {360000 + 3599.95, "101:00:00.0"},
    };
    for (const auto& d : durations)
        EXPECT_EQ(QVFileSummaryController::secondsToHHMMSS(d.seconds), d.text) << d.seconds;

    // Units step by 1024 and gain a decimal each time: none for KB, one for MB, two for GB, three
    // for TB. Digits beyond that are cut, not rounded: 1536 bytes are 1.5 KB and show as "1 KB",
    // and 3.456 GB shows as "3.45 GB".
    const struct {
        double bytes;
        const char* text;
    } sizes[] = {
        {1023, "1023 bytes"},
        {1536, "1 KB"},
        {1572864, "1.5 MB"},
        {3.456 * 1073741824.0, "3.45 GB"},
        {2.0 * 1099511627776.0, "2.000 TB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(QVFileSummaryController::fileSizeAsString(s.bytes), s.text) << s.bytes;
    // A rate of zero counts as unknown and shows dashes. Unlike a size, a rate in KB keeps one
    // decimal.
    EXPECT_EQ(QVFileSummaryController::dataRateAsString(0), "--");
    EXPECT_EQ(QVFileSummaryController::dataRateAsString(2048), "2.0 KB/s");
}

TEST_F(FileSummaryTest, AStillShowsItsSizeAndFileButNoRate)
{
    const std::string path = file("still.png", 1536);
    QVFootage* footage = footageAt("Still", path);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path.c_str())));
    // One frame is what makes this clip a still, and so its frame rate below is "--".
    clip->setVideo(720, 480, 1);
    footage->setClip(clip);
    auto fields = summaryOf(footage);
    EXPECT_EQ(fields["Media Info Name"], "still.png");
    const std::string kind = footage->getKindName().toUTF8();
    // The kind name may be empty, and the field then shows dashes as any unknown value does.
    EXPECT_EQ(fields["Media Info Format"], kind.empty() ? "--" : kind);
    EXPECT_EQ(fields["Media Info Frame Rate"], "--");
    EXPECT_EQ(fields["Media Info Frame Size"], "720 x 480");
    EXPECT_EQ(fields["Media Info Sample Rate"], "--");
    EXPECT_EQ(fields["Media Info File Size"], "1 KB");
    EXPECT_EQ(fields["Media Info Location"], path);
    EXPECT_NE(fields["Media Info Modified"], "--");
}

TEST_F(FileSummaryTest, AMovieShowsItsRateAndASoundFileItsLengthAndSound)
{
    const std::string movie = file("shot.mov", 100);
    QVFootage* shot = footageAt("Shot", movie);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(movie.c_str())));
    // 150 frames of 1/25 second each: the rate shown is the inverse of the frame duration, 25 fps,
    // and the clip runs for 6 seconds.
    clip->setVideo(1920, 1080, 150, CMTimeMake(1, 25));
    shot->setClip(clip);
    auto fields = summaryOf(shot);
    EXPECT_EQ(fields["Media Info Frame Rate"], "25 fps");
    EXPECT_NE(fields["Media Info Duration"], "--");

    const std::string path = file("voice.wav", 1023);
    auto sound = std::make_shared<SoundOnlyClip>(KWURL(KWString(path.c_str())), 3725.04);
    QVFootage* voice = footageAt("Voice", path);
    FLTestClip::AudioTrack track;
    track.channels.resize(2);
    track.sampleRate = 48000;
    track.bytesPerSample = 2;
    // The track's sample count agrees with the length the clip reports, so the expected duration
    // is the same whichever of the two it is taken from.
    track.sampleCount = static_cast<std::uint64_t>(3725.04 * 48000);
    sound->setAudioTracks({track});
    voice->setClip(sound);
    fields = summaryOf(voice);
    EXPECT_EQ(fields["Media Info Duration"], "01:02:05.0");
    EXPECT_EQ(fields["Media Info Sample Rate"], "48.00 kHz");
    EXPECT_EQ(fields["Media Info Frame Rate"], "--");
    EXPECT_EQ(fields["Media Info Frame Size"], "--");
    EXPECT_EQ(fields["Media Info Codec"], "--");
    EXPECT_EQ(fields["Media Info File Size"], "1023 bytes");
}

TEST_F(FileSummaryTest, AFileInAPackageIsNamedAndLocatedByThePackage)
{
    // The file lies inside Shots.rtfd, a directory that counts as a package, so both name and
    // location stop at that directory and leave out frame0001.png.
    const std::string path = file("Shots.rtfd/frame0001.png", 100);
    QVFootage* footage = footageAt("Packaged", path);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path.c_str())));
    clip->setVideo(10, 10, 1);
    footage->setClip(clip);
    auto fields = summaryOf(footage);
    EXPECT_EQ(fields["Media Info Name"], "Shots.rtfd");
    EXPECT_EQ(fields["Media Info Location"], folder + "/Shots.rtfd");
}

TEST_F(FileSummaryTest, AMissingFileTellsItsNameAndPlaceOnly)
{
    QVFootage* footage = footageAt("Gone", folder + "/gone.mov");
    // Checked first, because dashes for a file that was found would prove nothing about a missing
    // one.
    ASSERT_TRUE(footage->getIsFileMissing());
    auto fields = summaryOf(footage);
    for (const char* key : {"Media Info Format", "Media Info Codec", "Media Info Depth", "Media Info Color Space",
                            "Media Info Duration", "Media Info Frame Rate", "Media Info Sample Rate",
                            "Media Info Sample Size", "Media Info Audio Format", "Media Info File Size",
                            "Media Info Created", "Media Info Modified"})
        EXPECT_EQ(fields[key], "--") << key;
    EXPECT_FALSE(fields["Media Info Name"].empty());
    EXPECT_NE(fields["Media Info Name"], "--");
}

TEST_F(FileSummaryTest, TheInspectorHeaderDescribesAStillAMovieAndASound)
{
    // Expected texts go through the same localized lookup as the header, so the comparisons do not
    // depend on the language in use.
    auto text = [](const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); };
    using P = QVInspectorPreviewModule;
    // A still: its size, but one frame and no sound give no duration line.
    const std::string stillPath = file("still.png", 10);
    QVFootage* still = footageAt("Still", stillPath);
    auto stillClip = std::make_shared<FLTestClip>(KWURL(KWString(stillPath.c_str())));
    stillClip->setVideo(720, 480, 1);
    still->setClip(stillClip);
    EXPECT_EQ(P::getDescriptionLine1(*still), "still.png");
    EXPECT_EQ(P::getDescriptionLine2(*still), still->getKindName().toUTF8());
    EXPECT_EQ(P::getDescriptionLine3(*still), still->getDepthName().toUTF8());
    EXPECT_EQ(P::getDescriptionLine4(*still), "720 x 480");
    EXPECT_EQ(P::getDescriptionLine5(*still), "");

    // A movie: its frame count as a duration at its rate.
    const std::string moviePath = file("shot.mov", 10);
    QVFootage* shot = footageAt("Shot", moviePath);
    auto movieClip = std::make_shared<FLTestClip>(KWURL(KWString(moviePath.c_str())));
    movieClip->setVideo(1920, 1080, 150, CMTimeMake(1, 25));
    shot->setClip(movieClip);
    const std::string duration = P::getDescriptionLine5(*shot);
    // The line reads as frame count, " @ ", rate and unit. Position 0 for the separator would mean
    // that nothing stands before it, so the second check asks for some text there without fixing
    // its form.
    EXPECT_NE(duration.find(" @ 25 " + text("Media Info fps")), std::string::npos) << duration;
    EXPECT_NE(duration.rfind(" @ "), 0u) << "the frame count comes first: " << duration;

    // A sound: sample size, rate in kilohertz and length in seconds.
    struct Case {
        std::size_t channels;
        const char* key;
    };
    // The label depends on the channel count: one is mono, two are stereo, and six stand for the
    // multi-channel case.
    for (const Case c : {Case{1, "Media Info Sample Size Mono"}, Case{2, "Media Info Sample Size Stereo"},
                         Case{6, "Media Info Sample Size Multi-channel"}}) {
        const std::string path = file("voice.wav", 10);
        auto sound = std::make_shared<SoundOnlyClip>(KWURL(KWString(path.c_str())), 3.5);
        FLTestClip::AudioTrack track;
        track.channels.resize(c.channels);
        track.sampleRate = 44100;
        track.bytesPerSample = 3;
        track.sampleCount = static_cast<std::uint64_t>(3.5 * 44100);
        sound->setAudioTracks({track});
        QVFootage* voice = footageAt("Voice", path);
        voice->setClip(sound);
        char bits[128];
        // The localized text is itself the printf format, with a place for the number of bits, so
        // the expected line is made by filling 24 into it.
        std::snprintf(bits, sizeof bits, text(c.key).c_str(), 24);
        EXPECT_EQ(P::getDescriptionLine3(*voice), bits) << c.channels;
        EXPECT_EQ(P::getDescriptionLine4(*voice), "44.10 " + text("Media Info kHz"));
        EXPECT_EQ(P::getDescriptionLine5(*voice), "3.50 " + text("Media Info seconds"));
    }
}

} // namespace qvfilesummary_test
