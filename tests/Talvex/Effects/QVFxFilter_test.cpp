// Plug-in filters: the golden channel tables of the built-in filter kinds,
// and filters written to a project, read back and written again, with and
// without their plug-ins.

#include "EffectTestKit.h"
#include "../CompositorObject/GeneratorTestKit.h"

#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVCIPluginEffect.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>
#include <Talvex/Effects/QVPrimatteRT.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>

namespace {

class QVFxFilterTest : public fxtest::EffectTest {
protected:
    QVEffect* make(const char* factory, const char* name)
    {
        QVEffect* effect = _app.createEffect(fxtest::classOf(factory), KWString(name), 0);
        EXPECT_NE(effect, nullptr) << factory;
        return effect;
    }
};

TEST_F(QVFxFilterTest, GoldenChannelTablesOfTheFilterKinds)
{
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
        ASSERT_FALSE(expected.empty()) << c.section;
        gentest::expectSameTable(expected, gentest::channelTable(*effect->getRootChannel()), c.section);
        auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
        std::unique_ptr<QVEffect> copy(factory->createEffectCopy(effect.get(), 0));
        ASSERT_NE(copy, nullptr);
        gentest::expectSameTable(expected, gentest::channelTable(*copy->getRootChannel()),
                                 std::string(c.section) + " (copy)");
    }
    auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVCrystineReplacementEffect_Factory")));
    ASSERT_NE(replacements, nullptr);
    std::unique_ptr<QVEffect> replacement(replacements->createEffect(KWString("CICentralBlur"), 0, 0));
    gentest::expectSameTable(fxtest::effectSection("QVCrystineReplacementEffect"),
                             gentest::channelTable(*replacement->getRootChannel()), "QVCrystineReplacementEffect");
}

TEST_F(QVFxFilterTest, ThePlugInsParametersComeBeforeTheHostsAndAreNotMadeAgainOnCopy)
{
    addPlugIn("55555555-0000-0000-0000-000000000001", "KOLEdges", "3");
    std::unique_ptr<QVEffect> effect(make("QVCIPluginEffect_Factory", "55555555-0000-0000-0000-000000000001"));
    auto* filter = dynamic_cast<QVFxFilter*>(effect.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(fxtest::childIDs(*effect->getRootChannel()),
              (std::vector<std::uint32_t>{1, 10001, 10002, 10003, 10004}));
    EXPECT_EQ(filter->getPluginVersionAtCreation(), 0) << "made at version 0, whatever the plug-in says";
    EXPECT_FALSE(filter->isPluginMissing(nullptr));

    dynamic_cast<QVChannel*>(effect->getRootChannel()->getChildWithID(1))->setValue(kCMTimeZero, 0.75);
    auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
    std::unique_ptr<QVEffect> copy(factory->createEffectCopy(effect.get(), kQVCopyNewID));
    EXPECT_EQ(fxtest::childIDs(*copy->getRootChannel()), fxtest::childIDs(*effect->getRootChannel()));
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(copy->getRootChannel()->getChildWithID(1))->getValueAsDouble(kCMTimeZero),
                     0.75);
    auto* copied = dynamic_cast<QVFxFilter*>(copy.get());
    EXPECT_EQ(copied->getParameterHandler().absolutePointsChannel(), copy->getRootChannel()->getChildWithID(10004))
        << "the copy's handler finds its own host channels";
}

TEST_F(QVFxFilterTest, TheKeyerIsBoundToItsPlugInWhateverItIsCalled)
{
    addPlugIn(fxtest::kKeyerUUID, "KOLKeyer", "9");
    addPlugIn("66666666-0000-0000-0000-000000000001", "KOLOther");
    for (const char* name : {"", "CICentralBlur", "66666666-0000-0000-0000-000000000001"}) {
        std::unique_ptr<QVEffect> keyer(make("QVPrimatteRT_Factory", name));
        auto* filter = dynamic_cast<QVPrimatteRT*>(keyer.get());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(keyer->getName().toUTF8(), fxtest::kKeyerUUID) << name;
        ASSERT_NE(filter->getPlugIn(), nullptr) << name;
        EXPECT_EQ(filter->getPlugIn()->className(), "KOLKeyer") << name;
        EXPECT_EQ(filter->getPluginVersionAtCreation(), 0) << name;
        EXPECT_FALSE(filter->getUsesDynamicParams()) << name;
        EXPECT_EQ(fxtest::childIDs(*keyer->getRootChannel()), (std::vector<std::uint32_t>{1, 10001, 10002, 10003}))
            << name;
    }
}

TEST_F(QVFxFilterTest, AbsolutePointsDivideByTheBoundsAndAreReadAtTimeZero)
{
    std::unique_ptr<QVEffect> effect(make("QVCIPluginEffect_Factory", "Anything"));
    auto* filter = dynamic_cast<QVFxFilter*>(effect.get());
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    QVChannel* absolute = handler.absolutePointsChannel();
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(absolute->getFlags(), 0x100410020u);
    EXPECT_TRUE(handler.useAbsolutePoints()) << "on for a new filter";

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
        double x = c.x;
        double y = c.y;
        handler.pointForPlugIn(x, y, kCMTimeZero, 100, 100);
        EXPECT_DOUBLE_EQ(x, c.expectedX) << c.what;
        EXPECT_DOUBLE_EQ(y, c.expectedY) << c.what;
    }

    // Animated off after time zero: still on, at every frame.
    absolute->setValue(kCMTimeZero, 1);
    absolute->addKeypointAt(kCMTimeZero);
    absolute->setValue(CMTimeMake(10, 1), 0);
    ASSERT_TRUE(absolute->isAnimated());
    EXPECT_TRUE(handler.useAbsolutePoints());
}

// --- Project files -------------------------------------------------------------------------------

TEST_F(QVFxFilterTest, KeyerReplacementAndSystemFilterAreWrittenBackWithTheSameBytes)
{
    addPlugIn(fxtest::kKeyerUUID, "KOLKeyer");
    addPlugIn("77777777-0000-0000-0000-000000000001", "KOLCircleBlur");
    addPlugIn("77777777-0000-0000-0000-000000000002", "KOLEdges");
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);

    QVEffect* keyer = make("QVPrimatteRT_Factory", "Key");
    keyer->setName(KWString("Key"));
    auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVCrystineReplacementEffect_Factory")));
    QVEffect* blur = replacements->createOldEffect(KWString("CICentralBlur"), 0, 0);
    QVEffect* edges = make("QVCIPluginEffect_Factory", "KOLEdges");
    for (QVEffect* effect : {keyer, blur, edges})
        layer->insertEffectBefore(effect, nullptr);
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
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

TEST_F(QVFxFilterTest, AFilterWhosePlugInIsMissingIsSavedAsItWasRead)
{
    addPlugIn("88888888-0000-0000-0000-000000000001", "KOLGone");
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);
    QVEffect* gone = make("QVCIPluginEffect_Factory", "KOLGone");
    layer->addEffect(gone, nullptr);
    dynamic_cast<QVChannel*>(gone->getRootChannel()->getChildWithID(1))->setValue(kCMTimeZero, 0.625);
    const std::string first = save(document);

    QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
    QVDocument& copy = read(first);
    QVSceneNode* readLayer = copy.getScene()->getNode(layer->getInstanceID());
    ASSERT_NE(readLayer, nullptr);
    ASSERT_EQ(readLayer->getEffects().size(), 1u);
    QVEffect* read = readLayer->getEffects().front();
    KWString name;
    EXPECT_TRUE(read->isPluginMissing(&name));
    EXPECT_EQ(name.toUTF8(), "88888888-0000-0000-0000-000000000001");
    auto* amount = dynamic_cast<QVChannel*>(read->getRootChannel()->getChildWithID(1));
    ASSERT_NE(amount, nullptr) << "the plug-in's parameter is kept";
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(kCMTimeZero), 0.625);
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

} // namespace
