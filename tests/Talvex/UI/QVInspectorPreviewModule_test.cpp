// The inspector header's description lines of a media item: the frame size
// and the duration of a picture, the sample size, rate and length of sound,
// and a one-frame picture that shows no duration unless it has sound.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>

#include <footloom/FLTestClip.h>
#include <widgetry/WGTextField.h>

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace inspectorpreview_test {

// Builds media items from in-memory clips and compares the preview module's description lines, and
// the header view itself, with expected strings. The fixture's item() makes each media item, while
// withUnit and sampleSize format the expected text through the same localized keys the checks
// name, so the comparisons do not depend on the language in use. The last test needs no document:
// it draws a still preview into a recording painter and checks the recorded marks in drawing
// order.
class PreviewLinesTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    // A zero width leaves out the video track and zero audioChannels leaves out the sound, so one
    // helper gives a picture, a sound file or both. The frame duration is fixed at 1/25 second: 50
    // frames last 2 seconds.
    QVFootage* item(const char* file, std::uint32_t width, std::uint32_t height, std::uint64_t frames,
                    std::uint32_t audioChannels, double sampleRate, std::uint64_t samples)
    {
        QVFootage* footage = addFootage(file);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString((folder + "/" + file).c_str())));
        if (width)
            clip->setVideo(width, height, frames, CMTimeMake(1, 25));
        if (audioChannels) {
            FLTestClip::AudioTrack track;
            // Only the number of channels matters here; the entries keep their default values.
            track.channels.resize(audioChannels);
            track.sampleRate = sampleRate;
            // Two bytes a sample are the 16 bits that the expected sample size strings name.
            track.bytesPerSample = 2;
            track.sampleCount = samples;
            clip->setAudioTracks({track});
        }
        footage->setClip(clip);
        return footage;
    }
    static std::string withUnit(double value, const char* key)
    {
        // Two decimals are always printed, so 44.1 becomes "44.10" before the unit.
        char text[128];
        std::snprintf(text, sizeof text, "%.2lf %s", value, QVLocalizedUTF8(key).c_str());
        return text;
    }
    static std::string sampleSize(const char* key, int bits)
    {
        char text[128];
        // The localized text is itself the format and bits its one argument, so the string under
        // each key has to carry a matching integer conversion.
        std::snprintf(text, sizeof text, QVLocalizedUTF8(key).c_str(), bits);
        return text;
    }
};

TEST_F(PreviewLinesTest, PicturesShowTheirSizeAndDurationAndSoundItsRateAndLength)
{
    using M = QVInspectorPreviewModule;
    struct Case {
        const char* what;
        QVFootage* footage;
        std::string depth, size, duration; ///< lines 3 to 5; "*" leaves the line unchecked
    };
    // Every row adds its footage to the same document while the array is built, before the first
    // check runs. Sample count over rate gives the lengths of the sound: 96000 / 48000 and 88200 /
    // 44100 are 2 seconds, 22050 / 22050 is 1.
    const Case cases[] = {
        {"a movie of 50 frames", item("clip.mov", 640, 360, 50, 0, 0, 0), "*", "640 x 360", "*"},
        {"a still without sound", item("still.png", 320, 200, 1, 0, 0, 0), "*", "320 x 200", ""},
        {"a still with sound", item("still-sound.mov", 320, 200, 1, 2, 48000, 96000), "*", "320 x 200",
         "seconds"},
        {"a stereo sound file", item("voice.wav", 0, 0, 0, 2, 44100, 88200),
         sampleSize("Media Info Sample Size Stereo", 16), withUnit(44.1, "Media Info kHz"),
         "seconds"},
        {"a mono sound file", item("mono.wav", 0, 0, 0, 1, 22050, 22050),
         sampleSize("Media Info Sample Size Mono", 16), withUnit(22.05, "Media Info kHz"),
         "seconds"},
        {"a six-channel sound file", item("surround.wav", 0, 0, 0, 6, 48000, 48000),
         sampleSize("Media Info Sample Size Multi-channel", 16), withUnit(48.0, "Media Info kHz"),
         "seconds"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.footage, nullptr) << c.what;
        EXPECT_EQ(M::getDescriptionLine1(*c.footage), c.footage->getShortFilename().toUTF8()) << c.what;
        EXPECT_EQ(M::getDescriptionLine2(*c.footage), c.footage->getKindName().toUTF8()) << c.what;
        if (c.depth != "*") {
            EXPECT_EQ(M::getDescriptionLine3(*c.footage), c.depth) << c.what;
        }
        EXPECT_EQ(M::getDescriptionLine4(*c.footage), c.size) << c.what;
        // "seconds" is a marker, not the expected text. The number is taken from the footage's own
        // duration, so this branch checks the formatting and the unit rather than the length.
        if (c.duration == "seconds") {
            EXPECT_EQ(M::getDescriptionLine5(*c.footage),
                      withUnit(CMTimeGetSeconds(c.footage->getDuration()), "Media Info seconds"))
                << c.what << ": the length in seconds";
        } else if (c.duration != "*") {
            EXPECT_EQ(M::getDescriptionLine5(*c.footage), c.duration) << c.what;
        }
    }
    // The movie's duration is its frame count at its frame rate.
    const std::string movie = M::getDescriptionLine5(*cases[0].footage);
    // Only the rate part is searched for; what stands before the " @ " is left open.
    EXPECT_NE(movie.find(" @ 25 " + QVLocalizedUTF8("Media Info fps")), std::string::npos) << movie;
}

TEST_F(PreviewLinesTest, AnAudioTrackGetsNoPictureAndNoName)
{
    QVAudioTrack* track = addTrack("Voice");
    ASSERT_NE(track, nullptr);
    QVInspectorPreviewModule header;
    ASSERT_NE(header.view(), nullptr);
    header.setPreviewNode(track, false);
    EXPECT_EQ(header.previewNode(), nullptr) << "audio tracks get no preview";
    EXPECT_FALSE(header.selectedObjectHasPlayablePreview());
    EXPECT_EQ(header.nameTextField()->stringValue(), QVLocalizedUTF8("Inspector Nothing Selected"));
    // A media item names itself with its description lines.
    QVFootage* still = item("still.png", 320, 200, 1, 0, 0, 0);
    // The same header that turned the track down now takes a still, so a refusal does not leave it
    // stuck in the empty state.
    header.setPreviewNode(still, false);
    EXPECT_EQ(header.nameTextField()->stringValue(), QVInspectorPreviewModule::getDescriptionLine1(*still));
}

// The still: the bounds stroked light grey first, the background filled
// unless the grey bezel is drawn or the flag is off, the picture centred.
TEST(QVSelectedObjectPreview, TheStillIsFramedFilledAndCentred)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    struct Case {
        const char* what;
        QVImagePreview::FrameStyle style;
        bool background, filled;
    };
    const Case cases[] = {
        {"photo frame with background", QVImagePreview::FrameStyle::photo, true, true},
        {"background off", QVImagePreview::FrameStyle::photo, false, false},
        {"grey bezel", QVImagePreview::FrameStyle::grayBezel, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVSelectedObjectPreview still(ui::Rect(0, 0, 60, 40));
        still.setImageFrameStyle(c.style);
        still.setShouldDrawBackground(c.background);
        still.setImage(ui::Image(20, 10), ui::Size{20, 10});
        plexa::test::RecordingPainter painter;
        still.draw(painter, still.bounds());
        // Stroke, fill and image make three marks, or two without the fill. The assertion also
        // guards the indexed reads below.
        ASSERT_EQ(painter.marks.size(), c.filled ? 3u : 2u);
        EXPECT_EQ(painter.marks[0].kind, Mark::stroke) << "the frame first";
        EXPECT_EQ(painter.marks[0].bounds, still.bounds());
        EXPECT_EQ(painter.marks[0].color, ui::Color::bytes(170, 170, 170));
        if (c.filled) {
            EXPECT_EQ(painter.marks[1].kind, Mark::fill);
            EXPECT_EQ(painter.marks[1].bounds, still.bounds());
            EXPECT_EQ(painter.marks[1].color, ui::Color::rgb(0, 0, 0));
        }
        EXPECT_EQ(painter.marks.back().kind, Mark::image);
        // (60 - 20) / 2 = 20 across and (40 - 10) / 2 = 15 down; the image is not scaled up to the
        // frame.
        EXPECT_EQ(painter.marks.back().bounds, ui::Rect(20, 15, 20, 10)) << "centred at its size";
    }
}

} // namespace inspectorpreview_test
