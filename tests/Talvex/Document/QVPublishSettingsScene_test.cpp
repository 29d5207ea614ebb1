// Publish settings on a real scene and window document: build options from
// markers, hosted loading through the host bridge's fake, reset to loaded
// values, drop-zone names, and undo into the document the change was made in.

#include "../CompositorObject/QVSceneCommandTestKit.h"
#include "support/HostMediaFake.h"

#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVPublishSettingsUndo.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridgeFake.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qvcmdtest;

namespace {

// Sets up an application, a window document and one layer in its scene. window owns the document,
// while scene, settings and layer are plain pointers into it and are valid only while window
// lives.
class PublishSceneTest : public ::testing::Test {
protected:
    PublishSceneTest()
    {
        // The factories and theApp have to be in place before the document is made, because from
        // here on nodes are created by class id through the application.
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        window = std::make_unique<QVObjCDocument>();
        scene = window->getDocument()->getScene();
        settings = scene->getPublishSettings();
        layer = make<QVGroup>(kCmdLayerClass, "Layer");
        scene->addRootNodeBefore(layer, nullptr);
    }
    // The window goes first, while theApp still points at _app. Left to the destruction of
    // members, the document would be torn down after theApp had already been changed back.
    ~PublishSceneTest() override
    {
        window.reset();
        theApp = _previousApp;
    }

    // Creates a node through the application and casts it to the type the test wants. The check is
    // EXPECT_NE because the ASSERT macros cannot leave a function that returns a value. After a
    // failure null is therefore still returned to the caller.
    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    // The media type is stored in a channel, as a double at time zero. It decides what hosted
    // loading does with the zone, and 0 is the case that gets retargeted.
    QVImageElement* dropZone(const char* name, int mediaType)
    {
        auto* element = make<QVImageElement>(kCmdImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(1);
        element->getDropMediaTypeChannel().setValue(kCMTimeZero, double(mediaType));
        return element;
    }
    // Takes the root at index 0 and gives null if that is not a project node, so a test can assert
    // on it before using it.
    QVProjectNode* project() { return dynamic_cast<QVProjectNode*>(scene->getRootNode(0)); }
    // Markers stand one second apart in the order given, the first at 1 s because second is raised
    // before use. The set is handed to the root channel and is not deleted by the tests.
    void setMarkers(std::initializer_list<QVTimeMarkerType> kinds)
    {
        auto* markers = new QVTimeMarkerSet();
        int second = 0;
        for (QVTimeMarkerType kind : kinds) {
            QVTimeMarker marker(CMTimeMake(++second, 1));
            marker.type = kind;
            markers->insert(marker);
        }
        scene->getRootChannel()->setTimeMarkers(markers);
    }
    // The proxies' names in the published folder's order, depth first.
    std::vector<std::string> published() const
    {
        std::vector<std::string> names;
        for (QVChannelBase* child : settings->getPublishedFolder()->getChildren())
            names.push_back(child->getName().toUTF8());
        return names;
    }

    // Declared ahead of window, so the application is constructed before the document and
    // destroyed after it.
    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> window;
    QVScene* scene = nullptr;
    QVPublishSettings* settings = nullptr;
    QVGroup* layer = nullptr;
};

// The cases run one after another on the same settings, so each also checks the change from the
// one before. "optional out alone" has to withdraw the build in option that the previous case
// published, and "gone" has to withdraw both.
TEST_F(PublishSceneTest, BuildOptionsFollowTheOptionalMarkers)
{
    ASSERT_NE(project(), nullptr);
    QVChannelBase* buildIn = &project()->getBuildInEnable();
    QVChannelBase* buildOut = &project()->getBuildOutEnable();
    const struct {
        const char* label;
        std::vector<QVTimeMarkerType> markers;
        bool in;
        bool out;
    } cases[] = {
        {"no markers", {}, false, false},
        {"mandatory ones only", {kQVMarkerBuildInMandatory, kQVMarkerBuildOutMandatory}, false, false},
        {"optional in", {kQVMarkerBuildInOptional}, true, false},
        {"optional in and out", {kQVMarkerStandard, kQVMarkerBuildInOptional, kQVMarkerBuildOutOptional}, true, true},
        {"optional out alone", {kQVMarkerBuildOutOptional}, false, true},
        {"both again", {kQVMarkerBuildOutOptional, kQVMarkerBuildInOptional}, true, true},
        {"gone", {}, false, false},
    };
    const std::size_t undoBefore = window->undoManager()->undoCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the previous case's markers with an empty set before the new one is built.
        // Publishing is called only after the new set is in place.
        setMarkers({});
        auto* markers = new QVTimeMarkerSet();
        int second = 0;
        for (QVTimeMarkerType kind : c.markers) {
            QVTimeMarker marker(CMTimeMake(++second, 1));
            marker.type = kind;
            markers->insert(marker);
        }
        scene->getRootChannel()->setTimeMarkers(markers);
        settings->publishBuildOptionsIfNeeded();
        EXPECT_EQ(settings->isChannelPublished(buildIn), c.in);
        EXPECT_EQ(settings->isChannelPublished(buildOut), c.out);
        // In "both again" the build out marker comes first, at 1 s, and build in follows at 2 s.
        // The proxies must still stand in then out, so their order does not follow the markers.
        if (c.in && c.out) {
            // Build out right after build in.
            QVChannelBase* inProxy = settings->getProxyChannelForTarget(buildIn);
            QVChannelBase* outProxy = settings->getProxyChannelForTarget(buildOut);
            const auto& children = settings->getPublishedFolder()->getChildren();
            const auto at = std::find(children.begin(), children.end(), inProxy);
            ASSERT_NE(at, children.end());
            ASSERT_NE(at + 1, children.end());
            EXPECT_EQ(*(at + 1), outProxy);
        }
    }
    // The group is closed before counting, because a step recorded during the loop could otherwise
    // still sit in the open group and be missed by the count.
    window->undoManager()->closeEventGroup();
    EXPECT_EQ(window->undoManager()->undoCount(), undoBefore) << "build options leave no undo step";
}

TEST_F(PublishSceneTest, WithoutAProjectNodeBuildOptionsDoNothing)
{
    QVProjectNode* node = project();
    ASSERT_NE(node, nullptr);
    // Removing the root leaves the node itself alive, so the pointer can be used to put it back at
    // the end and the scene is whole again for the teardown. The optional marker set next makes
    // sure there would be something to publish.
    scene->removeRootNode(node);
    setMarkers({kQVMarkerBuildInOptional});
    settings->publishBuildOptionsIfNeeded();
    EXPECT_EQ(settings->getNumChannels(), 0u);
    scene->addRootNodeBefore(node, nullptr);
}

// Four zones go through the loading step together. Types 1 and 2 have references and get offsets
// and names, and type 0 has its published target swapped for the reference's channel. The type 3
// zone has no reference and takes no place in the spread, as the offsets are those for two
// references.
TEST_F(PublishSceneTest, HostedLoadingSpreadsTheDropZonesMediaAndRunsOnce)
{
    // The scope object keeps the hosted fake in place until the end of the test.
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    HostBridge::Scope scope(host);

    QVImageElement* first = dropZone("First Zone", 1);
    QVImageElement* second = dropZone("Second Zone", 2);
    QVImageElement* plain = dropZone("Plain Zone", 0);
    QVImageElement* bare = dropZone("No Reference", 3);
    hostfake::MediaRefChannel refFirst, refSecond, refPlain;
    first->setMediaRefChannel(&refFirst);
    second->setMediaRefChannel(&refSecond);
    plain->setMediaRefChannel(&refPlain);
    // The plain zone's reference stands for a channel of its own element.
    auto* standIn = new QVChannelDouble(0.0, KWString("Media"), plain->getRootChannel(), 9100, 0);
    refPlain.channel = standIn;

    settings->addChannel(&first->getFootageChannel());
    settings->addChannel(&plain->getFootageChannel());
    settings->addChannel(&second->getFootageChannel());
    settings->addChannel(&bare->getFootageChannel());
    EXPECT_EQ(published(), (std::vector<std::string>{"First Zone", "Plain Zone", "Second Zone", "No Reference"}))
        << "drop zones are published under their element's name";

    settings->didFinishLoadingIntoPlexaEffect();
    EXPECT_TRUE(settings->areMediaRefsMade());
    // Only first and second are counted, in published order, with the plain zone between them left
    // out. They land at -50000 and 74000 over 24000, about -2.08 s and 3.08 s, and are named 1 and
    // 2.
    EXPECT_EQ(refFirst.mediaOffset, CMTimeMake(-50000, 24000));
    EXPECT_EQ(refFirst.defaultMediaOffset, CMTimeMake(-50000, 24000));
    EXPECT_EQ(refFirst.shortName, "1");
    EXPECT_EQ(refSecond.mediaOffset, CMTimeMake(74000, 24000));
    EXPECT_EQ(refSecond.shortName, "2");
    // The flag has to be clear on the plain zone's reference as well, although that one gets no
    // offset.
    for (const hostfake::MediaRefChannel* ref : {&refFirst, &refSecond, &refPlain})
        EXPECT_EQ(ref->flags & 2u, 0u) << "out of the host's own list";
    EXPECT_EQ(refPlain.offsetSets, 0) << "media type 0 is retargeted, not listed";
    // Index 1 is the plain zone's place in the published order. Its target is now the channel held
    // by refPlain, so retargeting keeps the position.
    EXPECT_EQ(settings->getChannelAtIndex(1), standIn);

    // A second call changes nothing.
    refFirst.shortName = "changed";
    // A second run would write the name 1 over the text set by hand and raise offsetSets to 2.
    // Both ways in, the direct call and the loading step, have to find the work already done.
    settings->makeReelbaseMediaRefs();
    settings->didFinishLoadingIntoPlexaEffect();
    EXPECT_EQ(refFirst.offsetSets, 1);
    EXPECT_EQ(refFirst.shortName, "changed");
}

// The reference at index count / 2 sits at 74000. Those after it go up by 50000 each, and those
// before it go down from 0 in steps of 50000. For five references index 2 is 74000, followed by
// 124000 and 174000 and preceded by -50000 and -100000.
TEST_F(PublishSceneTest, MediaOffsetsForOneToFiveReferences)
{
    const struct {
        int count;
        std::vector<std::int64_t> offsets;
    } cases[] = {
        {1, {74000}},
        {2, {-50000, 74000}},
        {3, {-50000, 74000, 124000}},
        {5, {-100000, -50000, 74000, 124000, 174000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Each count gets a document of its own, because a settings object makes its references
        // only once and zones from an earlier case would add to the count.
        QVObjCDocument other;
        QVScene* otherScene = other.getDocument()->getScene();
        auto* otherLayer = make<QVGroup>(kCmdLayerClass, "Layer");
        otherScene->addRootNodeBefore(otherLayer, nullptr);
        std::vector<std::unique_ptr<hostfake::MediaRefChannel>> refs;
        QVPublishSettings* otherSettings = otherScene->getPublishSettings();
        for (int i = 0; i < c.count; ++i) {
            auto* element = make<QVImageElement>(kCmdImageElementClass, "Zone");
            otherLayer->addDescendantBefore(element, nullptr);
            element->setIsDropZone(1);
            element->getDropMediaTypeChannel().setValue(kCMTimeZero, 1.0);
            // Held through unique_ptr so that the address given to the element stays the same when
            // the vector grows.
            refs.push_back(std::make_unique<hostfake::MediaRefChannel>());
            element->setMediaRefChannel(refs.back().get());
            // The folder's last child is passed along, or null while the folder is empty, so each
            // channel lands behind the previous one. The published order is then the order of
            // creation, and refs[i] belongs to offsets[i].
            otherSettings->addChannel(&element->getFootageChannel(), false,
                                      otherSettings->getPublishedFolder()->getChildren().empty()
                                          ? nullptr
                                          : otherSettings->getPublishedFolder()->getChildren().back());
        }
        // Called directly, so the offsets are tried without the rest of the loading step and
        // without a hosted bridge.
        otherSettings->makeReelbaseMediaRefs();
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(refs[i]->mediaOffset, CMTimeMake(c.offsets[i], 24000)) << i;
            EXPECT_EQ(refs[i]->shortName, std::to_string(i + 1));
        }
    }
}

// The two published channels differ in one flag, kQVChannelFlagForceRasterize. Without it the
// loaded value becomes the channel's default. With it the default stays as it was and the loaded
// value is kept among the reset values, from which reset() brings it back.
TEST_F(PublishSceneTest, AHostedTargetFlaggedToKeepItsLoadedValueResetsToIt)
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    HostBridge::Scope scope(host);

    QVImageElement* element = dropZone("Zone", 0);
    auto* kept = new QVChannelDouble(1.0, KWString("Kept"), element->getRootChannel(), 9200,
                                     kQVChannelFlagForceRasterize | kQVChannelFlagSelected);
    auto* plain = new QVChannelDouble(1.0, KWString("Plain"), element->getRootChannel(), 9201, kQVChannelFlagSelected);
    // Set before the loading step, 7 and 3 become the loaded values. Both channels were made with
    // a default of 1, so the two outcomes can be told apart.
    kept->setValue(kCMTimeZero, 7.0);
    plain->setValue(kCMTimeZero, 3.0);
    settings->addChannel(kept);
    settings->addChannel(plain);

    settings->didFinishLoadingIntoPlexaEffect();
    // The one entry is for kept. plain needs none, as its default already holds the loaded value.
    EXPECT_EQ(settings->getResetValues().size(), 1u);
    EXPECT_FALSE(kept->getFlags() & kQVChannelFlagSelected);
    EXPECT_FALSE(plain->getFlags() & kQVChannelFlagSelected);
    EXPECT_DOUBLE_EQ(plain->getDefaultValue(), 3.0) << "the loaded value became the default";
    EXPECT_DOUBLE_EQ(kept->getDefaultValue(), 1.0) << "the flagged target keeps the template's default";

    kept->setValue(kCMTimeZero, 20.0);
    plain->setValue(kCMTimeZero, 30.0);
    kept->reset();
    EXPECT_DOUBLE_EQ(kept->getValueAsDouble(kCMTimeZero), 7.0) << "back to the loaded value";
    EXPECT_DOUBLE_EQ(kept->getDefaultValue(), 1.0);

    // Resetting the scene root resets every target.
    kept->setValue(kCMTimeZero, 20.0);
    // The two channels return by different routes, kept from 20 to its stored 7 and plain from 30
    // to its new default of 3.
    scene->getRootChannel()->reset();
    EXPECT_DOUBLE_EQ(kept->getValueAsDouble(kCMTimeZero), 7.0);
    EXPECT_DOUBLE_EQ(plain->getValueAsDouble(kCMTimeZero), 3.0);

    // A copy of the settings (an undo record) carries no loaded values.
    QVPublishSettings copy(*settings);
    EXPECT_TRUE(copy.getResetValues().empty());
}

// The application's current document is a different one here, so the undo step has to know its own
// document. A swap aimed at the current document would leave settings with its one channel.
TEST_F(PublishSceneTest, UndoSwapsIntoTheDocumentItWasMadeFor)
{
    CmdTestElement* e = new CmdTestElement("E");
    layer->addDescendantBefore(e, nullptr);
    auto* amount = new QVChannelDouble(0.0, KWString("Amount"), e->getRootChannel(), 9300, 0);

    // Another document is the application's current one.
    QVObjCDocument current;
    theApp->setCurrentDoc(current.getDocument());
    QVPublishSettings* currentSettings = current.getDocument()->getScene()->getPublishSettings();

    // Closing the group before and after addChannel gives the publishing a group of its own, so
    // one undo takes back that channel and nothing of the setup.
    window->undoManager()->closeEventGroup();
    settings->addChannel(amount);
    window->undoManager()->closeEventGroup();
    ASSERT_EQ(settings->getNumChannels(), 1u);
    EXPECT_EQ(window->undoManager()->undoActionName(), QVLocalizedString("Undo Publish Channel").toUTF8());
    window->undoManager()->undo();
    EXPECT_EQ(settings->getNumChannels(), 0u) << "undone in this document";
    EXPECT_EQ(currentSettings->getNumChannels(), 0u) << "the current document is left alone";
    window->undoManager()->redo();
    EXPECT_EQ(settings->getNumChannels(), 1u);
    // The proxy is fetched from the folder again after the swaps, so the check does not rest on a
    // proxy pointer from before them.
    EXPECT_EQ(settings->getTargetChannelForProxy(settings->getPublishedFolder()->getChild(0)), amount);
    EXPECT_EQ(currentSettings->getNumChannels(), 0u);
    // The project node still lists the live folder after the swaps.
    EXPECT_EQ(settings->getPublishedFolder()->getParent(), &project()->getObjectFolder());
    // current is a local and goes away with the test, so the application must not be left pointing
    // at its document.
    theApp->setCurrentDoc(nullptr);
}

// The record outlives the document it was made for. It does not keep that document alive, since
// getDocument answers null once other is reset, and Swap then has nowhere to put its settings.
TEST_F(PublishSceneTest, UndoOfADocumentThatHasGoneDoesNothing)
{
    auto other = std::make_unique<QVObjCDocument>();
    QVPublishSettings* otherSettings = other->getDocument()->getScene()->getPublishSettings();
    QVPublishSettingsUndo undo(*otherSettings);
    EXPECT_EQ(undo.getDocument(), other->getDocument());
    theApp->setCurrentDoc(window->getDocument());
    // One channel is published in the current document so that a swap into the wrong place would
    // show. The record was made from settings without channels and would bring the count from 1
    // down to 0.
    settings->addChannel(&project()->getBuildInEnable(), false, nullptr);
    other.reset();
    EXPECT_EQ(undo.getDocument(), nullptr);
    undo.Swap();
    EXPECT_EQ(settings->getNumChannels(), 1u) << "never into whichever document is current";
    theApp->setCurrentDoc(nullptr);
}

// The build in channel is published first and its group closed, so creating the folder is an undo
// step of its own. Undoing it must leave just that first channel in the published list.
TEST_F(PublishSceneTest, CreatingAFolderRecordsUndoAndTellsTheDocument)
{
    settings->addChannel(&project()->getBuildInEnable(), false, nullptr);
    window->undoManager()->closeEventGroup();
    QVChannelFolder* folder = settings->createFolder();
    window->undoManager()->closeEventGroup();
    EXPECT_EQ(folder->getName().toUTF8(), "Group");
    EXPECT_EQ(window->undoManager()->undoActionName(), QVLocalizedString("Undo Publish Create Folder").toUTF8());
    window->undoManager()->undo();
    EXPECT_EQ(published(), std::vector<std::string>{project()->getBuildInEnable().getName().toUTF8()});
}

// The first three channels each miss one condition: On Element is not on a rig widget, Unbounded
// has its slider minimum at the lowest float value, and Count is not a double. Amount and Later
// both qualify, and the one published earlier wins.
TEST_F(PublishSceneTest, ThePrimaryAnimationChannelIsTheFirstBoundedDoubleOfARigWidget)
{
    constexpr KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};
    auto* widget = make<QVRigWidget>(kRigWidgetClass, "Widget");
    ASSERT_NE(widget, nullptr);
    scene->addRootNodeBefore(widget, nullptr);
    auto* e = new CmdTestElement("E");
    layer->addDescendantBefore(e, nullptr);
    // Sets both ends of the slider range and hands the same channel back, so a channel can be made
    // and bounded in one expression.
    auto bounded = [](QVChannelDouble* channel, double min, double max) {
        channel->setSliderMin(min);
        channel->setSliderMax(max);
        return channel;
    };
    QVChannelDouble* onElement =
        bounded(new QVChannelDouble(0.5, KWString("On Element"), e->getRootChannel(), 9400, 0), 0, 1);
    QVChannelDouble* unbounded = bounded(
        new QVChannelDouble(0.5, KWString("Unbounded"), widget->getRootChannel(), 9401, 0), -3.4028234663852886e38, 1);
    auto* count = new QVChannelUint32(1u, KWString("Count"), widget->getRootChannel(), 9402, 0);
    QVChannelDouble* amount =
        bounded(new QVChannelDouble(0.5, KWString("Amount"), widget->getRootChannel(), 9403, 0), 0, 100);
    QVChannelDouble* later =
        bounded(new QVChannelDouble(0.5, KWString("Later"), widget->getRootChannel(), 9404, 0), 0, 1);

    // The channels exist but none is published yet, so there is no primary one.
    EXPECT_EQ(settings->primaryAnimationChannel(), nullptr);
    for (QVChannelBase* channel : std::vector<QVChannelBase*>{onElement, unbounded, count, amount, later})
        settings->addChannel(channel);
    EXPECT_EQ(settings->primaryAnimationChannel(), amount) << "not on an element, a finite range, a double";

    // Only direct children of the published folder count.
    QVChannelFolder* folder = settings->createFolder();
    QVChannelBase* proxy = settings->getProxyChannelForTarget(amount);
    // The proxy is moved by hand into the new folder. Amount then sits one level further down, and
    // Later is the first direct child that qualifies.
    settings->getPublishedFolder()->removeDescendant(proxy);
    folder->push_back(proxy);
    EXPECT_EQ(settings->primaryAnimationChannel(), later);
}

// A widget of a kind registered under the rig widget's kind counts as a rig
// widget whatever its class; an element of another kind does not.
TEST_F(PublishSceneTest, AWidgetOfAKindUnderTheRigWidgetsCounts)
{
    constexpr KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};
    // The factory names kRigWidgetClass as the kind above its own, and this link is what makes the
    // widget count. PlugInWidget derives from QVSceneNode and not from QVRigWidget, so a test by
    // C++ class would miss it.
    QVFactory plugInWidgetKind(KWUUID{0x7A11E7E0u, 0x5EED4B1Du, 0x9C3A0F00u, 0x0000D1A1u}, kRigWidgetClass, 0);
    struct PlugInWidget : QVSceneNode {
        explicit PlugInWidget(QVFactory* kind) : QVSceneNode(kind, KWString("Plug-in Widget"), 0) {}
    };
    auto* widget = new PlugInWidget(&plugInWidgetKind);
    scene->addRootNodeBefore(widget, nullptr);
    auto* e = new CmdTestElement("E");
    layer->addDescendantBefore(e, nullptr);
    auto* onElement = new QVChannelDouble(0.5, KWString("On Element"), e->getRootChannel(), 9410, 0);
    auto* onWidget = new QVChannelDouble(0.5, KWString("On Widget"), widget->getRootChannel(), 9411, 0);
    for (QVChannelDouble* channel : {onElement, onWidget}) {
        channel->setSliderMin(0);
        channel->setSliderMax(1);
        settings->addChannel(channel);
    }
    EXPECT_EQ(settings->primaryAnimationChannel(), onWidget);
    // What is left is the element's channel, with the same type and range as the withdrawn one.
    // Null therefore shows that the owner's kind decides.
    settings->removeChannel(onWidget);
    EXPECT_EQ(settings->primaryAnimationChannel(), nullptr) << "an element is no rig widget";
    // The widget's factory is a local of this test. The widget is taken out of the scene and
    // deleted here, before the factory goes out of scope, so the fixture's teardown does not meet
    // a node whose factory is gone.
    scene->removeRootNode(widget);
    delete widget;
}

} // namespace
