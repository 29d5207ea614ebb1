// The plug-in filter in the scene: observing its document for parameter
// changes, the parameters two plug-ins keep from publishing, identifier
// renumbering, channel references of other versions and hashing.

#include "../EffectTestKit.h"
#include "support/TestParticleEmitter.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/KWTimeRange.h>
#include <extenda/ADNAddonry.h>
#include <extenda/FxAPI.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactory.h>
#include <runtime/Document.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace fxfilterscenetest {

// The plug-in most tests here use. It answers parameter changes, which makes its filter observe
// the document, and it brings its own parameters: the float under ID 1 that the write tests change
// and the colours under 5 and 6.
constexpr const char* kParameterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
// The counterpart in two tests: it neither answers parameter changes nor varies over time.
constexpr const char* kInvertUUID = "2D61F3DD-555F-48BC-BE7E-A4A28837B3E0";
// Varies over time, so the state hash of its filter must change from frame to frame.
constexpr const char* kEchoUUID = "CFF08D13-C4F2-479F-8073-B2895C9752F7";

// Bit 36 of the channel flags. It lies above the low 32 bits, so the constant and whatever carries
// it must be 64 bits wide; cut to 32 bits it would be 0 and no test of it could succeed.
constexpr std::uint64_t kNotPublishable = 0x1000000000ull;

// Gives each test a document whose scene runs at 25 frames a second and has one layer, with the
// test plug-ins registered. Filters come from make() and belong to the test until they are put on
// a node; several tests use that gap to check what a filter does before it has a scene.
class FilterSceneTest : public fxtest::EffectTest {
protected:
    FilterSceneTest()
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        _scene = _document.getScene();
        // The times in the tests below count in this rate: frame 10 is CMTimeMake(10, 25).
        _scene->getSettings().setFrameRate(25, false);
        _layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
    }
    // The body of a destructor runs before the members are destroyed, so the registry is emptied
    // while _document and the filters on its layer still exist.
    ~FilterSceneTest() override { ADNAddonry::sharedAddonry().reset(); }

    /// A filter of `plugIn`, not yet on a node.
    QVFxFilter* make(const char* plugIn)
    {
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        EXPECT_NE(factory, nullptr);
        // The result has no owner yet. A caller either adds it to a node or deletes it.
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(plugIn), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        return filter;
    }

    // Builds a new stream, new parameters and a new visited list on each call, so two results
    // differ only through the filter and the time asked for. Reusing the stream or the list would
    // mix the first call into the second.
    static KWHash128 stateHash(QVFxFilter* filter, const CMTime& t)
    {
        KWHashWriteStream stream;
        QVRenderParams params;
        params.setTime(t);
        QVObjectList visited;
        filter->calcHashForState(stream, params, visited);
        return stream.getHash();
    }

    // Tests that watch notifications make a document of their own with true, and those that count
    // undo steps use the document of a QVObjCDocument.
    QVDocument _document{false};
    QVScene* _scene = nullptr;
    QVSceneNode* _layer = nullptr;
};

} // namespace fxfilterscenetest

using namespace fxfilterscenetest;

namespace {

TEST_F(FilterSceneTest, AFilterObservesItsDocumentWhileOnANodeWhenItsPlugInAnswersParameterChanges)
{
    const struct {
        const char* what;
        const char* uuid;
        bool observes;
    } cases[] = {
        {"answers parameter changes", kParameterUUID, true},
        {"does not", kInvertUUID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVFxFilter* filter = make(c.uuid);
        EXPECT_FALSE(filter->isObserving()) << "not before it is on a node";
        _layer->addEffect(filter, nullptr);
        EXPECT_EQ(filter->isObserving(), c.observes);
        EXPECT_TRUE(filter->blendModeSet());
        // The hooks are called by hand here, while the filter stays on its layer. That shows each
        // one's effect alone: willRemove() ends the observing and clears the blend mode mark, and
        // entering a scene starts the observing again, but just for the plug-in that answers
        // parameter changes.
        filter->willRemove();
        EXPECT_FALSE(filter->isObserving());
        EXPECT_FALSE(filter->blendModeSet());
        filter->didAddSceneNodeToScene(_scene);
        EXPECT_EQ(filter->isObserving(), c.observes) << "again once in a scene";
        filter->willRemoveSceneNodeFromScene(_scene);
        EXPECT_FALSE(filter->isObserving());
    }
}

TEST_F(FilterSceneTest, EachKindOfValueWriteIsAnUndoStepOrNotByItsKind)
{
    QVObjCDocument window;
    // The document belongs to the window object, and its undo manager is what the test counts
    // with. The fixture's own document is not used for the writes.
    QVDocument* document = window.getDocument();
    rt::UndoManager* undo = document->getUndoManager();
    ASSERT_NE(undo, nullptr);
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    document->getScene()->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // ID 1 is the float the plug-in brings itself; 60 to 67 are added by the test, clear of the
    // plug-in's own IDs.
    constexpr std::uint32_t kFloat = 1, kColor = 60, kPoint = 61, kCustom = 62, kHistogram = 63, kLevels = 64,
                            kText = 65, kGradient = 66, kPath = 67;
    const std::uint8_t byte = 7;
    ASSERT_TRUE(handler.addColorParameter("Tint", kColor, 1, 0, 0, 0));
    ASSERT_TRUE(handler.addPointParameter("Centre", kPoint, 0.5, 0.5, 0));
    ASSERT_TRUE(handler.addCustomParameter("Custom", kCustom, &byte, 1, 0));
    ASSERT_TRUE(handler.addHistogram("Histogram", kHistogram, 0));
    ASSERT_TRUE(handler.addLevels("Levels", kLevels, false, 0));
    ASSERT_TRUE(handler.addStringParameter("Text", kText, "hello", 0));
    ASSERT_TRUE(handler.addGradient("Gradient", kGradient, 0));
    ASSERT_TRUE(handler.addPathPicker("Path", kPath, 0));
    struct Case {
        const char* what;
        // Each write is kept as a function, so that it runs inside the loop, between the two undo
        // counts, and not while the table is built.
        std::function<bool()> write;
        bool step;
    };
    const FxTime zero{0.0};
    // The integer and boolean rows write to the float parameter, so the setter is what is tested
    // there, not a channel of that type. The two custom rows send the same byte to the same
    // parameter: without a time the write is an undo step, with a time it is not.
    const Case cases[] = {
        {"float", [&] { return handler.setFloatValue(0.25, kFloat, zero); }, true},
        {"integer", [&] { return handler.setIntValue(1, kFloat, zero); }, true},
        {"boolean", [&] { return handler.setBoolValue(false, kFloat, zero); }, true},
        {"colour", [&] { return handler.setRGBColor(0, 1, 0, kColor, zero); }, true},
        {"colour with alpha", [&] { return handler.setRGBAColor(0, 0, 1, 0.5, kColor, zero); }, true},
        {"point", [&] { return handler.setXYValue(0.25, 0.75, kPoint, zero); }, true},
        {"custom, untimed", [&] { return handler.setCustomParameterValue(&byte, 1, kCustom); }, true},
        {"custom, timed", [&] { return handler.setCustomParameterValue(&byte, 1, kCustom, zero); }, false},
        {"histogram", [&] { return handler.setHistogram(0.1, 0.2, 0.8, 0.9, 1.2, 0, kHistogram, zero); }, true},
        {"levels", [&] { return handler.setLevels(0.1, 0.9, 1.5, kLevels, zero); }, true},
        {"string", [&] { return handler.setStringValue("changed", kText); }, true},
        {"gradient ends", [&] { return handler.setGradientStartEnd(0.1, 0.2, 0.8, 0.9, kGradient, zero); }, false},
        {"gradient flags", [&] { return handler.setGradientFlags(false, kGradient); }, false},
        {"path", [&] { return handler.setPathID(0, kPath, zero); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes made in a row can share an open event group. Closing it before the count keeps
        // the set-up and the previous row out of this one, and closing it again after the write
        // makes its step visible to undoCount().
        undo->closeEventGroup();
        const std::size_t before = undo->undoCount();
        EXPECT_TRUE(c.write());
        undo->closeEventGroup();
        // Every row must report success; the rows differ in the step alone. A row marked true
        // raises the count by exactly 1, even for a colour or levels write that sets several
        // numbers.
        EXPECT_EQ(undo->undoCount(), before + (c.step ? 1 : 0));
    }
}

TEST_F(FilterSceneTest, LayerKindsThatKeepTheirOwnResolutionAreKnownByTheirFactoriesAndAClonesSource)
{
    static const KWUUID kTextLayer(0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au);
    static const KWUUID kTextGenerator(0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u);
    static const KWUUID kLayer(0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu);
    static const KWUUID kEmitter(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u);
    static const KWUUID kReplicator(0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au);
    static const KWUUID kShape(0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u);
    static const KWUUID kOther(0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u);
    // Static because the nodes made from these factories belong to the fixture's scene, which is
    // destroyed after the test body has ended. The arguments are the class and then the parent, so
    // textChild is another class under the text generator, while generatorItself has the
    // generator's identifier as its own class.
    static QVFactory textLayer(kTextLayer, KWUUID(), 0), textChild(kOther, kTextGenerator, 0),
        layers(kLayer, KWUUID(), 0), emitters(kEmitter, KWUUID(), 0), replicators(kReplicator, KWUUID(), 0), shapes(kShape, KWUUID(), 0),
        other(kOther, KWUUID(), 0), textLayerChild(kOther, kTextLayer, 0), generatorItself(kTextGenerator, KWUUID(), 0);
    struct Case {
        const char* what;
        QVFactory* factory;
        bool cloned; // a clone of a node of that factory
        bool text, clone, special, scaled, emitter;
    };
    // The two text rules look at different fields: a text layer is known by its own class, a text
    // generator's kind by its parent. Swapping them gives the two rows that answer false
    // throughout. A clone passes on the text answer of its source and nothing else, so a clone of
    // a plain layer is false everywhere though the layer itself is special.
    const Case cases[] = {
        {"text layer", &textLayer, false, true, false, true, false, false},
        {"a text generator's kind", &textChild, false, true, false, true, false, false},
        {"the text generator's own identifier", &generatorItself, false, false, false, false, false, false},
        {"a kind under the text layer's identifier", &textLayerChild, false, false, false, false, false, false},
        {"layer", &layers, false, false, false, true, true, false},
        {"particle emitter", &emitters, false, false, false, true, true, true},
        {"replicator", &replicators, false, false, false, true, true, false},
        {"shape", &shapes, false, false, false, true, true, false},
        {"other", &other, false, false, false, false, false, false},
        {"clone of a text layer", &textLayer, true, true, true, true, false, false},
        {"clone of a text generator's kind", &textChild, true, true, true, true, false, false},
        {"clone of a layer", &layers, true, false, false, false, false, false},
        {"clone of another kind", &other, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One node class serves for all rows, and just the factory changes. The replicator row,
        // built from the same emitter class but not counted as an emitter, shows that the answers
        // come from the factory and not from the C++ type.
        auto* node = new plexa::test::TestParticleEmitter(c.factory);
        _scene->addRootNodeBefore(node, nullptr);
        QVSceneNode* asked = node;
        if (c.cloned) {
            QVCloneGenerator* clone = QVCloneGenerator::createClone(KWString("Clone"), 0);
            ASSERT_NE(clone, nullptr);
            _scene->addRootNodeBefore(clone, nullptr);
            // The source is set after both nodes are in the scene, and read back at once: a clone
            // without its source would answer false, and the rows expecting false would pass for
            // the wrong reason.
            clone->setSourceNode(node);
            ASSERT_EQ(clone->getSourceNode(), node);
            asked = clone;
        }
        EXPECT_EQ(QVExtenda_IsTextLayer(asked), c.text);
        EXPECT_EQ(QVExtenda_IsCloneTextSceneNode(asked), c.clone);
        EXPECT_EQ(QVExtenda_IsSpecialLayer(asked), c.special);
        EXPECT_EQ(QVExtenda_InputWillBeScaledBasedOnChannel(asked), c.scaled);
        EXPECT_EQ(QVExtenda_IsEmitter(asked), c.emitter);
    }
    // A missing node is a plain no, so callers may ask without a check of their own.
    EXPECT_FALSE(QVExtenda_IsSpecialLayer(nullptr));
    EXPECT_FALSE(QVExtenda_IsTextLayer(nullptr));

    // An emitter is resampled when its scene asks for high-quality
    // resampling, unless it is 3D; outside a scene it is not.
    struct Resampling {
        const char* what;
        QVFactory* factory;
        bool inScene, highQuality, threeD, resampled;
    };
    const Resampling resampling[] = {
        {"2D emitter, high quality", &emitters, true, true, false, true},
        {"2D emitter, normal quality", &emitters, true, false, false, false},
        {"3D emitter, high quality", &emitters, true, true, true, false},
        {"emitter outside a scene", &emitters, false, true, false, false},
        {"replicator, high quality", &replicators, true, true, false, false},
    };
    for (const Resampling& c : resampling) {
        SCOPED_TRACE(c.what);
        // The setting belongs to the scene all rows share, so each row writes it, true or false,
        // and does not inherit the value of the row before.
        _scene->getExportSettingsRef().setUseHighQualityResampling(c.highQuality);
        auto* node = new plexa::test::TestParticleEmitter(c.factory);
        node->threeD = c.threeD;
        // Owns the node of the row that stays outside the scene. In the other rows it remains
        // empty, because the scene has taken the node.
        std::unique_ptr<plexa::test::TestParticleEmitter> loose;
        if (c.inScene)
            _scene->addRootNodeBefore(node, nullptr);
        else
            loose.reset(node);
        EXPECT_EQ(QVExtenda_EmitterThatNeedsResampling(node), c.resampled);
    }
}

TEST_F(FilterSceneTest, ThePlugInCancelsItsScenesRendersFromTheMainThreadOnly)
{
    // Notes the argument of each call and cancels nothing, as it does not call the base class. The
    // vector gives both the number of calls and whether running renders were included.
    struct CountingRenders : QVRenderManager {
        using QVRenderManager::QVRenderManager;
        void abort(bool includeRunning) override { aborts.push_back(includeRunning); }
        std::vector<bool> aborts;
    };
    QVFxFilter* filter = make(kParameterUUID);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // Two calls with nothing to act on come first: no scene, then a scene without a render
    // manager. Both must simply return.
    handler.abortAndWait(); // not in a scene yet: nothing to cancel
    _layer->addEffect(filter, nullptr);
    handler.abortAndWait(); // a scene without a render manager
    auto* renders = new CountingRenders(_scene);
    _scene->setRenderManager(renders);
    handler.abortAndWait();
    EXPECT_EQ(renders->aborts, std::vector<bool>{true}) << "running renders too";
    // The join comes before the count is read, so the other thread is done with the handler and
    // the vector by then. The size must still be 1, from the call on the main thread.
    std::thread other([&] { handler.abortAndWait(); });
    other.join();
    EXPECT_EQ(renders->aborts.size(), 1u) << "not from another thread";
}

TEST_F(FilterSceneTest, WritesFromTheParameterCallbackJoinTheEditThatCausedThem)
{
    QVObjCDocument window;
    QVDocument* document = window.getDocument();
    rt::UndoManager* undo = document->getUndoManager();
    ASSERT_NE(undo, nullptr);
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    document->getScene()->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    constexpr std::uint32_t kFloat = 1;

    // A write of its own is a step of its own.
    const std::size_t before = undo->undoCount();
    ASSERT_TRUE(handler.setFloatValue(0.25, kFloat, FxTime{0.0}));
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), before + 1);

    // Told of the user's edit, the plug-in's writes add no step: they are
    // what the edit causes and follow from it again when it is undone.
    EXPECT_FALSE(document->isInPlugInCallback());
    // Set by hand to put the document in the state it has while a plug-in is being told of a
    // change. It stays set up to the end of the user's edit below, so both the write and the undo
    // record are made under it.
    document->setInPlugInCallback(true);
    ASSERT_TRUE(handler.setFloatValue(0.5, kFloat, FxTime{0.0}));
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), before + 1);
    double value = 0;
    ASSERT_TRUE(handler.getFloatValue(&value, kFloat, kCMTimeZero));
    EXPECT_EQ(value, 0.5) << "written all the same";
    // A record made meanwhile inside the user's open edit opens no group
    // of its own and keeps the edit's name.
    undo->beginUndoGrouping();
    undo->setActionName("User Edit");
    QVChannelBase* parameter = handler.channelWithID(kFloat);
    // The record is given an empty name inside a group already called "User Edit". If it opened a
    // group of its own, the count would rise by more than one or the name would be lost.
    parameter->getChannelRoot()->addToUndo(parameter, KWString());
    undo->endUndoGrouping();
    undo->closeEventGroup();
    // Two steps since the start: the first write, and the user's edit with the record in it. The
    // write of 0.5 made in between has added none.
    EXPECT_EQ(undo->undoCount(), before + 2);
    EXPECT_EQ(undo->undoActionName(), "User Edit");
    document->setInPlugInCallback(false);

    // Telling the plug-in leaves the flag as it found it.
    ASSERT_NE(document->getNotificationManager(), nullptr);
    // Called with the flag cleared just above, so a flag still set afterwards could only have been
    // left behind by this call.
    handler.sendNotifications(filter->getPlugInObject(), document->getNotificationManager());
    EXPECT_FALSE(document->isInPlugInCallback());

    // A parameter the plug-in marks with 0x10 (channel flag 0x8) is written
    // without an undo step of its own.
    ASSERT_TRUE(handler.setParameterFlags(0x10, kFloat));
    ASSERT_TRUE(handler.channelWithID(kFloat)->testFlag(0x8));
    // Counted anew, because changing the parameter's flags comes between this and the earlier
    // count.
    const std::size_t marked = undo->undoCount();
    ASSERT_TRUE(handler.setFloatValue(0.75, kFloat, FxTime{0.0}));
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), marked);
    ASSERT_TRUE(handler.getFloatValue(&value, kFloat, kCMTimeZero));
    EXPECT_EQ(value, 0.75);
}

// A misbehaving plug-in in a document with a window: the user is told once,
// by an alert run as a sheet on that window, with the application's own
// texts naming the plug-in; the filter's channels go off. Without a window
// the application only logs it.
TEST_F(FilterSceneTest, AMisbehavingPlugInOfADocumentWithAWindowIsToldInASheetOnIt)
{
    // Takes the place of the user and records alerts and the windows they are attached to. It is a
    // local installed in a process-wide slot, so it must be taken out before the test ends.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    const rt::DocumentWindowHooks saved = rt::Document::windowHooks();
    int projectWindow = 0; // stands for the document's window
    QVObjCDocument window;
    rt::DocumentWindowHooks hooks = saved;
    // Answers by the address of the document: this test's window gets a sheet window, any other
    // document gets null. That is how the same call later takes the path without a window.
    hooks.windowForSheet = [&](const rt::Document& document) -> const void* {
        return &document == &window ? &projectWindow : nullptr;
    };
    rt::Document::setWindowHooks(hooks);
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    window.getDocument()->getScene()->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    QVFxFilter* elsewhere = make(kParameterUUID);
    _layer->addEffect(elsewhere, nullptr); // a document without window

    // Called twice on purpose. The second call finds the connection already invalid and must not
    // tell the user again.
    filter->setConnectionInvalid(true);
    filter->setConnectionInvalid(true);
    ASSERT_EQ(interaction.alerts().size(), 1u) << "told once";
    ASSERT_EQ(interaction.sheetWindows().size(), 1u);
    EXPECT_EQ(interaction.sheetWindows()[0], &projectWindow) << "a sheet on the document's window";
    EXPECT_EQ(interaction.alerts()[0].title, QVLocalizedString("Extenda Misbehaving Message Text").toUTF8());
    EXPECT_EQ(interaction.alerts()[0].informativeText,
              "The plug-in \"Test Parameter Filter\" stopped responding too often and has been turned off for this "
              "session. Renders go on without it.");
    for (const QVChannelBase* channel : filter->getRootChannel()->getChildren()) {
        EXPECT_FALSE(channel->isEnabled()) << channel->getName().toUTF8();
    }

    // Starts capturing after the first filter has been dealt with, so the line found belongs to
    // the filter in the document without a window.
    rt::LogCapture log;
    elsewhere->setConnectionInvalid(true);
    EXPECT_EQ(interaction.alerts().size(), 1u) << "no window: no alert";
    EXPECT_TRUE(log.contains("\"Test Parameter Filter\" stopped responding too often")) << "the system log";

    // The hook set above refers to locals of this test, and so does the interaction slot. Both are
    // put back before those locals go, or a later call would reach objects that no longer exist.
    rt::Document::setWindowHooks(saved);
    rt::Interaction::install(nullptr);
}

// The end of a custom parameter view's edit asks the document for one
// update when the edit wrote values, and for none when it wrote nothing.
TEST_F(FilterSceneTest, TheEndOfACustomParameterActionUpdatesTheDocumentOnlyAfterWrites)
{
    struct Seen : QVCPPObserver {
        std::vector<unsigned int> flags;
        void notify(unsigned int f) override { flags.push_back(f); }
    } seen;
    // Made with true, unlike the fixture's document, because the test needs the notification
    // manager that is asked for below.
    QVDocument document{true};
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    document.getScene()->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    document.addCPPObserver(&seen, 0);
    auto* action = fxAPI<FxCustomParameterActionAPI>(filter->getAPIManager());
    ASSERT_NE(action, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // Delivers what is pending, counts the notifications with bit 0x2 set and forgets them all.
    // Each call thus reports just what was posted since the one before.
    auto updates = [&] {
        notifications->processNotifications();
        const auto count = std::count_if(seen.flags.begin(), seen.flags.end(),
                                         [](unsigned int f) { return (f & 0x2u) != 0; });
        seen.flags.clear();
        return count;
    };
    // Drains what adding the layer and the filter has posted, so the first count below starts from
    // nothing.
    updates();

    action->startAction();
    action->endAction();
    EXPECT_EQ(updates(), 0) << "no writes: no update";

    action->startAction();
    ASSERT_TRUE(handler.setFloatValue(0.25, 1, FxTime{0.0}));
    EXPECT_EQ(handler.numWriteActions(), 1);
    // The write posts an update of its own. It is taken out here, so that the 1 counted next can
    // only be the one from endAction().
    updates(); // what the write itself announced
    action->endAction();
    EXPECT_EQ(updates(), 1) << "one write: one update";
    // The count of writes starts again with the next action. Left at 1, an action without writes
    // would ask for an update as well.
    EXPECT_EQ(handler.numWriteActions(), 0);
    document.removeCPPObserver(&seen);
}

// Each filter, and each copy, offers its own parameter handler as the
// plug-in's mixing API; a copy keeps its own when the source goes.
TEST_F(FilterSceneTest, EveryFilterAndEveryCopyRegistersItsHandlerForMixing)
{
    QVFxFilter* filter = make(kParameterUUID);
    ASSERT_NE(filter->getAPIManager(), nullptr);
    // The expected side is cast to the interface because the handler offers several, and the
    // address of a base part need not be that of the whole object.
    EXPECT_EQ(fxAPI<FxMixingAPI>(filter->getAPIManager()),
              static_cast<FxMixingAPI*>(&filter->getParameterHandler()));
    auto* copy = new QVFxFilter(*filter, 0);
    ASSERT_NE(copy->getAPIManager(), nullptr);
    // Source and copy need separate managers. With a shared one, a single registration would have
    // to serve both handlers and would point at a deleted one once the source is gone.
    ASSERT_NE(copy->getAPIManager(), filter->getAPIManager());
    EXPECT_EQ(fxAPI<FxMixingAPI>(copy->getAPIManager()), static_cast<FxMixingAPI*>(&copy->getParameterHandler()));
    // Neither filter was put on a node, so the test deletes both. The source goes first, and the
    // copy's registration is looked up again after that.
    delete filter;
    EXPECT_EQ(fxAPI<FxMixingAPI>(copy->getAPIManager()), static_cast<FxMixingAPI*>(&copy->getParameterHandler()))
        << "the source's going leaves the copy's registration";
    delete copy;
}

TEST_F(FilterSceneTest, MovingTheDocumentToATimeStopsItsWindowsPlaybackFirst)
{
    int stops = 0;
    // The hooks are shared by all windows of the process, so the earlier set is kept and put back
    // at the end.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = saved;
    hooks.stopPlayback = [&](QVObjCDocument&) { ++stops; };
    QVObjCDocument::setInterfaceHooks(hooks);
    {
        // The inner block ends this window's life while the counting hook is still installed; the
        // old hooks return after that.
        QVObjCDocument window;
        QVScene* scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(25, false);
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        scene->addRootNodeBefore(layer, nullptr);
        QVFxFilter* filter = make(kParameterUUID);
        layer->addEffect(filter, nullptr);
        auto* host = fxAPI<FxHostPrivateAPI>(filter->getAPIManager());
        ASSERT_NE(host, nullptr);
        // A refused time must not touch playback, so the count is read after this call, ahead of
        // the accepted one that raises it to 1.
        EXPECT_FALSE(host->navigateToTime(FxTime{-2.0}));
        EXPECT_EQ(stops, 0) << "a time before zero leaves playback alone";
        EXPECT_TRUE(host->navigateToTime(FxTime{5.0}));
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), CMTimeMake(5, 25)), 0);
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

TEST_F(FilterSceneTest, ThePlugInMovesTheDocumentToATimeAndSelectsItsFilter)
{
    struct Seen : QVCPPObserver {
        std::vector<unsigned int> flags;
        void notify(unsigned int f) override { flags.push_back(f); }
        // True when a single notification carries all the bits asked for. Bits spread over several
        // notifications don't add up to a match.
        bool saw(unsigned int bits) const
        {
            return std::any_of(flags.begin(), flags.end(), [bits](unsigned int f) { return (f & bits) == bits; });
        }
    } seen;
    QVDocument document{true};
    QVScene* scene = document.getScene();
    scene->getSettings().setFrameRate(25, false);
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    auto* host = fxAPI<FxHostPrivateAPI>(filter->getAPIManager());
    ASSERT_NE(host, nullptr);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    document.addCPPObserver(&seen, 0);
    // Empties the queue and the record, so that the bit looked for after the move was posted by
    // the move.
    notifications->processNotifications();
    seen.flags.clear();

    // Frame 10 of the plug-in's frame time, 25 frames a second.
    EXPECT_TRUE(host->navigateToTime(FxTime{10.0}));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), CMTimeMake(10, 25)), 0);
    notifications->processNotifications();
    EXPECT_TRUE(seen.saw(2));
    // A time before zero moves nothing.
    EXPECT_FALSE(host->navigateToTime(FxTime{-1.0}));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), CMTimeMake(10, 25)), 0);

    seen.flags.clear();
    // The filter becomes the selection: another layer selected before is
    // no longer (the filter's own layer shows as holding a selected filter).
    QVSceneNode* other = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Other"), 0);
    scene->addRootNodeBefore(other, nullptr);
    scene->clearSelection();
    scene->selectObject(other, false, false);
    ASSERT_TRUE(other->isSelected());
    EXPECT_TRUE(host->giveEffectUIFocus());
    // The filter itself must be selected as well as the other layer deselected. Checking just one
    // would let through a call that adds to the selection, or one that merely clears it.
    EXPECT_TRUE(filter->isSelected());
    EXPECT_FALSE(other->isSelected());
    notifications->processNotifications();
    EXPECT_TRUE(seen.saw(32));
    document.removeCPPObserver(&seen);

    // The blending gamma is the scene's, through the filter's layer.
    auto* renderModel = fxAPI<FxRenderModelAPIPrivate>(filter->getAPIManager());
    ASSERT_NE(renderModel, nullptr);
    EXPECT_EQ(renderModel->blendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    // Keeps the scene's working colour space and changes the gamma alone. The API object was
    // fetched before this, so the second answer shows that it asks the scene each time and holds
    // no old value.
    scene->setRenderModel(KWRenderModel(0, scene->getRenderModel().getWorkingColorSpace(), 1.8f));
    EXPECT_FLOAT_EQ(renderModel->blendingGamma(), 1.8f);

    // The host's time base: 1 inside the editing application, 0 here.
    auto* properties = fxAPI<FxHostPropertiesAPI>(filter->getAPIManager());
    ASSERT_NE(properties, nullptr);
    // Starts at a value that is neither of the two answers, so a call that succeeds without
    // writing would be noticed.
    double timeBase = -1;
    ASSERT_TRUE(properties->numberProperty("TimeBase", &timeBase));
    EXPECT_EQ(timeBase, 0.0);
    _app.hosted = true;
    ASSERT_TRUE(properties->numberProperty("TimeBase", &timeBase));
    EXPECT_EQ(timeBase, 1.0);
    _app.hosted = false;
}

// Switching a filter's channels off tells its document's views.
TEST_F(FilterSceneTest, SwitchingTheChannelsOffPostsTheChannelChangeToTheDocument)
{
    struct Seen : QVCPPObserver {
        std::vector<unsigned int> flags;
        void notify(unsigned int f) override { flags.push_back(f); }
    } seen;
    QVDocument document{true};
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    document.getScene()->addRootNodeBefore(layer, nullptr);
    QVFxFilter* filter = make(kParameterUUID);
    layer->addEffect(filter, nullptr);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    document.addCPPObserver(&seen, 0);
    notifications->processNotifications();
    seen.flags.clear();

    filter->disableRootChannel();
    notifications->processNotifications();
    ASSERT_FALSE(seen.flags.empty());
    // The mask holds two bits, 0x80000 and 0x8000, and both must be set in the last notification.
    // Other bits that come with them are ignored.
    EXPECT_EQ(seen.flags.back() & 0x88000u, 0x88000u);
    EXPECT_FALSE(filter->getRootChannel()->isEnabled());
    document.removeCPPObserver(&seen);

    // Without a scene there is no document to tell.
    QVFxFilter* loose = make(kParameterUUID);
    // This filter was never on a node, so there is no document to post to. The channels must go
    // off all the same, and the test deletes the filter itself.
    loose->disableRootChannel();
    EXPECT_FALSE(loose->getRootChannel()->isEnabled());
    delete loose;
}

/// A plug-in that counts the calls of its finishing step.
int gFinishCalls = 0;
// Ties the two classes below to make(): the record reports this identifier, and the factory finds
// the plug-in by it.
constexpr const char* kFinishingUUID = "5B0E7C2A-1F4D-4E8B-9A63-2C7D1E0F9A41";

// A plug-in built into the test itself. It announces a finishing step through its capabilities and
// counts how often the host calls it; its render does nothing and reports success.
class FinishingFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    std::uint64_t capabilities() const override { return kFxCapability_FinishInitialSetup; }
    // Asks the host for the creation API and reports failure if there is none, instead of calling
    // through a null pointer. Otherwise the result is that of adding the one slider.
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Level", 1, 1, 0, 2, 0, 2, 0.1, 0);
    }
    bool finishInitialSetup(FxError*) override
    {
        ++gFinishCalls;
        return true;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
};

// Describes the plug-in to the host's manager without a bundle on disk: besides the identifier and
// the class name it hands over an entry with the functions that make and delete an instance.
class FinishingRecord : public QVEffectPlugIn {
public:
    std::string uuid() const override { return kFinishingUUID; }
    std::string className() const override { return "FinishingFilter"; }
    const FxPlugInClassEntry* inProcessClass() const override
    {
        // Static, because the caller receives a pointer to it that must stay valid after this
        // function has returned.
        static const FxPlugInClassEntry entry{
            "FinishingFilter", kFxProtocol_Filter,
            [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new FinishingFilter(manager); },
            [](FxPlugIn* plugIn) { delete plugIn; }};
        return &entry;
    }
};

// Added to a layer, a new filter lets its plug-in finish setting itself up;
// one placed as a project is read, or put back by an undo, keeps its values
// and is not asked again.
TEST_F(FilterSceneTest, OnlyAFilterNewlyAddedFinishesItsPlugInsSetUp)
{
    QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<FinishingRecord>());
    // The counter is a global, so it is set to 0 here and does not rely on this test being the
    // first to use it.
    gFinishCalls = 0;
    QVFxFilter* added = make(kFinishingUUID);
    ASSERT_NE(added->getPlugInObject(), nullptr);
    _layer->addEffect(added, nullptr);
    EXPECT_EQ(gFinishCalls, 1);

    QVFxFilter* placed = make(kFinishingUUID);
    // Takes the path of an undo: the filter goes to a given place after another one, and the
    // plug-in is not asked to finish. The count therefore stays at 1 though the layer now has two
    // filters.
    _layer->insertEffectAfter(placed, added);
    EXPECT_EQ(gFinishCalls, 1) << "placed back as an undo does";
    EXPECT_EQ(_layer->getEffects().size(), 2u);

    const std::uint32_t layerID = _layer->getInstanceID();
    // The read makes two more instances of the plug-in. If it asked them to finish, the count
    // would be 3.
    QVDocument& copy = read(save(_document));
    ASSERT_EQ(copy.getScene()->getNode(layerID)->getEffects().size(), 2u);
    EXPECT_EQ(gFinishCalls, 1) << "read from the project";
}

TEST_F(FilterSceneTest, PlacedOnALayerTheFilterEndsItsSetUpAndClosingReleasesItsPlugIn)
{
    QVFxFilter* filter = make(kParameterUUID);
    EXPECT_FALSE(filter->hasOSC()) << "not before it is placed";
    EXPECT_EQ(filter->getParameterHandler().publishOSCChannel(), nullptr);
    _layer->addEffect(filter, nullptr);
    // The test onscreen control serves this plug-in.
    EXPECT_TRUE(filter->hasOSC());
    EXPECT_FALSE(filter->OSCIsPoint());
    QVChannelBool* publish = filter->getParameterHandler().publishOSCChannel();
    ASSERT_NE(publish, nullptr);
    // The checkbox sits directly under the root channel, next to the plug-in's own parameters, so
    // it is saved and read with them.
    EXPECT_EQ(publish->getParent(), filter->getRootChannel());
    // Turned on before the save, so the copy can show that the value came from the file. The
    // copy's filter must then answer isOSCPublished() without being set again.
    publish->setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(filter->isOSCPublished());
    const std::uint32_t layerID = _layer->getInstanceID();

    // The checkbox's value is read back with the project.
    const std::string text = save(_document);
    QVDocument& copy = read(text);
    auto* again = dynamic_cast<QVFxFilter*>(copy.getScene()->getNode(layerID)->getEffects().front());
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->getParameterHandler().publishOSCChannel(), nullptr);
    EXPECT_TRUE(again->isOSCPublished());
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(text)), "");

    // A document that closes releases its plug-ins before its objects.
    ASSERT_NE(again->getPlugInObject(), nullptr);
    // Releases the plug-ins but leaves the scene's objects in place, so the copy's filter can
    // still be asked: it now has no plug-in object and counts as missing. The filter in the other
    // document keeps its own.
    copy.getScene()->destroyAllPlugins();
    EXPECT_EQ(again->getPlugInObject(), nullptr);
    EXPECT_TRUE(again->isPluginMissing(nullptr));
    EXPECT_NE(filter->getPlugInObject(), nullptr) << "another document's are kept";
}

TEST_F(FilterSceneTest, ClosingReleasesThePlugInsOfTwoHundredNestedGroupsInOneWalk)
{
    // Each group of the chain is walked once: a walk that went over every
    // group's descendants again from each group would take about 2^200 steps.
    constexpr int kLevels = 200;
    std::vector<QVFxFilter*> filters;
    QVSceneNode* parent = _layer;
    for (int level = 0; level < kLevels; ++level) {
        QVSceneNode* group =
            _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("G" + std::to_string(level)), 0);
        parent->addDescendantBefore(group, nullptr);
        // Levels 0, 50, 100, 150 and 199 get a filter: both ends of the chain and points between.
        // With the one on the mask that makes six, enough to show that the walk reaches every
        // depth without making two hundred plug-ins.
        if (level % 50 == 0 || level == kLevels - 1) {
            filters.push_back(make(kParameterUUID));
            group->addEffect(filters.back(), nullptr);
        }
        // The next group goes inside this one, which makes a chain. After the loop, parent is the
        // innermost group, the one that receives the mask.
        parent = group;
    }
    // A mask of the innermost group is an object of the scene as well.
    QVSceneNode* mask = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Mask"), 0);
    parent->addMaskBefore(mask, nullptr);
    filters.push_back(make(kParameterUUID));
    mask->addEffect(filters.back(), nullptr);

    // Makes sure that each filter had a plug-in to begin with; otherwise a null afterwards would
    // prove nothing.
    for (QVFxFilter* filter : filters)
        ASSERT_NE(filter->getPlugInObject(), nullptr);
    _scene->destroyAllPlugins();
    for (QVFxFilter* filter : filters)
        EXPECT_EQ(filter->getPlugInObject(), nullptr);
}

TEST_F(FilterSceneTest, TwoPlugInsKeepSomeOfTheirParametersFromBeingPublished)
{
    const struct {
        const char* uuid;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {"41122549-B8A6-470E-94DA-211294D20B62", {19, 36, 34, 5, 6, 37, 45}},
        {"7E9178C5-7B0F-4B86-884D-FE79F568B6CE", {34, 5}},
        {kParameterUUID, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        // Vectors are compared in order, so the list has to come back in the same sequence, not
        // just with the same members.
        EXPECT_EQ(QVFxFilter::specialParameterIDs(KWString(c.uuid)), c.ids);
    }
    // Added to a node, each filter bars the IDs of its plug-in that its
    // parameters hold (5, 19 and 34 here; 7 is on neither list).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        addPlugIn(c.uuid, std::string("Special") + c.uuid);
        QVFxFilter* filter = make(c.uuid);
        QVExtendaParameterHandler& handler = filter->getParameterHandler();
        // The channels are added before the filter goes on the layer, because that is the moment
        // when the listed IDs are barred. A channel that came later would not be covered by this
        // test.
        for (std::uint32_t id : {5u, 7u, 19u, 34u})
            handler.addExistingChannel(new QVChannelDouble(0.0, KWString("P"), nullptr, id, 0));
        _layer->addEffect(filter, nullptr);
        for (std::uint32_t id : {5u, 7u, 19u, 34u}) {
            QVChannelBase* channel = handler.channelWithID(id);
            ASSERT_NE(channel, nullptr) << id;
            // The expectation is worked out from the table. The first plug-in lists 5, 19 and 34,
            // so those three are barred and 7 is not; the second lists 5 and 34, so 19 stays free
            // there; the third lists none.
            const bool listed = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
            EXPECT_EQ(channel->testFlag(kNotPublishable), listed) << id;
        }
    }
}

TEST_F(FilterSceneTest, RenumberingKeepsTheHostsCheckboxesAndTheMixAndFollowsEveryOtherChannel)
{
    QVFxFilter* filter = make(kParameterUUID);
    _layer->addEffect(filter, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    QVChannelBase* amount = handler.channelWithID(1);
    ASSERT_NE(amount, nullptr);
    const struct {
        std::uint32_t id;
        bool renumbered;
    } cases[] = {
        {10001, false}, {10002, false}, {10003, false}, {10005, false}, {10004, true}, {10006, true}, {9999, false},
    };
    for (const auto& c : cases) {
        // The channel borrows each ID for one question and gets its own back at once. The later
        // checks need it under 1 again.
        const std::uint32_t before = amount->getID();
        amount->setID(c.id);
        EXPECT_EQ(filter->shouldRenumberChannel(amount), c.renumbered) << c.id;
        amount->setID(before);
    }
    // Renumbered IDs are followed by the map: the mix stays under 10001.
    std::map<std::uint32_t, std::uint32_t> oldToNew;
    // Starts with an empty map. The mix and the plug-in's parameters must come out under the IDs
    // they went in with, since plug-in code and saved files look them up by these numbers.
    filter->renumberIDs(oldToNew, false);
    EXPECT_EQ(filter->getMixChannelID(), QVExtendaParameterHandler::kMixID);
    EXPECT_NE(handler.channelWithID(QVExtendaParameterHandler::kMixID), nullptr);
    EXPECT_EQ(handler.channelWithID(1), amount) << "plug-in parameters keep their IDs";
    std::uint32_t id = 1;
    filter->renumberID(&id);
    EXPECT_EQ(id, 1u);
}

TEST_F(FilterSceneTest, AReferenceToAHostChannelOfAnotherVersionGivesTheLastChannel)
{
    QVFxFilter* filter = make(kParameterUUID);
    _layer->addEffect(filter, nullptr);
    QVChannelFolder* root = filter->getRootChannel();
    ASSERT_FALSE(root->getChildren().empty());
    // The answer expected for a host ID the filter does not have: the last child of the root,
    // whatever it is.
    QVChannelBase* last = root->getChildren().back();
    QVChannelBase* amount = filter->getParameterHandler().channelWithID(1);
    // The rule splits by the last ID of the path. An unknown 10077 counts as a host channel and
    // gives the last channel; 10001 does so too when the folder before it is unknown, although the
    // filter has a mix. An unknown 9000 is the plug-in's and gives null, and a path that names no
    // channel gives the root.
    const struct {
        const char* what;
        const char* ref;
        QVChannelBase* expected;
    } cases[] = {
        {"a channel it has", "", amount},
        {"an unknown host ID", "./10077", last},
        {"10001 itself, under a folder it lacks", "./4242/10001", last},
        {"an unknown plug-in ID", "./9000", nullptr},
        {"no path", ".", root},
    };
    for (const auto& c : cases) {
        // The first row has no path of its own: its reference is built from the channel and the
        // root, so it takes the form the library itself gives to such a path.
        QVChannelRef ref = *c.ref ? QVChannelRef(KWString(c.ref)) : QVChannelRef(amount, root);
        EXPECT_EQ(filter->getChannelFromRefAndVersion(&ref, 5.0), c.expected) << c.what;
    }
}

TEST_F(FilterSceneTest, ManagedColoursReachThePlugInInTheColourSpaceItWorksIn)
{
    // The scene works in linear light and the test filter asks for no other
    // space: its colours, declared in sRGB, are read and written linear.
    ASSERT_EQ(_scene->getWorkingGamut(), kKWWorkingGamutLinearRec709);
    QVFxFilter* filter = make(kParameterUUID);
    _layer->addEffect(filter, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    constexpr std::uint32_t kTint = 5, kFill = 6;
    auto* tint = dynamic_cast<QVChannelColorNoAlpha*>(handler.channelWithID(kTint));
    ASSERT_NE(tint, nullptr);
    ASSERT_TRUE(tint->isColor());

    // The default tint, sRGB (1, 0.5, 0); sRGB 0.5 is linear 0.214041.
    double r = -1, g = -1, b = -1, a = -1;
    ASSERT_TRUE(handler.getRGBColor(&r, &g, &b, kTint, FxTime{0.0}));
    EXPECT_NEAR(r, 1.0, 1e-5);
    EXPECT_NEAR(g, 0.214041, 1e-5);
    EXPECT_NEAR(b, 0.0, 1e-6);
    // The fill, sRGB (0, 0, 1) at alpha 0.5: alpha is never converted.
    ASSERT_TRUE(handler.setRGBAColor(0.5, 0.25, 1.0, 0.5, kFill, FxTime{0.0}));
    auto* fill = dynamic_cast<QVChannelColorNoAlpha*>(handler.channelWithID(kFill));
    ASSERT_NE(fill, nullptr);
    // The channel keeps sRGB while the plug-in speaks linear: 0.5 is stored as 1.055 * 0.5^(1/2.4)
    // - 0.055 = 0.735357, and 0.25 in the same way as 0.537099. The ends 0 and 1 stay where they
    // are, so blue alone could not show that a conversion took place.
    EXPECT_NEAR(fill->getRed().getValueAsDouble(kCMTimeZero), 0.735357, 1e-5);
    EXPECT_NEAR(fill->getGreen().getValueAsDouble(kCMTimeZero), 0.537099, 1e-5);
    EXPECT_NEAR(fill->getBlue().getValueAsDouble(kCMTimeZero), 1.0, 1e-5);
    ASSERT_TRUE(handler.getRGBAColor(&r, &g, &b, &a, kFill, FxTime{0.0}));
    EXPECT_NEAR(r, 0.5, 1e-5) << "what the plug-in set reads back";
    EXPECT_NEAR(g, 0.25, 1e-5);
    EXPECT_NEAR(b, 1.0, 1e-5);
    EXPECT_NEAR(a, 0.5, 1e-6);

    // A linear 0.5 set by the plug-in is sRGB 0.735357 in the channel (what
    // the inspector shows).
    ASSERT_TRUE(handler.setRGBColor(0.5, 0.5, 0.5, kTint, FxTime{0.0}));
    EXPECT_NEAR(tint->getRed().getValueAsDouble(kCMTimeZero), 0.735357, 1e-5);
    EXPECT_NEAR(tint->getBlue().getValueAsDouble(kCMTimeZero), 0.735357, 1e-5);
    ASSERT_TRUE(handler.getRGBColor(&r, &g, &b, kTint, FxTime{0.0}));
    EXPECT_NEAR(g, 0.5, 1e-5);
}

TEST_F(FilterSceneTest, TheStateHashFollowsTheTimeOnlyForPlugInsThatVaryOverTime)
{
    const struct {
        const char* uuid;
        bool varies;
    } cases[] = {
        {kEchoUUID, true},
        {kInvertUUID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        QVFxFilter* filter = make(c.uuid);
        _layer->addEffect(filter, nullptr);
        // The extent must contain the two frames compared below, 1 and 2. Outside it the filter
        // might add nothing to the state, and the hashes would not tell the plug-ins apart.
        filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        // Compares whether the hashes differ with whether they should, so one line serves both
        // rows. The next line asks twice for the same frame: a hash that changed by itself would
        // otherwise pass for one that follows the time.
        EXPECT_EQ(stateHash(filter, CMTimeMake(1, 25)) != stateHash(filter, CMTimeMake(2, 25)), c.varies);
        EXPECT_EQ(stateHash(filter, CMTimeMake(1, 25)), stateHash(filter, CMTimeMake(1, 25)));
        // Each filter alone on the layer: the state of an effect holds its
        // input's, and a filter that varies would make the next one vary.
        _layer->removeEffect(filter);
        // Taken off the layer, the filter belongs to the test again, and this deletes it at the
        // end of the pass.
        std::unique_ptr<QVFxFilter> gone(filter);
    }
    // The UUID is part of the static hash: two plug-ins, two hashes.
    QVFxFilter* echo = make(kEchoUUID);
    QVFxFilter* invert = make(kInvertUUID);
    KWHashWriteStream a, b;
    QVObjectList visited;
    // Hashes two filters that were never on a layer, so neither an input nor a time enters the
    // comparison; the test deletes both afterwards.
    echo->calcStaticHash(a, visited);
    invert->calcStaticHash(b, visited);
    EXPECT_NE(a.getHash(), b.getHash());
    delete echo;
    delete invert;
}

} // namespace
