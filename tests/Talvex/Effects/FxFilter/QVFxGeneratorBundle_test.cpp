// A generator from an effects bundle: made in a scene with its parameters,
// saved and read back bound to its plug-in. The saved project is the fixture
// the checkerboard renders of plexa render read
// (tests/data/Talvex/Effects/checker-generator.plxn: PLEXA_DUMP_GENERATOR_PROJECT=path
// writes it afresh).

#include "../EffectTestKit.h"

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <extenda/ADNAddonry.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelUint32.h>

#include <cstdlib>
#include <fstream>

namespace generatorbundletest {

constexpr const char* kCheckerUUID = "6E1D4C2B-8A3F-4B5E-9C70-2D8F1A6B3E45";

class GeneratorBundleTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    }
    void TearDown() override { ADNAddonry::sharedAddonry().reset(); }
};

TEST_F(GeneratorBundleTest, ACheckerGeneratorIsSavedAndReadBackWithItsPlugIn)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneSettings& settings = scene.getSettings();
    settings.width = 64;
    settings.height = 48;
    settings.duration = 2;
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(generator->getPlugInObject(), nullptr);
    ASSERT_TRUE(QVFxGenerator::isBundleGenerator(*generator->getPlugIn()));
    scene.addRootNodeBefore(generator, nullptr);
    generator->setTimeExtent(KWTimeRange(kCMTimeZero, settings.getTimeForFrame(settings.duration)));
    generator->getWidthChannel().setInitialValue(64);
    generator->getHeightChannel().setInitialValue(48);
    auto* size = dynamic_cast<QVChannel*>(generator->getParameterHandler().channelWithID(1));
    ASSERT_NE(size, nullptr);
    size->setValue(kCMTimeZero, 8.0);

    const std::string saved = save(document);
    if (const char* dump = std::getenv("PLEXA_DUMP_GENERATOR_PROJECT"))
        std::ofstream(dump) << saved;
    ASSERT_NE(saved.find(kCheckerUUID), std::string::npos) << fxtest::nodesPart(saved);

    QVDocument& copy = read(saved);
    QVFxGenerator* readBack = nullptr;
    for (QVSceneNode* node : copy.getScene()->getRootNodes())
        if ((readBack = dynamic_cast<QVFxGenerator*>(node)))
            break;
    ASSERT_NE(readBack, nullptr);
    EXPECT_NE(readBack->getPlugInObject(), nullptr);
    double value = 0;
    ASSERT_TRUE(readBack->getParameterHandler().getFloatValue(&value, 1, kCMTimeZero));
    EXPECT_EQ(value, 8.0);
}

} // namespace generatorbundletest
