// The host's drop-zone, duration, object-name and shape calls, on a new
// document filled with a layer of drop zones and shapes.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <Contourkit/QVShape.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qvxdropzones_test {

// Class IDs for theApp->createSceneNode. The ID alone decides which class comes back, so the
// fixture relies on this one giving a QVGroup and the next a QVImageElement; make() checks both
// with a dynamic_cast.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
const KWUUID kImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};

// The directory macro is joined to the relative part as adjacent string literals, so it has to
// expand to a quoted literal and not to a variable.
std::string sample(const char* name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(name);
}

// Time scale 30 matches the 30 frames per second the constructor sets on the scene, so n is a
// scene frame number: frames(15) is half a second and frames(300) ten seconds.
CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

// Gives a test its own document with one group, layer, at the root. Setup is in the constructor,
// where a fatal gtest assertion cannot be used, so a failed step is recorded and layer stays null.
// That is why the tests open with ASSERT_NE(layer, nullptr) before they touch the scene.
class QVXDropZonesTest : public ::testing::Test {
protected:
    QVXDropZonesTest()
    {
        // The log sink and the scripted interaction go in before QVXInitialize, so they already
        // cover initialization. The value setSink returns is kept and put back in the destructor.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        // The old range of 300 frames is what the duration test measures against: changing it
        // moves that test's threshold of 299.
        scene->getSettings().setFrameRate(30.0, false);
        scene->setTimeRange(KWTimeRange(frames(0), frames(300)));
        layer = make<QVGroup>(kLayerClass, "layer");
        scene->addRootNode(layer);
    }
    // Undoes the constructor in reverse: the document goes before QVXCleanup, and the interaction
    // and log sink are reset last, so they still serve both calls.
    ~QVXDropZonesTest() override
    {
        // A new document was never counted as loaded: free it without the count.
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        // _interaction is a member and dies right after this body, so the installed pointer has to
        // be cleared here or it would dangle.
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    // A class ID that yields another type turns into null through the dynamic_cast. The
    // expectation then fails with the node's name, but the test runs on and the caller receives
    // the null.
    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(theApp->createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    // Puts the element into the layer and then flags it. Tests count on drop-zone indices
    // following the order of these calls: the first zone added has index 0, the next index 1.
    QVImageElement* addDropZone(const char* name)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(1);
        return element;
    }
    // The three starting vertices differ in number from the five of the frame rectangle, so a test
    // can tell from the count that the list was replaced.
    QVRotoshape* addShape(const char* name)
    {
        auto* shape = make<QVRotoshape>(qvChanRefClassID::kRotoshape, name);
        layer->addDescendantBefore(shape, nullptr);
        shape->addVertices(kCMTimeZero, {{0, 0}, {10, 0}, {10, 10}});
        return shape;
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    // The destructor frees the document through doc. scene and layer are plain pointers into it
    // that the fixture does not delete, and they must not be used after that.
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
};

TEST_F(QVXDropZonesTest, ListingByIndexIDAndMap)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* first = addDropZone("first");
    QVImageElement* second = addDropZone("second");
    // Same class as the two zones but without the flag, so the count below stays 2: the flag makes
    // a drop zone, not the class.
    layer->addDescendantBefore(make<QVImageElement>(kImageElementClass, "plain"), nullptr);

    EXPECT_EQ(QVXDropZoneCount(doc), 2);
    // The outputs start at 99, a value no check expects, so a call that returned without writing
    // its result would be noticed.
    std::uint32_t id = 99;
    EXPECT_EQ(QVXGetDropZone(doc, 1, &id), QVX_SUCCESS);
    EXPECT_EQ(id, second->getInstanceID());
    // An index equal to the count: 11 with the ID cleared.
    id = 99;
    EXPECT_EQ(QVXGetDropZone(doc, 2, &id), QVX_NOT_DONE);
    EXPECT_EQ(id, 0u);
    std::uint32_t index = 99;
    EXPECT_EQ(QVXGetDropZoneIndex(doc, first->getInstanceID(), &index), QVX_SUCCESS);
    EXPECT_EQ(index, 0u);
    index = 99;
    // The layer is a real object but no drop zone. The index is cleared to 0, which is also the
    // index of the first zone, so a host has to look at the return code to tell the two apart.
    EXPECT_EQ(QVXGetDropZoneIndex(doc, layer->getInstanceID(), &index), QVX_NOT_DONE);
    EXPECT_EQ(index, 0u);
    // The map starts with an unrelated entry, 40 to 41. The exact comparison below shows that the
    // call replaces the contents and does not merge into them.
    std::map<std::uint32_t, std::uint32_t> map{{40, 41}};
    EXPECT_EQ(QVXGetDropZoneIDMap(doc, &map), QVX_SUCCESS);
    EXPECT_EQ(map, (std::map<std::uint32_t, std::uint32_t>{{0, first->getInstanceID()}, {1, second->getInstanceID()}}));
    EXPECT_EQ(QVXGetDropZoneIDMap(doc, nullptr), QVX_SUCCESS);

    // A reference that holds no document is refused just like a null one. The count has no error
    // code to return and answers 0.
    QVXDocumentRef empty;
    EXPECT_EQ(QVXDropZoneCount(nullptr), 0);
    EXPECT_EQ(QVXGetDropZone(&empty, 0, &id), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXGetDropZoneIndex(nullptr, 0, &index), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXGetDropZoneIDMap(&empty, &map), QVX_INVALID_ARGUMENT);
}

// A path that cannot be used as footage, including an empty or null one, gives QVX_NOT_DONE;
// QVX_INVALID_ARGUMENT is kept for the missing document.
TEST_F(QVXDropZonesTest, ValidFootageOpens)
{
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(QVXIsValidFootage(doc, sample("media/frame.png").c_str()), QVX_SUCCESS);
    EXPECT_EQ(QVXIsValidFootage(doc, sample("hello/hello.plxn").c_str()), QVX_NOT_DONE);
    EXPECT_EQ(QVXIsValidFootage(doc, "/nonexistent/frame.png"), QVX_NOT_DONE);
    EXPECT_EQ(QVXIsValidFootage(doc, ""), QVX_NOT_DONE);
    EXPECT_EQ(QVXIsValidFootage(doc, nullptr), QVX_NOT_DONE);
    EXPECT_EQ(QVXIsValidFootage(nullptr, "x.png"), QVX_INVALID_ARGUMENT);
}

// The scene ends at frame 300, so the threshold is 299. A node ending there or later takes the new
// duration and keeps its start; one ending earlier is left as it was.
TEST_F(QVXDropZonesTest, DurationStretchesWhatEndedFromOneFrameBeforeTheOldEnd)
{
    ASSERT_NE(layer, nullptr);
    struct Row {
        const char* name;
        std::int64_t start;
        std::int64_t duration;
        bool stretched;
    };
    // The end is start plus duration: 10 + 289 = 299 is stretched, 10 + 288 = 298 is not. The node
    // from 100 with duration 250 ends at 350, beyond the scene, and counts as well.
    const Row rows[] = {
        {"at the end", 0, 300, true},
        {"past the end", 100, 250, true},
        {"one frame short", 10, 289, true}, // ends at the threshold
        {"two frames short", 10, 288, false},
        {"early", 0, 100, false},
    };
    std::vector<QVImageElement*> nodes;
    for (const Row& row : rows) {
        auto* node = make<QVImageElement>(kImageElementClass, row.name);
        layer->addDescendantBefore(node, nullptr);
        node->setTimeExtent(KWTimeRange(frames(row.start), frames(row.duration)), true);
        nodes.push_back(node);
    }
    // The nodes must have their extents by now, since they are judged against the scene's old end.
    EXPECT_EQ(QVXSetDuration(doc, frames(450)), QVX_SUCCESS);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const KWTimeRange extent = nodes[i]->getTimeExtent();
        EXPECT_EQ(CMTimeCompare(extent.start, frames(rows[i].start)), 0) << rows[i].name;
        // The new value is a duration and not an end time: the node starting at frame 10 goes from
        // ending at 299 to ending at 460, past the scene's new end of 450.
        EXPECT_EQ(CMTimeCompare(extent.duration, frames(rows[i].stretched ? 450 : rows[i].duration)), 0)
            << rows[i].name;
    }
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, frames(450)), 0);
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().start, frames(0)), 0);
}

TEST_F(QVXDropZonesTest, AnimationEndsTakeTheEnabledEndKeyframesAndLeaveOthersAlone)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    QVCurve& opacity = *zone->getOpacityChannel().getCurve();
    // A fade on a single keyframe: it is both the first and the last.
    opacity.setKeyframe(frames(10), 1.0);
    // Both values aim at the same keyframe, and the end value, 0.75, is the one that remains.
    EXPECT_EQ(QVXSetDropZoneOpacityAnimation(doc, zone->getInstanceID(), 0.25, 0.75), QVX_SUCCESS);
    ASSERT_EQ(opacity.getKeyframes().size(), 1u);
    EXPECT_EQ(opacity.getKeyframes()[0].value, 0.75);

    // Disabled keyframes at the ends are passed over.
    QVCurve& x = *zone->getPositionChannel().getX().getCurve();
    x.setKeyframe(frames(0), 1.0);
    x.setKeyframe(frames(10), 2.0);
    x.setKeyframe(frames(20), 3.0);
    x.setKeyframe(frames(30), 4.0);
    // getKeyframes is read into a separate vector here, so the changed keyframe must be handed
    // back with setKeyframe. It has the same time and replaces the old one: the count is still 4
    // below.
    std::vector<QVKeyframe> keys = x.getKeyframes();
    keys.front().enabled = false;
    x.setKeyframe(keys.front());
    // Y has no keyframes: it keeps its value.
    const double y0 = zone->getPositionChannel().getY().getInitialValue();
    // The arguments are a start pair followed by an end pair, so X gets -1 and -3. The Y values -2
    // and -4 find no keyframe to go to.
    EXPECT_EQ(QVXSetDropZoneTranslationAnimation(doc, zone->getInstanceID(), -1, -2, -3, -4), QVX_SUCCESS);
    keys = x.getKeyframes();
    ASSERT_EQ(keys.size(), 4u);
    // Frame 0 is disabled and keeps 1, so frame 10 is the first enabled keyframe and takes -1.
    // Frame 20 lies between the ends and keeps 3, and frame 30 takes -3.
    EXPECT_EQ(keys[0].value, 1.0);
    EXPECT_EQ(keys[1].value, -1.0);
    EXPECT_EQ(keys[2].value, 3.0);
    EXPECT_EQ(keys[3].value, -3.0);
    EXPECT_FALSE(zone->getPositionChannel().getY().isAnimated());
    EXPECT_EQ(zone->getPositionChannel().getY().getInitialValue(), y0);

    // An object that is not a drop zone and an ID that belongs to nothing get the same answer.
    EXPECT_EQ(QVXSetDropZoneOpacityAnimation(doc, layer->getInstanceID(), 0, 1), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneScaleAnimation(doc, 987654, 0, 1, 0, 1), QVX_NOT_DONE);
}

// The calls without a time are read back at time zero, the AtTime ones at the time they were
// given. X and Y get different values in most calls, so swapped axes would show.
TEST_F(QVXDropZonesTest, ScaleAndTranslationAtTimeZeroOrAtATime)
{
    ASSERT_NE(layer, nullptr);
    QVImageElement* zone = addDropZone("zone");
    const std::uint32_t id = zone->getInstanceID();
    EXPECT_EQ(QVXSetDropZoneScale(doc, id, 2.0, 3.0), QVX_SUCCESS);
    EXPECT_EQ(zone->getScaleChannel().getX().getValueAsDouble(kCMTimeZero, 0.0), 2.0);
    EXPECT_EQ(zone->getScaleChannel().getY().getValueAsDouble(kCMTimeZero, 0.0), 3.0);
    EXPECT_EQ(QVXSetDropZoneTranslation(doc, id, 40.0, -20.0), QVX_SUCCESS);
    double x = 0, y = 0;
    zone->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_EQ(x, 40.0);
    EXPECT_EQ(y, -20.0);
    const CMTime at = frames(15);
    EXPECT_EQ(QVXSetDropZoneTranslationAtTime(doc, id, &at, 5.0, 6.0), QVX_SUCCESS);
    zone->getTranslation(&x, &y, at);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 6.0);
    EXPECT_EQ(QVXSetDropZoneScaleAtTime(doc, id, &at, 0.5, 0.5), QVX_SUCCESS);
    // A null time gives QVX_NOT_DONE, unlike the null document below, which is an invalid
    // argument.
    EXPECT_EQ(QVXSetDropZoneScaleAtTime(doc, id, nullptr, 0.5, 0.5), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneTranslation(doc, layer->getInstanceID(), 1, 1), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetDropZoneTranslation(nullptr, id, 1, 1), QVX_INVALID_ARGUMENT);
}

TEST_F(QVXDropZonesTest, ObjectNamesAreHostCopies)
{
    ASSERT_NE(layer, nullptr);
    // The accented letter checks that the name survives as UTF-8, so this source file has to stay
    // UTF-8 encoded.
    QVImageElement* zone = addDropZone("Zoné 1");
    char* name = nullptr;
    ASSERT_EQ(QVXGetObjectDisplayName(doc, zone->getInstanceID(), &name), QVX_SUCCESS);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Zoné 1");
    // The returned string belongs to the caller and is released with std::free, not with delete.
    std::free(name);
    EXPECT_EQ(QVXGetObjectDisplayName(doc, 987654, &name), QVX_NOT_DONE);
}

// The shape calls take no object ID and act on all shapes of the document, so two are added and
// both are checked. With no shape to act on, the calls report QVX_DOCUMENT_FAILED.
TEST_F(QVXDropZonesTest, AnEmptyVertexListMakesTheFrameRectangleOfEveryShape)
{
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(QVXSetShapeVertices(doc, nullptr), QVX_DOCUMENT_FAILED) << "no shape yet";
    EXPECT_EQ(QVXSetShapeRGBColor(doc, 1, 0, 0), QVX_DOCUMENT_FAILED);
    QVRotoshape* shapes[] = {addShape("a"), addShape("b")};
    std::vector<KWVector2<double>> none;
    ASSERT_EQ(QVXSetShapeVertices(doc, &none), QVX_SUCCESS);
    const double w = scene->getSettings().width, h = scene->getSettings().height;
    for (QVRotoshape* shape : shapes) {
        // Four corners and the repeated first one make five. The check is fatal because the loop
        // below reads vertices 0 to 4.
        ASSERT_EQ(shape->getNumberOfVertices(), 5u) << shape->getName().toUTF8();
        std::vector<double> xs, ys;
        for (std::size_t i = 0; i < 5; ++i) {
            double x = 0, y = 0;
            shape->getVertex(i, kCMTimeZero, x, y);
            xs.push_back(x);
            ys.push_back(y);
        }
        // Closed by repeating the first corner; spans the frame.
        EXPECT_DOUBLE_EQ(xs.front(), xs.back());
        EXPECT_DOUBLE_EQ(ys.front(), ys.back());
        // Highest minus lowest compares the size with the frame and leaves open where the
        // rectangle lies.
        EXPECT_DOUBLE_EQ(*std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end()), w);
        EXPECT_DOUBLE_EQ(*std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end()), h);
        EXPECT_EQ(shape->getShape().getSoftEdgeRadiusChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    }

    // A list with entries is taken as given: three vertices stay three, with no closing vertex
    // added.
    std::vector<KWVector2<double>> triangle{{0, 0}, {5, 0}, {0, 5}};
    ASSERT_EQ(QVXSetShapeVertices(doc, &triangle), QVX_SUCCESS);
    EXPECT_EQ(shapes[0]->getNumberOfVertices(), 3u);

    // Three different components, so that channels in the wrong order would fail; the tolerance
    // allows for rounding to single precision.
    ASSERT_EQ(QVXSetShapeRGBColor(doc, 0.25, 0.5, 0.75), QVX_SUCCESS);
    for (QVRotoshape* shape : shapes) {
        const KWColor color = shape->getShape().getFillColorChannel()->getColor(kCMTimeZero);
        EXPECT_NEAR(color.getRed(), 0.25, 1e-6);
        EXPECT_NEAR(color.getGreen(), 0.5, 1e-6);
        EXPECT_NEAR(color.getBlue(), 0.75, 1e-6);
    }
}

TEST_F(QVXDropZonesTest, SequencePathsKeepTheirFileNamesOrTakeTheStickersPath)
{
    ASSERT_NE(layer, nullptr);
    const KWUUID kFootageLayerClass{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu};
    const KWUUID kFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
    KWString folder("/new/shots");
    // No media layer: nothing to do.
    EXPECT_EQ(QVXSetImageSequencePath(doc, &folder), QVX_SUCCESS);
    auto* media = make<QVFootageLayer>(kFootageLayerClass, "Media");
    scene->addRootNode(media);
    auto* sequence = make<QVFootage>(kFootageClass, "take");
    auto* still = make<QVFootage>(kFootageClass, "still");
    ASSERT_NE(media, nullptr);
    media->addDescendantBefore(sequence, nullptr);
    media->addDescendantBefore(still, nullptr);
    // The bracketed number range in the file name is what sets the sequence apart from the still.
    // The sequence gets no absolute URL here, so the one read later comes from the call.
    sequence->setRelativeFileURL(KWURL(KWString("/old/shots/take[001-120].png")));
    still->setRelativeFileURL(KWURL(KWString("/old/still.png")));
    still->setAbsoluteFileURL(KWURL(KWString("/old/still.png")));

    EXPECT_EQ(QVXSetImageSequencePath(doc, &folder), QVX_SUCCESS);
    // The given folder is joined with the file name from the old path: /new/shots and
    // take[001-120].png. The still keeps its own path.
    EXPECT_EQ(sequence->getAbsoluteFileURL().getPath().toUTF8(), "/new/shots/take[001-120].png");
    EXPECT_EQ(still->getAbsoluteFileURL().getPath().toUTF8(), "/old/still.png");
    // A sticker path names the file as well, so it replaces the whole path and the old file name
    // is lost.
    KWString sticker("/stickers/star[1-9].png");
    EXPECT_EQ(QVXSetStickerPath(doc, &sticker), QVX_SUCCESS);
    EXPECT_EQ(sequence->getAbsoluteFileURL().getPath().toUTF8(), "/stickers/star[1-9].png");
    KWString empty;
    EXPECT_EQ(QVXSetStickerPath(doc, &empty), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetImageSequencePath(nullptr, &folder), QVX_INVALID_ARGUMENT);
}

} // namespace qvxdropzones_test
