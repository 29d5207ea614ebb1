// The host fills drop zones with media of its own, reads back what they
// hold and where they stand, and crops, zooms and pans them; the loop rules
// those fills keep.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVCurve.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace qvxdropzonefootage_test {

// Drives a document the way a host does: puts media into drop zones, reads back their path and
// position, and crops, zooms and pans them. Two sources of media are kept apart: the template's
// own read back as an empty path, the host's as the path it gave. Filling with an empty path
// returns the zone to the template's media or to a placeholder. The fixture builds a scene of 30
// frames a second with one layer for the zones; the last test loads a template file instead. Some
// tests check the duration and loop rules directly.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
const KWUUID kImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};

std::string sample(const char* name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/").append(name);
}

// One unit is a frame of 1/30 s, which matches the scene only because the fixture sets its rate to
// 30.
CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

// Adding a half before the cut to a whole number rounds to the nearest frame, which absorbs small
// floating-point errors: 9.9999 becomes 10. This holds for times from zero up.
std::int64_t framesOf(CMTime t)
{
    return static_cast<std::int64_t>(CMTimeGetSeconds(t) * 30.0 + 0.5);
}

/// A host string: the copy, freed.
std::string take(char* text)
{
    // A null pointer gets its own text, so it cannot pass for the empty path that an empty zone
    // gives.
    std::string copy = text ? text : "(null)";
    std::free(text);
    return copy;
}

class QVXDropZoneFootageTest : public ::testing::Test {
protected:
    // Only records failures, as gtest's fatal assertions cannot be used in a constructor. Without
    // a scene it stops early and layer stays null, which is why the tests that use the layer check
    // it first.
    QVXDropZoneFootageTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        scene->getSettings().setFrameRate(30.0, false);
        scene->setTimeRange(KWTimeRange(frames(0), frames(300)));
        layer = dynamic_cast<QVGroup*>(theApp->createSceneNode(kLayerClass, KWString("layer"), 0));
        scene->addRootNode(layer);
        std::filesystem::create_directories(_dir);
    }
    ~QVXDropZoneFootageTest() override
    {
        // A new document was never counted as loaded: free it without the count.
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
        // The overload with an error code does not throw when the folder cannot be removed; an
        // exception leaving this destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    // The zone goes under the layer, so its position is in the layer's space and not the scene's.
    // The flag set last is what makes the image element a drop zone.
    QVImageElement* addDropZone(const char* name)
    {
        auto* element = dynamic_cast<QVImageElement*>(theApp->createSceneNode(kImageElementClass, KWString(name), 0));
        EXPECT_NE(element, nullptr);
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(1);
        return element;
    }
    /// A copy of a sample in the test's own folder (so that it may go).
    std::string copy(const char* name)
    {
        const std::filesystem::path to = _dir / name;
        std::filesystem::copy_file(sample(name), to, std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    // The path of the media the zone shows now, or an empty string when it has no footage. This
    // can differ from the path the host reads back, which is empty for the template's media.
    std::string shownPath(QVImageElement* zone)
    {
        return zone->getFootage() ? zone->getFootage()->getURL().getPath().toUTF8() : std::string();
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::filesystem::path _dir =
        std::filesystem::temp_directory_path() / ("qvx-dropzone-footage-" + std::to_string(::getpid()));
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
};

TEST_F(QVXDropZoneFootageTest, AFillShowsTheHostsMediaAndTheTemplatesMediaReadsAsEmpty)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    // An empty zone shows nothing it was not given: an empty path.
    char* path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), "");

    // The template's own media.
    ASSERT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>(sample("frame.png").c_str()), 0, false), QVX_SUCCESS);
    EXPECT_EQ(zone->getRecordedMediaURL().getPath().toUTF8(), sample("frame.png"));
    // take() has freed the last string, so the pointer is reset: a call that left it alone would
    // otherwise have it freed twice.
    path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), "") << "template media";
    QVFootage* templateMedia = zone->getFootage();
    ASSERT_NE(templateMedia, nullptr);
    // Only the id is kept for the check after the next fill, as templateMedia is deleted by then
    // and may not be used.
    const std::uint32_t templateID = templateMedia->getInstanceID();

    // The host's media, from frame 0; the template's footage goes.
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, sample("count24.mov").c_str(), -1, 0, 0), QVX_SUCCESS);
    EXPECT_EQ(shownPath(zone), sample("count24.mov"));
    EXPECT_EQ(scene->getNode(templateID), nullptr) << "unused footage is deleted";
    path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), sample("count24.mov"));
    // The recorded media stay the template's.
    EXPECT_EQ(zone->getRecordedMediaURL().getPath().toUTF8(), sample("frame.png"));

    // Media that do not open change nothing and still succeed.
    EXPECT_EQ(QVXSetDropZoneFootage(doc, id, "/nonexistent/clip.mov", -1, 0, 0), QVX_SUCCESS);
    EXPECT_EQ(shownPath(zone), sample("count24.mov"));

    // An empty path restores the template's media.
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, "", -1, 0, 0), QVX_SUCCESS);
    EXPECT_EQ(shownPath(zone), sample("frame.png"));

    // A node of the wrong kind and an id that no node has both give QVX_NOT_DONE; a missing
    // document gives QVX_INVALID_ARGUMENT.
    EXPECT_EQ(QVXSetDropZoneFootage(doc, layer->getInstanceID(), "", -1, 0, 0), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneFootage(nullptr, id, "", -1, 0, 0), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXGetDropZoneFootage(doc, 987654, &path, nullptr, nullptr), QVX_NOT_DONE);
    // A null or empty path is refused here, while QVXSetDropZoneFootage gives both a meaning: null
    // places the zone and empty restores the template's media. A path that does not open still
    // succeeds, as it does there.
    EXPECT_EQ(QVXSetImageElementFootage(doc, id, nullptr, 0, false), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>(""), 0, false), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>("/nonexistent/a.png"), 0, false), QVX_SUCCESS);
}

TEST_F(QVXDropZoneFootageTest, EmptyingAZoneWhoseTemplateMediaWentGivesItsPlaceholder)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    const std::string gone = copy("frame.png");
    ASSERT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>(gone.c_str()), 0, false), QVX_SUCCESS);
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, sample("count24.mov").c_str(), -1, 0, 0), QVX_SUCCESS);
    // The order matters: the file must open when it is recorded as the template's and be gone when
    // the zone is emptied. The recorded path then leads nowhere and the placeholder for type 0 is
    // used.
    std::filesystem::remove(gone);
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, "", -1, 0, 0), QVX_SUCCESS);
    const KWURL placeholder = QVImageElement::defaultDropZoneFootageForType(0, false);
    ASSERT_FALSE(placeholder.isEmpty()) << "the core framework's drop-zone placeholder";
    EXPECT_EQ(shownPath(zone), placeholder.getPath().toUTF8());
    // The placeholder reads as empty too.
    char* path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), "");
}

TEST_F(QVXDropZoneFootageTest, AStartFrameCountsMediaFramesTruncatedIntoProjectFrames)
{
    ASSERT_NE(layer, nullptr);
    // A start of 24 gives 24 / 24 times 30 = 30 project frames and a duration of 48 - 30 = 18; a
    // start of 23 gives 48 - 28 = 20. It is the converted start that is subtracted.
    struct Row {
        int startFrame;
        std::int64_t projectStart; // frames of 1/30 s
        std::int64_t duration;
    };
    // count24.mov: 48 frames at 24 a second in a project of 30. 23 media
    // frames are 28.75 project frames: truncated to 28. The footage lasts
    // the clip's frame count less that start.
    const Row rows[] = {{24, 30, 18}, {23, 28, 20}, {0, 0, 48}};
    for (const Row& row : rows) {
        QVImageElement* zone = addDropZone("zone");
        ASSERT_EQ(QVXSetDropZoneFootage(doc, zone->getInstanceID(), sample("count24.mov").c_str(), row.startFrame,
                                        0, 0),
                  0);
        ASSERT_NE(zone->getFootage(), nullptr);
        const KWTimeRange extent = zone->getFootage()->getTimeExtent();
        // framesOf rounds, so an untruncated start of 28.75 would read as 29 and fail.
        EXPECT_EQ(framesOf(extent.start), row.projectStart) << row.startFrame;
        EXPECT_EQ(framesOf(extent.duration), row.duration) << row.startFrame;
    }
}

TEST_F(QVXDropZoneFootageTest, ANullPathPlacesTheZoneAtTheHostsScenePosition)
{
    ASSERT_NE(layer, nullptr);
    layer->setTranslation(100.0, 50.0, 0.0, kCMTimeZero);
    layer->setScale(2.0, 2.0, 1.0, kCMTimeZero);
    QVImageElement* zone = addDropZone("zone");
    // Placing replaces the zone's own offset and does not add to it: x ends at -45, not -42.
    zone->setTranslation(3.0, 4.0, 0.0, kCMTimeZero);
    const std::uint32_t id = zone->getInstanceID();
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, nullptr, 12345, 10.0, 20.0), QVX_SUCCESS);
    double x = 0, y = 0, z = 0;
    zone->getPositionChannel().getValue(kCMTimeZero, x, y, z);
    // In the layer's space: (10 - 100) / 2, (20 - 50) / 2.
    EXPECT_NEAR(x, -45.0, 1e-9);
    EXPECT_NEAR(y, -15.0, 1e-9);
    EXPECT_EQ(z, 0.0);
    double hx = 0, hy = 0;
    // Reading undoes the conversion: -45 times 2 + 100 = 10, and -15 times 2 + 50 = 20.
    ASSERT_EQ(QVXGetDropZoneFootage(doc, id, nullptr, &hx, &hy), QVX_SUCCESS);
    EXPECT_NEAR(hx, 10.0, 1e-9);
    EXPECT_NEAR(hy, 20.0, 1e-9);
    EXPECT_EQ(zone->getFootage(), nullptr) << "placing binds no media";
}

TEST_F(QVXDropZoneFootageTest, AKeyedPositionAnswers12AfterThePath)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    ASSERT_EQ(QVXSetDropZoneFootage(doc, id, sample("count24.mov").c_str(), -1, 0, 0), QVX_SUCCESS);
    QVCurve& x = *zone->getPositionChannel().getX().getCurve();
    x.setKeyframe(frames(0), 1.0);
    double hx = 99, hy = 99;
    char* path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, &hx, &hy), QVX_SUCCESS) << "one keyframe is no animation";
    take(path);
    x.setKeyframe(frames(10), 2.0);
    // Reset because the call above wrote a position into it, so that 99 afterwards means nothing
    // was written.
    hx = 99;
    path = nullptr;
    EXPECT_EQ(QVXGetDropZoneFootage(doc, id, &path, &hx, &hy), QVX_POSITION_DRIVEN);
    // The path was handed out although the result is not a success, so the caller must free it in
    // this case too.
    EXPECT_EQ(take(path), "") << "the first media it was given is its template's";
    EXPECT_EQ(hx, 99.0) << "no position for an animated zone";
}

TEST_F(QVXDropZoneFootageTest, MediaDurationRoundsHalfAwayFromZeroIntoWholeFrameUnits)
{
    struct Row {
        std::uint64_t frames;
        double rate;
        std::int64_t value;
        std::int32_t timescale;
    };
    // The timescale is the rate cut to a whole number, 29 for 29.97, and the value is the length
    // counted in those units and rounded. A rate of 0 gives a zero duration.
    const Row rows[] = {
        {48, 24.0, 48, 24},
        {100, 29.97, 97, 29}, // 3.3367 s in 29ths: 96.76
        {1, 2.0, 1, 2},
        {5, 0.0, 0, 1},
    };
    for (const Row& row : rows) {
        const CMTime d = QVX_mediaDuration(row.frames, row.rate);
        if (row.rate > 0) {
            EXPECT_EQ(d.value, row.value) << row.frames << " at " << row.rate;
            EXPECT_EQ(d.timescale, row.timescale) << row.frames << " at " << row.rate;
        } else {
            EXPECT_EQ(CMTimeCompare(d, kCMTimeZero), 0);
        }
    }
}

TEST_F(QVXDropZoneFootageTest, ImageElementFootageSetsTheProjectDurationAndTheEndCondition)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    // A still goes in first: the change from a still to a clip is what moves the loop barrier
    // below.
    ASSERT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>(sample("frame.png").c_str()), 0, false), QVX_SUCCESS);
    // The 1 is read back as the end condition, and the scene's range follows the clip: 48 frames
    // at 24 a second are 2 s, 60 project frames in place of the fixture's 300.
    ASSERT_EQ(QVXSetImageElementFootage(doc, id, const_cast<char*>(sample("count24.mov").c_str()), 1, true), QVX_SUCCESS);
    EXPECT_EQ(framesOf(scene->getTimeRange().duration), 60) << "2 s";
    auto* root = dynamic_cast<QVChannelObjectRoot*>(zone->getRootChannel());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), 1);
    // The old media was a still: the loop barrier moves to the new media's
    // end.
    EXPECT_EQ(CMTimeCompare(QVRetimingUtil::GetLoopOffset(root), QVRetimingUtil::GetMaxLoopOffset(root)), 0);
    EXPECT_EQ(framesOf(QVRetimingUtil::GetMaxLoopOffset(root)), 60);
}

TEST_F(QVXDropZoneFootageTest, LoopOffsetHeldToOneFrameAndTheMediasEnd)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    ASSERT_EQ(QVXSetImageElementFootage(doc, zone->getInstanceID(),
                                        const_cast<char*>(sample("count24.mov").c_str()), 0, false),
              0);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(zone->getRootChannel());
    ASSERT_NE(root, nullptr);
    // Without an end condition there is no barrier: the whole extent.
    EXPECT_EQ(framesOf(QVRetimingUtil::GetLoopOffset(root)), 60);
    QVRetimingUtil::SetLoopOffset(root, frames(10));
    EXPECT_EQ(framesOf(QVRetimingUtil::GetLoopOffset(root)), 60) << "no end condition: nothing moves";

    // From here offsets are held between 1 frame and the media's 60. The end condition has to be
    // set first, as without it SetLoopOffset changes nothing.
    QVRetimingUtil::SetEndCondition(root, 1);
    // The extent is made longer than the media, so the cap of 60 below comes from the media and
    // not from the extent of 90.
    root->setTimeExtent(KWTimeRange(root->getTimeExtent().start, frames(90)));
    QVRetimingUtil::SetLoopOffset(root, frames(0));
    EXPECT_EQ(framesOf(QVRetimingUtil::GetLoopOffset(root)), 1) << "below one frame";
    QVRetimingUtil::SetLoopOffset(root, frames(500));
    EXPECT_EQ(framesOf(QVRetimingUtil::GetLoopOffset(root)), 60) << "the media's end";
    EXPECT_EQ(framesOf(root->getTimeExtent().duration), 90) << "the extent stays";
    QVRetimingUtil::SetLoopOffset(root, frames(20));
    EXPECT_EQ(framesOf(QVRetimingUtil::GetLoopOffset(root)), 20);
}

TEST_F(QVXDropZoneFootageTest, CropZoomAndPan)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    EXPECT_EQ(QVXSetDropZoneCrop(doc, id, 1, 2, 3, 4), QVX_SUCCESS);
    EXPECT_TRUE(zone->getCropChannel().isEnabled());
    double l = 0, r = 0, b = 0, t = 0;
    zone->getCropChannel().getValue(kCMTimeZero, l, r, b, t);
    EXPECT_EQ((std::vector<double>{l, r, b, t}), (std::vector<double>{1, 2, 3, 4}));

    // Zooms multiply what is there, starting from 1: x becomes 2 times 2 = 4 and y becomes 3 times
    // 0.5 = 1.5.
    EXPECT_EQ(QVXSetDropZoneZoom(doc, id, 2.0, 3.0), QVX_SUCCESS);
    EXPECT_EQ(QVXSetDropZoneZoom(doc, id, 2.0, 0.5), QVX_SUCCESS);
    double x = 0, y = 0;
    zone->getDropScaleChannel().getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 4.0);
    EXPECT_EQ(y, 1.5);
    // At a time: the factor applies to the value at time zero.
    const CMTime at = frames(30);
    // From the 4 and 1.5 at time zero come 4 times 0.5 = 2 and 1.5 times 2 = 3.
    EXPECT_EQ(QVXSetDropZoneZoomAtTime(doc, id, &at, 0.5, 2.0), QVX_SUCCESS);
    zone->getDropScaleChannel().getValue(at, x, y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 3.0);

    // Pans add where zooms multiply: 5 + 1 = 6 and -5 + 1 = -4.
    EXPECT_EQ(QVXSetDropZonePan(doc, id, 5.0, -5.0), QVX_SUCCESS);
    EXPECT_EQ(QVXSetDropZonePan(doc, id, 1.0, 1.0), QVX_SUCCESS);
    zone->getDropPanChannel().getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 6.0);
    EXPECT_EQ(y, -4.0);
    EXPECT_EQ(QVXSetDropZonePanAtTime(doc, id, nullptr, 1, 1), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneCrop(doc, layer->getInstanceID(), 0, 0, 0, 0), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneZoom(nullptr, id, 1, 1), QVX_INVALID_ARGUMENT);
}

// Stands outside the fixture, which would make a new document: here a template file has to be
// loaded, so the engine is started and stopped by hand in the fixture's order. In a new document
// the first media a zone gets become its template's, while a zone loaded empty counts its first
// media as the host's.
TEST(QVXDropZoneFootageLoadedTest, ALoadedTemplatesEmptyZoneReportsTheHostsMediaAndEmptiesToItsPlaceholder)
{
    const rt::Log::Sink sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXLoadDocument(sample("dropzones.plxn").c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS);
    std::uint32_t empty = 0, filled = 0;
    ASSERT_EQ(QVXGetDropZone(doc, 0, &empty), QVX_SUCCESS);
    ASSERT_EQ(QVXGetDropZone(doc, 1, &filled), QVX_SUCCESS);
    char* path = nullptr;
    // The template's own media read as empty.
    ASSERT_EQ(QVXGetDropZoneFootage(doc, filled, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), "");
    // The empty zone had no media: the host's are reported.
    ASSERT_EQ(QVXSetDropZoneFootage(doc, empty, sample("count_0003.png").c_str(), -1, 0, 0), QVX_SUCCESS);
    path = nullptr;
    ASSERT_EQ(QVXGetDropZoneFootage(doc, empty, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), sample("count_0003.png"));
    // Emptied, it shows its type's placeholder, which reads as empty.
    ASSERT_EQ(QVXSetDropZoneFootage(doc, empty, "", -1, 0, 0), QVX_SUCCESS);
    auto* zone = dynamic_cast<QVImageElement*>(doc->document->getScene()->getNode(empty));
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(zone->getFootage(), nullptr);
    EXPECT_EQ(zone->getFootage()->getURL(), QVImageElement::defaultDropZoneFootageForType(0, false));
    path = nullptr;
    ASSERT_EQ(QVXGetDropZoneFootage(doc, empty, &path, nullptr, nullptr), QVX_SUCCESS);
    EXPECT_EQ(take(path), "");
    // A loaded document is freed with the count, unlike the fixture's new one, and before
    // QVXCleanup.
    QVXFreeDocument(doc, 1, 1);
    QVXCleanup();
    rt::Interaction::install(nullptr);
    rt::Log::setSink(sink);
}

} // namespace qvxdropzonefootage_test
