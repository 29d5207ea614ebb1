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
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>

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

TEST_F(GeneratorBundleTest, TheParameterFolderIsTheGeneratorsOwnAndTheInternalNameStays)
{
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<QVFxGenerator> generator(
        dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false)));
    ASSERT_NE(generator, nullptr);
    QVChannelFolder* folder = generator->getRootChannelFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(folder->getDescendant(1), nullptr) << "the plug-in's parameter 1";
    bool inside = false;
    for (QVChannelFolder* f = folder; f && !inside; f = f->getParent())
        inside = f == static_cast<QVChannelFolder*>(generator->getRootChannel());
    EXPECT_TRUE(inside) << "a folder of the generator's own channels";

    generator->setInternalName(KWString("Checkers"));
    generator->getRootChannel()->setName(KWString("Board"));
    EXPECT_EQ(generator->getInternalName().toUTF8(), "Checkers");
    EXPECT_EQ(generator->getName().toUTF8(), "Board");
}

TEST(QVFxGeneratorBounds, ScreenSpaceBoundsAndTheOriginMovedToTheFramesMiddle)
{
    QVDocument document(false);
    QVSceneSettings& settings = document.getScene()->getSettings();
    settings.width = 1920;
    settings.height = 1080;
    const KWRect<double> b = QVFxGenerator::screenSpaceBounds(document.getScene());
    EXPECT_EQ(b.x, -960.0);
    EXPECT_EQ(b.y, -540.0);
    EXPECT_EQ(b.width, 1920.0);
    EXPECT_EQ(b.height, 1080.0);
    EXPECT_EQ(QVFxGenerator::screenSpaceBounds(nullptr).width, -1.0);

    using Matrix = KWMatrix44Tmpl<double>;
    const struct {
        const char* what;
        Matrix m;
        double sx, sy;
        double x, y; // the origin's pixel position after
    } cases[] = {
        {"identity", Matrix(), 1.0, 1.0, 960.0, 540.0},
        {"already in the middle", Matrix(1, 0, 0, 960, 0, 1, 0, 540, 0, 0, 1, 0, 0, 0, 0, 1), 1.0, 1.0, 960.0, 540.0},
        {"half resolution", Matrix(0.5, 0, 0, 10, 0, 0.5, 0, -4, 0, 0, 1, 0, 0, 0, 0, 1), 0.5, 0.5, 480.0, 270.0},
        {"homogeneous scale 2", Matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2), 1.0, 1.0, 960.0, 540.0},
    };
    for (const auto& c : cases) {
        const Matrix out = QVFxGenerator::screenSpacePixelTransform(c.m, c.sx, c.sy, 1920, 1080);
        EXPECT_NEAR(out(0, 3) / out(3, 3), c.x, 1e-9) << c.what;
        EXPECT_NEAR(out(1, 3) / out(3, 3), c.y, 1e-9) << c.what;
        EXPECT_EQ(out(0, 0), c.m(0, 0)) << c.what << ": the scale stays";
    }
    EXPECT_FALSE(QVFxGenerator::isTooBig(KWRect<double>(0, 0, 4096, 4096), 1.0, 1.0, 4096));
    EXPECT_TRUE(QVFxGenerator::isTooBig(KWRect<double>(0, 0, 4097, 10), 1.0, 1.0, 4096));
    EXPECT_TRUE(QVFxGenerator::isTooBig(KWRect<double>(0, 0, 10, 2100), 1.0, 2.0, 4096));
}

TEST_F(GeneratorBundleTest, AGeneratorLargerThanTheLargestTextureIsReportedAndClamped)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    scene.addRootNodeBefore(generator, nullptr);
    generator->setTimeExtent(KWTimeRange(kCMTimeZero, scene.getSettings().getTimeForFrame(2)));
    QVRenderGraphState state;
    QVRenderParams params;
    generator->getWidthChannel().setInitialValue(64);
    generator->getHeightChannel().setInitialValue(48);
    generator->makeRenderImageSource(params, state, false);
    EXPECT_EQ(generator->tooBigReports(), 0);
    generator->getWidthChannel().setInitialValue(5000);
    generator->makeRenderImageSource(params, state, false);
    EXPECT_EQ(generator->tooBigReports(), 1) << "logged: the tests run without interface";
}

} // namespace generatorbundletest
