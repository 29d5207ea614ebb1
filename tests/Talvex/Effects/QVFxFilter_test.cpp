// Plug-in filters: the golden channel tables of the built-in filter kinds,
// and filters written to a project, read back and written again, with and
// without their plug-ins.

#include "EffectTestKit.h"
#include "../CompositorObject/GeneratorTestKit.h"
#include "../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Effects/QVCIPluginEffect.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>
#include <Talvex/Effects/QVPrimatteRT.h>

#include <Talvex/CompositorObject/QVCIPluginGenerator.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVVxFxGenerator.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/KWTimeRange.h>
#include <extenda/FxAPI.h>
#include <reelbase/HostBridgeFake.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBColorClamp.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <support/GLTestContext.h>

#include <nimbrel/gl/NBGLRenderer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixture for the tests that need filters but no rendering. The application, the plug-in
// registration and the saving and reading of documents come from the base fixture; this class adds
// the one shortcut for making an effect by the name of its factory class.
class QVFxFilterTest : public fxtest::EffectTest {
protected:
    // Makes an effect through the application, as opposed to calling a factory directly, and hands
    // back a raw pointer. The caller takes it over: the tests below either wrap it in a unique_ptr
    // or give it to a layer, and must not do both.
    QVEffect* make(const char* factory, const char* name)
    {
        QVEffect* effect = _app.createEffect(fxtest::classOf(factory), KWString(name), 0);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in a function returning void. A failed creation therefore comes back as null, and
        // the tests check the pointer, or a cast of it, themselves.
        EXPECT_NE(effect, nullptr) << factory;
        return effect;
    }
};

// Compares the channel tree of each filter kind with its recorded table twice: once for an effect
// as made, once for a copy of it. A channel added, lost or reordered in a kind shows here first,
// so a deliberate change to a kind's channels needs its recorded section changed too.
TEST_F(QVFxFilterTest, GoldenChannelTablesOfTheFilterKinds)
{
    // Each section name picks the recorded table, each factory the kind to make. This test adds no
    // plug-in of its own, unlike those below, so the tables describe what the kinds set up for a
    // name such as "NoSuchPlugIn".
    const struct {
        const char* section;
        const char* factory;
    } cases[] = {
        {"QVPrimatteRT", "QVPrimatteRT_Factory"},
        {"QVCIPluginEffect", "QVCIPluginEffect_Factory"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QVEffect> effect(make(c.factory, "NoSuchPlugIn"));
        ASSERT_NE(effect, nullptr);
        const std::vector<std::string> expected = fxtest::effectSection(c.section);
        // An empty section means that the recorded table was not found under that name. Stopping
        // here reports the section, where a comparison would list each channel as a difference.
        ASSERT_FALSE(expected.empty()) << c.section;
        gentest::expectSameTable(expected, gentest::channelTable(*effect->getRootChannel()), c.section);
        // The copy is made by the effect's own factory, so the factory's copying path is held to
        // the same table as its creating path. The second argument is 0 here; the copy tests below
        // pass kQVCopyNewID instead.
        auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
        std::unique_ptr<QVEffect> copy(factory->createEffectCopy(effect.get(), 0));
        ASSERT_NE(copy, nullptr);
        gentest::expectSameTable(expected, gentest::channelTable(*copy->getRootChannel()),
                                 std::string(c.section) + " (copy)");
    }
    // The replacement kind is made outside the loop because its factory is called directly, with
    // the name of the legacy filter it replaces and one argument more than the application's
    // createEffect is given in make(). It is compared as made, without a copy.
    auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVCrystineReplacementEffect_Factory")));
    ASSERT_NE(replacements, nullptr);
    std::unique_ptr<QVEffect> replacement(replacements->createEffect(KWString("CICentralBlur"), 0, 0));
    gentest::expectSameTable(fxtest::effectSection("QVCrystineReplacementEffect"),
                             gentest::channelTable(*replacement->getRootChannel()), "QVCrystineReplacementEffect");
}

// A plug-in filter's root holds the plug-in's parameters first (ID 1 here), then the host's
// channels (10001 to 10004). A copy must take over those channels instead of having the plug-in
// declare its parameters again, which would give a second channel or lose the value set on the
// first.
TEST_F(QVFxFilterTest, ThePlugInsParametersComeBeforeTheHostsAndAreNotMadeAgainOnCopy)
{
    addPlugIn("55555555-0000-0000-0000-000000000001", "KOLEdges", "3");
    std::unique_ptr<QVEffect> effect(make("QVCIPluginEffect_Factory", "55555555-0000-0000-0000-000000000001"));
    auto* filter = dynamic_cast<QVFxFilter*>(effect.get());
    ASSERT_NE(filter, nullptr);
    // The comparison is of ordered vectors, so it fixes the order of the channels as well as the
    // set of IDs. A host channel created before the plug-in declared its parameters would fail
    // here.
    EXPECT_EQ(fxtest::childIDs(*effect->getRootChannel()),
              (std::vector<std::uint32_t>{1, 10001, 10002, 10003, 10004}));
    EXPECT_EQ(filter->getPluginVersionAtCreation(), 0) << "made at version 0, whatever the plug-in says";
    EXPECT_FALSE(filter->isPluginMissing(nullptr));

    // A value on the plug-in's own parameter marks the channel before copying. Equal child IDs
    // alone would not show whether the copy carries the state of the original or a freshly
    // declared parameter.
    dynamic_cast<QVChannel*>(effect->getRootChannel()->getChildWithID(1))->setValue(kCMTimeZero, 0.75);
    auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
    std::unique_ptr<QVEffect> copy(factory->createEffectCopy(effect.get(), kQVCopyNewID));
    EXPECT_EQ(fxtest::childIDs(*copy->getRootChannel()), fxtest::childIDs(*effect->getRootChannel()));
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(copy->getRootChannel()->getChildWithID(1))->getValueAsDouble(kCMTimeZero),
                     0.75);
    auto* copied = dynamic_cast<QVFxFilter*>(copy.get());
    // Compares pointers, not values: a handler still holding the original's channels would give a
    // channel with the same ID and value but at another address, and edits to the copy would then
    // reach the original.
    EXPECT_EQ(copied->getParameterHandler().absolutePointsChannel(), copy->getRootChannel()->getChildWithID(10004))
        << "the copy's handler finds its own host channels";
}

// The internal name is an override over the root channel's name. While it is unset or empty,
// getInternalName() follows the root's name; once set, renaming the filter leaves it alone, and
// copies carry it along.
TEST_F(QVFxFilterTest, TheInternalNameStaysWhateverTheFilterIsCalledAndGoesWithCopies)
{
    addPlugIn("55555555-0000-0000-0000-000000000002", "KOLEdges", "3");
    std::unique_ptr<QVEffect> effect(make("QVCIPluginEffect_Factory", "55555555-0000-0000-0000-000000000002"));
    auto* filter = dynamic_cast<QVFxFilter*>(effect.get());
    ASSERT_NE(filter, nullptr);
    // Step by step: what the internal name is after each change.
    const struct {
        const char* what;
        const char* rename;       // null: the name stays
        const char* internalName; // null: not set in this step
        const char* expected;     // null: the root's name
    } steps[] = {
        {"as made: the name", nullptr, nullptr, nullptr},
        {"set", nullptr, "Edges", "Edges"},
        {"the user renames the filter", "My Edges", nullptr, "Edges"},
        {"set back to empty: the name again", nullptr, "", nullptr},
    };
    // The steps run in order on one filter and build on each other: the third renames while
    // "Edges" from the second is still set, and the fourth clears that override and so uncovers
    // the name given in the third.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.rename)
            filter->getRootChannel()->setName(KWString(step.rename));
        if (step.internalName)
            filter->setInternalName(KWString(step.internalName));
        // The fallback is read from the root after this step's rename, so a null entry means the
        // name as it is now and not the one the filter was made with.
        const KWString expected = step.expected ? KWString(step.expected) : filter->getRootChannel()->getName();
        EXPECT_EQ(filter->getInternalName().toUTF8(), expected.toUTF8());
    }
    // States the end result in plain text: the loop's last step compares with the root's name,
    // which would also agree if the rename had been lost. After the override is cleared the name
    // is the user's "My Edges", not the UUID given at creation.
    EXPECT_EQ(filter->getInternalName().toUTF8(), "My Edges");

    // The last step cleared the override, so it is set again before copying. Otherwise the copy
    // would answer with the root's name, "My Edges", and show nothing about the internal name
    // being copied.
    filter->setInternalName(KWString("Edges"));
    auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
    std::unique_ptr<QVEffect> copy(factory->createEffectCopy(effect.get(), kQVCopyNewID));
    EXPECT_EQ(copy->getInternalName().toUTF8(), "Edges") << "copies keep it";
}

// The keyer ignores the name it is made with: its own name becomes the keyer's UUID, and it binds
// to the plug-in registered under that UUID. It is created at version 0 although the plug-in is
// registered with version 9, and without dynamic parameters.
TEST_F(QVFxFilterTest, TheKeyerIsBoundToItsPlugInWhateverItIsCalled)
{
    addPlugIn(fxtest::kKeyerUUID, "KOLKeyer", "9");
    addPlugIn("66666666-0000-0000-0000-000000000001", "KOLOther");
    // The third name is the telling one: it is the UUID of another plug-in that really is
    // registered, so a keyer that looked its plug-in up by the given name would bind to KOLOther.
    for (const char* name : {"", "CICentralBlur", "66666666-0000-0000-0000-000000000001"}) {
        std::unique_ptr<QVEffect> keyer(make("QVPrimatteRT_Factory", name));
        auto* filter = dynamic_cast<QVPrimatteRT*>(keyer.get());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(keyer->getName().toUTF8(), fxtest::kKeyerUUID) << name;
        ASSERT_NE(filter->getPlugIn(), nullptr) << name;
        EXPECT_EQ(filter->getPlugIn()->className(), "KOLKeyer") << name;
        EXPECT_EQ(filter->getPluginVersionAtCreation(), 0) << name;
        EXPECT_FALSE(filter->getUsesDynamicParams()) << name;
        // The keyer has host channels 10001 to 10003 and no 10004. That last ID is the
        // absolute-points channel, which QVCIPluginEffect adds, so the two kinds are not
        // interchangeable where points are read.
        EXPECT_EQ(fxtest::childIDs(*keyer->getRootChannel()), (std::vector<std::uint32_t>{1, 10001, 10002, 10003}))
            << name;
    }
}

// Checks how a stored point becomes the one a plug-in sees. With absolute points on, each
// coordinate is divided by the size and shifted by a half: (50, -25) in 100 by 100 gives 50/100 +
// 0.5 = 1.0 and -25/100 + 0.5 = 0.25. With them off, the point passes through unscaled.
TEST_F(QVFxFilterTest, AbsolutePointsDivideByTheBoundsAndAreReadAtTimeZero)
{
    std::unique_ptr<QVEffect> effect(make("QVCIPluginEffect_Factory", "Anything"));
    auto* filter = dynamic_cast<QVFxFilter*>(effect.get());
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    QVChannel* absolute = handler.absolutePointsChannel();
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(absolute->getFlags(), 0x100410020u);
    EXPECT_TRUE(handler.useAbsolutePoints()) << "on for a new filter";

    // The third row fixes the order of the two steps. The flip comes first, 1 - 0.5 = 0.5, then
    // the division, 0.5/100 + 0.5 = 0.505; dividing first and flipping after would give 0.495. In
    // the last row the flip works alone: 1 - 0.25 = 0.75.
    const struct {
        const char* what;
        bool flip;
        bool absolute;
        double x, y, expectedX, expectedY;
    } cases[] = {
        {"centre", false, true, 0, 0, 0.5, 0.5},
        {"corner", false, true, 50, -25, 1.0, 0.25},
        {"flipped", true, true, 0, 0.5, 0.5, 0.505},
        {"as stored", false, false, 50, -25, 50, -25},
        {"as stored, flipped", true, false, 3, 0.25, 3, 0.75},
    };
    auto* flip = dynamic_cast<QVChannel*>(handler.hostChannel(QVExtendaParameterHandler::kFlipID));
    ASSERT_NE(flip, nullptr);
    for (const auto& c : cases) {
        flip->setValue(kCMTimeZero, c.flip ? 1 : 0);
        absolute->setValue(kCMTimeZero, c.absolute ? 1 : 0);
        // pointForPlugIn() changes the coordinates in place, so it gets copies; the rows of the
        // table are const.
        double x = c.x;
        double y = c.y;
        handler.pointForPlugIn(x, y, kCMTimeZero, 100, 100);
        EXPECT_DOUBLE_EQ(x, c.expectedX) << c.what;
        EXPECT_DOUBLE_EQ(y, c.expectedY) << c.what;
    }

    // Animated off after time zero: still on, at every frame.
    absolute->setValue(kCMTimeZero, 1);
    // Two values make the channel animated: on at time zero, off at ten seconds.
    // useAbsolutePoints() takes no time, so the answer has to come from a fixed moment, and the
    // value still being on shows that it is time zero.
    absolute->addKeypointAt(kCMTimeZero);
    absolute->setValue(CMTimeMake(10, 1), 0);
    ASSERT_TRUE(absolute->isAnimated());
    EXPECT_TRUE(handler.useAbsolutePoints());
}

// --- Project files -------------------------------------------------------------------------------

TEST_F(QVFxFilterTest, KeyerReplacementAndSystemFilterAreWrittenBackWithTheSameBytes)
{
    // Registers a plug-in for each of the three kinds on the layer, so that all are written and
    // read with their plug-ins present. The third is asked for below by its class name, not its
    // UUID, and still gets the plug-in's parameter with ID 1.
    addPlugIn(fxtest::kKeyerUUID, "KOLKeyer");
    addPlugIn("77777777-0000-0000-0000-000000000001", "KOLCircleBlur");
    addPlugIn("77777777-0000-0000-0000-000000000002", "KOLEdges");
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);

    QVEffect* keyer = make("QVPrimatteRT_Factory", "Key");
    // The name passed at creation does not stick to a keyer, which takes its UUID as its name.
    // Setting it afterwards puts a name into the file that differs from the UUID, so that reading
    // must restore it.
    keyer->setName(KWString("Key"));
    auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVCrystineReplacementEffect_Factory")));
    // This effect is made through createOldEffect(), where the table test uses createEffect().
    // After reading it must still come back as a QVCrystineReplacementEffect.
    QVEffect* blur = replacements->createOldEffect(KWString("CICentralBlur"), 0, 0);
    QVEffect* edges = make("QVCIPluginEffect_Factory", "KOLEdges");
    // Inserting before null appends, so the layer holds keyer, blur and edges in this order. The
    // iterator below walks the effects read back in the same order and expects one class at each
    // place.
    for (QVEffect* effect : {keyer, blur, edges})
        layer->insertEffectBefore(effect, nullptr);
    // One value goes to the plug-in's parameter and one to a host channel. Switching 10004 off
    // matters because a new filter has it on: a reader that made the channel afresh, instead of
    // restoring it, would answer true to useAbsolutePoints() further down.
    dynamic_cast<QVChannel*>(edges->getRootChannel()->getChildWithID(1))->setValue(kCMTimeZero, 0.5);
    dynamic_cast<QVChannel*>(edges->getRootChannel()->getChildWithID(10004))->setValue(kCMTimeZero, 0);

    const std::string first = save(document);
    ASSERT_NE(first.find("pluginUUID=\"D4902242-F23A-49D4-8002-8A8991BF52FB\""), std::string::npos) << first;
    QVDocument& copy = read(first);
    QVSceneNode* readLayer = copy.getScene()->getNode(layer->getInstanceID());
    ASSERT_NE(readLayer, nullptr);
    ASSERT_EQ(readLayer->getEffects().size(), 3u);
    auto it = readLayer->getEffects().begin();
    EXPECT_NE(dynamic_cast<QVPrimatteRT*>(*it++), nullptr);
    EXPECT_NE(dynamic_cast<QVCrystineReplacementEffect*>(*it++), nullptr);
    auto* readEdges = dynamic_cast<QVCIPluginEffect*>(*it);
    ASSERT_NE(readEdges, nullptr);
    EXPECT_EQ(fxtest::childIDs(*readEdges->getRootChannel()),
              (std::vector<std::uint32_t>{1, 10001, 10002, 10003, 10004}))
        << "the absolute-points channel is not added twice";
    EXPECT_FALSE(readEdges->getParameterHandler().useAbsolutePoints());
    // Writes the document that was read and compares the two texts in their nodes part. An empty
    // result means no difference, so any attribute or channel changed by the round trip is
    // reported at the first place it shows.
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

TEST_F(QVFxFilterTest, AKeyerSavedForAnotherPlugInReadsBackAsTheKeyerAtVersionZero)
{
    // The element names another plug-in and a version of its own: the
    // keyer's factory reads it, bound to the keyer's plug-in at version 0
    // with dynamic parameters off.
    const char* const otherUUID = "66666666-0000-0000-0000-000000000002";
    addPlugIn(fxtest::kKeyerUUID, "KOLKeyer", "9");
    addPlugIn(otherUUID, "KOLOther", "4");
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);
    QVEffect* keyer = make("QVPrimatteRT_Factory", "Key");
    layer->insertEffectBefore(keyer, nullptr);

    // The document is saved properly first and then edited as text, which gives a file that is
    // valid except for the attributes changed on purpose.
    std::string xml = save(document);
    const std::regex uuid("pluginUUID=\"D4902242-F23A-49D4-8002-8A8991BF52FB\"");
    const std::regex version("pluginVersion=\"[0-9-]+\"");
    // regex_replace() returns the text unchanged when nothing matches. Without these checks an
    // attribute written in another form would leave the file as saved, and the test would pass
    // without having read a foreign plug-in or version.
    ASSERT_TRUE(std::regex_search(xml, uuid)) << xml;
    ASSERT_TRUE(std::regex_search(xml, version)) << xml;
    xml = std::regex_replace(xml, uuid, std::string("pluginUUID=\"") + otherUUID + "\"");
    // The version 7 occurs nowhere else here: the keyer's plug-in is registered as 9 and the other
    // one as 4. A version of 0 after reading can therefore not have been taken from the file or
    // from either plug-in.
    xml = std::regex_replace(xml, version, "pluginVersion=\"7\"");
    xml = std::regex_replace(xml, std::regex("pluginDynamicParams=\"[0-9]+\""), "pluginDynamicParams=\"1\"");

    QVDocument& copy = read(xml);
    QVSceneNode* readLayer = copy.getScene()->getNode(layer->getInstanceID());
    ASSERT_NE(readLayer, nullptr);
    ASSERT_EQ(readLayer->getEffects().size(), 1u);
    auto* readKeyer = dynamic_cast<QVPrimatteRT*>(readLayer->getEffects().front());
    ASSERT_NE(readKeyer, nullptr) << "the keyer's factory decides the class";
    ASSERT_NE(readKeyer->getPlugIn(), nullptr);
    EXPECT_EQ(readKeyer->getPlugIn()->className(), "KOLKeyer");
    EXPECT_EQ(readKeyer->getPluginVersionAtCreation(), 0);
    EXPECT_FALSE(readKeyer->getUsesDynamicParams());
    EXPECT_EQ(fxtest::childIDs(*readKeyer->getRootChannel()), (std::vector<std::uint32_t>{1, 10001, 10002, 10003}));
    // Written again, the keyer names its own plug-in.
    EXPECT_NE(save(copy).find("pluginUUID=\"D4902242-F23A-49D4-8002-8A8991BF52FB\""), std::string::npos);
}

TEST_F(QVFxFilterTest, AFilterWhosePlugInIsMissingIsSavedAsItWasRead)
{
    // The plug-in has to be registered while the filter is made and saved, as it is what declares
    // the parameter with ID 1. It is removed only between saving and reading.
    addPlugIn("88888888-0000-0000-0000-000000000001", "KOLGone");
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);
    QVEffect* gone = make("QVCIPluginEffect_Factory", "KOLGone");
    layer->addEffect(gone, nullptr);
    dynamic_cast<QVChannel*>(gone->getRootChannel()->getChildWithID(1))->setValue(kCMTimeZero, 0.625);
    const std::string first = save(document);

    // From here on no plug-in can declare anything, so whatever parameter the filter has after
    // reading comes from the file alone.
    QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
    QVDocument& copy = read(first);
    QVSceneNode* readLayer = copy.getScene()->getNode(layer->getInstanceID());
    ASSERT_NE(readLayer, nullptr);
    ASSERT_EQ(readLayer->getEffects().size(), 1u);
    // This local hides the fixture's read() for the rest of the test, so a further document would
    // have to be read before this line or under another name for the variable.
    QVEffect* read = readLayer->getEffects().front();
    KWString name;
    // The missing plug-in is reported by its UUID, although the filter was made by the class name
    // "KOLGone". The UUID is what the file must keep for the filter to find its plug-in again once
    // it is installed.
    EXPECT_TRUE(read->isPluginMissing(&name));
    EXPECT_EQ(name.toUTF8(), "88888888-0000-0000-0000-000000000001");
    auto* amount = dynamic_cast<QVChannel*>(read->getRootChannel()->getChildWithID(1));
    ASSERT_NE(amount, nullptr) << "the plug-in's parameter is kept";
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(kCMTimeZero), 0.625);
    // Saving without the plug-in must not drop or rewrite anything of the filter. Otherwise
    // opening and saving a project on a machine lacking the plug-in would lose the user's
    // settings.
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

// --- Rendering ----------------------------------------------------------------------------

using plexa::test::TestRenderPlugIn;
using plexa::test::TestRenderPlugInScope;

/// An image node of fixed bounds, standing in for the node a filter filters.
class FxBoundsNode : public QVImageNode {
public:
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = bounds; }
    KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceHandle(); }
    double getBlendingGamma() const override { return 1.0; }
    // Public so that a test can place the input elsewhere. The values are x, y, width and height,
    // with x and y the lower corner, so this default is not centred on the origin.
    KWRect<double> bounds{0.0, 0.0, 100.0, 100.0};
};

// Fixture for rendering: a document with one layer and, on it, a filter of the test plug-in. The
// tests steer the plug-in through _served (its properties, growth, colour or failure), set the mix
// on the filter, and then compare the nodes or pixels the filter gives.
class QVFxFilterRenderTest : public fxtest::EffectTest {
protected:
    QVFxFilterRenderTest()
    {
        _scene = _document.getScene();
        // At 25 frames a second the times written as CMTimeMake(n, 25) in the tests are whole
        // frames.
        _scene->getSettings().setFrameRate(25, false);
        _layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
        _filter = attach(TestRenderPlugInScope::kUUID);
    }

    // Puts a new filter on the layer and gives it an extent of 100 frames from time zero. An
    // unknown plug-in name is allowed and yields a filter whose plug-in is missing but which still
    // has its host channels, such as the mix. The layer holds the filter, so callers do not delete
    // it.
    QVFxFilter* attach(const char* plugIn)
    {
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        EXPECT_NE(factory, nullptr);
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(plugIn), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        _layer->addEffect(filter, nullptr);
        // Set after the filter is on the layer. The extent ends at frame 100, and that frame
        // itself counts as outside: the test of createNewVantrixNode() uses it as its inactive
        // time.
        filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        return filter;
    }

    // Sets the mix at time zero. The channel has no keypoints, so the value holds at the later
    // times the tests ask about too. A failing ASSERT leaves just this helper, and the calling
    // test goes on with the old mix.
    void setMix(QVFxFilter* filter, double amount)
    {
        auto* mix = dynamic_cast<QVChannel*>(
            filter->getParameterHandler().hostChannel(QVExtendaParameterHandler::kMixID));
        ASSERT_NE(mix, nullptr);
        mix->setValue(kCMTimeZero, amount);
    }

    // Declared first on purpose: members are built in order and destroyed in reverse, so the test
    // plug-in is registered before the constructor attaches a filter to it and stays until the
    // document with its effects is gone.
    TestRenderPlugInScope _served;
    QVDocument _document{false};
    QVScene* _scene = nullptr;
    QVSceneNode* _layer = nullptr;
    QVFxFilter* _filter = nullptr;
};

// A render filter is made when three things hold together: the time lies in the effect's extent,
// the plug-in is there, and the mix is above zero. Each false row breaks exactly one of them, so a
// failing row names the condition.
TEST_F(QVFxFilterRenderTest, NewRendererFilterOnlyWhileActiveWithItsPlugInAndAMix)
{
    QVFxFilter* missing = attach("NoSuchPlugIn");
    const struct {
        const char* what;
        QVFxFilter* filter;
        double mix;
        CMTime time;
        bool makes;
    } cases[] = {
        {"active, mix 1", _filter, 1.0, CMTimeMake(3, 25), true},
        {"mix 0.01", _filter, 0.01, CMTimeMake(3, 25), true},
        {"mix 0", _filter, 0.0, CMTimeMake(3, 25), false},
        {"after the effect's extent", _filter, 1.0, CMTimeMake(100, 25), false},
        {"plug-in missing", missing, 1.0, CMTimeMake(3, 25), false},
    };
    for (const auto& c : cases) {
        setMix(c.filter, c.mix);
        // Unlike the mix, which is set at time zero, the time of the request travels in the
        // parameters and is what decides whether the effect is active.
        QVRenderParams params;
        params.setTime(c.time);
        KWPtr<QVVxFilter> made = c.filter->createNewVantrixNode(params);
        EXPECT_EQ(bool(made), c.makes) << c.what;
        if (made) {
            EXPECT_NE(dynamic_cast<QVVxNbFilter*>(made.get()), nullptr) << c.what;
            EXPECT_FALSE(made->getFilmSpace()) << c.what;
            EXPECT_EQ(made->getEffect(), c.filter) << c.what;
        }
    }
}

// The same question as for createNewVantrixNode(), asked through needsToRender(). The row with
// 1e-6 shows that there is no threshold: any mix in the table above zero counts, however faint its
// effect on the picture.
TEST_F(QVFxFilterRenderTest, NeedsToRenderWhileThePlugInIsThereAndItsMixIsAboveZero)
{
    QVFxFilter* missing = attach("NoSuchPlugIn");
    const struct {
        const char* what;
        QVFxFilter* filter;
        double mix;
        bool needs;
    } cases[] = {
        {"mix 1", _filter, 1.0, true},
        {"mix 0.5", _filter, 0.5, true},
        {"mix 1e-6", _filter, 1e-6, true},
        {"mix 0", _filter, 0.0, false},
        {"plug-in missing, mix 1", missing, 1.0, false},
    };
    for (const auto& c : cases) {
        setMix(c.filter, c.mix);
        EXPECT_EQ(c.filter->needsToRender(CMTimeMake(3, 25)), c.needs) << c.what;
    }
}

// A plug-in may raise the version its filter was created at through the versioning API. The new
// version takes hold in both cases, but the channel-changed notification goes out only while a
// host bridge is in scope.
TEST_F(QVFxFilterRenderTest, AnUpdatedVersionAtCreationIsAnnouncedToTheHostingApplication)
{
    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(effect);
    const struct {
        const char* what;
        bool hosted;
    } cases[] = {{"off-host", false}, {"hosted", true}};
    for (const auto& c : cases) {
        // The scope lives in an optional declared inside the loop, so it is entered for the hosted
        // case alone and left again at the end of that pass.
        std::optional<HostBridge::Scope> hosted;
        if (c.hosted)
            hosted.emplace(host);
        // A new filter for each case, so both start from a version that has not been updated yet.
        QVFxFilter* filter = attach(TestRenderPlugInScope::kUUID);
        auto* versioning = fxAPI<FxVersioningAPI>(filter->getAPIManager());
        ASSERT_NE(versioning, nullptr) << c.what;
        // Attaching the filter may already have notified the host. Clearing the record here leaves
        // just the calls made by the update itself to compare.
        effect->clearCalls();
        EXPECT_TRUE(versioning->updateVersionAtCreation(4)) << c.what;
        EXPECT_EQ(filter->getPluginVersionAtCreation(), 4) << c.what;
        // Stays empty off-host. The same fake effect serves both cases, so a notification sent
        // without a host in scope would be recorded and fail the comparison.
        std::vector<std::string> expected;
        if (c.hosted)
            expected.push_back("RBChannelChangedNotification " + std::to_string(filter->getRootChannel()->getID()));
        EXPECT_EQ(effect->calls(), expected) << c.what;
    }
}

TEST_F(QVFxFilterRenderTest, TheBuiltInTestPlugInIsAnSDKObjectWhosePropertiesAreReadAtEachAsk)
{
    ASSERT_NE(_filter->getPlugInObject(), nullptr) << "made from its in-process class";
    EXPECT_NE(dynamic_cast<plexa::test::TestRenderPlugInObject*>(_filter->getPlugInObject()), nullptr);
    EXPECT_NE(dynamic_cast<QVChannel2D*>(_filter->getParameterHandler().channelWithID(
                  plexa::test::TestRenderPlugIn::kCenterID)),
              nullptr)
        << "declared through the SDK";
    // Changes the property on a filter that is already attached and asks twice. The second answer
    // must follow the plug-in; a value kept from the first ask would still be 2.
    _served.plugIn->properties["PixelTransformSupport"] = 2;
    EXPECT_EQ(_filter->getPixelTransformSupport(kCMTimeZero), 2);
    _served.plugIn->properties["PixelTransformSupport"] = 3;
    EXPECT_EQ(_filter->getPixelTransformSupport(kCMTimeZero), 3) << "dynamic: not cached";
}

TEST_F(QVFxFilterRenderTest, ImageSourceKindFollowsImageGraphRendering)
{
    for (bool graph : {false, true}) {
        // The property changes under the same filter between the two passes, so the kind of source
        // has to be chosen at each call. Both kinds are QVVxFilter; the image-graph one is a
        // QVVxNbFilter as well.
        _served.plugIn->properties["SupportsNimbrelRendering"] = graph ? 1 : 0;
        QVRenderGraphState state;
        KWPtr<VxImageSource> source = _filter->makeRenderImageSource(QVRenderParams(), state, false);
        auto* filter = dynamic_cast<QVVxFilter*>(source.get());
        ASSERT_NE(filter, nullptr) << graph;
        EXPECT_EQ(dynamic_cast<QVVxNbFilter*>(filter) != nullptr, graph);
        EXPECT_FALSE(filter->getFilmSpace());
        EXPECT_EQ(filter->getEffect(), _filter);
    }
}

TEST_F(QVFxFilterRenderTest, WhileThePlugInRendersItsTemporalSourceIsTheImageNodesDefault)
{
    QVRenderGraphState state;
    KWPtr<VxImageSource> idle = _filter->makeRenderTemporalSource(QVRenderParams(), state, false);
    EXPECT_NE(dynamic_cast<QVVxFilter*>(idle.get()), nullptr) << "a filter of its own";
    // The rendering flag is raised just around the one call and lowered before any assertion. A
    // failing ASSERT returns from the test at once and would otherwise leave the handler marked as
    // rendering.
    _filter->getParameterHandler().setIsRendering(true);
    KWPtr<VxImageSource> rendering = _filter->makeRenderTemporalSource(QVRenderParams(), state, false);
    _filter->getParameterHandler().setIsRendering(false);
    // A null source would also give null in the cast below, so the check that it is no filter
    // means something only once a source is known to be there.
    ASSERT_TRUE(rendering);
    EXPECT_EQ(dynamic_cast<QVVxFilter*>(rendering.get()), nullptr) << "the image node's temporal wrapper";
}

// The plug-in's blend options are handed on while the mix is above zero. Mode 0 is an answer like
// any other; having none is a separate case, which the test plug-in gives for -1.
TEST_F(QVFxFilterRenderTest, BlendOptionsOfThePlugInWhileTheMixIsAboveZero)
{
    // The plug-in answers a light wrap in its mode (amount 0.25, intensity
    // 0.5, opacity 0.75), which the host blends as mode 35.
    const struct {
        const char* what;
        int mode; // −1: the plug-in answers none
        double mix;
        bool expected;
    } cases[] = {
        {"answered, mix 1", 12, 1.0, true},
        {"answered in the normal mode, mix 0.5", 0, 0.5, true},
        {"answered, mix 0", 12, 0.0, false},
        {"not answered", -1, 1.0, false},
    };
    for (const auto& c : cases) {
        _served.plugIn->blendMode = c.mode;
        setMix(_filter, c.mix);
        KWPtr<KWBlendOptions> options = _filter->getBlendOptions(QVRenderParams());
        EXPECT_EQ(bool(options), c.expected) << c.what;
        if (options) {
            // Two modes are in play. The options' own mode is the host's, 35 in both answered
            // rows, while the mode the plug-in asked for travels inside the light wrap.
            EXPECT_EQ(options->mode, 35) << c.what;
            const KWLightWrapOptions* wrap = options->lightWrapOptions();
            ASSERT_NE(wrap, nullptr) << c.what;
            EXPECT_EQ(int(wrap->mode), c.mode) << c.what;
            EXPECT_FLOAT_EQ(wrap->amount, 0.25f) << c.what;
            EXPECT_FLOAT_EQ(wrap->intensity, 0.5f) << c.what;
            EXPECT_FLOAT_EQ(wrap->opacity, 0.75f) << c.what;
        }
    }
    // An effect that is no plug-in filter has no blend options to give, so the base class answers
    // null.
    QVEffect base(nullptr, KWString("Base"), 0);
    EXPECT_FALSE(base.getBlendOptions(QVRenderParams()));
}

// The filter's bounds are the input's, grown by what the plug-in makes of its size and kept
// centred: 100 grown by 20 is 120 wide, starting at 0 - 20/2 = -10. At a mix of 0 the growth is
// left out and the input's bounds stand.
TEST_F(QVFxFilterRenderTest, BoundsGrowWithThePlugInsOutput)
{
    FxBoundsNode input;
    _filter->setInput(&input);
    // For a growth of 5 the shift is 5/2 = 2 in whole numbers, so the bounds run from -2 and are
    // 105 wide. A growth of -100 leaves an output of no size, which is reported as (0, 0, -1, -1),
    // the same value a filter without an input gives.
    const struct {
        const char* what;
        int grow;
        double mix;
        KWRect<double> expected;
    } cases[] = {
        {"100 × 100 grown to 120 × 120", 20, 1.0, KWRect<double>(-10, -10, 120, 120)},
        {"odd growth halves towards zero", 5, 1.0, KWRect<double>(-2, -2, 105, 105)},
        {"output kept", 0, 1.0, KWRect<double>(0, 0, 100, 100)},
        {"mix 0: the input's", 20, 0.0, KWRect<double>(0, 0, 100, 100)},
        {"an output of no size", -100, 1.0, KWRect<double>(0, 0, -1, -1)},
    };
    for (const auto& c : cases) {
        _served.plugIn->grow = c.grow;
        setMix(_filter, c.mix);
        // Starts from a rectangle that is no expected result, so a getBounds() that returned
        // without writing would be noticed in each row.
        KWRect<double> out(7, 7, 7, 7);
        _filter->getBounds(&out, QVRenderParams().getRenderState());
        EXPECT_EQ(out.x, c.expected.x) << c.what;
        EXPECT_EQ(out.y, c.expected.y) << c.what;
        EXPECT_EQ(out.width, c.expected.width) << c.what;
        EXPECT_EQ(out.height, c.expected.height) << c.what;
    }
}

// The canvas controls of a plug-in filter stand over its output, or over
// its input image when the plug-in works on the input's points; without an
// input the filter's own bounds count either way.
TEST_F(QVFxFilterRenderTest, TheControlsStandOverTheInputImageWhenThePlugInUsesTheInputsPoints)
{
    // The input is 100 by 50 around the origin and the plug-in adds 20, so the output is (-50 -
    // 10, -25 - 10, 120, 70). Output and input differ in all four numbers, which tells the first
    // two cases apart whichever one is compared.
    FxBoundsNode input;
    input.bounds = KWRect<double>(-50, -25, 100, 50);
    _served.plugIn->grow = 20;
    setMix(_filter, 1.0);
    auto* inputPoints = _filter->getParameterHandler().inputPointsChannel();
    ASSERT_NE(inputPoints, nullptr);
    // The controls' host: a viewer of the document, at its current time.
    class HostViewer : public QVGLViewer {
    public:
        explicit HostViewer(QVDocument& document)
        {
            _document = &document;
            setViewerState(document.getViewerState(0));
        }
        // The document belongs to the fixture and is merely borrowed here. The pointer is dropped
        // in this destructor because the base class's destructor runs after it and would still see
        // the document otherwise.
        ~HostViewer() override { _document = nullptr; }
    } host(_document);
    // Declared after the viewer it points to, so it is destroyed before it. The viewer is passed
    // twice, once for each of the two roles the delegate needs filled.
    QVOSCObjectDelegate d(_filter->getRootChannel(), &host, &host);
    ASSERT_EQ(d.getObjectManipulator(), _filter);
    const struct {
        const char* what;
        bool hasInput;
        double inputPoints;
        KWRect<double> expected;
    } cases[] = {
        {"the plug-in's output", true, 0.0, KWRect<double>(-60, -35, 120, 70)},
        {"the input image", true, 1.0, KWRect<double>(-50, -25, 100, 50)},
        {"no input: the filter's own", false, 1.0, KWRect<double>(0, 0, -1, -1)},
    };
    for (const auto& c : cases) {
        _filter->setInput(c.hasInput ? &input : nullptr);
        inputPoints->setValue(kCMTimeZero, c.inputPoints);
        KWRect<double> own(0, 0, -1, -1);
        _filter->getBounds(&own, QVRenderParams().getRenderState());
        // The last row has input points switched on but no input. The filter's own bounds are then
        // (0, 0, -1, -1), and the delegate must report those instead of reaching for an input
        // image.
        if (!c.hasInput) {
            EXPECT_EQ(own.width, c.expected.width) << "the filter alone has no bounds";
        }
        // All three rectangles of the delegate have to agree in each row; controls drawn by one
        // and hit-tested by another would otherwise drift apart.
        for (const KWRect<double>& r : {d.getBounds(), d.getOriginalBounds(), d.getInputBounds()}) {
            EXPECT_EQ(r.x, c.expected.x) << c.what;
            EXPECT_EQ(r.y, c.expected.y) << c.what;
            EXPECT_EQ(r.width, c.expected.width) << c.what;
            EXPECT_EQ(r.height, c.expected.height) << c.what;
        }
    }
    // The input is a local of this test, while the filter stays on the fixture's layer until after
    // it is gone.
    _filter->setInput(nullptr);
}

// Pulls one filter at several mixes and checks both the pixel and the shape of the graph. The
// input is green and the plug-in's output blue, so at 0.5 the result is (0, 0.5, 0.5, 1), and each
// channel tells how much of which picture went in.
TEST_F(QVFxFilterRenderTest, PullMixesThePlugInsImageWithItsInput)
{
    const NBVec4f green{0, 1, 0, 1};
    const struct {
        const char* what;
        double mix;
        bool internalMixing;
        bool fails;
        NBVec4f expected;
        bool blended;
    } cases[] = {
        {"mix 1: the output itself", 1.0, false, false, {0, 0, 1, 1}, false},
        {"mix 0.5: half of each", 0.5, false, false, {0, 0.5f, 0.5f, 1}, true},
        {"mix 0: the input", 0.0, false, false, green, true},
        {"mix 0.5, the plug-in mixes itself", 0.5, true, false, {0, 0, 1, 1}, false},
        {"failed render at mix 1: the failed-render image", 1.0, false, true, {1, 0, 0, 1}, false},
        {"failed render at mix 0.5 is blended like any output", 0.5, false, true, {0.5f, 0.5f, 0, 1}, true},
    };
    filtertest::CPUParameters cpu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setMix(_filter, c.mix);
        // Assigning the whole map clears whatever the row before had set, so the rows do not
        // depend on their order.
        _served.plugIn->properties = {{"SupportsInternalMixing", c.internalMixing ? 1 : 0}};
        _served.plugIn->fails = c.fails;
        KWPtr<filtertest::BoxSource> box(new filtertest::BoxSource(KWRect<int>(0, 0, 8, 4), green));
        // Builds the render filter directly. createNewVantrixNode() gives none at a mix of 0, so
        // that row, where the blend yields the input alone, can be reached just this way.
        KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(_filter, QVRenderParams(), false));
        filter->setInput(box.get());
        VxAgent agent(cpu.p, true);
        NBRef<NBNode> node = agent.getNimbrel(filter.get());
        ASSERT_TRUE(node);
        // Looks for a blend node anywhere in the graph. At a mix of 1, and for a plug-in that does
        // its own mixing, the output must be passed on without one; at 0 the blend is still there.
        EXPECT_EQ(filtertest::find<NBBlend>(node.get()) != nullptr, c.blended);
        EXPECT_TRUE(_served.plugIn->lastHadInput);
        // The rectangle is given by its corners, so {3, 2, 4, 3} is the single pixel at (3, 2). It
        // lies inside the 8 by 4 box.
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), NBRect{3, 2, 4, 3});
        NBVec4f expected = c.expected;
        if (c.fails) {
            // The failed-render picture's pixel there (its text is white
            // over the red; its rows run from the top, the node's up).
            std::shared_ptr<KWBitmap> picture =
                QVExtenda_GenerateFailedRenderBitmap(_filter, 8, 4, 8, KWColorSpaceHandle());
            // Node row 2 counted from the bottom is picture row 4 - 1 - 2 = 1 counted from the
            // top. The pixel is the fourth in that row, at four bytes each, with alpha first: p[2]
            // is its green and p[3] its blue.
            const unsigned char* p = picture->getRowAddress(4 - 1 - 2) + 4 * 3;
            const float m = float(c.mix);
            // Red needs no lookup, as both the red ground and the white text hold it in full: at a
            // mix of 0.5 it is 0.5 + 0.5 * 0 = 0.5. Green and blue depend on whether the text
            // covers this pixel, so they are taken from the picture and mixed with the input's.
            expected = NBVec4f{m + (1 - m) * green.x, m * p[2] / 255.0f + (1 - m) * green.y,
                               m * p[3] / 255.0f + (1 - m) * green.z, 1.0f};
        }
        EXPECT_NEAR(px[0].x, expected.x, 1e-6f);
        EXPECT_NEAR(px[0].y, expected.y, 1e-6f);
        EXPECT_NEAR(px[0].z, expected.z, 1e-6f);
        EXPECT_NEAR(px[0].w, expected.w, 1e-6f);
        // The handler must be out of its rendering state after each pull, the failed ones
        // included. The flag changes which temporal source the filter hands out, so leaving it set
        // would affect later requests.
        EXPECT_FALSE(_filter->getParameterHandler().isRendering());
    }
}

// An image-graph plug-in's output goes through a colour clamp when the
// render's channel order holds integers (colours in [0, 1], at most alpha),
// and is handed on as it is for float orders.
TEST_F(QVFxFilterRenderTest, AnImageGraphPlugInsOutputIsClampedForIntegerChannelOrders)
{
    // The colour (1.5, -0.2, 0.5, 1) has one part above the range, one below and one inside, so
    // clamping gives (1, 0, 0.5, 1) and no other treatment would. The grey order gives the same
    // colour as the others: it is clamped here, not turned to grey.
    const struct {
        const char* what;
        KWPixelFormat::ChannelOrder order;
        bool clamped;
        NBVec4f expected;
    } cases[] = {
        {"8-bit RGBA", KWPixelFormat::kRGBA8, true, {1.0f, 0.0f, 0.5f, 1.0f}},
        {"8-bit grey", KWPixelFormat::kGray8, true, {1.0f, 0.0f, 0.5f, 1.0f}},
        {"16-bit RGBA", KWPixelFormat::kRGBA16, true, {1.0f, 0.0f, 0.5f, 1.0f}},
        {"half-float RGBA", KWPixelFormat::kRGBAHalf, false, {1.5f, -0.2f, 0.5f, 1.0f}},
        {"float RGBA", KWPixelFormat::kRGBAFloat, false, {1.5f, -0.2f, 0.5f, 1.0f}},
    };
    setMix(_filter, 1.0);
    _served.plugIn->properties.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filtertest::CPUParameters cpu;
        // The channel order is what the filter looks at to decide on the clamp, so it is set
        // before the agent is made from these parameters.
        cpu.p.pixelFormat = c.order;
        VxAgent agent(cpu.p, true);
        const NBRef<NBNode> output = NBMakeRef<NBSolidColor>(1.5f, -0.2f, 0.5f, 1.0f);
        FxImageInfo info;
        info.width = 8;
        info.height = 4;
        QVExtendaFxNimbrelImage image(info, output);
        // Calls the mixing step by itself with a ready output node, so no plug-in renders. The
        // input may be null because a mix of 1 has nothing to blend with.
        const NBRef<NBNode> result =
            _filter->nimbrelMix(agent, 1.0f, true, nullptr, &image, kCMTimeZero, KWRect<int>(0, 0, 8, 4));
        ASSERT_TRUE(result);
        if (c.clamped) {
            // Checks nodes and not just pixels. The clamp must sit directly on the plug-in's
            // output, and for float orders the very same node must come back, since an extra node
            // would cost a pass without changing the colour.
            auto* clamp = dynamic_cast<NBColorClamp*>(result.get());
            ASSERT_NE(clamp, nullptr);
            EXPECT_EQ(clamp->GetInput(0), output.get());
        } else {
            EXPECT_EQ(result.get(), output.get()) << "the output node itself";
        }
        EXPECT_EQ(filtertest::find<NBBlend>(result.get()), nullptr) << "mix 1 blends nothing";
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), result.get(), NBRect{0, 0, 1, 1});
        ASSERT_EQ(px.size(), 1u);
        EXPECT_NEAR(px[0].x, c.expected.x, 1e-6f);
        EXPECT_NEAR(px[0].y, c.expected.y, 1e-6f);
        EXPECT_NEAR(px[0].z, c.expected.z, 1e-6f);
        EXPECT_NEAR(px[0].w, c.expected.w, 1e-6f);
    }
}

// Blended below a mix of 1, the input of an image-graph plug-in that works
// in screen space is moved into film space (the agent's object-to-film
// transform) under the plug-in's output; one in local space keeps its input,
// and the raw road blends over the input it is given as it is.
TEST_F(QVFxFilterRenderTest, AScreenSpacePlugInsInputIsMovedIntoFilmSpaceBeforeItsMix)
{
    setMix(_filter, 0.5);
    KWMatrix44Tmpl<double> objectToWorld;
    objectToWorld.rightTranslate(10, -4, 0);
    filtertest::CPUParameters cpu;
    cpu.p.pixelFormat = KWPixelFormat::kRGBAFloat; // no clamp over the output
    VxAgent agent(cpu.p, true);
    // The agent is given the address of the matrix, not its value, so the matrix is declared
    // before the agent and lives longer. Its offset of (10, -4) makes it differ from the identity.
    agent.objectToWorld = &objectToWorld;
    const NBRef<NBNode> input = NBMakeRef<NBSolidColor>(0.0f, 1.0f, 0.0f, 1.0f);
    const NBRef<NBNode> output = NBMakeRef<NBSolidColor>(0.0f, 0.0f, 1.0f, 1.0f);
    FxImageInfo info;
    info.width = 8;
    info.height = 4;
    for (const bool screenSpace : {false, true}) {
        SCOPED_TRACE(screenSpace ? "screen space" : "local space");
        // One property decides between the two cases; all else is the same in both passes,
        // including the input and output nodes.
        _served.plugIn->properties = {{"TransformsFromLocalToScreenSpace", screenSpace ? 1 : 0}};
        QVExtendaFxNimbrelImage in(info, input);
        QVExtendaFxNimbrelImage out(info, output);
        const NBRef<NBNode> graph =
            _filter->nimbrelMix(agent, 0.5f, true, &in, &out, kCMTimeZero, KWRect<int>(0, 0, 8, 4));
        auto* blend = dynamic_cast<NBBlend*>(graph.get());
        ASSERT_NE(blend, nullptr);
        // Input 1 of the blend is the plug-in's output and input 0 what lies under it. The output
        // is compared as the same node in both cases, which holds because the float order puts no
        // clamp over it.
        EXPECT_EQ(blend->GetInput(1), output.get());
        if (screenSpace) {
            // The move is a transform node between the blend and the input. The plug-in has
            // already drawn its output in screen space, so an unmoved input would be mixed in at
            // another place than the output it belongs to.
            auto* moved = dynamic_cast<NBXForm*>(blend->GetInput(0));
            ASSERT_NE(moved, nullptr) << "the input in film space";
            EXPECT_EQ(moved->GetInput(0), input.get());
        } else {
            EXPECT_EQ(blend->GetInput(0), input.get());
        }
        // The raw road is called with no image and marked as failed, which spares preparing a
        // bitmap: what the plug-in gave does not matter here, just that input 0 of the blend is
        // the node passed in, for both settings of the property.
        const NBRef<NBNode> raw =
            _filter->rawMix(agent, KWRect<int>(0, 0, 8, 4), input, 0.5f, false, false, nullptr, QVRenderParams());
        auto* rawBlend = dynamic_cast<NBBlend*>(raw.get());
        ASSERT_NE(rawBlend, nullptr);
        EXPECT_EQ(rawBlend->GetInput(0), input.get()) << "the raw road's input as given";
    }
    _served.plugIn->properties.clear();
}

// Where the raw road puts a plug-in's bitmap: a pixel-independent plug-in,
// or one that follows pixel transforms fully (6), has it over the output
// pixel rectangle itself, here 5 x 3 from (10, 6); any other has it centred
// as the shared rendered output centres an image, on the origin for the
// processor: x0 = 0 - 5 / 2 = -2, y0 = 0 - 3 / 2 = -1. A failed render is
// the failed-render picture in the same place.
TEST_F(QVFxFilterRenderTest, TheRawRoadPutsThePlugInsImageWhereItsPixelPromiseSays)
{
    setMix(_filter, 1.0);
    filtertest::CPUParameters cpu;
    cpu.p.pixelFormat = KWPixelFormat::kRGBAFloat;
    VxAgent agent(cpu.p, true);
    // 5 × 3 float pixels, alpha first.
    auto image = fxtest::uniformFloatImage(5, 3, {1.0f, 0.25f, 0.5f, 0.75f});
    ASSERT_NE(image, nullptr);
    const KWRect<int> output(10, 6, 5, 3);
    // Runs from (-4, -3) to (18, 12), so it takes in both places with a margin around each: x from
    // 10 to 14 and y from 6 to 8 over the output rectangle, x from -2 to 2 and y from -1 to 1
    // centred. An image at the wrong place is then seen, not cut off.
    const NBRect wide{-4, -3, 18, 12};
    const struct {
        const char* what;
        std::map<std::string, int> properties;
        bool succeeded;
        int x0, y0;
    } cases[] = {
        {"pixel independent: over the output rectangle", {{"PixelIndependent", 1}}, true, 10, 6},
        {"full pixel transforms: over the output rectangle", {{"PixelTransformSupport", 6}}, true, 10, 6},
        {"neither: centred on the origin", {{"PixelTransformSupport", 2}}, true, -2, -1},
        {"a failed render over the output rectangle", {{"PixelIndependent", 1}}, false, 10, 6},
        {"a failed render centred on the origin", {}, false, -2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first because the rows set different properties, and a promise left from the row
        // before would move the image.
        _served.plugIn->properties.clear();
        for (const auto& [key, value] : c.properties)
            _served.plugIn->properties[key] = value;
        // No input node is passed, as a mix of 1 needs none. The sixth argument says whether the
        // render succeeded; when false the image passed along is not used and the failed-render
        // picture takes its place.
        const NBRef<NBNode> node = _filter->rawMix(agent, output, NBRef<NBNode>(), 1.0f, false, c.succeeded,
                                                   image, QVRenderParams());
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), wide);
        for (int y = wide.y0; y < wide.y1; ++y)
            for (int x = wide.x0; x < wide.x1; ++x) {
                // The pixels come row by row starting at the rectangle's lower corner, so both
                // coordinates are counted from there. For (10, 6) that is (6 + 3) * 22 + (10 + 4)
                // = 212.
                const NBVec4f& p = px[std::size_t((y - wide.y0) * wide.Width() + (x - wide.x0))];
                const bool inside = x >= c.x0 && x < c.x0 + 5 && y >= c.y0 && y < c.y0 + 3;
                // Alpha is checked over the whole area, zero outside and one inside, which fixes
                // position and size at once: a shift by one pixel fails on two sides.
                ASSERT_NEAR(p.w, inside ? 1.0f : 0.0f, 1e-6) << x << ", " << y;
                // The colours are compared for successful renders alone. The failed-render picture
                // has its own colours, so for it the covered area is what counts.
                if (inside && c.succeeded) {
                    ASSERT_NEAR(p.x, 0.25f, 1e-6) << x << ", " << y;
                    ASSERT_NEAR(p.y, 0.5f, 1e-6) << x << ", " << y;
                    ASSERT_NEAR(p.z, 0.75f, 1e-6) << x << ", " << y;
                }
            }
    }
    _served.plugIn->properties.clear();
}

// On the graphics renderer the same bitmap lands over the output rectangle
// with either promise, and without one centred on the agent's transformed
// origin: (10.5, 4) gives x0 = floor(10.5) - 5 / 2 = 8, y0 = 4 - 3 / 2 = 3.
TEST_F(QVFxFilterRenderTest, OnTheGraphicsRendererTheRawRoadCentresOnTheTransformedOriginWithoutAPromise)
{
    // The context comes first and must be current on this thread before any renderer, node or
    // pixel read is made. Failing with the reason tells a machine without OpenGL apart from a
    // wrong picture.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    {
        // The block ends before the context is cleared below, so the renderer, the agent and the
        // nodes made in it are destroyed while their context is still current.
        setMix(_filter, 1.0);
        filtertest::CPUParameters gpu;
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gpu.renderer = gl;
        // The renderer is set in two places: in the helper, which owns it, and in the render
        // parameters, from which the agent learns that it draws on the graphics renderer.
        gpu.p.setNimbrelRenderer(gl.get());
        gpu.p.pixelFormat = KWPixelFormat::kRGBAFloat;
        // Written row by row, with the translation in the last column: 10.5 across and 4 up. The
        // half pixel is there to show the rounding, as floor(10.5) is 10 and 10 - 5/2 gives 8.
        const KWMatrix44Tmpl<double> pixel(1, 0, 0, 10.5, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
        VxAgent agent(gpu.p, &pixel, true);
        // 5 × 3 float pixels, alpha first.
        auto image = fxtest::uniformFloatImage(5, 3, {1.0f, 0.25f, 0.5f, 0.75f});
        ASSERT_NE(image, nullptr);
        const KWRect<int> output(2, 1, 5, 3);
        // Large enough for both places, (2, 1) and (8, 3), each 5 by 3. It begins at (0, 0), so
        // the index into the pixels below needs no offset.
        const NBRect wide{0, 0, 16, 8};
        const struct {
            const char* what;
            const char* property;
            int value;
            int x0, y0;
        } cases[] = {
            {"pixel independent", "PixelIndependent", 1, 2, 1},
            {"full pixel transforms", "PixelTransformSupport", 6, 2, 1},
            {"neither", "PixelTransformSupport", 2, 8, 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            _served.plugIn->properties = {{c.property, double(c.value)}};
            const NBRef<NBNode> node =
                _filter->rawMix(agent, output, NBRef<NBNode>(), 1.0f, false, true, image, QVRenderParams());
            ASSERT_TRUE(node);
            const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), wide);
            for (int y = wide.y0; y < wide.y1; ++y)
                for (int x = wide.x0; x < wide.x1; ++x) {
                    const NBVec4f& p = px[std::size_t(y * wide.Width() + x)];
                    const bool inside = x >= c.x0 && x < c.x0 + 5 && y >= c.y0 && y < c.y0 + 3;
                    // The tolerances are wider than on the processor, where the same comparison
                    // uses 1e-6, since graphics hardware does not promise the same rounding.
                    ASSERT_NEAR(p.w, inside ? 1.0f : 0.0f, 1e-3) << x << ", " << y;
                    if (inside) {
                        ASSERT_NEAR(p.x, 0.25f, 2e-3) << x << ", " << y;
                        ASSERT_NEAR(p.z, 0.75f, 2e-3) << x << ", " << y;
                    }
                }
        }
        _served.plugIn->properties.clear();
    }
    Rasterine::Context::clearCurrent();
}

// A mix of 0.25 gives 0.75 of the green input and 0.25 of the blue output. With unequal shares a
// blend that swapped its two inputs would fail, which at 0.5 it would not.
TEST_F(QVFxFilterRenderTest, PullOnTheGraphicsRendererMixesAsOnTheProcessor)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    setMix(_filter, 0.25);
    _served.plugIn->properties.clear();
    filtertest::CPUParameters gpu;
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gpu.renderer = gl;
    gpu.p.setNimbrelRenderer(gl.get());
    KWPtr<filtertest::BoxSource> box(
        new filtertest::BoxSource(KWRect<int>(0, 0, 8, 4), NBVec4f{0, 1, 0, 1}));
    KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(_filter, QVRenderParams(), false));
    filter->setInput(box.get());
    {
        // The agent and the node live in this inner block, so both are released while the context
        // is still current. All 32 pixels of the box are checked, as every one of them holds the
        // same colour.
        VxAgent agent(gpu.p, true);
        NBRef<NBNode> node = agent.getNimbrel(filter.get());
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), NBRect{0, 0, 8, 4});
        for (const NBVec4f& p : px) {
            ASSERT_NEAR(p.x, 0.0f, 1e-3f);
            ASSERT_NEAR(p.y, 0.75f, 1e-3f);
            ASSERT_NEAR(p.z, 0.25f, 1e-3f);
            ASSERT_NEAR(p.w, 1.0f, 1e-3f);
        }
    }
    Rasterine::Context::clearCurrent();
}

// The 8 by 4 input grows by 4 to an output of 12 by 8. The plug-in works in coordinates centred on
// the origin, and the result must land around the box at its own place, from (-2, -2).
TEST_F(QVFxFilterRenderTest, PullDrawsTheGrownOutputAroundTheInput)
{
    setMix(_filter, 1.0);
    _served.plugIn->grow = 4;
    filtertest::CPUParameters cpu;
    KWPtr<filtertest::BoxSource> box(
        new filtertest::BoxSource(KWRect<int>(0, 0, 8, 4), NBVec4f{0, 1, 0, 1}));
    KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(_filter, QVRenderParams(), false));
    filter->setInput(box.get());
    VxAgent agent(cpu.p, true);
    NBRef<NBNode> node = agent.getNimbrel(filter.get());
    // What the plug-in was handed is recorded during its render, so these are read after the pull
    // above. Centred, the input begins at (-8/2, -4/2) = (-4, -2) and the output at (-12/2, -8/2)
    // = (-6, -4).
    const KWRect<int>& in = _served.plugIn->lastInputPixels;
    const KWRect<int>& out = _served.plugIn->lastOutputPixels;
    // The filter sits on a layer and its plug-in follows no pixel
    // transform: it is handed its input centred on the origin, and its
    // output is moved back around the input (-2, -2, 12, 8) below.
    EXPECT_EQ(std::vector<int>({in.x, in.y, in.width, in.height}), std::vector<int>({-4, -2, 8, 4}));
    EXPECT_EQ(std::vector<int>({out.x, out.y, out.width, out.height}), std::vector<int>({-6, -4, 12, 8}));
    // Two neighbouring pixels of the row y = -2: x = -3 is just outside the output, x = -2 is its
    // corner. Moving the output back adds (4, 2), which takes its corner from (-6, -4) to (-2,
    // -2).
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), NBRect{-3, -2, -1, -1});
    EXPECT_EQ(px[0].w, 0.0f) << "outside the output";
    EXPECT_EQ(px[1].z, 1.0f) << "the output's corner, outside the input";
}

/// Pulls the render filter over a small box on a thread of its own.
std::thread pullOnAThread(QVFxFilter* effect)
{
    // All render objects are made on the new thread, so two such pulls share nothing but the
    // effect and its plug-in. The caller must join the thread before the effect goes away; a
    // std::thread destroyed while joinable ends the program.
    return std::thread([effect] {
        filtertest::CPUParameters cpu;
        KWPtr<filtertest::BoxSource> box(
            new filtertest::BoxSource(KWRect<int>(0, 0, 8, 4), NBVec4f{0, 1, 0, 1}));
        KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(effect, QVRenderParams(), false));
        filter->setInput(box.get());
        VxAgent agent(cpu.p, true);
        EXPECT_TRUE(agent.getNimbrel(filter.get()));
    });
}

/// Waits, without a clock, until `done` answers true.
template <class Done>
void waitUntil(Done done)
{
    // There is no time limit, so a condition passed in has to become true when the tested code is
    // wrong as well. The tests below therefore wait for the right state or the wrong one, and
    // check afterwards which it was.
    while (!done())
        std::this_thread::yield();
}

// Two pulls of a plug-in that is not thread-safe must pass through it one after the other. The
// test forces the overlap instead of hoping for it, so it does not depend on how fast either
// thread runs.
TEST_F(QVFxFilterRenderTest, PlugInsThatAreNotThreadSafeRenderOneAtATime)
{
    setMix(_filter, 1.0);
    TestRenderPlugIn& plugIn = *_served.plugIn;
    // The first render is held inside the plug-in; the second is let go
    // only once it waits at the render lock (or has entered the plug-in too).
    plugIn.hold();
    std::thread a = pullOnAThread(_filter);
    // The second thread starts only once the first is known to be inside the plug-in; started
    // together, either could take the lock first.
    plugIn.waitUntilEntered(1);
    std::thread b = pullOnAThread(_filter);
    waitUntil([&] { return QVFxFilter::serialRenderLock().waiting() == 1 || plugIn.entered() == 2; });
    // EXPECT and not ASSERT: returning here would leave the first render held in the plug-in and
    // destroy two threads that were not joined.
    EXPECT_EQ(plugIn.entered(), 1) << "the second render entered while the first was inside";
    plugIn.letGo();
    a.join();
    b.join();
    EXPECT_EQ(plugIn.renders.load(), 2);
    EXPECT_EQ(plugIn.maxConcurrent.load(), 1);
}

// Destroying a scene's plug-ins has to respect the same lock as rendering. The object may be
// released just after the render using it has come out, and the filter must then no longer hold
// it.
TEST_F(QVFxFilterRenderTest, ClosingADocumentReleasesANotThreadSafePlugInOnlyOnceItsRenderIsOut)
{
    setMix(_filter, 1.0);
    TestRenderPlugIn& plugIn = *_served.plugIn;
    // The serial lock matters for plug-ins that are not thread-safe, so the test first makes sure
    // that it has one.
    ASSERT_FALSE(_filter->canRenderThreadSafely());
    plugIn.hold();
    std::thread render = pullOnAThread(_filter);
    plugIn.waitUntilEntered(1);
    // The document closes while the render is inside the plug-in: the
    // release waits at the render lock (it would otherwise free the object
    // at once).
    std::thread close([this] { _scene->destroyAllPlugins(); });
    // Ends in either outcome: the release is waiting at the lock, or it went ahead and destroyed
    // the object. The check that follows tells them apart.
    waitUntil([&] { return QVFxFilter::serialRenderLock().waiting() == 1 || plugIn.objectsDestroyed.load() > 0; });
    EXPECT_EQ(plugIn.objectsDestroyed.load(), 0) << "released under its render";
    plugIn.letGo();
    render.join();
    close.join();
    EXPECT_EQ(plugIn.objectsDestroyed.load(), 1);
    // The plug-in itself counts releases that happen during a render, which also covers the
    // stretch between letting the render go and the two joins.
    EXPECT_EQ(plugIn.destroyedWhileRendering.load(), 0);
    EXPECT_EQ(_filter->getPlugInObject(), nullptr);
    EXPECT_EQ(plugIn.renders.load(), 1);
}

// Each of two effects pulls the other from inside its own render, on two threads. With one lock
// per effect each thread could hold its own and wait for the other's; the test passes when both
// pulls come to an end.
TEST_F(QVFxFilterRenderTest, AGeneratorAndAFilterThatCannotRenderThreadSafelyPullingEachOtherOnTwoThreadsBothFinish)
{
    setMix(_filter, 1.0);
    TestRenderPlugIn& plugIn = *_served.plugIn;
    // A generator of the same plug-in, 8 x 4 pixels.
    QVFxGenerator generator{nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false};
    generator.initializeGeneratorBounds(8.0f, 4.0f, 1.0f);
    ASSERT_FALSE(_filter->canRenderThreadSafely());
    ASSERT_FALSE(generator.canRenderThreadSafely());
    // Both pulls run on the calling thread. That lets the callback nest one inside a render in
    // progress, and they return whether a node was made, so that the results can be counted.
    const auto pullFilter = [this] {
        filtertest::CPUParameters cpu;
        KWPtr<filtertest::BoxSource> box(
            new filtertest::BoxSource(KWRect<int>(0, 0, 8, 4), NBVec4f{0, 1, 0, 1}));
        KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(_filter, QVRenderParams(), false));
        filter->setInput(box.get());
        VxAgent agent(cpu.p, true);
        return bool(agent.getNimbrel(filter.get()));
    };
    const auto pullGenerator = [&generator] {
        filtertest::CPUParameters cpu;
        KWPtr<QVVxFxGenerator> source(new QVVxFxGenerator(&generator, QVRenderParams(), false));
        VxAgent agent(cpu.p, true);
        return bool(agent.getNimbrel(source.get()));
    };
    // Each thread's first render, inside the plug-in, waits until the other
    // thread's first render is inside the plug-in too or waits at the serial
    // render lock, then pulls the other effect: the generator's pulls the
    // filter, the filter's the generator. Renders nested in them pull
    // nothing more.
    std::atomic<bool> generatorIn{false};
    std::atomic<bool> filterIn{false};
    std::atomic<int> pulled{0};
    // Called by the plug-in in the middle of a render, on the rendering thread. It holds
    // references to this test's locals, so no render may run once the test body has ended; the
    // join below sees to that.
    plugIn.duringRender = [&](const QVEffectPlugInRender& request) {
        // One flag for each thread: the first render on a thread crosses over to the other effect
        // and the render nested in it returns at once. Without it the two effects would pull each
        // other without end.
        static thread_local bool crossed = false;
        if (crossed)
            return;
        crossed = true;
        const bool isGenerator = request.instance == &generator;
        (isGenerator ? generatorIn : filterIn) = true;
        const std::atomic<bool>& other = isGenerator ? filterIn : generatorIn;
        // Waiting for the other thread to be inside, or at the lock, makes sure that both renders
        // are under way before either crosses. If the first simply ran through, the dangerous
        // order would not occur.
        waitUntil([&] { return other.load() || QVFxFilter::serialRenderLock().waiting() > 0; });
        if (isGenerator ? pullFilter() : pullGenerator())
            ++pulled;
    };
    std::atomic<int> drawn{0};
    std::promise<void> finished;
    std::future<void> bothFinished = finished.get_future();
    // The two renders are joined on a thread of their own because a join cannot be given a time
    // limit. The test thread waits on the future instead, which can.
    std::thread renders([&] {
        std::thread a([&] { drawn += pullGenerator(); });
        std::thread b([&] { drawn += pullFilter(); });
        a.join();
        b.join();
        finished.set_value();
    });
    // A watchdog only: two renders that wait for each other never finish,
    // and the test fails instead of hanging.
    if (bothFinished.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the generator's and the filter's renders wait for each other";
        std::fflush(stdout);
        std::fflush(stderr);
        // Threads that wait for each other cannot be joined, and leaving the test with them
        // running would not end well either. _Exit stops the process without destructors or
        // flushing, hence the two flushes before it.
        std::_Exit(1);
    }
    renders.join();
    EXPECT_EQ(drawn.load(), 2);
    EXPECT_EQ(pulled.load(), 2) << "each render pulled the other effect";
    // Two outer renders and one nested in each. More would mean that a nested render crossed over
    // again, fewer that a pull did not reach the plug-in.
    EXPECT_EQ(plugIn.renders.load(), 4);
    EXPECT_TRUE(generatorIn.load() && filterIn.load());
}

TEST_F(QVFxFilterRenderTest, AnInstanceLockIsTakenAgainByTheThreadHoldingIt)
{
    // Recursive: a render nested in another of the same instance on its
    // thread takes it again; another thread waits.
    std::unique_lock<QVExtendaRenderLock> held(_filter->getInstanceLock());
    std::atomic<bool> locked{false};
    // The other thread uses try_lock(), which answers at once. A plain lock() would wait for this
    // thread, which in turn waits in join().
    std::thread other([&] { locked = _filter->getInstanceLock().try_lock(); });
    other.join();
    EXPECT_FALSE(locked.load());
    ASSERT_TRUE(_filter->getInstanceLock().try_lock()) << "the holding thread takes it again";
    // Gives back the second hold. The first is released by the unique_lock at the end of the test,
    // so each hold has its own release.
    _filter->getInstanceLock().unlock();
}

TEST_F(QVFxFilterRenderTest, EveryPlugInFilterKindRendersThroughItsPlugIn)
{
    // Plug-ins for the keyer's UUID and for a legacy filter's replacement.
    auto keyer = std::make_shared<plexa::test::TestRenderPlugIn>(fxtest::kKeyerUUID, "TestKeyer");
    auto blur = std::make_shared<plexa::test::TestRenderPlugIn>("0B8E3C3A-0000-4000-8000-0000000B1E42", "KOLCircleBlur");
    keyer->color[0] = 1.0f;
    keyer->color[2] = 0.0f;
    blur->color[1] = 1.0f;
    blur->color[2] = 0.0f;
    QVDefaultEffectPlugInManager::shared().addPlugIn(keyer);
    QVDefaultEffectPlugInManager::shared().addPlugIn(blur);
    const struct {
        const char* what;
        QVFxFilter* filter;
        NBVec4f expected;
    } cases[] = {
        {"real-time keyer", new QVPrimatteRT(nullptr, KWString("ignored"), 0), {1, 0, 0, 1}},
        {"legacy replacement", new QVCrystineReplacementEffect(nullptr, KWString("CICentralBlur"), 0, 0), {0, 1, 0, 1}},
        {"system image filter", new QVCIPluginEffect(nullptr, KWString(TestRenderPlugInScope::kUUID), 0), {0, 0, 1, 1}},
    };
    filtertest::CPUParameters cpu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table creates the effects with new, and the layer takes each over here. They are
        // given an extent next, since a render filter is made for active effects alone.
        _layer->addEffect(c.filter, nullptr);
        c.filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        ASSERT_FALSE(c.filter->isPluginMissing(nullptr));
        KWPtr<QVVxFilter> made = c.filter->createNewVantrixNode(QVRenderParams());
        ASSERT_TRUE(made);
        // The input is mid grey, which is none of the expected colours, so an effect that passed
        // its input through would fail in each row.
        KWPtr<filtertest::BoxSource> box(
            new filtertest::BoxSource(KWRect<int>(0, 0, 4, 4), NBVec4f{0.5f, 0.5f, 0.5f, 1}));
        made->setInput(box.get());
        VxAgent agent(cpu.p, true);
        NBRef<NBNode> node = agent.getNimbrel(made.get());
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), NBRect{1, 1, 2, 2});
        EXPECT_EQ(px[0].x, c.expected.x);
        EXPECT_EQ(px[0].y, c.expected.y);
        EXPECT_EQ(px[0].z, c.expected.z);
        EXPECT_EQ(px[0].w, c.expected.w);
    }
}

// Points of a system image filter are given to the plug-in relative to the filter's bounds. For
// bounds of 200 by 100 around the origin, (50, 25) becomes 50/200 + 0.5 = 0.75 and 25/100 + 0.5 =
// 0.75.
TEST_F(QVFxFilterRenderTest, SystemImageFilterPointsAreRelativeToTheFiltersBounds)
{
    auto* effect = new QVCIPluginEffect(nullptr, KWString(TestRenderPlugInScope::kUUID), 0);
    _layer->addEffect(effect, nullptr);
    effect->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
    FxBoundsNode input;
    input.bounds = KWRect<double>(-100, -50, 200, 100);
    effect->setInput(&input);
    QVExtendaParameterHandler& handler = effect->getParameterHandler();
    auto* center = dynamic_cast<QVChannel2D*>(handler.parameterChannel(plexa::test::TestRenderPlugIn::kCenterID));
    ASSERT_NE(center, nullptr);
    center->setValue(kCMTimeZero, 50, 25);
    double x = 0, y = 0;
    ASSERT_TRUE(handler.getXValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, kCMTimeZero));
    EXPECT_DOUBLE_EQ(x, 0.75);
    EXPECT_DOUBLE_EQ(y, 0.75);
    // Grown by the plug-in, the filter's bounds are what the points are relative to.
    _served.plugIn->grow = 50;
    ASSERT_TRUE(handler.getXValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, kCMTimeZero));
    EXPECT_DOUBLE_EQ(x, 50.0 / 250 + 0.5);
    EXPECT_DOUBLE_EQ(y, 25.0 / 150 + 0.5);
}

// The same reading for a generator, whose bounds are its own 200 by 100. Unequal sides matter: a
// division by the wrong one would show in the corner row, where 100/200 + 0.5 = 1 and -50/100 +
// 0.5 = 0.
TEST_F(QVFxFilterRenderTest, PointParametersReachThePlugInRelativeToTheBounds)
{
    auto owned = std::make_unique<QVCIPluginGenerator>(nullptr, KWString(TestRenderPlugInScope::kUUID), 0);
    QVCIPluginGenerator* generator = owned.get();
    generator->initializeGeneratorBounds(200.0f, 100.0f, 1.0f);
    QVExtendaParameterHandler& handler = generator->getParameterHandler();
    auto* center = dynamic_cast<QVChannel2D*>(handler.parameterChannel(plexa::test::TestRenderPlugIn::kCenterID));
    ASSERT_NE(center, nullptr);
    auto* flip = dynamic_cast<QVChannel*>(handler.hostChannel(QVExtendaParameterHandler::kFlipID));
    QVChannel* absolute = handler.absolutePointsChannel();
    ASSERT_NE(flip, nullptr);
    ASSERT_NE(absolute, nullptr);
    // In the second row the flip turns 0 into 1 - 0 = 1 before the division, so the centre comes
    // out as 1/100 + 0.5 = 0.51 and not as 0.5.
    const struct {
        const char* what;
        bool flip;
        bool absolute;
        double x, y, expectedX, expectedY;
    } cases[] = {
        {"centre, absolute", false, true, 0, 0, 0.5, 0.5},
        {"centre, absolute, flipped", true, true, 0, 0, 0.5, 1.0 / 100 + 0.5},
        {"corner of 200 × 100", false, true, 100, -50, 1.0, 0.0},
        {"as stored", false, false, 0.25, 0.75, 0.25, 0.75},
        {"as stored, flipped", true, false, 0.25, 0.75, 0.25, 0.25},
    };
    for (const auto& c : cases) {
        flip->setValue(kCMTimeZero, c.flip ? 1 : 0);
        absolute->setValue(kCMTimeZero, c.absolute ? 1 : 0);
        center->setValue(kCMTimeZero, c.x, c.y);
        double x = -1, y = -1;
        EXPECT_TRUE(handler.getXValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, CMTimeMake(5, 25)))
            << c.what;
        EXPECT_DOUBLE_EQ(x, c.expectedX) << c.what;
        EXPECT_DOUBLE_EQ(y, c.expectedY) << c.what;
    }
    double x = -1, y = -1;
    // A failed read sets both outputs to zero instead of leaving them alone; they hold -1
    // beforehand so that the difference can be seen.
    EXPECT_FALSE(handler.getXValue(&x, &y, 77, kCMTimeZero)) << "no such parameter";
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    // The flip is read at time zero only.
    flip->setValue(kCMTimeZero, 0);
    absolute->setValue(kCMTimeZero, 0);
    // The flip is off at time zero and on at ten seconds. Reading the point at ten seconds gives
    // 0.75 and not 1 - 0.75 = 0.25, so the flip's value at that later time was not used.
    flip->addKeypointAt(kCMTimeZero);
    flip->setValue(CMTimeMake(10, 1), 1);
    center->setValue(CMTimeMake(10, 1), 0.25, 0.75);
    EXPECT_TRUE(handler.getXValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, CMTimeMake(10, 1)));
    EXPECT_DOUBLE_EQ(y, 0.75);
}

// Setting a point must undo exactly what reading it does. For 200 by 100, x = 0.75 is stored as
// (0.75 - 0.5) * 200 = 50 and y = 0.25 as (0.25 - 0.5) * 100 = -25; with the flip on, y is then
// stored as 1 - (-25) = 26.
TEST_F(QVFxFilterRenderTest, APointSetIsThePointReadBack)
{
    auto owned = std::make_unique<QVCIPluginGenerator>(nullptr, KWString(TestRenderPlugInScope::kUUID), 0);
    QVCIPluginGenerator* generator = owned.get();
    generator->initializeGeneratorBounds(200.0f, 100.0f, 1.0f);
    QVExtendaParameterHandler& handler = generator->getParameterHandler();
    auto* center = dynamic_cast<QVChannel2D*>(handler.parameterChannel(plexa::test::TestRenderPlugIn::kCenterID));
    auto* flip = dynamic_cast<QVChannel*>(handler.hostChannel(QVExtendaParameterHandler::kFlipID));
    QVChannel* absolute = handler.absolutePointsChannel();
    ASSERT_NE(center, nullptr);
    ASSERT_NE(flip, nullptr);
    ASSERT_NE(absolute, nullptr);
    const struct {
        bool flip, absolute;
        double x, y, storedX, storedY;
    } cases[] = {
        {false, true, 0.75, 0.25, 50, -25},
        {true, true, 0.75, 0.25, 50, 26},
        {false, false, 0.75, 0.25, 0.75, 0.25},
        {true, false, 0.75, 0.25, 0.75, 0.75},
        {false, true, 0.5, 0.5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flip) + std::to_string(c.absolute) + " " + std::to_string(c.x));
        flip->setValue(kCMTimeZero, c.flip ? 1 : 0);
        absolute->setValue(kCMTimeZero, c.absolute ? 1 : 0);
        EXPECT_TRUE(handler.setXYValue(c.x, c.y, plexa::test::TestRenderPlugIn::kCenterID, FxTime{0.0}));
        double sx = 0, sy = 0;
        // The stored value is checked as well as the point read back. A round trip alone would
        // also succeed if setting and getting shared the same mistake, and the stored value is
        // what goes into the project.
        center->getValue(kCMTimeZero, sx, sy);
        EXPECT_DOUBLE_EQ(sx, c.storedX);
        EXPECT_DOUBLE_EQ(sy, c.storedY);
        double x = -1, y = -1;
        ASSERT_TRUE(handler.getXYValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, FxTime{0.0}));
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
    EXPECT_FALSE(handler.setXYValue(0.5, 0.5, 77, FxTime{0.0})) << "no such parameter";
}

TEST_F(QVFxFilterRenderTest, PointsOfAFilterWithoutInputStayAsStored)
{
    auto* effect = new QVCIPluginEffect(nullptr, KWString(TestRenderPlugInScope::kUUID), 0);
    _layer->addEffect(effect, nullptr);
    QVExtendaParameterHandler& handler = effect->getParameterHandler();
    // Makes sure that absolute points are on. Otherwise the point would stay as stored merely
    // because no conversion was asked for, and the test would say nothing about the lack of
    // bounds.
    ASSERT_TRUE(handler.useAbsolutePoints());
    auto* center = dynamic_cast<QVChannel2D*>(handler.parameterChannel(plexa::test::TestRenderPlugIn::kCenterID));
    ASSERT_NE(center, nullptr);
    // No input: bounds (0, 0, -1, -1), nothing to divide by.
    EXPECT_TRUE(handler.setXYValue(0.75, 0.25, plexa::test::TestRenderPlugIn::kCenterID, FxTime{0.0}));
    double sx = 0, sy = 0;
    center->getValue(kCMTimeZero, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 0.75);
    EXPECT_DOUBLE_EQ(sy, 0.25);
    double x = -1, y = -1;
    ASSERT_TRUE(handler.getXYValue(&x, &y, plexa::test::TestRenderPlugIn::kCenterID, FxTime{0.0}));
    EXPECT_DOUBLE_EQ(x, 0.75);
    EXPECT_DOUBLE_EQ(y, 0.25);
}

} // namespace
