// What an image element does once its project has been read: OpenEXR
// media of files up to 5.7 gets its tone-map filter once, stills of files
// before 5.6 lose retiming, and opening media leaves a waiting background
// drop zone on its placeholder.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/QVEffect.h>

#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <extenda/ADNAddonry.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qvcommandtest {
namespace {

/// A one-frame picture that says it is OpenEXR.
class EXRClip : public FLTestClip {
public:
    // Only the size is given; the kind of media is answered by the override below, so no picture
    // file has to exist at the path.
    EXRClip() : FLTestClip(KWURL(KWString("/media/shot.exr"))) { setVideo(64, 32); }
    bool isOpenEXR() const override { return true; }
};

/// The tone-map plug-in with its four parameters (exposure, defog, knee low,
/// knee high as IDs 1 to 4), each starting at -1.
class ToneMapPlugIn : public QVEffectPlugIn {
public:
    // The tests register this plug-in and never name it to an element, so the load fix-up has to
    // find it by the identity reported here.
    std::string uuid() const override { return "ECA5A044-91D9-46F2-B03A-A4D411EA1D16"; }
    std::string className() const override { return "ToneMapTestFilter"; }
    void addParameters(QVExtendaParameterHandler& handler) const override
    {
        const char* names[] = {"Exposure", "Defog", "Knee Low", "Knee High"};
        // Each channel gets the handler's current folder as its parent, which is how find() later
        // reaches it by ID. The start value of -1 differs from every value the tests expect, so a
        // parameter that was not written shows up. ID 3, for example, takes names[2], "Knee Low".
        for (std::uint32_t id = 1; id <= 4; ++id)
            new QVChannelDouble(-1.0, KWString(names[id - 1]), handler.currentFolder(), id, 0);
    }
};

// Stands in for reading a project: a test builds an element with addElement(), sets the channels
// the file would have held, names the file's version with readFrom(), and then calls
// didFinishLoadingIntoScene() itself. The version and the channel values must be in place before
// that last call, since the fix-ups depend on them.
class QVImageElementLoadFixupsTest : public SceneCommandTest {
protected:
    // Makes a new layer, footage and element on each call, so the rows of a table can share one
    // scene without seeing each other's effects or channels. The element is put into its layer
    // before it gets its footage, and the footage has its clip by then.
    QVImageElement* addElement(std::shared_ptr<FLClip> clip)
    {
        auto* layer = make<QVGroup>(kLayerClass, "layer");
        scene->addRootNode(layer);
        auto* footage = make<QVFootage>(kFootageClass, "media");
        scene->addNode(footage, KWString(), 0, false, nullptr);
        footage->setClip(std::move(clip), true, true, false);
        auto* element = make<QVImageElement>(kImageElementClass, "element");
        layer->addDescendantBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        return element;
    }
    // The version belongs to the window's document, not to an element, and stays until the next
    // call. Each table row therefore sets it again before it finishes loading.
    void readFrom(std::uint32_t major, std::uint32_t minor) { window.getDocument()->setFileVersion(major, minor); }
    // Gives null both when no channel has the ID and when the one found is not a double channel.
    static QVChannelDouble* channel(QVSceneNode& node, std::uint32_t id)
    {
        return dynamic_cast<QVChannelDouble*>(find(node.getRootChannel(), id));
    }
    // Looks through a folder's direct children first and then goes down into each child in order,
    // so an ID in the folder itself wins over the same ID further down.
    static QVChannelBase* find(QVChannelFolder* folder, std::uint32_t id)
    {
        // Also ends the descent: a child that is not a folder comes in as null from the
        // dynamic_cast below.
        if (!folder)
            return nullptr;
        if (QVChannelBase* c = folder->getChildWithID(id))
            return c;
        for (QVChannelBase* child : folder->getChildren())
            if (QVChannelBase* c = find(dynamic_cast<QVChannelFolder*>(child), id))
                return c;
        return nullptr;
    }
};

TEST_F(QVImageElementLoadFixupsTest, OpenEXRFromFilesUpTo57GetsOneToneMapFilter)
{
    struct Row {
        std::uint32_t major, minor;
        double toneMap; // the footage's own tone map
        std::size_t filters;
    };
    // The rows pin how versions compare. 4.9 gets the filter although its minor number is above 7,
    // so the major number decides first. 5.10 gets none, so the minor number counts as a whole
    // number; read as the decimal 5.1 it would fall below 5.7. The last row has the right version,
    // but a footage tone map of 1 keeps the filter away.
    const Row rows[] = {{5, 7, 0.0, 1}, {5, 0, 0.0, 1}, {4, 9, 0.0, 1}, {5, 8, 0.0, 0}, {5, 10, 0.0, 0},
                        {5, 7, 1.0, 0}};
    // No tone-map plug-in: an earlier suite of the program may have left the
    // framework's bundles scanned (the host library's start-up scans them).
    ADNAddonry::sharedAddonry().reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.major << "." << row.minor << " tone map " << row.toneMap);
        QVImageElement* element = addElement(std::make_shared<EXRClip>());
        QVChannelDouble* toneMap = channel(*element->getFootage(), QVFootage::kEXRToneMapID);
        ASSERT_NE(toneMap, nullptr);
        toneMap->setValue(kCMTimeZero, row.toneMap);
        readFrom(row.major, row.minor);
        element->didFinishLoadingIntoScene();
        // An assertion rather than an expectation, because back() below needs a list that is not
        // empty.
        ASSERT_EQ(element->getEffects().size(), row.filters);
        EXPECT_EQ(element->isToneMapAdded(), row.filters == 1);
        if (row.filters == 1) {
            KWString missing;
            EXPECT_TRUE(element->getEffects().back()->isPluginMissing(&missing))
                << "no tone-map plug-in is installed: it stands as a missing one";
            // Once only, however often the fix-up runs.
            element->addEXRToneMapIfNecessary();
            // The call above runs the fix-up directly, this one runs it through the whole load
            // step; neither may add a second filter.
            element->didFinishLoadingIntoScene();
            EXPECT_EQ(element->getEffects().size(), 1u);
        }
    }
    // Media that is not OpenEXR gets nothing.
    auto still = std::make_shared<FLTestClip>();
    still->setVideo(64, 32);
    QVImageElement* plain = addElement(still);
    // The same version that gave the OpenEXR element its filter, which leaves the kind of media as
    // the difference.
    readFrom(5, 7);
    plain->didFinishLoadingIntoScene();
    EXPECT_TRUE(plain->getEffects().empty());
}

// With a plug-in installed the filter is a real one, and the footage's exposure, defog, knee low
// and knee high must arrive in its parameters 1 to 4 in that order.
TEST_F(QVImageElementLoadFixupsTest, TheToneMapFilterTakesTheFootagesFourValues)
{
    // The manager is shared by the whole program, so the plug-in would stay visible to later
    // tests, one of which expects it to be missing.
    QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<ToneMapPlugIn>());
    // A destructor does the tidying because a failed ASSERT returns from the test at once and
    // would skip a plain call at the end.
    struct Cleanup {
        ~Cleanup() { QVDefaultEffectPlugInManager::shared().removeAllPlugIns(); }
    } cleanup;
    QVImageElement* element = addElement(std::make_shared<EXRClip>());
    // Each footage channel its own value, so a swapped pair shows.
    const std::pair<std::uint32_t, double> values[] = {{QVFootage::kEXRExposureID, 1.5},
                                                       {QVFootage::kEXRDefogID, 0.002},
                                                       {QVFootage::kEXRKneeLowID, 0.25},
                                                       {QVFootage::kEXRKneeHighID, 3.75}};
    for (const auto& [id, value] : values) {
        QVChannelDouble* from = channel(*element->getFootage(), id);
        ASSERT_NE(from, nullptr) << id;
        from->setValue(kCMTimeZero, value);
    }
    readFrom(5, 7);
    element->didFinishLoadingIntoScene();
    ASSERT_EQ(element->getEffects().size(), 1u);
    QVEffect* filter = element->getEffects().back();
    KWString missing;
    ASSERT_FALSE(filter->isPluginMissing(&missing)) << "the tone-map plug-in is installed";
    for (std::uint32_t parameter = 1; parameter <= 4; ++parameter) {
        SCOPED_TRACE(::testing::Message() << "parameter " << parameter);
        auto* to = dynamic_cast<QVChannelDouble*>(find(filter->getRootChannel(), parameter));
        ASSERT_NE(to, nullptr);
        // Exact equality is meant, since the values are copied and not computed. Parameter 3, for
        // instance, must read values[2], which is 0.25.
        EXPECT_EQ(to->getValueAsDouble(kCMTimeZero), values[parameter - 1].second);
    }
    // The footage keeps its own values.
    EXPECT_EQ(channel(*element->getFootage(), QVFootage::kEXRKneeHighID)->getValueAsDouble(kCMTimeZero), 3.75);
    // One value copied on its own; a parameter the filter lacks, or no
    // channel to copy, changes nothing.
    QVChannelDouble* exposure = channel(*element->getFootage(), QVFootage::kEXRExposureID);
    // Changed after loading on purpose: parameter 1 is still expected to be 1.5 below, which shows
    // that the fix-up copied the value once and did not tie the filter to the footage.
    exposure->setValue(kCMTimeZero, 0.5);
    QVImageElement::copyChannelToFilter(exposure, filter, 4);
    QVImageElement::copyChannelToFilter(exposure, filter, 99);
    QVImageElement::copyChannelToFilter(nullptr, filter, 2);
    QVImageElement::copyChannelToFilter(exposure, nullptr, 1);
    // The new exposure of 0.5 went to parameter 4 and replaced 3.75 there; the other three still
    // hold what loading gave them.
    const double expected[] = {1.5, 0.002, 0.25, 0.5};
    for (std::uint32_t parameter = 1; parameter <= 4; ++parameter)
        EXPECT_EQ(dynamic_cast<QVChannelDouble*>(find(filter->getRootChannel(), parameter))->getValueAsDouble(kCMTimeZero),
                  expected[parameter - 1])
            << "parameter " << parameter;
}

// Does the same with the bundle that ships with the framework in place of the test's own plug-in,
// so the parameter numbers are checked against the real filter.
TEST_F(QVImageElementLoadFixupsTest, TheFrameworksToneMapBundleIsTheFilterOldOpenEXRGets)
{
    // The framework's own PlugIns folder, as the start-up scan reads it.
    ADNAddonry::sharedAddonry().reset();
    // The folder macro is a string literal that the compiler joins with "/PlugIns". The reset
    // before it leaves this folder as the one source of plug-ins.
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_TALVEX_BUNDLE_DIR "/PlugIns"});
    // Drops the scanned bundle again even when an ASSERT leaves the test early, so that later
    // tests do not find it.
    struct Cleanup {
        ~Cleanup() { ADNAddonry::sharedAddonry().reset(); }
    } cleanup;
    QVImageElement* element = addElement(std::make_shared<EXRClip>());
    channel(*element->getFootage(), QVFootage::kEXRExposureID)->setValue(kCMTimeZero, 2.0);
    channel(*element->getFootage(), QVFootage::kEXRKneeHighID)->setValue(kCMTimeZero, 4.5);
    readFrom(5, 7);
    element->didFinishLoadingIntoScene();
    ASSERT_EQ(element->getEffects().size(), 1u);
    auto* filter = dynamic_cast<QVFxFilter*>(element->getEffects().back());
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->getPlugInObject(), nullptr) << "the bundle's plug-in is made";
    EXPECT_TRUE(filter->doesSupportNimbrelRendering(kCMTimeZero));
    // Exposure and knee high were set above; defog and knee low were left alone and are expected
    // to read 0.
    const double expected[4] = {2.0, 0.0, 0.0, 4.5};
    for (std::uint32_t parameter = 1; parameter <= 4; ++parameter) {
        // None of the expected values is -1, so a call that reports success without writing a
        // value is noticed.
        double value = -1;
        ASSERT_TRUE(filter->getParameterHandler().getFloatValue(&value, parameter, kCMTimeZero)) << parameter;
        EXPECT_EQ(value, expected[parameter - 1]) << parameter;
    }
}

// Retiming is dropped when both conditions hold: the file is older than 5.6 and the media is a
// still. The time scale then returns to 1.
TEST_F(QVImageElementLoadFixupsTest, StillsOfFilesBefore56LoseTheirRetiming)
{
    struct Row {
        std::uint32_t major, minor;
        std::uint64_t frames; // of the media
        double timeScale;
        double expected;
    };
    // The first two rows show a faster and a slower still both going back to 1. The third fixes
    // the limit, as 5.6 itself keeps its 2.0, and the fourth has an old enough file but 20 frames
    // of media.
    const Row rows[] = {{5, 5, 1, 2.0, 1.0}, {4, 0, 1, 0.5, 1.0}, {5, 6, 1, 2.0, 2.0}, {5, 5, 20, 2.0, 2.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.major << "." << row.minor << " frames " << row.frames);
        // A still by its reader (none for a name that is no file), a movie
        // by the file it names.
        const std::string movie = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/count24.mov");
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(row.frames > 1 ? movie.c_str() : "still")));
        clip->setVideo(64, 32, row.frames);
        QVImageElement* element = addElement(clip);
        // Fetched by ID and held across the load, because getTimeScale() gives null for a still
        // once loading is done, as the test of a read project expects.
        QVChannelDouble* scale = channel(*element, QVImageElement::kTimeScaleID);
        ASSERT_NE(scale, nullptr);
        scale->setValue(kCMTimeZero, row.timeScale);
        readFrom(row.major, row.minor);
        element->didFinishLoadingIntoScene();
        EXPECT_EQ(scale->getValueAsDouble(kCMTimeZero), row.expected);
    }
}

// The same two conditions as for the time scale, applied to a behaviour whose factory is not the
// built-in retiming one but a descendant of it.
TEST_F(QVImageElementLoadFixupsTest, StillsOfFilesBefore56LoseTheRetimeBehavioursOfTheBundleToo)
{
    // A retime behaviour as the behaviours bundle makes it: its factory is
    // tied to the retiming behaviours' kind by its parent identifier alone.
    const QVFactory bundleKind(KWUUID{0xAD55682Bu, 0xB8C94836u, 0xB20B25CFu, 0xD1636A6Fu}, kQVRetimingBehaviorClassID, 0);
    // Checked first because the rows mean nothing unless the factory counts as a retiming kind.
    ASSERT_TRUE(bundleKind.isKindOfClass(kQVRetimingBehaviorClassID));
    struct Row {
        std::uint32_t major, minor;
        std::uint64_t frames; // of the media
        bool removed;
    };
    const Row rows[] = {{5, 5, 1, true}, {4, 0, 1, true}, {5, 6, 1, false}, {5, 5, 20, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.major << "." << row.minor << " frames " << row.frames);
        const std::string movie = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/count24.mov");
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(row.frames > 1 ? movie.c_str() : "still")));
        clip->setVideo(64, 32, row.frames);
        QVImageElement* element = addElement(clip);
        // The constructor takes a pointer to a factory that is not const, hence the cast. All rows
        // share the one factory, which outlives the loop.
        auto* hold = new QVRetimingBehavior(const_cast<QVFactory*>(&bundleKind), KWString("Hold Frame"), 0);
        element->addBehavior(hold, nullptr);
        readFrom(row.major, row.minor);
        element->didFinishLoadingIntoScene();
        const auto& behaviors = element->getBehaviors();
        // Compares addresses without following the pointer, so the check also holds where the
        // fix-up has destroyed the behaviour.
        const bool kept = std::find(behaviors.begin(), behaviors.end(), hold) != behaviors.end();
        EXPECT_EQ(!kept, row.removed);
        if (kept) {
            // Taken off the element before it is deleted, so the element keeps no pointer to a
            // dead behaviour. A behaviour that the fix-up removed is not touched again here.
            element->removeBehavior(hold);
            delete hold;
        }
    }
}

// Three cases in which openMedia() has nothing to open and still reports success with 0: media
// that is open already, an element without footage, and a drop zone waiting for its media.
TEST_F(QVImageElementLoadFixupsTest, AWaitingBackgroundDropZoneOpensNothing)
{
    auto clip = std::make_shared<FLTestClip>();
    clip->setVideo(64, 32);
    QVImageElement* element = addElement(clip);
    // Media already open: the element only refreshes.
    EXPECT_EQ(element->openMedia(), 0);

    // Lives on the stack with no factory and outside any scene, so openMedia() has to manage
    // without either.
    QVImageElement alone(nullptr, "alone", 0);
    EXPECT_EQ(alone.openMedia(), 0) << "no footage, nothing to open";

    // A background zone that waits for media shows its placeholder.
    auto* footage = make<QVFootage>(kFootageClass, "waiting");
    scene->addNode(footage, KWString(), 0, false, nullptr);
    footage->setURL(KWURL(KWString("/media/not-here.mov")));
    QVImageElement* zone = make<QVImageElement>(kImageElementClass, "zone");
    element->getParent()->addDescendantBefore(zone, nullptr);
    // The zone's flag and type are set before the footage arrives, so the element is already a
    // drop zone when it takes the footage.
    zone->setIsDropZone(1);
    zone->setDropZoneType(QVImageElement::kDropZonePlain);
    zone->setFootage(footage, true, 0);
    EXPECT_EQ(zone->openMedia(), 0);
    ASSERT_NE(footage->getClip(), nullptr) << "the zone's item holds the placeholder clip";
    EXPECT_FALSE(footage->getIsFileMissing() && footage->getClip() == nullptr);
}

// Two results of updatePropertiesFromFootage() are checked together: the drop size taken from the
// media, and the do-not-publish flag on the pan and scale channels.
TEST_F(QVImageElementLoadFixupsTest, TheRefreshSizesNewZonesAndKeepsInputSourcesUnpublished)
{
    struct Row {
        bool dropZone;
        int type;
        std::uint32_t width, height;
        std::uint32_t expectedWidth, expectedHeight;
        bool unpublished;
    };
    // A side still at 1 (as made) takes the media's size for both sides.
    const Row rows[] = {
        {true, QVImageElement::kDropZonePlain, 1, 1, 64, 32, false},
        {true, QVImageElement::kDropZoneEffectSource, 1, 300, 64, 32, true},
        {true, QVImageElement::kDropZoneTransitionA, 500, 1, 64, 32, true},
        {true, QVImageElement::kDropZoneTransitionB, 500, 300, 500, 300, true},
        {false, QVImageElement::kDropZonePlain, 1, 1, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "zone " << row.dropZone << " type " << row.type << " width " << row.width);
        auto clip = std::make_shared<FLTestClip>();
        clip->setVideo(64, 32);
        QVImageElement* element = addElement(clip);
        element->setIsDropZone(row.dropZone ? 1 : 0);
        element->setDropZoneType(row.type);
        // In the second row the size is 1 by 300 and becomes 64 by 32, so the 300 is lost as well.
        // At 500 by 300 neither side is 1 and both stay, yet the channels are still unpublished:
        // the flag follows the zone's type, not its size.
        element->getDropWidthChannel().setValue(kCMTimeZero, row.width);
        element->getDropHeightChannel().setValue(kCMTimeZero, row.height);
        // Cleared just before the refresh, so a flag found afterwards was set by the refresh and
        // not by the calls that prepared the zone.
        element->getDropPanChannel().resetFlag(kQVChannelFlagDoNotPublish, false);
        element->getDropScaleChannel().resetFlag(kQVChannelFlagDoNotPublish, false);
        element->updatePropertiesFromFootage();
        EXPECT_EQ(element->getDropWidthChannel().getValueAsUint(kCMTimeZero), row.expectedWidth);
        EXPECT_EQ(element->getDropHeightChannel().getValueAsUint(kCMTimeZero), row.expectedHeight);
        EXPECT_EQ(element->getDropPanChannel().testFlag(kQVChannelFlagDoNotPublish), row.unpublished);
        EXPECT_EQ(element->getDropScaleChannel().testFlag(kQVChannelFlagDoNotPublish), row.unpublished);
    }
}

// An element gives up missing media for the placeholder when it is a drop zone and the footage is
// not marked as drop-zone media; with either condition unmet it keeps the footage it had.
TEST_F(QVImageElementLoadFixupsTest, AZoneWhoseMediaWentMissingShowsItsPlaceholderAgain)
{
    struct Row {
        bool dropZone;
        bool dropZoneMedia;
        bool cleared;
    };
    const Row rows[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "zone " << row.dropZone << " zone media " << row.dropZoneMedia);
        // Built by hand and not with addElement(), which would give the footage an open clip; here
        // it has just a URL that leads to no file.
        auto* footage = make<QVFootage>(kFootageClass, "gone");
        scene->addNode(footage, KWString(), 0, false, nullptr);
        footage->setURL(KWURL(KWString("/media/not-here.mov")));
        footage->setIsDropZoneMedia(row.dropZoneMedia);
        ASSERT_TRUE(footage->getIsFileMissing());
        auto* layer = make<QVGroup>(kLayerClass, "layer");
        scene->addRootNode(layer);
        QVImageElement* element = make<QVImageElement>(kImageElementClass, "zone");
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(row.dropZone ? 1 : 0);
        element->setDropZoneType(QVImageElement::kDropZonePlain);
        element->setFootage(footage, false, 0);
        element->openMedia();
        // Asked for again after opening, because the element may by now point to another footage
        // item than the one it was given.
        QVFootage* now = element->getFootage();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now != footage, row.cleared);
        if (row.cleared) {
            // The new item must carry the default placeholder's URL, and the zone must count as
            // one that nobody has filled.
            EXPECT_TRUE(QVImageElement::isDefaultDropZoneFootage(now->getURL()));
            EXPECT_FALSE(element->isDropZoneReplaced());
        }
    }
}

// Unlike the tests above, this one reads a real project file, so the load steps run as part of
// reading and are not called by hand.
TEST_F(QVImageElementLoadFixupsTest, ReadElementsMarkTheirRetimedFrameAndEndTheirLoading)
{
    // Owns the document whose scene is walked below, so it has to stay alive until the loop is
    // done.
    QVObjCDocument read;
    std::string why;
    ASSERT_TRUE(read.readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                 kQVProjectTypeIdentifier, &why))
        << why;
    QVScene* readScene = read.getDocument()->getScene();
    int elements = 0;
    for (auto it = readScene->begin_t<QVImageElement>(); it != readScene->end_t<QVImageElement>(); ++it) {
        QVImageElement* element = *it;
        ++elements;
        for (std::uint32_t id : {QVImageElement::kRetimeFrameID, QVImageElement::kRetimeFrameCacheID}) {
            QVChannelBase* channel = find(element->getRootChannel(), id);
            ASSERT_NE(channel, nullptr) << id;
            EXPECT_TRUE(channel->testFlag(kQVChannelFlagNotRetimed)) << id;
        }
        EXPECT_FALSE(element->getHiddenChannelFlag());
        // Read to the end: a still hides its retiming again.
        if (element->isStill()) {
            // A still offers no time scale to its callers, although the channel can still be found
            // by its ID.
            EXPECT_EQ(element->getTimeScale(), nullptr);
        }
    }
    // Without this a project holding no image elements would pass, since the checks in the loop
    // would not run at all.
    EXPECT_GT(elements, 0);
}

} // namespace
} // namespace qvcommandtest
