/*
 * Checks FLTestClip, a clip without a file whose picture, layers and audio tracks are set by hand
 * and then answered through the getters other clips have. It can also give out frames, fail on
 * command and keep a record of the frame requests it got. The last test registers such a clip with
 * FLMediaManager, which then returns it for its URL instead of looking on disk. That manager is
 * one shared instance, so the test takes its clip out again.
 */
#include <footloom/FLChannelsLayout.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets the common fields and leaves the rest, such as opacity and blendMode, at their defaults, so
// a test has to set those itself.
FLLayerDescription layer(const char* name, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                         std::uint32_t flags = 0)
{
    FLLayerDescription d;
    d.name = name;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.flags = flags;
    return d;
}

TEST(FLTestClip, LayersAndGroupMarkersAreAnsweredAsSet)
{
    FLTestClip clip(KWURL(KWString("/media/layered.psd")));
    clip.setVideo(640, 480);
    FLLayerDescription faded = layer("Faded", 5, 6, 7, 8, FLLayerDescription::kHidden);
    faded.opacity = 0.25;
    faded.blendMode = 12;
    // The order of the list is the order of the indices, counted from 1 because 0 is the merged
    // picture. A group is the stretch between a start and an end marker, both without a size.
    clip.setLayers({
        layer("Background", 0, 0, 640, 480),
        layer("Group", 0, 0, 0, 0, FLLayerDescription::kGroupStart),
        faded,
        layer("", 100, 50, 20, 10),
        layer("", 0, 0, 0, 0, FLLayerDescription::kGroupEnd),
    });

    FLVideoDescription video;
    ASSERT_EQ(clip.getVideoDescription(video), kFLNoErr);
    EXPECT_EQ(video.width, 640u);
    EXPECT_EQ(video.height, 480u);
    // The two group markers are counted, the merged picture is not; the indices that can be asked
    // for are therefore 0 to 5.
    EXPECT_EQ(video.layerCount, 5u);
    EXPECT_EQ(video.frameCount, 1u);
    // setVideo was given no frame duration, and 30 frames a second is what it falls back to.
    EXPECT_DOUBLE_EQ(video.displayFrameRate, 30.0);

    struct Row {
        std::int32_t index;
        const char* name;
        bool hidden, start, end;
        std::uint32_t width;
    };
    const Row rows[] = {
        {0, "", false, false, false, 640}, // the merged picture
        {1, "Background", false, false, false, 640},
        {2, "Group", false, true, false, 0},
        {3, "Faded", true, false, false, 7},
        {4, "", false, false, false, 20},
        {5, "", false, false, true, 0},
    };
    for (const Row& r : rows) {
        FLLayerDescription d;
        ASSERT_EQ(clip.getLayerDescription(r.index, d), kFLNoErr) << r.index;
        EXPECT_EQ(d.name, r.name) << r.index;
        EXPECT_EQ(d.isHidden(), r.hidden) << r.index;
        EXPECT_EQ(d.isGroupStart(), r.start) << r.index;
        EXPECT_EQ(d.isGroupEnd(), r.end) << r.index;
        EXPECT_EQ(d.width, r.width) << r.index;
    }
    FLLayerDescription d;
    ASSERT_EQ(clip.getLayerDescription(3, d), kFLNoErr);
    EXPECT_EQ(d.x, 5);
    EXPECT_EQ(d.y, 6);
    EXPECT_DOUBLE_EQ(d.opacity, 0.25);
    EXPECT_EQ(d.blendMode, 12u);
    // Past the last layer there is nothing (an unclosed group must stop here).
    EXPECT_EQ(clip.getLayerDescription(6, d), kFLErrNoSuchItem);
    EXPECT_EQ(clip.getLayerDescription(-1, d), kFLErrNoSuchItem);
}

// Three cases that must stay apart: layers never set, layers set to an empty list, and no picture
// at all.
TEST(FLTestClip, PictureWithoutLayersAndClipWithoutPicture)
{
    FLTestClip flat;
    flat.setVideo(10, 20, 48, CMTimeMake(1, 24));
    EXPECT_EQ(flat.getLayerCount(), 1u);
    EXPECT_EQ(flat.getFrameCount(), 48u);
    FLLayerDescription d;
    // Without setLayers the picture itself stands in as layer 1, at its full size.
    ASSERT_EQ(flat.getLayerDescription(1, d), kFLNoErr);
    EXPECT_EQ(d.width, 10u);

    FLTestClip noLayers;
    noLayers.setVideo(10, 20);
    noLayers.setLayers({});
    EXPECT_TRUE(noLayers.hasVideo());
    EXPECT_EQ(noLayers.getLayerCount(), 0u);

    FLTestClip soundOnly;
    FLVideoDescription video;
    // A value no getter would give here, so that a write to video by the failing call shows up.
    video.width = 99;
    EXPECT_EQ(soundOnly.getVideoDescription(video), kFLErrNoSuchItem);
    EXPECT_EQ(video.width, 99u) << "left untouched";
    EXPECT_FALSE(soundOnly.hasVideo());
    EXPECT_EQ(soundOnly.getWidth(), 0u);
    EXPECT_EQ(soundOnly.getLayerCount(), 0u);
}

TEST(FLTestClip, AudioTracksChannelNamesAndSpeakerPositionsAsSet)
{
    FLTestClip clip;
    FLTestClip::AudioTrack stereo;
    stereo.channels = {{"Left", kFLSpeakerLeft}, {"Right", kFLSpeakerRight}};
    FLTestClip::AudioTrack surround;
    surround.sampleRate = 44100.0;
    surround.bytesPerSample = 2;
    surround.channels = {{"Ls", kFLSpeakerLeftSurround}, {"Rs", kFLSpeakerRightSurround}, {"", kFLSpeakerCenter}};
    clip.setAudioTracks({stereo, surround});

    EXPECT_EQ(clip.getAudioTrackCount(), 2u);
    EXPECT_EQ(clip.getAudioChannelCount(0), 2u);
    EXPECT_EQ(clip.getAudioChannelCount(1), 3u);
    EXPECT_EQ(clip.getAudioChannelCount(2), 0u);
    FLAudioDescription audio;
    ASSERT_EQ(clip.getAudioDescription(1, audio), kFLNoErr);
    EXPECT_DOUBLE_EQ(audio.sampleRate, 44100.0);
    EXPECT_EQ(audio.bytesPerSample, 2u);
    EXPECT_EQ(clip.getAudioDescription(2, audio), kFLErrNoSuchItem);

    struct Row {
        std::uint32_t track, channel;
        const char* name;
        std::uint32_t position;
    };
    // The positions are written as plain numbers, so the rows also pin the values of the
    // kFLSpeaker constants. An empty name does not prove that a channel is absent: the third
    // channel of track 1 has none either, and only its position 3 sets it apart from the 0 of a
    // missing one.
    const Row rows[] = {
        {0, 0, "Left", 1}, {0, 1, "Right", 2}, {1, 0, "Ls", 5}, {1, 1, "Rs", 6}, {1, 2, "", 3},
        {0, 2, "", 0},     {5, 0, "", 0}, // no such channel, no such track
    };
    for (const Row& r : rows) {
        EXPECT_EQ(clip.getAudioChannelName(r.track, r.channel), r.name) << r.track << "/" << r.channel;
        EXPECT_EQ(clip.getAudioChannelSpeakerPosition(r.track, r.channel), r.position)
            << r.track << "/" << r.channel;
    }
}

TEST(FLTestClip, FramesFollowTheRequestedLayerAndAreRecorded)
{
    FLTestClip clip;
    clip.setVideo(64, 32);
    clip.setLayers({layer("Small", 0, 0, 8, 4)});
    FLFrameRequest request;
    request.layer = 1;
    std::shared_ptr<KWBitmap> frame;
    ASSERT_EQ(clip.getFrameAsBitmap(kCMTimeZero, request, frame), kFLNoErr);
    EXPECT_EQ(frame->getWidth(), 8);
    request.layer = 0;
    ASSERT_EQ(clip.getFrameAsBitmap(kCMTimeZero, request, frame), kFLNoErr);
    EXPECT_EQ(frame->getWidth(), 64);
    // With a single layer, 0 and 1 are valid and 2 is the first index past the end.
    request.layer = 2;
    EXPECT_EQ(clip.getFrameAsBitmap(kCMTimeZero, request, frame), kFLErrNoSuchItem);
    EXPECT_EQ(frame->getWidth(), 64) << "left as it was";

    clip.setFrameError(kFLErrBadData, "scripted failure");
    // request still asks for layer 2, which alone would give kFLErrNoSuchItem, so the scripted
    // error comes before the check of the layer.
    EXPECT_EQ(clip.getFrameAsBitmap(kCMTimeZero, request, frame), kFLErrBadData);
    EXPECT_EQ(clip.getLastError(), "scripted failure");
    // Failed requests are recorded too: two frames, one missing layer and one scripted failure.
    ASSERT_EQ(clip.getFrameRequests().size(), 4u);
    // Still 1 although request.layer was changed twice since, so the record holds copies.
    EXPECT_EQ(clip.getFrameRequests()[0].layer, 1);
}

TEST(FLMediaManager, RegisteredClipsAreAnsweredWithoutTheDisk)
{
    // No such file is there to open, so success can only come from the registration.
    const KWURL url(KWString("/nonexistent/plexa/registered.mov"));
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(2, 2);
    FLMediaManager& manager = FLMediaManager::getInstance();
    manager.registerClip(url, clip);
    std::shared_ptr<FLClip> opened;
    EXPECT_EQ(manager.open(url, opened), kFLNoErr);
    EXPECT_EQ(opened, clip);

    // From here on the same URL is looked for on disk and fails.
    manager.unregisterClip(url);
    std::string reason;
    EXPECT_EQ(manager.open(url, opened, nullptr, true, &reason), kFLErrFileNotFound);
    // opened held the registered clip until now; a failed open empties it and does not leave the
    // earlier clip behind.
    EXPECT_FALSE(opened);
    EXPECT_NE(reason.find("registered.mov"), std::string::npos);
    // An empty URL has no file name to put in the message, so it gets a wording of its own.
    EXPECT_EQ(manager.open(KWURL(), opened, nullptr, true, &reason), kFLErrFileNotFound);
    EXPECT_EQ(reason, "no media file named");
}

} // namespace
