// Adding footage: the footage item, the objects that show and play it, and
// the default scale of stills under the bitmap memory budget.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <footloom/FLAudioDescription.h>
#include <footloom/FLChannelsLayout.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWVector2.h>
#include <paramlink/QVChannelDouble.h>

#include <limits>
#include <string>
#include <vector>

namespace qvcommandtest {
namespace {

// Both flag sets record undo; they differ in whether the sound of the footage is added along with
// the picture.
constexpr std::uint32_t kVisual = QVScene::kFootageVisual | QVScene::kFootageRecordUndo;
constexpr std::uint32_t kBoth = QVScene::kFootageVisualAndAudio | QVScene::kFootageRecordUndo;

// Fixes the canvas at 1920 × 1080 with square pixels, on which the expected scales below depend,
// and undoes the process-wide changes its helpers make: registered clips and the memory override.
class QVSceneImportTest : public SceneCommandTest {
protected:
    QVSceneImportTest()
    {
        scene->getSettings().width = 1920;
        scene->getSettings().height = 1080;
        scene->getSettings().pixelAspectRatio = 1.0;
    }
    ~QVSceneImportTest() override
    {
        // The media manager is a singleton, so a clip left registered would still answer for its
        // name in later tests.
        for (const KWURL& url : _registered)
            FLMediaManager::getInstance().unregisterClip(url);
        KWInfo::setMemoryInfoOverride(std::nullopt);
    }

    /// A test clip answered for the name, and a footage item bound to it.
    QVFootage* footageFor(const std::string& name, const std::shared_ptr<FLTestClip>& clip)
    {
        const KWURL url{KWString(name)};
        // The clip has to be registered before openURL, which looks the name up; a result of 0
        // means it opened. The item belongs to the test until add succeeds, so tests that don't
        // add it delete it themselves.
        FLMediaManager::getInstance().registerClip(url, clip);
        _registered.push_back(url);
        auto* footage = make<QVFootage>(kFootageClass, name.c_str());
        EXPECT_EQ(footage->openURL(url), 0);
        return footage;
    }
    static std::shared_ptr<FLTestClip> still(std::uint32_t width, std::uint32_t height, const std::string& name)
    {
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(name)));
        clip->setVideo(width, height, 1);
        return clip;
    }
    // Adds the footage at time zero with the arguments the tests don't vary. The layer number
    // chooses what is taken: −1 the whole file, a positive number one layer counted from 1, and 0
    // the file as one image or its first sound track unsplit. Returns false when nothing was
    // added.
    bool add(QVFootage* footage, std::uint32_t flags, std::int32_t layer, bool extend = false)
    {
        return scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true, flags, kCMTimeZero,
                                     kCMTimeNegativeInfinity, layer, nullptr, extend, nullptr);
    }
    static double scaleX(QVTransformNode* node)
    {
        double x = 0, y = 0, z = 0;
        node->getScale(&x, &y, &z, QVRenderState(kCMTimeZero), false);
        return x;
    }
    template <class T>
    std::vector<T*> all()
    {
        // Copies the nodes of one type into a vector, in the order the scene iterates them, so
        // that tests can count and index them. The pointers still belong to the scene.
        std::vector<T*> out;
        for (auto it = scene->begin_t<T>(); it != scene->end_t<T>(); ++it)
            out.push_back(*it);
        return out;
    }
    void setBitmapRatio(int ratio)
    {
        // Reads the whole technology value, changes one field and writes it back, which leaves its
        // other settings as they were.
        VxRenderingTechnology technology = preferences.store().getRenderingTechnology();
        technology.setBitmapMemoryRatio(ratio);
        preferences.store().setRenderingTechnology(technology);
    }
    static void setPhysicalMemory(std::uint64_t bytes)
    {
        // Every other entry of the info is zero; only the physical memory is given. The override
        // stays in force until the fixture's destructor removes it.
        KWInfo::MemoryInfo info{};
        info[KWInfo::kPhysicalMemory] = bytes;
        KWInfo::setMemoryInfoOverride(info);
    }

private:
    std::vector<KWURL> _registered;
};

TEST_F(QVSceneImportTest, APngStillBecomesAnElementInANewLayer)
{
    auto* footage = make<QVFootage>(kFootageClass, "blur.png");
    // Opens a real file from the test data, with no test clip registered for it.
    ASSERT_EQ(footage->openURL(KWURL(KWString(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png"))), 0);
    ASSERT_TRUE(add(footage, kVisual, 0));

    // An import makes two things in two places: the footage item goes into the footage layer at
    // the end of the roots, and the element that shows it goes into an ordinary layer. The element
    // points back to the item.
    auto* mediaList = dynamic_cast<QVFootageLayer*>(scene->getRootNodes().back());
    ASSERT_NE(mediaList, nullptr) << "the footage layer ends the roots";
    EXPECT_EQ(footage->getParent(), mediaList);
    const auto elements = all<QVImageElement>();
    ASSERT_EQ(elements.size(), 1u);
    QVImageElement* element = elements.front();
    EXPECT_NE(dynamic_cast<QVLayer*>(element->getParent()), nullptr);
    EXPECT_EQ(element->getName().toUTF8(), "blur.png");
    EXPECT_EQ(element->getFootage(), footage);
    EXPECT_TRUE(element->isSelected());
    EXPECT_EQ(frameOf(element->getTimeExtent().duration), 300) << "a still lasts as long as the scene";
    EXPECT_EQ(frameOf(element->getParent()->getTimeExtent().duration), 300) << "the layer spans it";
    EXPECT_EQ(lastUndoName(), localized("Undo Footage Import"));
    // The footage item, the new layer and the element are undone together, as a single step.
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_TRUE(window.getDocument()->isNotificationPending(0x30));
}

TEST_F(QVSceneImportTest, MissingMediaOrNothingToShowAddsNothing)
{
    auto* missing = make<QVFootage>(kFootageClass, "gone.png");
    // A failed open leaves a usable item without media, and it is add that has to refuse it.
    EXPECT_NE(missing->openURL(KWURL(KWString("/nonexistent/gone.png"))), 0);
    EXPECT_FALSE(add(missing, kVisual, 0));
    // A clip with neither picture nor sound opens without error, so this covers the other way to
    // fail: valid media with nothing to make an object from.
    auto empty = std::make_shared<FLTestClip>(KWURL(KWString("empty")));
    QVFootage* nothing = footageFor("empty", empty);
    EXPECT_FALSE(add(nothing, kBoth, 0));
    EXPECT_TRUE(all<QVImageElement>().empty());
    EXPECT_EQ(scene->getNode(missing->getInstanceID()), nullptr);
    // A refused item was not taken over by the scene, so the test still owns it.
    delete missing;
    delete nothing;
}

TEST_F(QVSceneImportTest, StillsAreScaledToFitOrToTheMemoryBudget)
{
    QVRenderState state(kCMTimeZero);
    FLFrameRequest request;
    // Mode 1 scales a still down to the canvas; mode 0 leaves its size alone unless it exceeds the
    // memory budget, which comes from the ratio and the physical memory.
    struct Case {
        const char* what;
        unsigned largeStills;
        int ratio;
        std::uint64_t memory;
        std::uint32_t width, height;
        double expected;
    };
    const std::uint64_t GiB = std::uint64_t(1) << 30;
    for (const Case& c : {
             // Fitting gives 1920 / 3840 = 1080 / 2160 = 0.5, while the 960 × 540 still keeps
             // scale 1, since fitting never enlarges it. In the last row the floor allows a side
             // of 256, so 256 / 1024 = 0.25.
             Case{"fits the canvas", 1, 50, 16 * GiB, 3840, 2160, 0.5},
             Case{"smaller than the canvas", 1, 50, 16 * GiB, 960, 540, 1.0},
             Case{"no limit at 100", 0, 100, GiB / 4, 20000, 20000, 1.0},
             Case{"within the budget", 0, 50, 16 * GiB, 4000, 4000, 1.0},
             // Memory below the reserve: the 512 KiB floor, q = 256.
             Case{"below the reserve", 0, 50, GiB / 8, 1024, 1024, 0.25},
         }) {
        SCOPED_TRACE(c.what);
        preferences.store().setLargeStillsMode(static_cast<QVPreferenceManager::QVLargeStills>(c.largeStills));
        setBitmapRatio(c.ratio);
        setPhysicalMemory(c.memory);
        QVFootage* footage = footageFor(std::string("still-") + c.what, still(c.width, c.height, c.what));
        EXPECT_DOUBLE_EQ(scene->getDefaultFootageScale(footage, state, request, true, true), c.expected);
        delete footage;
    }
    // The ratio is still 50 from the last case. With 128 MiB the budget itself is 0; the 512 KiB
    // floor is applied when the scale is worked out, not here. A ratio of 100 lifts the limit
    // whatever the memory.
    setPhysicalMemory(GiB / 8);
    EXPECT_EQ(scene->getMaxBitmapSize(), 0u);
    setBitmapRatio(100);
    EXPECT_EQ(scene->getMaxBitmapSize(), std::numeric_limits<std::uint64_t>::max());

    // No texture to measure: scale 1.
    auto* unbound = make<QVFootage>(kFootageClass, "unbound");
    EXPECT_DOUBLE_EQ(scene->getDefaultFootageScale(unbound, state, request, true, true), 1.0);
    delete unbound;
}

// Describes one entry of a layered file. The position is the top left corner in the file's pixels,
// with y growing downwards.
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

TEST_F(QVSceneImportTest, ALayeredFileBecomesAGroupOfItsLayers)
{
    auto clip = still(400, 200, "layered");
    FLLayerDescription background = layer("background", 0, 0, 400, 200);
    background.opacity = 0.5;
    // The list is flat, and groups are marked by start and end entries. The second end entry has
    // no group to close and must leave the level at the file's own group, so that "open" becomes a
    // sibling of "folder".
    clip->setLayers({
        background,
        layer("hidden", 10, 20, 100, 50, FLLayerDescription::kHidden),
        layer("folder", 0, 0, 0, 0, FLLayerDescription::kGroupStart),
        layer("inner", 100, 100, 20, 40),
        layer("", 0, 0, 0, 0, FLLayerDescription::kGroupEnd),
        layer("", 0, 0, 0, 0, FLLayerDescription::kGroupEnd),
        layer("open", 0, 0, 0, 0, FLLayerDescription::kGroupStart),
        layer("last", 0, 0, 10, 10),
    });
    QVFootage* footage = footageFor("layered.psd", clip);
    ASSERT_TRUE(add(footage, kVisual, -1));

    const auto groups = all<QVGroup>();
    QVGroup* file = nullptr;
    for (QVGroup* g : groups)
        if (g->getName().toUTF8() == "layered.psd")
            file = g;
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isSelected());
    // The group is fixed to the size of the file, 400 × 200, and not to the extent of its layers.
    EXPECT_EQ(file->getFixedWidthChannel().getValueAsUint(kCMTimeZero), 400u);
    EXPECT_EQ(file->getFixedHeightChannel().getValueAsUint(kCMTimeZero), 200u);
    EXPECT_EQ(file->getFixedResolutionChannel().getValueAsInt(kCMTimeZero), 1);
    std::vector<std::string> children;
    for (QVSceneNode* child : file->descendantList())
        children.push_back(child->getName().toUTF8());
    // Each new object goes to the front of the group; the layer group's
    // members go into the layer group.
    EXPECT_EQ(children, (std::vector<std::string>{"open", "folder", "hidden", "background"}));

    // Returns the first image element with the name, or null. It searches anew on each call, so it
    // always reflects the current scene.
    auto byName = [&](const char* name) -> QVImageElement* {
        for (QVImageElement* e : all<QVImageElement>())
            if (e->getName().toUTF8() == name)
                return e;
        return nullptr;
    };
    double x = 0, y = 0;
    byName("background")->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    byName("hidden")->getTranslation(&x, &y, kCMTimeZero);
    // Positions turn from a top left corner into a centre measured from the middle of the file,
    // with y pointing up. For "hidden", x is 10 + 50 − 200 = −140 and y is 100 − 45 = 55;
    // "background" fills the file and lands at 0, 0.
    EXPECT_DOUBLE_EQ(x, 10 - 200 + 50);
    EXPECT_DOUBLE_EQ(y, 100 - (20 + 25));
    // A hidden layer is imported all the same, but disabled.
    EXPECT_FALSE(byName("hidden")->isEnabled());
    EXPECT_TRUE(byName("background")->isEnabled());
    EXPECT_DOUBLE_EQ(byName("background")->getOpacity(kCMTimeZero), 0.5);
    QVImageElement* inner = byName("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent()->getName().toUTF8(), "folder");
    // Layer numbers count from 1 through the flat list, group marks included: background 1, hidden
    // 2, folder 3, inner 4.
    EXPECT_EQ(inner->getLayerNumber(), 4);
    // The group left open at the end stops at the last layer.
    EXPECT_EQ(byName("last")->getParent()->getName().toUTF8(), "open");
}

TEST_F(QVSceneImportTest, OneLayerOfAFileAloneAtTheOrigin)
{
    auto clip = still(400, 200, "two layers");
    clip->setLayers({layer("a", 0, 0, 400, 200), layer("b", 5, 5, 10, 10)});
    QVFootage* footage = footageFor("two.psd", clip);
    // Layer 2 is the second entry, "b". The single element takes the layer's name and not that of
    // the file.
    ASSERT_TRUE(add(footage, kVisual, 2));
    const auto elements = all<QVImageElement>();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements.front()->getName().toUTF8(), "b");
    EXPECT_EQ(elements.front()->getLayerNumber(), 2);
    EXPECT_TRUE(elements.front()->isSelected());
}

// One sound track with a left and a right channel, with or without a picture, so the same sound
// can be tested as part of a movie and alone.
std::shared_ptr<FLTestClip> stereoMovie(bool withVideo)
{
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("movie")));
    if (withVideo)
        clip->setVideo(640, 360, 90);
    FLTestClip::AudioTrack stereo;
    stereo.channels = {{"Left", kFLSpeakerLeft}, {"Right", kFLSpeakerRight}};
    clip->setAudioTracks({stereo});
    return clip;
}

TEST_F(QVSceneImportTest, AStereoTrackSplitsIntoPannedTracksAllLinked)
{
    QVFootage* footage = footageFor("movie.mov", stereoMovie(true));
    ASSERT_TRUE(add(footage, kBoth, -1));
    const auto tracks = all<QVAudioTrack>();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->getName().toUTF8(), "movie.mov (Left)");
    EXPECT_EQ(tracks[1]->getName().toUTF8(), "movie.mov (Right)");
    // Each channel becomes a track of its own, panned fully to its speaker's side: left at the
    // minimum of the pan channel, right at the maximum. The channel ids count from 1.
    EXPECT_DOUBLE_EQ(tracks[0]->getPan(kCMTimeZero), tracks[0]->getPanChannel().getMin());
    EXPECT_DOUBLE_EQ(tracks[1]->getPan(kCMTimeZero), tracks[1]->getPanChannel().getMax());
    EXPECT_EQ(tracks[0]->getChannelID(), 1u);
    EXPECT_EQ(tracks[1]->getChannelID(), 2u);
    EXPECT_EQ(tracks[0]->getChannelsLayout(), 1);
    EXPECT_EQ(tracks[0]->getFootage(), footage);
    const auto elements = all<QVImageElement>();
    ASSERT_EQ(elements.size(), 1u);
    // Three objects are linked, the element and two tracks, and each lists the other two but not
    // itself.
    EXPECT_EQ(elements.front()->getLinkedIDs().size(), 2u);
    EXPECT_EQ(tracks[0]->getLinkedIDs().size(), 2u);
    EXPECT_FALSE(tracks[0]->isSelected()) << "visual and audio: the tracks are not selected";
}

TEST_F(QVSceneImportTest, LayerZeroTakesTheFirstTrackAsItIs)
{
    QVFootage* footage = footageFor("movie.mov", stereoMovie(true));
    ASSERT_TRUE(add(footage, kBoth, 0));
    const auto tracks = all<QVAudioTrack>();
    // With layer 0 the stereo track is not split: one track, no channel suffix in the name, layout
    // 0 instead of 1, and the pan in the middle.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->getName().toUTF8(), "movie.mov");
    EXPECT_EQ(tracks[0]->getChannelsLayout(), 0);
    EXPECT_DOUBLE_EQ(tracks[0]->getPan(kCMTimeZero), 0.0);
}

TEST_F(QVSceneImportTest, SoundAloneGivesUnlinkedSelectedTracks)
{
    // The flags ask for picture and sound, but the clip has only sound. With no element to link to
    // or select, the tracks stay unlinked and are themselves selected.
    QVFootage* footage = footageFor("sound.wav", stereoMovie(false));
    ASSERT_TRUE(add(footage, kBoth, -1));
    const auto tracks = all<QVAudioTrack>();
    ASSERT_EQ(tracks.size(), 2u);
    for (QVAudioTrack* track : tracks) {
        EXPECT_TRUE(track->getLinkedIDs().empty());
        EXPECT_TRUE(track->isSelected());
    }
    EXPECT_TRUE(all<QVImageElement>().empty());
    EXPECT_FALSE(all<QVAudioLayer>().empty());
}

} // namespace
} // namespace qvcommandtest

namespace qvcommandtest {
namespace {

// The scene's formats as the media library reads them, and one frame's step
// at each kind of rate.
TEST_F(QVSceneImportTest, TheSceneDescribesItsPictureAndSoundFromItsSettings)
{
    struct Case {
        double rate;
        bool ntsc;
        double displayRate;
        CMTime afterOneFrame;
    };
    // Each step is exactly one frame: 4004/120000 = 1001/30000 s, 6144/153600 = 1/25 s,
    // 5005/120000 = 1001/24000 s and 256/1792 = 1/7 s. Only the third row needs the NTSC flag to
    // get its 1001 step; 29.97 gets it without.
    const Case cases[] = {
        {29.97, false, 29.97, CMTimeMake(4004, 120000)},
        {25.0, false, 25.0, CMTimeMake(6144, 153600)},
        {24.0, true, 23.98, CMTimeMake(5005, 120000)},
        {7.0, false, 7.0, CMTimeMake(256, 1792)},
    };
    for (const Case& c : cases) {
        QVSceneSettings& settings = scene->getSettings();
        settings.width = 1280;
        settings.height = 720;
        settings.setFrameRate(c.rate, c.ntsc);
        settings.pixelAspectRatio = 0.9;
        settings.setFieldRenderingMode(1);
        settings.duration = 300;
        FLVideoDescription video;
        // Values other than the expected 0 and 1, so the checks below prove that the call
        // overwrites both fields.
        video.startFrame = 9;
        video.frameStep = 4;
        scene->getVideoSceneSettings(video);
        EXPECT_EQ(video.width, 1280u) << c.rate;
        EXPECT_EQ(video.height, 720u) << c.rate;
        EXPECT_NEAR(video.displayFrameRate, c.displayRate, 1e-9) << c.rate;
        EXPECT_EQ(video.pixelAspectRatio, 0.9) << c.rate;
        EXPECT_EQ(video.fieldRenderingMode, 1u) << c.rate;
        EXPECT_EQ(video.duration, 300u) << "in frames";
        EXPECT_EQ(video.startFrame, 0u);
        EXPECT_EQ(video.frameStep, 1u);

        CMTime t = kCMTimeZero;
        scene->incrementFrame(t);
        EXPECT_EQ(CMTimeCompare(t, c.afterOneFrame), 0) << c.rate << ": " << t.value << "/" << t.timescale;
        // The time is advanced in place, and a second step must give exactly twice the first, so
        // no rounding builds up from frame to frame.
        scene->incrementFrame(t);
        EXPECT_EQ(CMTimeCompare(t, CMTimeMultiply(c.afterOneFrame, 2)), 0) << c.rate;
    }

    scene->getSettings().audioChannels = 6;
    scene->getSettings().audioSampleRate = 48000.0;
    scene->getSettings().audioBytesPerSample = 2;
    FLAudioDescription audio;
    scene->getAudioSceneSettings(audio);
    EXPECT_EQ(audio.channels, 6u);
    EXPECT_EQ(audio.sampleRate, 48000.0);
    EXPECT_EQ(audio.bytesPerSample, 2u);
}

} // namespace
} // namespace qvcommandtest
