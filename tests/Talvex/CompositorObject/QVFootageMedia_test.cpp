// The footage item's properties, media binding, rates, durations and media
// times, with the stand-in answers of a missing file.

#include "ElementTestSupport.h"
#include "QVSceneEditTestKit.h"
#include "platform/runtime/fixtures/ScopedEnvironment.h"
#include "platform/runtime/fixtures/TempFolder.h"

#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <utime.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvfootagemediatest {

// Makes a clip in memory, so the path need not exist on disk. The path still matters: a name such
// as shot[001-010].png has the item treat the clip as a numbered sequence, which takes its scene's
// rate, while a .mov name keeps the clip's own. The default size of 64 x 48 is relied on by the
// crop and minimal binding tests.
std::shared_ptr<FLTestClip> movie(const char* path, std::uint64_t frames, CMTime frameDuration,
                                  std::uint32_t width = 64, std::uint32_t height = 48)
{
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path)));
    clip->setVideo(width, height, frames, frameDuration);
    return clip;
}

double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

/// Binds a clip of `frames` frames at 30 a second, then loses its file: the
/// item remembers the clip's duration.
void bindThenLose(QVFootage& footage, std::uint64_t frames)
{
    // The binding has to come first, because it is what stores the duration: 300 frames of 1/30 s
    // leave 10 s behind. The failed openURL then only marks the item missing; the clip itself
    // stays bound. A failed ASSERT leaves this helper but not the test that called it.
    footage.setClip(movie("/remembered/shot.mov", frames, CMTimeMake(1, 30)));
    ASSERT_NE(footage.openURL(KWURL(KWString("/nonexistent/qvfootagemedia/shot.mov"))), 0);
    ASSERT_TRUE(footage.getIsFileMissing());
}

TEST(QVFootageMedia, AMissingItemAnswersItsStandIns)
{
    QVFootage footage(nullptr, "missing", 0);
    EXPECT_TRUE(footage.getIsFileMissing());
    EXPECT_EQ(footage.getDisplayWidth(), 256u);
    EXPECT_EQ(footage.getDisplayHeight(), 256u);
    EXPECT_DOUBLE_EQ(footage.getPixelAspectRatio(), 1.0);
    EXPECT_DOUBLE_EQ(footage.getFrameRate(), 30.0);
    EXPECT_EQ(footage.getFrameDuration(), CMTimeMake(1, 30));
    // Tracks and layers count one although there is no media, while the channels, samples and
    // pages count zero. A caller that walks the tracks therefore enters its loop once and finds no
    // channels in it.
    EXPECT_EQ(footage.getAudioTracks(), 1);
    EXPECT_EQ(footage.getAudioChannels(0), 0u);
    EXPECT_EQ(footage.getAllAudioChannels(), 0u);
    EXPECT_DOUBLE_EQ(footage.getAudioSampleRate(0), 44100.0);
    EXPECT_EQ(footage.getAudioBytesPerSample(0), 1u);
    EXPECT_EQ(footage.getAudioSamples(0), 0u);
    EXPECT_EQ(footage.getLayers(), 1);
    EXPECT_EQ(footage.getPages(), 0u);
    EXPECT_EQ(footage.getComponentDepth(), 0u);
    // Layer numbers start at 1, unlike the audio track indices above, which start at 0. The text
    // is compared through QVLocalizedString, so the check does not depend on the language in use.
    EXPECT_EQ(footage.getLayerName(1), QVLocalizedString("Missing file"));
    EXPECT_EQ(footage.getLayerFlags(1), 0u);
    EXPECT_TRUE(footage.getKindName().empty());
    EXPECT_TRUE(footage.getDepthName().empty());
    EXPECT_TRUE(footage.getFormatName().empty());
    EXPECT_TRUE(footage.getCodecName().empty());
    EXPECT_TRUE(footage.getColorSpaceDescription().empty());
    EXPECT_DOUBLE_EQ(footage.getDataRate(), 0.0);
    EXPECT_TRUE(footage.getOverrideColorSpace().isNull());
    EXPECT_FALSE(footage.isResolutionIndependent());
    EXPECT_FALSE(footage.isOpenEXR());
    EXPECT_FALSE(footage.isStill());
    // One frame does not make a missing item a still: isStill is false above although the count is
    // 1.
    EXPECT_EQ(footage.getFrames(), 1u);
}

TEST(QVFootageMedia, AMissingFileCountsItsRememberedDurationAtThirtyFrames)
{
    // Each case loses a clip of the given length and asks the item to count frames from the
    // remembered seconds alone. With 300 frames at 30 a second the item remembers 10 s, and 10 x
    // 30 gives 300 again. An empty clip remembers 0 s but still counts one frame, so the count
    // does not drop to zero.
    struct Case {
        std::uint64_t frames; // of the clip it had
        double seconds;
        std::uint64_t counted;
        bool single;
    };
    // 0 s is one frame; 10 s is 300; half a frame (1/60 s) rounds to 1.
    const Case cases[] = {{0, 0.0, 1, true}, {300, 10.0, 300, false}, {1, 1.0 / 30.0, 1, true}};
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "item", 0);
        bindThenLose(footage, c.frames);
        EXPECT_NEAR(footage.getMissingDuration(), c.seconds, 1e-12) << c.frames;
        EXPECT_EQ(footage.getFrames(), c.counted) << c.frames;
        EXPECT_EQ(footage.isSingleFrame(), c.single) << c.frames;
        EXPECT_EQ(footage.getNaturalDurationFlags(), c.single ? 6u : 1u) << c.frames;
        // As any object is asked (the timeline's rows do so).
        QVObjectManipulator& object = footage;
        EXPECT_EQ(object.getNaturalDurationFlags(), c.single ? 6u : 1u) << c.frames;
        // The base class reference and the const call on the item itself have to agree.
        // CMTimeCompare compares the times and not their fields, so 10/1 and 300/30 would count as
        // equal here.
        EXPECT_EQ(CMTimeCompare(object.getNaturalDuration(), std::as_const(footage).getNaturalDuration()), 0)
            << c.frames;
        EXPECT_DOUBLE_EQ(footage.getSeconds(), c.seconds) << c.frames;
    }
}

TEST(QVFootageMedia, ABoundClipAnswersItsOwnFacts)
{
    QVFootage footage(nullptr, "bound", 0);
    auto clip = movie("/media/a.mov", 48, CMTimeMake(1, 24), 320, 240);
    clip->setAudioTracks({{{{"Left", 1}, {"Right", 2}}, 48000.0, 4, 96000}, {{{"Centre", 3}}, 44100.0, 2, 88200}});
    footage.setClip(clip);
    EXPECT_FALSE(footage.getIsFileMissing());
    EXPECT_EQ(footage.getDisplayWidth(), 320u);
    EXPECT_EQ(footage.getDisplayHeight(), 240u);
    EXPECT_EQ(footage.getFrames(), 48u);
    EXPECT_DOUBLE_EQ(footage.getFrameRate(), 24.0);
    EXPECT_DOUBLE_EQ(footage.getUserFrameRate(), 24.0);
    EXPECT_EQ(footage.getAudioTracks(), 2);
    EXPECT_EQ(footage.getAudioChannels(0), 2u);
    // The sum over all tracks: two channels of the first and one of the second.
    EXPECT_EQ(footage.getAllAudioChannels(), 3u);
    EXPECT_DOUBLE_EQ(footage.getAudioSampleRate(1), 44100.0);
    EXPECT_EQ(footage.getAudioSamples(1), 88200u);
    // Binding already stores the size and duration for the day the file is lost, so the getMissing
    // calls answer with the clip's values while the file is still there.
    EXPECT_EQ(footage.getMissingWidth(), 320);
    EXPECT_DOUBLE_EQ(footage.getMissingDuration(), 2.0);
    EXPECT_EQ(footage.getFormatName().toUTF8(), "Test");
    EXPECT_DOUBLE_EQ(footage.getSeconds(), 2.0);
    EXPECT_EQ(footage.getDuration(), CMTimeMake(48, 24));
}

TEST(QVFootageMedia, DepthCodesWithoutANameOfTheirOwnReadAsCode40)
{
    // A code without an entry of its own falls back to the name of code 40, as 33 does. The
    // largest 32-bit value checks that a code far outside the table takes the same way, and 1064
    // that a large code with an entry is still found.
    struct Case {
        std::uint32_t depth;
        const char* key;
    };
    const Case cases[] = {{0, "Media Info Depth 0"},       {24, "Media Info Depth 24"},
                          {32, "Media Info Depth 32"},     {33, "Media Info Depth 40"},
                          {1064, "Media Info Depth 1064"}, {4294967295u, "Media Info Depth 40"}};
    for (const Case& c : cases)
        EXPECT_EQ(QVFootage::QTDepthToName(c.depth), QVLocalizedString(c.key)) << c.depth;
    // Shows that different codes really give different texts. If the lookup answered the same text
    // for every key, the comparisons above would pass without saying anything.
    EXPECT_NE(QVFootage::QTDepthToName(33), QVFootage::QTDepthToName(32));
}

TEST(QVFootageMedia, TheOverrideMenuListsTheSpacesTheClipSupportsInGroups)
{
    QVFootage footage(nullptr, "menu", 0);
    auto clip = movie("/media/menu.mov", 10, CMTimeMake(1, 25));
    // Only two of the six spaces in the override table are supported here, and they belong to
    // different groups. Each group that has something to offer is preceded by a separator; a group
    // without a supported space leaves neither an item nor a separator behind.
    clip->setSupportedColorSpaces({KWColorSpaceCache::kRec709, KWColorSpaceCache::kSRGB});
    footage.setClip(clip);
    const QVChannelEnum& menu = footage.getColorSpaceOverrideChannel();
    std::vector<std::string> items;
    for (const KWString& item : menu.getStringList())
        items.push_back(item.toUTF8());
    const std::vector<std::string> expected = {
        QVLocalizedString("Color Space None").toUTF8(), QVLocalizedString("Color Space Separator").toUTF8(),
        QVLocalizedString("Color Space Rec. 709").toUTF8(), QVLocalizedString("Color Space Separator").toUTF8(),
        QVLocalizedString("Color Space sRGB").toUTF8()};
    EXPECT_EQ(items, expected);
    // Tags run parallel to the strings, and the separators carry tag 0 just as the first item
    // does. A space keeps the tag it has in the table whatever else is listed: sRGB stands at
    // position 4 but has tag 5. Code that reads the channel must therefore go by tag and not by
    // position.
    EXPECT_EQ(menu.getTags(), (std::vector<std::int32_t>{0, 0, 3, 0, 5}));

    // The tag chosen names the table's space; tag 0 and unknown tags none.
    footage.getColorSpaceOverrideChannel().setValue(kCMTimeZero, 5.0);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(footage.getOverrideColorSpace(), KWColorSpaceCache::sRGB()));
    EXPECT_TRUE(QVFootage::getOverrideColorSpaceFromTag(0).isNull());
    EXPECT_TRUE(QVFootage::getOverrideColorSpaceFromTag(7).isNull());
    EXPECT_EQ(QVFootage::getColorSpaceOverrides().size(), 6u);
}

TEST(QVFootageMedia, AlphaTypeAndOverrideShareTheirIdentifierInTheAlphaFolder)
{
    QVFootage footage(nullptr, "ids", 0);
    // Both channels have identifier 101, so the second argument of getChildWithID is what tells
    // them apart: 0 finds the first child with that identifier, 1 the next. The order in which the
    // folder holds them is thus part of how they are addressed, and swapping them would swap the
    // two lookups.
    QVChannelFolder& folder = footage.getAlphaFolder();
    EXPECT_EQ(folder.getID(), 100u);
    EXPECT_EQ(folder.getChildWithID(101, 0), &footage.getAlphaTypeChannel());
    EXPECT_EQ(folder.getChildWithID(101, 1), &footage.getColorSpaceOverrideChannel());
    // A copy keeps them apart.
    QVFootage copy(footage, 0);
    EXPECT_EQ(copy.getAlphaFolder().getChildWithID(101, 0), &copy.getAlphaTypeChannel());
    EXPECT_EQ(copy.getAlphaFolder().getChildWithID(101, 1), &copy.getColorSpaceOverrideChannel());
    // The copy must own its channels; finding the source's channel in the copy's folder would let
    // an edit of one item change the other.
    EXPECT_NE(&copy.getAlphaTypeChannel(), &footage.getAlphaTypeChannel());
}

TEST(QVFootageMedia, RatesJustBelowAWholeNumberBecomeExactFractions)
{
    struct Case {
        double rate;
        CMTimeValue value;
        CMTimeScale timescale;
    };
    // A rate is rounded to a whole number and written over 256. Just below a usual whole rate it
    // is instead scaled by 1000/1001: 29.97 becomes 30 x 256 x 1000 over 256 x 1001, that is
    // 7680000/256256. 24.5 rounds up to a plain 25, and 14.97 to a plain 15 although it lies just
    // below it. 0.4 rounds to 0, and NaN gives 0 too, with a valid timescale in both cases.
    const Case cases[] = {
        {29.97, 7680000, 256256}, {23.976, 6144000, 256256}, {59.94, 15360000, 256256},
        {30.0, 7680, 256},        {25.0, 6400, 256},         {24.5, 6400, 256},
        {14.97, 3840, 256},       {0.4, 0, 256},             {std::nan(""), 0, 256},
    };
    for (const Case& c : cases) {
        const CMTime r = QVFootage::getRateAsTime(c.rate);
        EXPECT_EQ(r.value, c.value) << c.rate;
        EXPECT_EQ(r.timescale, c.timescale) << c.rate;
    }
}

TEST(QVFootageMedia, A2997MovieCountsItsSecondsAtThirtyAndScalesTimesToTheUserRate)
{
    QVFootage footage(nullptr, "ntsc", 0);
    // 300 frames of 1001/30000 s really last 10.01 s. getSeconds counts them at the rounded rate
    // instead, 300 / 30 = 10, while the user rate keeps the true 29.97.
    footage.setClip(movie("/media/ntsc.mov", 300, CMTimeMake(1001, 30000)));
    EXPECT_NEAR(footage.getUserFrameRate(), 29.97002997, 1e-6);
    EXPECT_DOUBLE_EQ(footage.getSeconds(), 10.0);
    EXPECT_EQ(footage.getFrameRateAsTime(), CMTimeMake(7680000, 256256));
    // The extent is made longer than the movie so that the clamp can be told from the media's own
    // end: scene time 40 s is held at 20 s, not at 10.
    footage.setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(20, 1)));

    struct Case {
        double userRate;
        CMTime scene;
        double media; // seconds
    };
    // Media time is scene time scaled by user rate over media rate, both as exact fractions. 25
    // over 29.97 is 0.834167, so 3 s in the scene read the media at 2.5025 s. The clamp to the
    // extent comes before the scaling, which makes 40 s read as 20 x 0.834167 = 16.683 s.
    const double to25 = (6400.0 / 256.0) / (7680000.0 / 256256.0);
    const Case cases[] = {
        {0.0, CMTimeMake(3, 1), 3.0},          // unset: the media's own
        {25.0, CMTimeMake(3, 1), 3.0 * to25},  // 25 over a 29.97 movie
        {25.0, CMTimeMake(-5, 1), 0.0},        // before the start
        {25.0, CMTimeMake(40, 1), 20.0 * to25}, // past the extent: its end
        {0.2, CMTimeMake(3, 1), 3.0},          // below 0.5 a second: the media's own
        {-25.0, CMTimeMake(3, 1), 3.0},
        {std::numeric_limits<double>::infinity(), CMTimeMake(3, 1), 3.0},
    };
    // The same item serves all cases, so each one overwrites the user rate left by the case
    // before. Rates that cannot be used, such as 0, 0.2, -25 and infinity, leave the scene time
    // unscaled.
    for (const Case& c : cases) {
        footage.getFrameRateChannel().setValue(kCMTimeZero, c.userRate);
        // Starting from an invalid time keeps a call that writes nothing from passing with a value
        // left over from the previous case.
        CMTime media = kCMTimeInvalid;
        footage.getFootageTime(c.scene, media);
        EXPECT_NEAR(seconds(media), c.media, 1e-9) << c.userRate << " at " << seconds(c.scene);
    }
}

TEST(QVFootageMedia, AUserRateUnlikeTheClipsLastsAsLongAsItPlays)
{
    // The clip has 240 frames at 30 a second, 8 s. A usable user rate replaces the clip's in the
    // division: at 25 the item lasts 240 / 25 = 9.6 s. With 0.3, NaN or -24 the duration falls
    // back to the clip's 8 s.
    struct Case {
        double userRate;
        double seconds; // of getDuration
    };
    // 240 frames at 23.976 play 240 / (6144000/256256) = 10.01 s.
    const Case cases[] = {
        {23.976, 240.0 * 256256.0 / 6144000.0},
        {25.0, 9.6},
        {30.0, 8.0},                // the clip's own
        {0.3, 8.0},                 // unusable: the clip's own
        {std::nan(""), 8.0},
        {-24.0, 8.0},
    };
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "rate", 0);
        footage.setClip(movie("/media/rate.mov", 240, CMTimeMake(1, 30)));
        footage.getFrameRateChannel().setValue(kCMTimeZero, c.userRate);
        EXPECT_NEAR(seconds(footage.getDuration()), c.seconds, 1e-9) << c.userRate;
        CMTime media = kCMTimeInvalid;
        // The long extent keeps scene time 8 s inside the item for every rate, so the time is not
        // answered by the clamp. Only finiteness is checked: a NaN or negative user rate must not
        // find its way into the media time.
        footage.setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        footage.getFootageTime(CMTimeMake(8, 1), media);
        EXPECT_TRUE(std::isfinite(seconds(media))) << c.userRate;
    }
}

TEST(QVFootageMedia, AMissingFilesDurationGoesByTheSceneRateOrThirty)
{
    struct Case {
        bool inScene;
        double sceneRate;
        CMTimeScale timescale;
    };
    // The timescale of the answer shows which rate was used. Outside a scene it is 30, in a 25 fps
    // scene 25, and a scene rate of 0.4 is too low to count in, so 30 is used again. The lost clip
    // lasted 10 s in each case.
    const Case cases[] = {{false, 0.0, 30}, {true, 25.0, 25}, {true, 0.4, 30}};
    for (const Case& c : cases) {
        QVScene scene(nullptr);
        scene.getSettings().setFrameRate(c.sceneRate, false);
        // Adding the item to the scene hands it over, so the test deletes it only in the case
        // where it was never added.
        auto* footage = new QVFootage(nullptr, "missing", 0);
        if (c.inScene)
            scene.addRootNodeBefore(footage, nullptr);
        bindThenLose(*footage, 300);
        const CMTime duration = footage->getDuration();
        EXPECT_EQ(duration.timescale, c.timescale) << c.sceneRate;
        EXPECT_NEAR(seconds(duration), 10.0, 1e-9) << c.sceneRate;
        // The maximum duration is a number of frames and not of seconds: 10 s make 250 frames at
        // 25 and 300 at 30. The cast selects the const member.
        EXPECT_DOUBLE_EQ(static_cast<const QVFootage*>(footage)->getMaximumDuration(),
                         std::ceil(10.0 * c.timescale))
            << c.sceneRate;
        if (!c.inScene)
            delete footage;
    }
}

TEST(QVFootageMedia, AClipWithoutPictureLeavesTheFixedSizeAlone)
{
    QVFootage footage(nullptr, "sound", 0);
    // The limits are read before the binding, because the check is that a clip with sound only
    // leaves them as they were. A clip with a picture may change them, as the test of the still
    // shows.
    const double width = footage.getFixedWidthChannel().getMax();
    const double height = footage.getFixedHeightChannel().getMax();
    // No setVideo call follows, and that is what makes this a clip without a picture. It still
    // counts as present media, so the item is not missing.
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/sound.wav")));
    clip->setAudioTracks({{{{"Left", 1}, {"Right", 2}}, 44100.0, 2, 44100}});
    footage.setClip(clip);
    EXPECT_FALSE(footage.getIsFileMissing());
    EXPECT_DOUBLE_EQ(footage.getFixedWidthChannel().getMax(), width);
    EXPECT_DOUBLE_EQ(footage.getFixedHeightChannel().getMax(), height);
    // Nothing of the picture shows; its interpretation is reset.
    EXPECT_TRUE(footage.getAlphaFolder().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(footage.getFieldDominanceChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(footage.getAlphaType(), 0);
    EXPECT_DOUBLE_EQ(footage.getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), 1.0);
}

TEST(QVFootageMedia, BindingAStillLimitsTheFixedSizeToItsAspectRatio)
{
    struct Case {
        std::uint32_t width, height;
        double widthMax, heightMax;
    };
    // The longer side may go up to 8192 and the other side follows the picture's shape: for 1920 x
    // 1080 that is 8192 x 1080 / 1920 = 4608. A portrait picture has the two limits swapped, and a
    // square one gets 8192 for both.
    const Case cases[] = {{1920, 1080, 8192, 4608}, {1080, 1920, 4608, 8192}, {100, 100, 8192, 8192}};
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "still", 0);
        // The single frame makes this a still, which is why the fixed size is offered. Its
        // channels start at the size of the picture.
        footage.setClip(movie("/media/still.png", 1, CMTimeMake(1, 30), c.width, c.height));
        EXPECT_DOUBLE_EQ(footage.getFixedWidthChannel().getMax(), c.widthMax) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(footage.getFixedHeightChannel().getMax(), c.heightMax) << c.width << "x" << c.height;
        EXPECT_EQ(footage.getFixedWidth(kCMTimeZero), c.width);
        EXPECT_EQ(footage.getFixedHeight(kCMTimeZero), c.height);
        EXPECT_TRUE(footage.getFixedResolutionParamsShown());
    }
}

TEST(QVFootageMedia, ARemadeClipOfAMissingItemKeepsTheUsersInterpretation)
{
    QVFootage footage(nullptr, "kept", 0);
    auto first = movie("/media/kept.mov", 50, CMTimeMake(1, 25));
    // The first binding takes the field order from the clip. The user's values set below differ
    // from it, and from those of the clip bound later, so the result tells whose values the item
    // holds.
    first->setFieldDominance(1);
    footage.setClip(first);
    EXPECT_EQ(footage.getFieldDominance(), 1);
    footage.getFieldDominanceChannel().setValue(kCMTimeZero, 2.0);
    footage.getFrameRateChannel().setValue(kCMTimeZero, 24.0);
    // The failed opening is what turns the next setClip into a reconnection. The item is missing
    // at that moment, so the new clip's field order 0 and rate 25 are not taken and the user's 2
    // and 24 stay.
    ASSERT_NE(footage.openURL(KWURL(KWString("/nonexistent/qvfootagemedia/kept.mov"))), 0);
    footage.setClip(movie("/media/kept.mov", 50, CMTimeMake(1, 25)));
    EXPECT_EQ(footage.getFieldDominance(), 2);
    EXPECT_DOUBLE_EQ(footage.getUserFrameRate(), 24.0);
    // A clip bound afresh (not missing) takes the media's again.
    footage.setClip(movie("/media/other.mov", 50, CMTimeMake(1, 25)));
    EXPECT_EQ(footage.getFieldDominance(), 0);
    EXPECT_DOUBLE_EQ(footage.getUserFrameRate(), 25.0);
}

TEST(QVFootageMedia, GuessingTheAlphaSetsTypeMatteAndInvert)
{
    // The stored number comes from the file and may be anything, so the item checks it before
    // taking it over. The matte is 1 only for alpha premultiplied with white and 0 otherwise; its
    // red component stands for the whole colour here.
    struct Case {
        std::int32_t stored; // what the file says
        std::int32_t type;   // what the footage takes
        float matte;
    };
    const Case cases[] = {
        {kFLAlphaTypeNone, kFLAlphaTypeNone, 0.0f},
        {kFLAlphaTypeStraight, kFLAlphaTypeStraight, 0.0f},
        {kFLAlphaTypePremultipliedBlack, kFLAlphaTypePremultipliedBlack, 0.0f},
        {kFLAlphaTypePremultipliedWhite, kFLAlphaTypePremultipliedWhite, 1.0f},
        // A number the library does not have reads as no alpha.
        {7, kFLAlphaTypeNone, 0.0f},
        {-1, kFLAlphaTypeNone, 0.0f},
    };
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "alpha", 0);
        auto clip = movie("/media/alpha.mov", 10, CMTimeMake(1, 30));
        clip->setAlphaType(c.stored);
        footage.setClip(clip, true, true, false);
        EXPECT_EQ(footage.getAlphaType(), c.type) << c.stored;
        EXPECT_EQ(footage.hasAlpha(), c.type != kFLAlphaTypeNone) << c.stored;
        EXPECT_FLOAT_EQ(footage.getAlphaColorChannel().getColor(kCMTimeZero).getRed(), c.matte) << c.stored;
        EXPECT_FALSE(footage.getInvertAlpha());
        // The clip is told the type the item settled on and not the one the file stored: after
        // reading 7 it holds the type for no alpha. Item and clip thus interpret the picture in
        // the same way.
        EXPECT_EQ(clip->getAlphaFormat().type, c.type) << c.stored;
    }
}

TEST(QVFootageMedia, TheFieldOrderOverrideOfARenderWinsOnlyWhenItIsThere)
{
    QVFootage footage(nullptr, "fields", 0);
    auto clip = movie("/media/fields.mov", 10, CMTimeMake(1, 30));
    clip->setFieldDominance(2);
    footage.setClip(clip);
    // Parameters without an override leave the item's own field order, here the 2 taken from the
    // clip.
    QVRenderParams bare;
    EXPECT_EQ(footage.getFieldDominanceWithOverride(bare), 2);
    QVRenderParams shared;
    shared.setParameter("unrelated", nullptr);
    if (shared.getSharedInfo()) {
        // 1 is a field order and replaces the item's 2 for this render. 7 is none, so it is
        // treated as if no override were there, and the answer is 2 again.
        std::int32_t upper = 1, bad = 7;
        shared.setParameter(QVFootage::kFieldOrderOverride, &upper);
        EXPECT_EQ(footage.getFieldDominanceWithOverride(shared), 1);
        shared.setParameter(QVFootage::kFieldOrderOverride, &bad);
        EXPECT_EQ(footage.getFieldDominanceWithOverride(shared), 2);
    }
}

TEST(QVFootageMedia, BoundsAreTheCroppedPictureCentredOnTheOrigin)
{
    struct Case {
        double left, right, bottom, top;
        double width, height;
    };
    // In the second case the left crop of 4.7 counts as 4, so the width is 64 - 4 - 10 = 50 and
    // the height 48 - 0 - 8 = 40. When one direction is used up, as with 32 + 32 = 64 or 30 + 30
    // over a height of 48, both sides of the rectangle become -1. Callers have to test for that
    // before they use the size.
    const Case cases[] = {
        {0, 0, 0, 0, 64, 48},
        {4.7, 10, 0, 8, 50, 40},  // crop values count in whole pixels
        {32, 32, 0, 0, -1, -1},   // the whole width: nothing left
        {0, 0, 30, 30, -1, -1},
    };
    QVRenderState state;
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "crop", 0);
        footage.setClip(movie("/media/crop.mov", 10, CMTimeMake(1, 30)));
        footage.getCropChannel().setValue(kCMTimeZero, c.left, c.right, c.bottom, c.top);
        // Filled with values that no case expects, so that a call which leaves the rectangle alone
        // is noticed.
        KWRect<double> rect(7, 7, 7, 7);
        footage.getBounds(&rect, state);
        EXPECT_DOUBLE_EQ(rect.width, c.width) << c.left << " " << c.right;
        EXPECT_DOUBLE_EQ(rect.height, c.height) << c.left << " " << c.right;
        // The origin is checked only when a picture is left. It depends on the remaining size
        // alone: cropping 4 on the left and 10 on the right still gives x = -25 for a width of 50.
        if (c.width > 0) {
            EXPECT_DOUBLE_EQ(rect.x, -c.width / 2);
            EXPECT_DOUBLE_EQ(rect.y, -c.height / 2);
        }
        KWRect<double> texture;
        footage.getTextureResolution(texture, state, FLFrameRequest());
        // The texture resolution is that of the whole picture; the crop narrows the bounds but not
        // the texture.
        EXPECT_DOUBLE_EQ(texture.width, 64.0);
    }
}

TEST(QVFootageMedia, ASequenceTakesTheRateOfItsScene)
{
    QVScene scene(nullptr);
    // The scene has the size of the media, so its rate goes before that of any project preset with
    // this size.
    scene.getSettings().width = 64;
    scene.getSettings().height = 48;
    scene.getSettings().setFrameRate(25.0, false);
    auto* footage = new QVFootage(nullptr, "sequence", 0);
    scene.addRootNodeBefore(footage, nullptr);
    // The item is already in the scene when the clip is bound, so the binding takes the scene's 25
    // fps at once and passes it on to the clip. Ten frames then last 10 / 25 = 0.4 s instead of
    // the clip's original 0.33 s.
    auto clip = movie("/media/shot[001-010].png", 10, CMTimeMake(1, 30));
    footage->setClip(clip);
    EXPECT_DOUBLE_EQ(clip->getFrameRate(), 25.0);
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 25.0);
    EXPECT_NEAR(footage->getSeconds(), 0.4, 1e-12);
}

TEST(QVFootageMedia, ACopyReadsItsMediaThroughAClipOfItsOwn)
{
    // A sequence in a 25 fps scene, copied into a 30 fps one: each item's
    // clip shows the frames at its own scene's rate.
    const KWURL url(KWString::fromUTF8(
        std::filesystem::path(PLEXA_TEST_DATA_DIR "/../../samples/media/count_[0001-0008].png").lexically_normal().string()));
    std::shared_ptr<FLClip> clip;
    // This test needs media that can really be opened a second time, because the copy opens the
    // same location again. A clip made by movie() would not do: nothing can be opened at its path.
    ASSERT_EQ(FLMediaManager::getInstance().open(url, clip, nullptr, true), kFLNoErr);
    QVScene first(nullptr);
    first.getSettings().setFrameRate(25.0, false);
    auto* footage = new QVFootage(nullptr, "sequence", 0);
    first.addRootNodeBefore(footage, nullptr);
    footage->setClip(clip);
    ASSERT_DOUBLE_EQ(clip->getFrameRate(), 25.0);

    // The frame rate is state of the clip and not only of the item. With one clip shared between
    // both items, joining the 30 fps scene below would also change the timing of the source in its
    // 25 fps scene. Before it joins a scene, the copy's clip starts with the source clip's rate.
    auto* copy = new QVFootage(*footage, 0);
    ASSERT_TRUE(copy->getClip());
    EXPECT_NE(copy->getClip(), footage->getClip());
    EXPECT_EQ(copy->getClip()->getURL(), url);
    EXPECT_DOUBLE_EQ(copy->getClip()->getFrameRate(), 25.0) << "read as the source's clip is";
    QVScene second(nullptr);
    second.getSettings().setFrameRate(30.0, false);
    second.addRootNodeBefore(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->getClip()->getFrameRate(), 30.0);
    EXPECT_DOUBLE_EQ(clip->getFrameRate(), 25.0) << "the source's timing is its own";

    // Media that no longer opens is read through the source's clip.
    QVFootage gone(nullptr, "gone", 0);
    // Nothing can be opened at this path, so the copy has no way to a clip of its own. It falls
    // back to sharing the source's clip instead of ending up without media.
    auto missing = std::make_shared<FLTestClip>(KWURL(KWString("/nowhere/still.png")));
    missing->setVideo(8, 8);
    gone.setClip(missing);
    QVFootage goneCopy(gone, 0);
    EXPECT_EQ(goneCopy.getClip(), missing);
}

TEST(QVFootageMedia, AProjectsMovedContentFolderIsSearchedForOldSharedMedia)
{
    namespace fs = std::filesystem;
    // The process identifier in the folder name keeps test runs that happen at the same time out
    // of each other's files.
    const fs::path root = fs::temp_directory_path() / ("qvfootagemedia-" + std::to_string(::getpid()));
    fs::create_directories(root / "plexa" / "content");
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // The value is copied because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_DIRS", root.c_str(), 1);
    const std::string content = (root / "plexa" / "content").string();

    struct Case {
        std::string stored;
        std::string registered; // where the media is now; empty: nowhere
        bool found;
    };
    // The part of the stored path after Users/Shared/Plexa is looked up below the content folder:
    // Logos/a.png is found there directly, and b.png one level deeper, in Template
    // Media.localized. c.png lies in the old shared folder but is nowhere to be found. d.png was
    // never in that folder, so it stays missing although a file of that name is registered below
    // the content.
    const Case cases[] = {
        {"/Volumes/Old/Users/Shared/Plexa/Logos/a.png", content + "/Logos/a.png", true},
        {"/Volumes/Old/Users/Shared/Plexa/Content.localized/b.png",
         content + "/Content.localized/Template Media.localized/b.png", true},
        {"/Volumes/Old/Users/Shared/Plexa/Content.localized/c.png", "", false},
        {"/elsewhere/d.png", content + "/d.png", false},
    };
    for (const Case& c : cases) {
        // Registering puts a clip in memory behind the new location, so no media file has to be
        // written. The media manager is shared by the whole process, hence the removal at the end
        // of each round.
        if (!c.registered.empty())
            FLMediaManager::getInstance().registerClip(KWURL(KWString(c.registered)),
                                                       movie(c.registered.c_str(), 1, CMTimeMake(1, 30)));
        QVFootage footage(nullptr, "shared", 0);
        footage.setAbsoluteFileURL(KWURL(KWString(c.stored)));
        // The result is 0 when the media was opened and 1 when the item is still missing.
        const std::int64_t failed = footage.openMedia();
        EXPECT_EQ(!footage.getIsFileMissing(), c.found) << c.stored;
        EXPECT_EQ(failed, c.found ? 0 : 1) << c.stored;
        // A found item takes over the new location. One that was not found keeps its stored path,
        // so a later opening can start from it again.
        if (c.found)
            EXPECT_EQ(footage.getFilename().toUTF8(), c.registered);
        else
            EXPECT_EQ(footage.getFilename().toUTF8(), c.stored);
        // Found once, the item does not look again; a missing one does.
        EXPECT_EQ(footage.openMedia(), c.found ? 0 : 1);
        if (!c.registered.empty())
            FLMediaManager::getInstance().unregisterClip(KWURL(KWString(c.registered)));
    }
    // A variable that was not set before is removed again and not set to an empty string, which is
    // a different state.
    if (saved)
        ::setenv("XDG_DATA_DIRS", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
    fs::remove_all(root);
}

TEST(QVFootageMedia, ThePlaceholderOfADropZoneOpensFromTheBundle)
{
    struct Case {
        const char* stored;
        bool dropZoneMedia;
        bool opened;
        bool dropZoneFileMissing;
    };
    // The placeholder is recognised by its file name in whatever folder it was stored, and the
    // name has to begin with Drop Zone: My Drop Zone.tiff is an ordinary file that is missing. An
    // item marked as drop zone media does not open the placeholder; it reports its drop zone file
    // as missing instead.
    const Case cases[] = {
        {"/old/install/Drop Zone.png", false, true, false},
        {"/old/install/Drop Zone Transition B.tiff", false, true, false},
        {"/old/install/Drop Zone.tiff", true, false, true}, // a host application's project
        {"/projects/My Drop Zone.tiff", false, false, false},
    };
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "zone", 0);
        // The mark has to be set before openMedia, which decides by it.
        footage.setIsDropZoneMedia(c.dropZoneMedia);
        footage.setAbsoluteFileURL(KWURL(KWString(c.stored)));
        footage.openMedia();
        EXPECT_EQ(!footage.getIsFileMissing(), c.opened) << c.stored;
        EXPECT_EQ(footage.getIsDZFileMissing(), c.dropZoneFileMissing) << c.stored;
        if (c.opened) {
            // The clip's location is that of the bundled placeholder and not the stored path,
            // which need not exist.
            EXPECT_TRUE(QVImageElement::isDefaultDropZoneFootage(footage.getClip()->getURL())) << c.stored;
        }
    }
}

TEST(QVFootageMedia, AnImageElementListsTheLayersOfItsFootage)
{
    QVScene scene(nullptr);
    auto* footage = new QVFootage(nullptr, "layered", 5001);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = movie("/media/layered.psd", 1, CMTimeMake(1, 30));
    // Layers are numbered from 1 in file order, and the markers of a group count as well:
    // Background is 1, the group's start 2, the title 3 and the group's end 4. The group's name
    // stands on its end marker.
    FLLayerDescription background, open, inside, close;
    background.name = "Background";
    open.flags = FLLayerDescription::kGroupStart;
    inside.name = "Title; final";
    close.name = "Group";
    close.flags = FLLayerDescription::kGroupEnd;
    clip->setLayers({background, open, inside, close});
    footage->setClip(clip);
    EXPECT_EQ(footage->getLayers(), 4);
    EXPECT_EQ(footage->getLayerName(3).toUTF8(), "Title; final");
    EXPECT_EQ(footage->getLayerFlags(4), FLLayerDescription::kGroupEnd);

    auto* element = new QVImageElement(nullptr, "element", 5002);
    scene.addRootNodeBefore(element, nullptr);
    // The last argument is the number of the layer to show, here the title inside the group.
    element->setFootage(footage, false, 3);
    std::vector<std::pair<std::string, std::int32_t>> items;
    for (const QVLayerChannelItems::Item& item : element->getLayerItems())
        if (!item.separator)
            items.emplace_back(item.title, item.tag);
    // The merged picture comes first with tag 0, then the layers from the last one in the file to
    // the first. The group's markers are left out but keep their numbers, so the tags go from 3 to
    // 1 without a 2.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {QVLocalizedString("Channel Image Element Merged Layer").toUTF8(), 0}, {"Title; final", 3}, {"Background", 1}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(element->getLayerNumber(), 3);

    // The inspector shows the layers as the items of the layer pop-up, each
    // with its layer number as tag; a ";" in a name does not split it.
    auto* channel = dynamic_cast<QVChannelEnumLayer*>(element->getPropertiesFolder().getChildWithID(308));
    ASSERT_NE(channel, nullptr) << "the layer number is a layer enumeration";
    EXPECT_EQ(channel->getFactory()->getClassID(), QVChannelEnumLayer_Factory::kClassID);
    // Here the separator is an entry of its own, written as "-" with tag 0. The semicolon of the
    // title is replaced by a comma, which keeps one name one entry.
    const std::vector<KWString> names = {QVLocalizedString("Channel Image Element Merged Layer"), KWString("-"),
                                         KWString("Title, final"), KWString("Background")};
    EXPECT_EQ(channel->getStringList(), names);
    EXPECT_EQ(channel->getTags(), (std::vector<std::int32_t>{0, 0, 3, 1}));
    // The channel's value is the layer number, which is the tag. The entry's position in the menu
    // would be 2.
    EXPECT_EQ(channel->getValueAsUint(kCMTimeZero), 3u);
    EXPECT_FALSE(channel->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(channel->getSliderMax(), 4.0);

    // A copy holds one layer channel, of the layer factory, at the same layer.
    QVImageElement copy(*element, 0);
    // Counts the children with this identifier, because a lookup alone would not notice that the
    // copy holds a second layer channel beside the first.
    int layerChannels = 0;
    for (const QVChannelBase* child : copy.getPropertiesFolder().getChildren())
        layerChannels += child->getID() == 308 ? 1 : 0;
    EXPECT_EQ(layerChannels, 1);
    const QVChannelBase* copied = copy.getPropertiesFolder().getChildWithID(308);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getFactory()->getClassID(), QVChannelEnumLayer_Factory::kClassID);
    EXPECT_EQ(copy.getLayerNumber(), 3);
}

} // namespace qvfootagemediatest

namespace qvfootagemediatest {

TEST(QVFootageMedia, AChangedUserRateStretchesTheItemAndTheElementsAsLongAsIt)
{
    QVScene scene(nullptr);
    scene.getSettings().setFrameRate(30.0, false);
    auto* footage = new QVFootage(nullptr, "movie", 6001);
    scene.addRootNodeBefore(footage, nullptr);
    // 300 frames at 30 a second last 10 s. At the user rate of 25 set below, the same frames last
    // 300 / 25 = 12 s.
    footage->setClip(movie("/media/stretch.mov", 300, CMTimeMake(1, 30)));
    EXPECT_NEAR(seconds(footage->getTimeExtent().duration), 10.0, 1e-9);
    EXPECT_NEAR(seconds(footage->getCreationDuration()), 10.0, 1e-9);

    // The offsets of 5e-5 s and 2e-4 s lie on both sides of the tolerance of 1e-4 s. 9.99995 s
    // therefore counts as long as the media and becomes 12 s, while 9.9998 s counts as trimmed and
    // stays.
    struct Case {
        double elementSeconds;
        double afterSeconds;
    };
    // As long as the media (within 1e-4 s either way): follows it; trimmed
    // or held past its end: keeps its length.
    const Case cases[] = {{10.0, 12.0},        {4.0, 4.0},           {10.0 - 5e-5, 12.0},
                          {10.0 + 5e-5, 12.0}, {10.0 - 2e-4, 10.0 - 2e-4}, {10.0 + 2e-4, 10.0 + 2e-4},
                          {14.0, 14.0}};
    std::vector<QVImageElement*> elements;
    std::uint32_t id = 6002;
    for (const Case& c : cases) {
        auto* element = new QVImageElement(nullptr, "element", id++);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        // The fine timescale is needed for the small offsets: 5e-5 s are 30 ticks of 1/600000 s,
        // whereas a timescale of 600 would round them away. The length is set after the footage,
        // so that it is the one that stands.
        element->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(c.elementSeconds, 600000)));
        elements.push_back(element);
    }
    // Done once all elements show the footage and before its rate changes, so that the scene's
    // dependencies are up to date when the change has to reach the elements.
    scene.recalcDependencies();
    footage->setUserFrameRate(25.0, false);
    EXPECT_NEAR(seconds(footage->getDuration()), 12.0, 1e-9);
    EXPECT_NEAR(seconds(footage->getTimeExtent().duration), 12.0, 1e-9);
    EXPECT_NEAR(seconds(footage->getCreationDuration()), 12.0, 1e-9);
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_NEAR(seconds(elements[i]->getTimeExtent().duration), cases[i].afterSeconds, 1e-6) << i;
}

TEST(QVFootageMedia, AChangedUserRateKeepsTheLoopBarrierOfARetimedElement)
{
    // A looping element as long as the media (10 s), its loop barrier at
    // 6 s: stretched to 12 s through the retiming rules, the barrier stays
    // at 6 s and the loop takes the rest.
    QVScene scene(nullptr);
    scene.getSettings().setFrameRate(30.0, false);
    auto* footage = new QVFootage(nullptr, "movie", 6101);
    scene.addRootNodeBefore(footage, nullptr);
    footage->setClip(movie("/media/loop.mov", 300, CMTimeMake(1, 30)));
    auto* element = new QVImageElement(nullptr, "element", 6102);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
    ASSERT_NE(root, nullptr);
    // The length is set on the root channel before the retiming state is made, so the default
    // state describes an element of 10 s.
    root->setTimeOffset(kCMTimeZero, true);
    root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)), true);
    QVRetimingUtil::SetDefaultRetimingState(root);
    QVRetimingUtil::SetEndCondition(root, 1);
    // 180 frames at 30 a second place the barrier at 6 s, which leaves 10 - 6 = 4 s for the loop.
    QVRetimingUtil::SetLoopOffset(root, CMTimeMake(180, 30));
    ASSERT_NEAR(seconds(element->getTimeExtent().duration), 10.0, 1e-9);
    ASSERT_NEAR(seconds(QVRetimingUtil::GetLoopOffset(root)), 6.0, 1e-9);
    scene.recalcDependencies();

    footage->setUserFrameRate(25.0, false);
    EXPECT_NEAR(seconds(element->getTimeExtent().duration), 12.0, 1e-6);
    EXPECT_NEAR(seconds(QVRetimingUtil::GetLoopOffset(root)), 6.0, 1e-9) << "the barrier stays";
    // The new end at 12 s minus the barrier at 6 s. Scaling everything by 12 / 10 would have moved
    // the barrier to 7.2 s.
    EXPECT_NEAR(seconds(QVRetimingUtil::GetLoopDuration(root)), 6.0, 1e-9) << "the loop takes the rest";
}

TEST(QVFootageMedia, AClipThatFollowsTheProjectCountsItsFramesAtTheScenesRate)
{
    // 48 frames at 24 a second (2 s) join a 30 fps scene: 60 frames at 30.
    QVScene scene(nullptr);
    scene.getSettings().setFrameRate(30.0, false);
    // Named after a real movie file, so that the item reads it as a movie.
    const std::string file = std::filesystem::path(PLEXA_TEST_DATA_DIR "/../../samples/media/count24.mov")
                                 .lexically_normal()
                                 .string();
    auto* footage = new QVFootage(nullptr, "follower", 6201);
    auto clip = movie(file.c_str(), 48, CMTimeMake(1, 24));
    // The flag is set before the clip is bound and the item joins the scene. Joining is what
    // recounts the frames: 2 s x 30 = 60.
    clip->setFrameRateFollowsProject(true);
    footage->setClip(clip);
    scene.addRootNodeBefore(footage, nullptr);
    EXPECT_DOUBLE_EQ(clip->getFrameRate(), 30.0);
    EXPECT_EQ(clip->getFrameCount(), 60u) << "the same 2 s in the scene's frames";
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 30.0);

    // A clip that keeps its own frames is not recounted.
    auto* own = new QVFootage(nullptr, "own", 6202);
    auto kept = movie(file.c_str(), 48, CMTimeMake(1, 24));
    own->setClip(kept);
    scene.addRootNodeBefore(own, nullptr);
    EXPECT_EQ(kept->getFrameCount(), 48u);

    // Still bound to a file gone missing, it is counted anew all the same.
    auto* lost = new QVFootage(nullptr, "lost", 6203);
    auto follower = movie(file.c_str(), 48, CMTimeMake(1, 24));
    follower->setFrameRateFollowsProject(true);
    lost->setClip(follower);
    ASSERT_NE(lost->openURL(KWURL(KWString("/nonexistent/qvfootagemedia/count24.mov"))), 0);
    ASSERT_TRUE(lost->getIsFileMissing());
    // The failed opening leaves the clip bound, which this case rests on: joining the scene must
    // reach that clip although its file counts as missing.
    ASSERT_EQ(lost->getClip(), follower);
    scene.addRootNodeBefore(lost, nullptr);
    EXPECT_DOUBLE_EQ(follower->getFrameRate(), 30.0);
    EXPECT_EQ(follower->getFrameCount(), 60u);
    EXPECT_DOUBLE_EQ(lost->getUserFrameRate(), 30.0);
}

namespace {

/// An item outside any scene while a document is current.
class QVFootageMediaCurrentDocument : public elementtest::ElementFixture {
protected:
    QVFootageMediaCurrentDocument()
    {
        // A document that delivers its notices, so that a notice posted to
        // it can be seen.
        document = std::make_unique<QVDocument>(true);
        scene().getSettings().setFrameRate(25.0, false);
        // Made current only after its scene has its rate, since items without a scene of their own
        // go by this document.
        _app.setCurrentDoc(document.get());
    }
    // This destructor runs before the members of the base class go, so the application does not
    // keep a pointer to a document that has been destroyed.
    ~QVFootageMediaCurrentDocument() override { _app.setCurrentDoc(nullptr); }
};

} // namespace

TEST_F(QVFootageMediaCurrentDocument, AnItemOutsideAnySceneGoesByTheCurrentDocumentsScene)
{
    // A sequence of ten 37 × 23 frames (no preset of that size) bound before
    // it joins a scene: it plays at the current document's 25 fps, its extent
    // is its ten frames there, and the timing inspector counts ten frames.
    QVFootage footage(nullptr, "loose", 0);
    ASSERT_EQ(footage.getScene(), nullptr);
    QVNotificationManager* manager = document->getNotificationManager();
    // Collects the flags of all notices with a bitwise or, so that it does not matter how many
    // notices the changes are delivered in.
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned flags) override { all |= flags; }
    } seen;
    ASSERT_NE(manager, nullptr);
    document->addCPPObserver(&seen, 0);
    // Notices wait until they are processed. Delivering those from the setup first and then
    // clearing the record makes sure that only what follows is counted.
    manager->processNotifications();
    seen.all = 0;
    // At the document's 25 fps the ten frames last 0.4 s; at the clip's own 30 they would last
    // 0.33 s.
    auto clip = movie("/media/loose[001-010].png", 10, CMTimeMake(1, 30), 37, 23);
    footage.setClip(clip);
    EXPECT_DOUBLE_EQ(clip->getFrameRate(), 25.0) << "the current document's display rate";
    EXPECT_DOUBLE_EQ(footage.getUserFrameRate(), 25.0);
    EXPECT_GT(seconds(footage.getDuration()), 0.0);
    EXPECT_NEAR(seconds(footage.getTimeExtent().duration), seconds(footage.getDuration()), 1e-9)
        << "adjusted by the current scene";
    EXPECT_DOUBLE_EQ(footage.getMaximumDuration(), 10.0);
    manager->processNotifications();
    // Neither of these two bits may have come in. The check on the placed item below requires
    // both, which shows that the observer does receive them and that their absence here means
    // something.
    EXPECT_EQ(seen.all & 0x1800u, 0u) << "an item in no scene tells no document";
    // The same change to an item in the scene is told.
    auto* placed = new QVFootage(nullptr, "placed", 6801);
    scene().addRootNodeBefore(placed, nullptr);
    placed->setClip(movie("/media/placed.mov", 10, CMTimeMake(1, 30)));
    // Binding a clip to an item in the scene sends notices of its own. They are delivered and
    // dropped here, so that the bits checked next belong to the change of rate.
    manager->processNotifications();
    seen.all = 0;
    placed->setUserFrameRate(15.0, false);
    manager->processNotifications();
    EXPECT_EQ(seen.all & 0x1800u, 0x1800u) << "an item in the scene tells its document";
    // The observer is a local object, while the document lives on in the fixture until the test is
    // over.
    document->removeCPPObserver(&seen);

    // Without a current document the item keeps the clip's rate.
    _app.setCurrentDoc(nullptr);
    QVFootage alone(nullptr, "alone", 0);
    auto own = movie("/media/alone[001-010].png", 10, CMTimeMake(1, 30), 37, 23);
    alone.setClip(own);
    EXPECT_DOUBLE_EQ(own->getFrameRate(), 30.0);
    EXPECT_DOUBLE_EQ(alone.getMaximumDuration(), 1.0);
}

TEST_F(QVFootageMediaCurrentDocument, AnItemOutsideAnySceneRebuildsTheLayerListsOfTheCurrentScenesElements)
{
    // An element of the current document's scene shows a layered picture;
    // the picture gains a layer. An item outside every scene under the same
    // identifier (one made to stand in for it) has the elements that name
    // that identifier there rebuild their layer lists.
    FLLayerDescription layer;
    layer.width = 20;
    layer.height = 10;
    auto clip = movie("/media/layers.psd", 1, CMTimeMake(1, 30), 40, 30);
    clip->setLayers({layer, layer});
    auto* footage = new QVFootage(nullptr, "layers", 6301);
    scene().addRootNodeBefore(footage, nullptr);
    // Both items have identifier 6301, but only this one is in the scene and has the clip. The
    // loose item below has no clip at all, so the layers counted after its call are those of the
    // item in the scene.
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 6302);
    scene().addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    scene().recalcDependencies();
    element->updateLayerChannel(false);
    auto* number = dynamic_cast<QVChannel*>(element->getPropertiesFolder().getChildWithID(QVImageElement::kLayerNumberID));
    ASSERT_NE(number, nullptr);
    ASSERT_DOUBLE_EQ(number->getMax(), 2.0);

    // Changing the clip's layers does not touch the element by itself. Its channel keeps the
    // maximum of 2 until updateLayerChannels has it rebuilt.
    clip->setLayers({layer, layer, layer});
    QVFootage loose(nullptr, "loose", 6301);
    ASSERT_EQ(loose.getScene(), nullptr);
    loose.updateLayerChannels();
    EXPECT_DOUBLE_EQ(number->getMax(), 3.0) << "rebuilt through the current document's scene";

    // Without a current document there is no scene to go by.
    clip->setLayers({layer, layer, layer, layer});
    _app.setCurrentDoc(nullptr);
    loose.updateLayerChannels();
    // The clip has four layers by now, but the maximum stays at 3, because no element was reached.
    EXPECT_DOUBLE_EQ(number->getMax(), 3.0);
}

TEST(QVFootageMedia, ASequenceWhoseFileWentMissingTakesTheScenesRateByItsRememberedFrames)
{
    // Ten 37 x 23 frames (no preset of that size) bound at 30 fps outside a
    // scene, then the file is lost with the clip still bound: joining a
    // 25 fps scene, the remembered ten frames still make it a sequence that
    // plays at the scene's display rate.
    auto clip = movie("/media/lost[001-010].png", 10, CMTimeMake(1, 30), 37, 23);
    auto* footage = new QVFootage(nullptr, "lost", 6401);
    footage->setClip(clip);
    ASSERT_DOUBLE_EQ(footage->getUserFrameRate(), 30.0);
    ASSERT_NE(footage->openURL(KWURL(KWString("/nonexistent/qvfootagemedia/lost[001-010].png"))), 0);
    ASSERT_TRUE(footage->getIsFileMissing());
    // The count comes from the remembered third of a second at 30 frames a second. Being more than
    // one frame, it keeps the item from being taken for a still.
    ASSERT_EQ(footage->getFrames(), 10u);
    QVScene scene(nullptr);
    scene.getSettings().setFrameRate(25.0, false);
    // From here on the scene owns the item. Joining it sets the rate of the clip that is still
    // bound and the item's user rate with it.
    scene.addRootNodeBefore(footage, nullptr);
    EXPECT_DOUBLE_EQ(clip->getFrameRate(), 25.0);
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 25.0);
}

TEST(QVFootageMedia, AnItemWithABoundClipOpensNothingFromItsProject)
{
    // A clip stays bound while its file went missing; the project's location
    // now holds media. Opening the project's media is not a reconnection:
    // nothing is opened, the item stays missing with its clip.
    const std::string there = "/media/qvfootagemedia-project/now-here.mov";
    // Media is registered at the project's location so that an attempt to open it would succeed.
    // That the item stays missing then shows that no attempt was made.
    FLMediaManager::getInstance().registerClip(KWURL(KWString(there)), movie(there.c_str(), 20, CMTimeMake(1, 30)));
    QVFootage footage(nullptr, "bound", 0);
    auto clip = movie("/media/qvfootagemedia-project/bound.mov", 10, CMTimeMake(1, 30));
    footage.setClip(clip);
    ASSERT_NE(footage.openURL(KWURL(KWString("/nonexistent/qvfootagemedia/bound.mov"))), 0);
    ASSERT_TRUE(footage.getIsFileMissing());
    footage.setAbsoluteFileURL(KWURL(KWString(there)));
    // The result 0 says here that nothing failed and not that media was opened: a missing item
    // without a clip would have gone through its location, but this one still has its clip.
    EXPECT_EQ(footage.openMedia(), 0);
    EXPECT_TRUE(footage.getIsFileMissing());
    EXPECT_EQ(footage.getClip(), clip);
    FLMediaManager::getInstance().unregisterClip(KWURL(KWString(there)));
}

TEST(QVFootageMedia, GammaFromTheFileAndTheFixedSizeSwitchFollowTheClip)
{
    // The file's gamma when it has one, else the working gamma; a missing
    // file changes nothing. The fixed size is offered for a clip of a single
    // frame only, also one still bound to a file gone missing.
    struct Case {
        const char* what;
        std::uint64_t frames;
        double clipGamma;
        bool lose;
        double gamma;      // channel 124 after setGammaFromFile
        bool fixedShown;   // after showFixedResolutionParams(true)
    };
    const Case cases[] = {
        {"a still with a gamma", 1, 2.2, false, 2.2, true},
        {"a movie without one", 40, 0.0, false, QVFootage::kWorkingGamma, false},
        {"a missing still", 1, 2.2, true, 1.8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVFootage footage(nullptr, "gamma", 0);
        // The file name goes with the frame count, so that name and count agree on whether this is
        // a still or a movie.
        auto clip = movie(c.frames == 1 ? "/media/gamma.png" : "/media/gamma.mov", c.frames, CMTimeMake(1, 30));
        clip->setGamma(c.clipGamma);
        footage.setClip(clip, false, false, false);
        // Stands for a value already in the channel. The missing still has to leave this 1.8 alone
        // even though its clip, which is still bound, has a gamma of 2.2.
        footage.getGammaChannel().setValue(kCMTimeZero, 1.8);
        if (c.lose) {
            ASSERT_NE(footage.openURL(KWURL(KWString("/nonexistent/qvfootagemedia/gamma.png"))), 0);
        }
        footage.setGammaFromFile(false);
        EXPECT_DOUBLE_EQ(footage.getGammaChannel().getValueAsDouble(kCMTimeZero), c.gamma);
        footage.showFixedResolutionParams(true);
        // Asking for the fixed size is not enough: the movie of 40 frames keeps it hidden. The
        // missing still shows it, since the bound clip with its single frame decides.
        EXPECT_EQ(footage.getFixedResolutionParamsShown(), c.fixedShown);
        footage.showFixedResolutionParams(false);
        EXPECT_FALSE(footage.getFixedResolutionParamsShown());
    }
}

TEST(QVFootageMedia, OpeningReportsTheMediaLibrarysResult)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("qvfootagemedia-open-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the item tries to open it.
    std::ofstream(folder / "notes.txt") << "not a picture";
    struct Case {
        std::string path;
        bool opened;
        bool codecMissing;
    };
    // The two failures are told apart: a file that is not there is only missing, while one that
    // exists but has no reader also reports its codec as missing.
    const Case cases[] = {
        {PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", true, false},
        {(folder / "gone.png").string(), false, false},
        {(folder / "notes.txt").string(), false, true}, // no reader for it
    };
    for (const Case& c : cases) {
        QVFootage footage(nullptr, "open", 0);
        const std::int32_t result = footage.openURL(KWURL(KWString(c.path)));
        EXPECT_EQ(result == 0, c.opened) << c.path;
        EXPECT_EQ(footage.getIsFileMissing(), !c.opened) << c.path;
        EXPECT_EQ(footage.getIsCodecMissing(), c.codecMissing) << c.path;
        // The location asked for is recorded whether or not it could be opened, so a missing item
        // still knows what it was looking for.
        EXPECT_EQ(footage.getMissingFileURL().toUTF8(), c.path);
        EXPECT_EQ(footage.getFilename().toUTF8(), c.path);
        if (c.opened) {
            EXPECT_EQ(footage.getKindName(), QVLocalizedString("Media Info Still Image"));
            EXPECT_TRUE(footage.isStill());
            EXPECT_EQ(footage.getDepthName(), QVFootage::QTDepthToName(32));
        }
    }
    fs::remove_all(folder);
}

TEST(QVFootageMedia, ItemsCompareTheirInterpretationAndTheirMediasLocation)
{
    // Makes a new item and a new clip on every call, or an item without a clip for a null path.
    // Two items for the same path therefore share only the location, and their equality cannot
    // come from comparing clip pointers.
    auto bound = [](const char* path) {
        auto footage = std::make_unique<QVFootage>(nullptr, "item", 0);
        if (path)
            footage->setClip(movie(path, 10, CMTimeMake(1, 30)));
        return footage;
    };
    EXPECT_TRUE(*bound(nullptr) == *bound(nullptr));
    EXPECT_FALSE(*bound("/media/a.mov") == *bound(nullptr));
    EXPECT_TRUE(*bound("/media/a.mov") == *bound("/media/a.mov"));
    EXPECT_FALSE(*bound("/media/a.mov") == *bound("/media/b.mov"));
    // One changed channel is enough to make two items with the same media unequal.
    auto inverted = bound("/media/a.mov");
    inverted->getInvertAlphaChannel().setValue(kCMTimeZero, 1.0);
    EXPECT_FALSE(*inverted == *bound("/media/a.mov"));
}

TEST(QVFootageMedia, ANaturalDurationStoredAsAFrameCountBecomesTimeInItsScene)
{
    struct Case {
        double sceneRate;
        CMTime stored;
        double seconds;
    };
    // A timescale of 1 marks the stored value as a count of frames: 90 frames at 30 a second are 3
    // s, and 50 at 25 are 2 s. The value 3/2 has another timescale, so it is already a time and
    // stays at 1.5 s.
    const Case cases[] = {{30.0, CMTimeMake(90, 1), 3.0}, {25.0, CMTimeMake(50, 1), 2.0}, {30.0, CMTimeMake(3, 2), 1.5}};
    for (const Case& c : cases) {
        QVScene scene(nullptr);
        scene.getSettings().setFrameRate(c.sceneRate, false);
        auto* footage = new QVFootage(nullptr, "counted", 0);
        // Stored before the item joins the scene, because the conversion needs the scene's rate
        // and happens on joining.
        footage->setCreationDuration(c.stored);
        scene.addRootNodeBefore(footage, nullptr);
        EXPECT_NEAR(seconds(footage->getCreationDuration()), c.seconds, 1e-9) << c.sceneRate;
    }
}

namespace {

/// A clip that records what the item passes on to it.
class RecordingClip : public FLTestClip {
public:
    using FLTestClip::FLTestClip;
    void makeIdle() override { ++idles; }
    void setCachingHint(bool hint) override { hints.push_back(hint); }
    int idles = 0;
    // Kept as a list and not as the last value, so that the order of the hints can be checked as
    // well.
    std::vector<bool> hints;
};

// Sets a fixed time in whole seconds, so the tests can compare dates exactly and need not wait for
// the clock between two changes.
void setModificationTime(const std::string& path, time_t seconds)
{
    utimbuf times{};
    times.actime = seconds;
    times.modtime = seconds;
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

} // namespace

TEST(QVFootageMedia, IdleCachingHintAlphaFormatAndModificationDateGoToTheClip)
{
    // Without a clip there is nothing to pass on, and no date to take.
    QVFootage empty(nullptr, "empty", 0);
    empty.makeClipIdle();
    empty.setCachingHint(true);
    empty.setAlphaFormat(3, KWColor(1.0f, 1.0f, 1.0f, KWColorSpaceHandle()), true);
    EXPECT_FALSE(empty.updateModifiedDate());
    EXPECT_EQ(empty.getModificationDate(), 0);

    // A clip over a real file, its modification time set by hand.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qvfootagemedia-dates";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "dated.mov").string();
    // The modification date is read from the file itself, so it has to exist. Its content does not
    // matter, as the test clip gets its size and frames from setVideo.
    std::ofstream(file, std::ios::binary) << "x";
    setModificationTime(file, 1000000);
    auto clip = std::make_shared<RecordingClip>(KWURL(KWString(file)));
    clip->setVideo(64, 48, 10, CMTimeMake(1, 30));
    QVFootage footage(nullptr, "dated", 0);
    footage.setClip(clip, false, false, false);
    EXPECT_EQ(footage.getModificationDate(), 1000000) << "taken when bound";
    EXPECT_FALSE(footage.updateModifiedDate()) << "unchanged";
    setModificationTime(file, 2000000);
    // The call answers whether the date has changed since it was last stored and stores the new
    // one at the same time. Asking again without another change therefore gives false.
    EXPECT_TRUE(footage.updateModifiedDate());
    EXPECT_EQ(footage.getModificationDate(), 2000000);
    EXPECT_FALSE(footage.updateModifiedDate()) << "stored the first time";

    EXPECT_EQ(clip->idles, 0);
    footage.makeClipIdle();
    EXPECT_EQ(clip->idles, 1);
    footage.setCachingHint(false);
    footage.setCachingHint(true);
    EXPECT_EQ(clip->hints, (std::vector<bool>{false, true}));

    // The format goes to the clip as given, for its frame requests.
    struct Case {
        std::int32_t type;
        float red, green, blue;
        bool invert;
    };
    // The colour parts are fractions that a float holds exactly, such as 0.25 and 0.75, so
    // comparing them as doubles with the clip's matte does not fail on rounding.
    const Case cases[] = {{3, 1.0f, 0.5f, 0.25f, true}, {0, 0.0f, 0.0f, 0.0f, false}, {2, 0.25f, 0.75f, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        footage.setAlphaFormat(c.type, KWColor(c.red, c.green, c.blue, KWColorSpaceHandle()), c.invert);
        const FLClip::AlphaFormat format = clip->getAlphaFormat();
        EXPECT_EQ(format.type, c.type);
        EXPECT_DOUBLE_EQ(format.matte[0], c.red);
        EXPECT_DOUBLE_EQ(format.matte[1], c.green);
        EXPECT_DOUBLE_EQ(format.matte[2], c.blue);
        EXPECT_EQ(format.invert, c.invert);
    }
    std::filesystem::remove_all(folder);
}

TEST(QVFootageMedia, AMinimalBindingTouchesNoChannel)
{
    // An item in a scene, its user rate 25, loses its file; a clip over a
    // real file is bound without touching a channel: the file is no longer
    // missing, the rate and the fixed size stay, the media identifier and
    // the modification date are the new file's. Outside a scene the
    // identifier is left alone.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qvfootagemedia-minimal";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "minimal.mov").string();
    std::ofstream(file, std::ios::binary) << "minimal";
    setModificationTime(file, 3000000);
    for (const bool inScene : {true, false}) {
        SCOPED_TRACE(inScene);
        QVScene scene(nullptr);
        scene.getSettings().setFrameRate(30.0, false);
        auto* footage = new QVFootage(nullptr, "minimal", 0);
        // Owns the item only when no scene does; in the scene case it stays empty, as the scene
        // then deletes the item.
        std::unique_ptr<QVFootage> owned(inScene ? nullptr : footage);
        if (inScene)
            scene.addRootNodeBefore(footage, nullptr);
        footage->setClip(movie("/media/minimal-old.mov", 300, CMTimeMake(1, 30)));
        // The user rate of 25 differs from both the old clip's 30 and the new clip's 24, so it
        // shows whether the minimal binding wrote to the channel.
        footage->setUserFrameRate(25.0, false);
        ASSERT_NE(footage->openURL(KWURL(KWString("/nonexistent/qvfootagemedia/minimal-old.mov"))), 0);
        ASSERT_TRUE(footage->getIsFileMissing());
        const KWString before = footage->getMediaID();
        auto clip = movie(file.c_str(), 48, CMTimeMake(1, 24), 320, 240);
        footage->setClipMinimal(clip);
        EXPECT_EQ(footage->getClip(), clip);
        EXPECT_FALSE(footage->getIsFileMissing());
        EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 25.0) << "channels untouched";
        // The size is still that of the old clip; the new one is 320 x 240.
        EXPECT_EQ(footage->getFixedWidth(kCMTimeZero), 64u);
        EXPECT_EQ(footage->getModificationDate(), 3000000);
        // Without this check an empty identifier on both sides would let the comparison below
        // pass.
        ASSERT_FALSE(clip->getMediaID().empty());
        if (inScene)
            EXPECT_EQ(footage->getMediaID().toUTF8(), clip->getMediaID());
        else
            EXPECT_EQ(footage->getMediaID().toUTF8(), before.toUTF8());
    }
    std::filesystem::remove_all(folder);
}

TEST(QVFootageMedia, TheReplaceButtonAsksToReconnectTheMissingSelectionOrTheWholeSelection)
{
    // Two selected items, one present and one missing. The missing one's
    // button asks for the selected missing items, the present one's for
    // every selected item; an item in no scene asks nothing.
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    // The search object is shared by the whole process and records what it was asked, so its
    // records are cleared before the test and again at its end.
    search.clearRecords();
    QVScene scene(nullptr);
    auto* present = new QVFootage(nullptr, "present", 6601);
    present->setClip(movie("/media/present.mov", 10, CMTimeMake(1, 30)));
    auto* missing = new QVFootage(nullptr, "missing", 6602);
    ASSERT_TRUE(missing->getIsFileMissing());
    auto* unselected = new QVFootage(nullptr, "unselected", 6603);
    for (QVFootage* footage : {present, missing, unselected})
        scene.addRootNodeBefore(footage, nullptr);
    present->select();
    missing->select();

    // The order of the presses is the order of the lists checked below: first the missing selected
    // items alone, then the whole selection. The press on the loose item would show as a third
    // list.
    missing->getReplaceButton().press();
    present->getReplaceButton().press();
    QVFootage loose(nullptr, "loose", 0);
    loose.getReplaceButton().press();
    const auto& lists = search.getAskedLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], std::vector<QVFootage*>{missing});
    EXPECT_EQ(lists[1], (std::vector<QVFootage*>{present, missing}));
    search.clearRecords();
}

TEST(QVFootageMedia, ThePixelAspectRatioComesFromTheClipElseFromASceneOfTheSameSize)
{
    // 37 x 23 matches no project preset. The clip's own ratio wins; without
    // one the item takes 1, or the ratio of a scene of the media's size; a
    // missing file changes nothing.
    struct Case {
        const char* what;
        double clipRatio;
        std::int32_t sceneWidth, sceneHeight; // 0: no scene
        bool lose;
        double ratio; // channel 104 afterwards
    };
    // A clip ratio of 0 means that the clip has none of its own. The scene's ratio of 2 is then
    // used only if both scene and media are 37 x 23; next to a 64 x 48 scene the item takes 1.
    const Case cases[] = {
        {"the clip's ratio", 0.9, 37, 23, false, 0.9},
        {"no ratio of its own, no scene", 0.0, 0, 0, false, 1.0},
        {"no ratio of its own, a scene of another size", 0.0, 64, 48, false, 1.0},
        {"no ratio of its own, a scene of its size", 0.0, 37, 23, false, 2.0},
        {"a missing file", 0.9, 37, 23, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene(nullptr);
        scene.getSettings().width = c.sceneWidth;
        scene.getSettings().height = c.sceneHeight;
        scene.getSettings().pixelAspectRatio = 2.0;
        auto* footage = new QVFootage(nullptr, "aspect", 0);
        std::unique_ptr<QVFootage> owned(c.sceneWidth == 0 ? footage : nullptr);
        if (c.sceneWidth != 0)
            scene.addRootNodeBefore(footage, nullptr);
        auto clip = movie("/media/aspect.mov", 10, CMTimeMake(1, 30), 37, 23);
        clip->setPixelAspectRatio(c.clipRatio);
        footage->setClip(clip, false, false, false);
        if (c.lose) {
            ASSERT_NE(footage->openURL(KWURL(KWString("/nonexistent/qvfootagemedia/aspect.mov"))), 0);
        }
        // A value that neither the clip, the scene nor the default would give, so the last case
        // can show that a missing file left the channel alone.
        footage->getPixelAspectRatioChannel().setValue(kCMTimeZero, 1.5);
        footage->setPixelAspectRatioFromFile(false);
        EXPECT_DOUBLE_EQ(footage->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.ratio);
    }
}

// The base fixture supplies the scene together with the undo manager and the helpers that read the
// name of the last step.
class QVFootageMediaUndo : public qvcommandtest::SceneCommandTest {};

TEST_F(QVFootageMediaUndo, ARateChangeSetsTheElementsExtentsInOneUndoStep)
{
    // A 10 s movie at 30 fps and two elements showing it, one as long as
    // the media and one held past its end. At 25 fps the media lasts 12 s:
    // the first follows, the second keeps its 14 s; one undo step puts the
    // first back.
    auto* footage = new QVFootage(nullptr, "movie", 6701);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(movie("/media/rate.mov", 300, CMTimeMake(1, 30)));
    ASSERT_NEAR(seconds(footage->getCreationDuration()), 10.0, 1e-9);
    std::vector<QVImageElement*> elements;
    std::uint32_t id = 6702;
    for (const double length : {10.0, 14.0}) {
        auto* element = new QVImageElement(nullptr, "shot", id++);
        scene->addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        element->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(length, 600)));
        elements.push_back(element);
    }
    scene->recalcDependencies();
    // Closes the group that holds the changes of the setup. The change of rate then starts a step
    // of its own, and the count taken next is the base for the comparison.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    footage->setUserFrameRate(25.0, false);
    EXPECT_NEAR(seconds(elements[0]->getTimeExtent().duration), 12.0, 1e-6);
    EXPECT_NEAR(seconds(elements[1]->getTimeExtent().duration), 14.0, 1e-6);
    EXPECT_EQ(lastUndoName(), localized("Undo Footage Replace"));
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
    // A single undo must restore the element that was stretched. The other one was not changed, so
    // it has to read 14 s before and after.
    undo().undo();
    EXPECT_NEAR(seconds(elements[0]->getTimeExtent().duration), 10.0, 1e-6) << "undone";
    EXPECT_NEAR(seconds(elements[1]->getTimeExtent().duration), 14.0, 1e-6);
}

} // namespace qvfootagemediatest

namespace qvfootagemediatest {

namespace {

/// Project presets of sizes no other preset has, in a data home of the
/// test's own, as the shared preset manager's: 150 x 90 at 24 fps with
/// pixel aspect 2, and 90 x 150 at 30 and at 50 fps, both with pixel
/// aspect 0.5.
class QVFootageMediaPresets : public ::testing::Test {
protected:
    // The order matters: the folders are redirected and the presets written before the preset
    // manager is made, so that it finds these presets and not those of the user who runs the
    // tests.
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", root / "data");
        env.set("XDG_DATA_DIRS", root / "shared");
        env.set("XDG_CONFIG_HOME", root / "config");
        preset("Wide 24", 150, 90, 24.0, 2.0);
        preset("Tall 30", 90, 150, 30.0, 0.5);
        preset("Tall 50", 90, 150, 50.0, 0.5);
        // The manager is given a plain pointer to this store, so the fixture keeps the store
        // alive. TearDown puts the previous manager back before the members are destroyed.
        store = std::make_unique<rt::UserDefaults>(root / "store");
        previous = QVProjectPresetManager::replaceSharedInstance(std::make_shared<QVProjectPresetManager>(store.get()));
        double rate = 0.0;
        // Checks the setup itself: the preset is found by its size, and 37 x 23, which the tests
        // use as a size without a preset, matches none.
        ASSERT_TRUE(GetMatchingPresetInfo(150, 90, nullptr, &rate, nullptr, nullptr));
        ASSERT_DOUBLE_EQ(rate, 24.0);
        ASSERT_FALSE(GetMatchingPresetInfo(37, 23, nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override { QVProjectPresetManager::replaceSharedInstance(previous); }

    // Writes one preset as an XML property list into the folder that XDG_DATA_HOME points to.
    // Width and height are what a sequence is matched by; when two presets have the same size, the
    // rate decides between them.
    void preset(const std::string& name, int width, int height, double rate, double aspect)
    {
        rt::PropertyList::Dictionary d;
        d["Width"] = rt::PropertyList(width);
        d["Height"] = rt::PropertyList(height);
        d["FrameRate"] = rt::PropertyList(rate);
        d["PixelAspect"] = rt::PropertyList(aspect);
        d["FieldDominance"] = rt::PropertyList(0);
        d["Projection"] = rt::PropertyList(0);
        d["IsHidden"] = rt::PropertyList(false);
        d["IsRegionalDefault"] = rt::PropertyList(false);
        std::string xml;
        rt::PropertyList::writeXML(rt::PropertyList(d), xml);
        root.write("data/plexa/Presets/Project/" + name + ".preset", xml);
    }

    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    std::unique_ptr<rt::UserDefaults> store;
    std::shared_ptr<QVProjectPresetManager> previous;
};

} // namespace

TEST_F(QVFootageMediaPresets, ASequenceTakesTheRateAndPixelAspectOfAPresetOfItsSizeOrOfASceneOfItsSize)
{
    // Ten frames of a sequence without a pixel aspect of its own, bound in
    // its scene, or bound outside any scene and then joining it: the same
    // rate (clip and user rate) and channel 104 either way; the scene keeps
    // its own settings.
    struct Case {
        const char* what;
        std::int32_t width, height;   // the media's
        std::int32_t sceneWidth, sceneHeight; // 0 x 0: no scene
        double sceneRate;                     // as set on the scene; 29.97 is NTSC 30
        double rate;                          // the item's afterwards
        double aspect;                        // channel 104 afterwards
    };
    // A scene of the media's size goes before any preset: 150 x 90 in a 150 x 90 scene takes the
    // scene's 25 fps and aspect 1.5. In a scene of another size the preset gives 24 fps and aspect
    // 2. Of the two presets of 90 x 150, the scene's 50 fps selects the second. Without a matching
    // preset the scene still gives the rate, but the aspect is 1.
    const Case cases[] = {
        {"a preset of its size, a scene of another size", 150, 90, 64, 48, 25.0, 24.0, 2.0},
        {"a preset of its size, a scene of its size", 150, 90, 150, 90, 25.0, 25.0, 1.5},
        {"a preset of its size, an NTSC scene of its size", 150, 90, 150, 90, 29.97, 29.97, 1.5},
        {"two presets of its size, the one of the scene's rate", 90, 150, 64, 48, 50.0, 50.0, 0.5},
        {"two presets of its size, a scene of its size", 90, 150, 90, 150, 25.0, 25.0, 1.5},
        {"no preset of its size, a scene of another size", 37, 23, 64, 48, 25.0, 25.0, 1.0},
        {"no preset of its size, an NTSC scene", 37, 23, 64, 48, 29.97, 29.97, 1.0},
        {"no preset of its size, a scene of its size", 37, 23, 37, 23, 25.0, 25.0, 1.5},
        {"a preset of its size, no scene", 150, 90, 0, 0, 0.0, 24.0, 2.0},
    };
    for (const Case& c : cases) {
        for (const bool joinAfter : {false, true}) {
            // Without a scene there is nothing to join, so binding first and joining later would
            // be the same case again.
            if (c.sceneWidth == 0 && joinAfter)
                continue;
            SCOPED_TRACE(std::string(c.what) + (joinAfter ? ", bound before joining" : ", bound in the scene"));
            QVScene scene(nullptr);
            QVSceneSettings& settings = scene.getSettings();
            settings.width = c.sceneWidth;
            settings.height = c.sceneHeight;
            // No preset has the aspect 1.5 and it is not the default of 1 either, so finding it in
            // channel 104 means that it came from the scene.
            settings.pixelAspectRatio = 1.5;
            if (c.sceneWidth != 0)
                settings.setFrameRate(c.sceneRate, false);
            // Read back from the settings, because setFrameRate need not store 29.97 as that very
            // number. The comparison at the end is with what the scene held before the binding.
            const double storedRate = settings.frameRate;
            auto* footage = new QVFootage(nullptr, "sequence", 0);
            std::unique_ptr<QVFootage> owned(c.sceneWidth == 0 ? footage : nullptr);
            if (c.sceneWidth != 0 && !joinAfter)
                scene.addRootNodeBefore(footage, nullptr);
            auto clip = movie("/media/preset[001-010].png", 10, CMTimeMake(1, 30), c.width, c.height);
            // The clip must have no aspect of its own here, as one would go before both the
            // preset's and the scene's.
            clip->setPixelAspectRatio(0.0);
            footage->setClip(clip);
            if (joinAfter)
                scene.addRootNodeBefore(footage, nullptr);
            EXPECT_NEAR(clip->getFrameRate(), c.rate, 1e-9);
            EXPECT_NEAR(footage->getUserFrameRate(), c.rate, 1e-9);
            // Seconds are counted at the rounded rate: at 29.97 the ten frames make 10 / 30 s, at
            // 24 they make 10 / 24 s.
            EXPECT_NEAR(footage->getSeconds(), 10.0 / (c.rate == 29.97 ? 30.0 : c.rate), 1e-9);
            EXPECT_DOUBLE_EQ(footage->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.aspect);
            // The preset's values land on the item alone.
            EXPECT_EQ(settings.width, c.sceneWidth);
            EXPECT_EQ(settings.height, c.sceneHeight);
            EXPECT_DOUBLE_EQ(settings.frameRate, storedRate);
            EXPECT_DOUBLE_EQ(settings.pixelAspectRatio, 1.5);
        }
    }
}

TEST_F(QVFootageMediaPresets, AMovieOfAPresetsSizeKeepsItsRateAndTakesThePresetsPixelAspect)
{
    // Only sequences take a project's rate; a movie without a pixel aspect
    // of its own takes the preset's, or its scene's when the scene has its
    // size.
    struct Case {
        const char* what;
        std::int32_t sceneWidth, sceneHeight;
        double aspect;
    };
    const Case cases[] = {
        {"a scene of another size", 64, 48, 2.0},
        {"a scene of its size", 150, 90, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene(nullptr);
        scene.getSettings().width = c.sceneWidth;
        scene.getSettings().height = c.sceneHeight;
        scene.getSettings().pixelAspectRatio = 1.5;
        scene.getSettings().setFrameRate(25.0, false);
        auto* footage = new QVFootage(nullptr, "movie", 0);
        scene.addRootNodeBefore(footage, nullptr);
        // The name has no frame range, so this is a movie and not a sequence. It keeps its 30 fps
        // although the preset has 24 and the scene 25; only the pixel aspect is taken from them.
        auto clip = movie("/media/preset.mov", 10, CMTimeMake(1, 30), 150, 90);
        clip->setPixelAspectRatio(0.0);
        footage->setClip(clip);
        EXPECT_DOUBLE_EQ(clip->getFrameRate(), 30.0);
        EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 30.0);
        EXPECT_DOUBLE_EQ(footage->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.aspect);
    }
}

TEST_F(QVFootageMediaPresets, APresetsRateStretchesTheElementsAsLongAsTheMediaAndKeepsTrimmedOnes)
{
    // A 48 fps scene of another size shows twelve frames of a sequence of
    // no preset's size at its rate (0.25 s). The sequence is replaced by one
    // of the 24 fps preset's size (0.5 s): the element as long as the media
    // follows, the one trimmed to 0.125 s keeps its length.
    QVScene scene(nullptr);
    scene.getSettings().width = 64;
    scene.getSettings().height = 48;
    scene.getSettings().setFrameRate(48.0, false);
    auto* footage = new QVFootage(nullptr, "sequence", 6901);
    scene.addRootNodeBefore(footage, nullptr);
    // Test clips keep their frame duration when given a rate: each is made
    // at the rate it is to take.
    footage->setClip(movie("/media/first[001-012].png", 12, CMTimeMake(1, 48), 37, 23));
    ASSERT_DOUBLE_EQ(footage->getUserFrameRate(), 48.0);
    ASSERT_NEAR(seconds(footage->getTimeExtent().duration), 0.25, 1e-9);
    std::vector<QVImageElement*> elements;
    std::uint32_t id = 6902;
    // The first length equals the media's 12 / 48 = 0.25 s and so has to follow it. The second is
    // half of that and counts as trimmed.
    for (const double length : {0.25, 0.125}) {
        auto* element = new QVImageElement(nullptr, "shot", id++);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        element->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(length, 600000)));
        elements.push_back(element);
    }
    scene.recalcDependencies();

    // The item is not missing at this point, so the clip is taken as new media and brings its own
    // timing with it. The preset of 150 x 90 gives 24 fps, and twelve frames last 12 / 24 = 0.5 s,
    // although the scene runs at 48.
    footage->setClip(movie("/media/second[001-012].png", 12, CMTimeMake(1, 24), 150, 90));
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 24.0);
    EXPECT_NEAR(seconds(footage->getTimeExtent().duration), 0.5, 1e-9);
    EXPECT_NEAR(seconds(elements[0]->getTimeExtent().duration), 0.5, 1e-6) << "as long as the media";
    EXPECT_NEAR(seconds(elements[1]->getTimeExtent().duration), 0.125, 1e-6) << "trimmed";
}

} // namespace qvfootagemediatest
