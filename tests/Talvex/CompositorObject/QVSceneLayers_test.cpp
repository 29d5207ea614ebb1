// Placing nodes in the scene (QVScene::addNode), and the layer it makes.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs QVScene::addNode on nodes of several classes and checks where they end up: the root list,
// the parent, the parent's descendant list and the scene's lookup by instance ID have to agree.
// The fixture fills the factories and sets theApp before it makes the scene; tests then hand nodes
// over with add and read the order back with roots. The root list of a new scene already holds a
// project node, so the expected root counts start from 1. Calling addNode again on a node already
// in the scene moves it.
constexpr KWUUID kFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
constexpr KWUUID kAudioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
constexpr KWUUID kAudioLayerClass{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu};
constexpr KWUUID kImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
constexpr KWUUID kCameraClass{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};
constexpr KWUUID kRotoshapeClass{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};
constexpr KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

class QVSceneLayersTest : public ::testing::Test {
protected:
    QVSceneLayersTest()
    {
        // getInstance hands out one shared object, so the built-in factories are registered on it
        // again for each test. This and theApp come before the QVScene, so the scene is built with
        // the application already in place.
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
        scene = std::make_unique<QVScene>(nullptr);
        scene->getSettings().setFrameRate(30.0, false);
    }
    ~QVSceneLayersTest() override
    {
        // Members go in reverse order of declaration, so _app would be destroyed before scene.
        // Resetting scene here makes it go while _app and theApp are still there.
        scene.reset();
        theApp = nullptr;
    }

    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }

    // The name passed on is empty, so an undo entry asked for through this helper is called Paste.
    // With a null sibling, before true puts an audio track last in its layer, while before false
    // puts an image element first in the active one.
    void add(QVSceneNode* node, std::uint32_t options = 0, bool before = false, QVSceneNode* sibling = nullptr)
    {
        scene->addNode(node, KWString(), options, before, sibling);
    }

    std::vector<QVSceneNode*> roots() { return {scene->getRootNodes().begin(), scene->getRootNodes().end()}; }

    std::unique_ptr<QVScene> scene;

private:
    QVApplication _app;
};

} // namespace

TEST_F(QVSceneLayersTest, FootageGoesIntoOneFootageLayerAtTheEndOfTheRoots)
{
    auto* group = make<QVGroup>(kLayerClass, "Existing");
    scene->addRootNodeBefore(group, nullptr);
    auto* first = make<QVFootage>(kFootageClass, "First");
    add(first);
    // Project node, Existing and the new footage layer make 3. The second footage leaves it at 3
    // because it joins the same layer.
    ASSERT_EQ(scene->getRootNodes().size(), 3u);
    auto* layer = dynamic_cast<QVFootageLayer*>(roots().back());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(first->getParent(), layer);
    EXPECT_EQ(scene->getNode(first->getInstanceID()), first);

    auto* second = make<QVFootage>(kFootageClass, "Second");
    add(second, 0, true);
    EXPECT_EQ(scene->getRootNodes().size(), 3u);
    ASSERT_EQ(layer->descendantList().size(), 2u);
    EXPECT_EQ(layer->descendantList().back(), second);
}

TEST_F(QVSceneLayersTest, FootageIsLoggedAsMediaWithItsFormatAndSize)
{
    std::vector<QVMsgTracerMessage> sent;
    QVMsgTracerSetMessageObserver([&sent](const QVMsgTracerMessage& m) { sent.push_back(m); });
    QVMsgTracerEnableSentry logging(true);

    auto* footage = make<QVFootage>(kFootageClass, "Shot");
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/shot.mov")));
    clip->setVideo(320, 240, 48, CMTimeMake(1, 24));
    footage->setClip(clip);
    add(footage);
    // The observer holds a reference to the local vector. It is taken off before the first ASSERT,
    // which can leave the function early and would otherwise leave a dangling reference behind.
    QVMsgTracerSetMessageObserver({});

    ASSERT_EQ(sent.size(), 1u);
    const QVMsgTracerMessage& m = sent.front();
    EXPECT_EQ(m.value("domain"), std::string("org.plexa.Plexa.media_usage"));
    EXPECT_EQ(m.value("media_type"), footage->getKindName().toUTF8());
    EXPECT_EQ(m.value("media_format"), std::string("Test"));
    EXPECT_EQ(m.value("media_codec"), footage->getCodecName().toUTF8());
    EXPECT_EQ(m.value("media_width"), std::string("320"));
    EXPECT_EQ(m.value("media_height"), std::string("240"));
}

TEST_F(QVSceneLayersTest, ANewShapeIsLoggedAsShapesOrPaintByItsFillAndOutline)
{
    struct Case {
        bool fill;
        bool outline;
        const char* logged;
    };
    // Only an outline without a fill counts as Paint; with neither, the shape is still logged
    // under Shapes.
    for (const Case& c : {Case{true, true, "Shapes"}, Case{true, false, "Shapes"}, Case{false, true, "Paint"},
                          Case{false, false, "Shapes"}}) {
        std::vector<std::string> features;
        QVMsgTracerSetMessageObserver([&features](const QVMsgTracerMessage& m) {
            if (m.value("domain") == std::string("org.plexa.Plexa.feature_usage"))
                features.push_back(m.value("signature").value_or(""));
        });
        QVMsgTracerEnableSentry logging(true);
        auto* shape = make<QVRotoshape>(kRotoshapeClass, "Shape");
        ASSERT_NE(shape, nullptr);
        // Both folders are switched before the shape is added, because the entry is written by add
        // and depends on their state at that moment.
        shape->getShape().getFillFolder()->enable(c.fill, false);
        shape->getShape().getStrokeFolder()->enable(c.outline, false);
        add(shape);
        // Moving it within the scene is no new use.
        add(shape);
        QVMsgTracerSetMessageObserver({});
        EXPECT_EQ(features, std::vector<std::string>{c.logged}) << c.fill << c.outline;
    }
}

TEST_F(QVSceneLayersTest, AnAudioTrackBringsTheAudioLayerAndItsMasterTrack)
{
    auto* track = make<QVAudioTrack>(kAudioTrackClass, "Track");
    add(track, 0, true);
    auto* layer = dynamic_cast<QVAudioLayer*>(roots().back());
    ASSERT_NE(layer, nullptr);
    // Master track first, then the track: 2. The second track makes 3, so no second master track
    // is made.
    ASSERT_EQ(layer->descendantList().size(), 2u);
    EXPECT_NE(dynamic_cast<QVAudioMasterTrack*>(layer->descendantList().front()), nullptr);
    EXPECT_EQ(layer->descendantList().back(), track);
    EXPECT_EQ(track->getParent(), layer);

    // A second track finds both.
    auto* second = make<QVAudioTrack>(kAudioTrackClass, "Second");
    add(second, 0, true);
    EXPECT_EQ(layer->descendantList().size(), 3u);
    EXPECT_EQ(roots().size(), 2u);
}

TEST_F(QVSceneLayersTest, AnImageElementGetsANewLayerUnlessAskedIntoTheActiveOne)
{
    auto* element = make<QVImageElement>(kImageElementClass, "Picture");
    add(element);
    auto* layer = dynamic_cast<QVLayer*>(element->getParent());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(scene->getActiveLayer(), layer);
    EXPECT_EQ(scene->getCurrentObject(), layer);
    EXPECT_TRUE(layer->isSelected());

    // Without 0x20 a new layer, though there is an active one.
    auto* second = make<QVImageElement>(kImageElementClass, "Second");
    add(second);
    EXPECT_NE(second->getParent(), layer);
    EXPECT_NE(dynamic_cast<QVLayer*>(second->getParent()), nullptr);
    // The layer made for the second element does not take over as active. In the 360 test below it
    // does, as there the node was meant for the active layer.
    EXPECT_EQ(scene->getActiveLayer(), layer);

    // With 0x20 into the active layer, first (before false, null sibling).
    auto* third = make<QVImageElement>(kImageElementClass, "Third");
    add(third, QVScene::kAddNodeIntoActiveLayer);
    EXPECT_EQ(third->getParent(), layer);
    EXPECT_EQ(layer->descendantList().front(), third);
}

TEST_F(QVSceneLayersTest, AnElementMeantForA360LayerGetsANewLayerRightAfterTheProjectNode)
{
    auto* sphere = make<QVGroup>(kLayerClass, "Sphere");
    scene->addRootNodeBefore(sphere, nullptr);
    sphere->setDimensionType(QVGroup::kDimension360, false);
    scene->setActiveLayer(sphere);

    auto* text = new QVElement(nullptr, "Text", 0);
    // The first option asks for the active layer, which is sphere; the second rules it out because
    // it is a 360 group. The element therefore gets a layer of its own at index 1, which pushes
    // sphere to index 2 and becomes the active one.
    add(text, QVScene::kAddNodeIntoActiveLayer | QVScene::kAddNodeNotInto360Layer);
    const std::vector<QVSceneNode*> order = roots();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_NE(dynamic_cast<QVProjectNode*>(order[0]), nullptr);
    EXPECT_EQ(order[1], text->getParent());
    EXPECT_EQ(order[2], sphere);
    EXPECT_EQ(scene->getActiveLayer(), order[1]);

    // Without 0x400 it goes into the 360 layer.
    auto* other = new QVElement(nullptr, "Other", 0);
    // The add above made the new layer active. Without setting sphere again, the element would go
    // into that layer and the 360 case would go untested.
    scene->setActiveLayer(sphere);
    add(other, QVScene::kAddNodeIntoActiveLayer);
    EXPECT_EQ(other->getParent(), sphere);
}

TEST_F(QVSceneLayersTest, CamerasGoAmongTheRootsOrIntoTheActiveLayer)
{
    auto* layer = make<QVGroup>(kLayerClass, "Layer");
    scene->addRootNodeBefore(layer, nullptr);
    auto* camera = make<QVCamera>(kCameraClass, "Camera");
    // A camera needs no layer: before true with layer as sibling puts it directly ahead of layer,
    // giving project node, camera, layer.
    add(camera, 0, true, layer);
    std::vector<QVSceneNode*> order = roots();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1], camera);
    EXPECT_EQ(order[2], layer);

    // Moving it into the active layer.
    scene->setActiveLayer(layer);
    add(camera, QVScene::kAddNodeIntoActiveLayer);
    EXPECT_EQ(camera->getParent(), layer);
    EXPECT_EQ(roots().size(), 2u);
    EXPECT_EQ(scene->getNode(camera->getInstanceID()), camera);
}

TEST_F(QVSceneLayersTest, AnIncomingAudioLayerHandsItsTracksOverAndKeepsNone)
{
    auto* track = make<QVAudioTrack>(kAudioTrackClass, "Track");
    add(track, 0, true);
    auto* existing = dynamic_cast<QVAudioLayer*>(roots().back());
    ASSERT_NE(existing, nullptr);

    auto* incoming = make<QVAudioLayer>(kAudioLayerClass, "Pasted");
    auto* a = make<QVAudioTrack>(kAudioTrackClass, "A");
    auto* b = make<QVAudioTrack>(kAudioTrackClass, "B");
    incoming->addDescendantBefore(a, nullptr);
    incoming->addDescendantBefore(b, nullptr);
    add(incoming, 0, true);

    EXPECT_EQ(roots().size(), 2u);
    // The emptied layer does not enter the scene, so its ID finds nothing and the test still owns
    // it and deletes it below.
    EXPECT_EQ(scene->getNode(incoming->getInstanceID()), nullptr);
    // The existing layer held its master track and Track; A and B are put behind them in their
    // order, which makes 4 with b last.
    ASSERT_EQ(existing->descendantList().size(), 4u);
    EXPECT_EQ(existing->descendantList().back(), b);
    EXPECT_EQ(a->getParent(), existing);
    EXPECT_EQ(scene->getNode(a->getInstanceID()), a);
    // The incoming layer lists nothing any more: disposing of it leaves the
    // tracks alone.
    EXPECT_TRUE(incoming->descendantList().empty());
    // A layer's root channel holds the root channels of its tracks, so the handover has to move
    // both the node and its channel; a leftover channel would tie the track to the layer being
    // deleted.
    EXPECT_EQ(incoming->getRootChannel()->getChildWithID(a->getInstanceID()), nullptr);
    delete incoming;
    EXPECT_EQ(a->getName().toUTF8(), "A");
    EXPECT_EQ(existing->getRootChannel()->getChildWithID(b->getInstanceID()),
              static_cast<QVChannelBase*>(b->getRootChannel()));
}

TEST_F(QVSceneLayersTest, AnAudioLayerIntoASceneWithoutOneBecomesARoot)
{
    auto* incoming = make<QVAudioLayer>(kAudioLayerClass, "Pasted");
    auto* a = make<QVAudioTrack>(kAudioTrackClass, "A");
    incoming->addDescendantBefore(a, nullptr);
    add(incoming);
    // There is nothing to merge with here, so the layer itself becomes the last root. Only the
    // layer is passed to add, yet its track is registered with the scene too.
    EXPECT_EQ(roots().back(), incoming);
    EXPECT_EQ(scene->getNode(a->getInstanceID()), a);
}

TEST_F(QVSceneLayersTest, ALayerMadeByAddNodeIsAGroupAndCopiesAsALayer)
{
    auto* element = make<QVImageElement>(kImageElementClass, "Picture");
    add(element);
    auto* layer = dynamic_cast<QVLayer*>(element->getParent());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->canHaveDescendants());
    EXPECT_EQ(layer->getFactory()->getClassID(), kLayerClass);
    // The copy belongs to the caller, hence the unique_ptr. It has to be a QVLayer again, not just
    // some group, since the layers made by addNode share their class ID with the groups made
    // above.
    std::unique_ptr<QVFactoryBase> copy(layer->getFactory()->createCopy(layer, 0x2));
    EXPECT_NE(dynamic_cast<QVLayer*>(copy.get()), nullptr);
}

namespace {

/// Records the undo entries the scene asks it for.
class UndoRecordingElement : public QVElement {
public:
    UndoRecordingElement() : QVElement(nullptr, KWString("Recorded"), 0) {}
    // Does not call the base class, so no real undo entry is made; an entry such as Paste:1 is the
    // name, a colon and the kind.
    void addToUndo(const KWString& name, int kind) override
    {
        entries.push_back(name.toUTF8() + ":" + std::to_string(kind));
    }
    std::vector<std::string> entries;
};

} // namespace

TEST_F(QVSceneLayersTest, UndoIsRecordedForAdditionsAndMovesWhenAsked)
{
    auto* element = new UndoRecordingElement;
    add(element, QVScene::kAddNodeRecordUndo);
    EXPECT_EQ(element->entries, (std::vector<std::string>{"Paste:1"}));
    // Calls addNode directly because add passes an empty name. The given name is kept, and the
    // kind is 3 for a move where the first placing gave 1.
    scene->addNode(element, KWString("Undo Move"), QVScene::kAddNodeRecordUndo | QVScene::kAddNodeIntoActiveLayer,
                   false, nullptr);
    EXPECT_EQ(element->entries, (std::vector<std::string>{"Paste:1", "Undo Move:3"}));
    // Without the option nothing is recorded.
    add(element, QVScene::kAddNodeIntoActiveLayer);
    EXPECT_EQ(element->entries.size(), 2u);
    EXPECT_EQ(scene->getNode(element->getInstanceID()), element);
}
