// The media tab's file summary: durations, sizes and rates as text, and the
// fields of a still, a sound file, a file in a package and a missing file.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVFileSummaryController.h>

#include <footloom/FLTestClip.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace qvfilesummary_test {

class SoundOnlyClip : public FLTestClip {
public:
    SoundOnlyClip(const KWURL& url, double seconds) : FLTestClip(url), _seconds(seconds) {}
    CMTime getDuration() const override { return CMTimeMakeWithSeconds(_seconds, 48000); }

private:
    double _seconds;
};

class FileSummaryTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    std::string file(const std::string& name, std::uint64_t n)
    {
        const std::string path = folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path).close();
        std::filesystem::resize_file(path, n);
        return path;
    }
    QVFootage* footageAt(const char* name, const std::string& path)
    {
        QVFootage* footage = addFootage(name);
        footage->setURL(KWURL(KWString(path.c_str())));
        return footage;
    }
    /// The summary's fields by label key.
    std::map<std::string, std::string> summaryOf(QVFootage* footage)
    {
        QVChannelBase* folder = footage->getRootChannel()->getDescendant(QVFootage::kSummaryFolderID);
        EXPECT_NE(folder, nullptr);
        QVFileSummaryController summary(folder, &context);
        std::map<std::string, std::string> fields;
        for (const auto& [key, text] : summary.fields())
            fields[key] = text;
        EXPECT_EQ(fields.size(), 15u);
        return fields;
    }

    YNBuildContext context{false, KWString("test")};
};

TEST(QVFileSummaryText, DurationsSizesAndRates)
{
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
    EXPECT_EQ(QVFileSummaryController::dataRateAsString(0), "--");
    EXPECT_EQ(QVFileSummaryController::dataRateAsString(2048), "2.0 KB/s");
}

TEST_F(FileSummaryTest, AStillShowsItsSizeAndFileButNoRate)
{
    const std::string path = file("still.png", 1536);
    QVFootage* footage = footageAt("Still", path);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path.c_str())));
    clip->setVideo(720, 480, 1);
    footage->setClip(clip);
    auto fields = summaryOf(footage);
    EXPECT_EQ(fields["Media Info Name"], "still.png");
    const std::string kind = footage->getKindName().toUTF8();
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

} // namespace qvfilesummary_test
