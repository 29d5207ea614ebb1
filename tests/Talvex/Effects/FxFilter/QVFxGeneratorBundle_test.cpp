// A generator from an effects bundle: made in a scene with its parameters,
// saved and read back bound to its plug-in. The saved project is the fixture
// the checkerboard renders of plexa render read
// (tests/data/Talvex/Effects/checker-generator.plxn: PLEXA_DUMP_GENERATOR_PROJECT=path
// writes it afresh).

#include "../EffectTestKit.h"
#include "../../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <extenda/ADNAddonry.h>
#include <extenda/FxAPI.h>
#include <extenda/FxBundle.h>
#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelUint32.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <Vantrix/VxAgent.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <typeinfo>
#include <fstream>
#include <string>
#include <vector>

namespace generatorbundletest {

// The generator factory is given this UUID as a string, so it has to match a plug-in found under
// PLEXA_EXTENDA_TEST_PLUGINS. The first test also looks for the same text in the saved project.
constexpr const char* kCheckerUUID = "6E1D4C2B-8A3F-4B5E-9C70-2D8F1A6B3E45";

// Gives each test a plug-in registry filled from the test folder alone. The registry is one object
// shared by the whole process, so it is reset before the scan and again afterwards; the kit's
// save() and read() do the round trips in the tests below.
class GeneratorBundleTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        // The reset has to come before the scan: plug-ins left by an earlier suite would otherwise
        // still be registered next to the scanned ones.
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    }
    // Empties the shared registry, so that suites running later in the same process do not find
    // the plug-ins of the test folder.
    void TearDown() override { ADNAddonry::sharedAddonry().reset(); }
};

TEST_F(GeneratorBundleTest, ACheckerGeneratorIsSavedAndReadBackWithItsPlugIn)
{
    // The scene is reached through its document, so the references taken here hold no longer than
    // this local object.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneSettings& settings = scene.getSettings();
    settings.width = 64;
    settings.height = 48;
    settings.duration = 2;
    // The factory comes from the registered factories by its class ID. The cast turns a missing or
    // different factory into null, which the assertion reports before anything is created.
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    // A node alone is not enough: the plug-in instance must exist too, because the parameter with
    // ID 1 used below comes from it.
    ASSERT_NE(generator->getPlugInObject(), nullptr);
    ASSERT_TRUE(QVFxGenerator::isBundleGenerator(*generator->getPlugIn()));
    // From here on the scene holds the node, and the test does not delete it. Tests that take a
    // node out of its scene again delete it themselves.
    scene.addRootNodeBefore(generator, nullptr);
    // The extent runs from zero to the time of frame 2. With a duration of 2 that covers frames 0
    // and 1, the whole scene.
    generator->setTimeExtent(KWTimeRange(kCMTimeZero, settings.getTimeForFrame(settings.duration)));
    // The generator gets the same 64 by 48 as the scene.
    generator->getWidthChannel().setInitialValue(64);
    generator->getHeightChannel().setInitialValue(48);
    // The plug-in's parameters are addressed by number. The same ID 1 is used after reading back,
    // so the test also shows that the ID survives the file.
    auto* size = dynamic_cast<QVChannel*>(generator->getParameterHandler().channelWithID(1));
    ASSERT_NE(size, nullptr);
    size->setValue(kCMTimeZero, 8.0);

    const std::string saved = save(document);
    // Nothing is written unless the variable is set. The dump comes before the checks, so the file
    // is there to look at even when one of them fails.
    if (const char* dump = std::getenv("PLEXA_DUMP_GENERATOR_PROJECT"))
        std::ofstream(dump) << saved;
    ASSERT_NE(saved.find(kCheckerUUID), std::string::npos) << fxtest::nodesPart(saved);

    QVDocument& copy = read(saved);
    QVFxGenerator* readBack = nullptr;
    // The result of the cast is assigned inside the condition, so a root node of another type puts
    // null back into readBack. After the loop it is non-null exactly when a generator was found.
    for (QVSceneNode* node : copy.getScene()->getRootNodes())
        if ((readBack = dynamic_cast<QVFxGenerator*>(node)))
            break;
    ASSERT_NE(readBack, nullptr);
    EXPECT_NE(readBack->getPlugInObject(), nullptr);
    // Starts at 0 so that the 8.0 expected below has to come from the parameter that was read
    // back.
    double value = 0;
    ASSERT_TRUE(readBack->getParameterHandler().getFloatValue(&value, 1, kCMTimeZero));
    EXPECT_EQ(value, 8.0);
}

// Parameters a generator's plug-in adds after its set-up are described in
// the file ahead of their values, and come back with them.
TEST_F(GeneratorBundleTest, ParametersAddedAfterTheSetUpAreSavedAndReadBack)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    scene.addRootNodeBefore(generator, nullptr);
    // Kept because the copies read below are searched by this ID: a node has the same instance ID
    // after a round trip.
    const std::uint32_t generatorID = generator->getInstanceID();
    QVExtendaParameterHandler& handler = generator->getParameterHandler();
    // The slider is added when createNode has already returned, so it is not part of the plug-in's
    // own set-up. That is what switches the generator to dynamic parameters, which the next line
    // checks.
    ASSERT_TRUE(handler.addFloatSlider("Radius", 5, 2.5, 0, 10, 0, 8, 0.5, 0));
    ASSERT_TRUE(generator->getUsesDynamicParams());
    // 7.0 is none of the numbers passed when the slider was added, so finding it after reading
    // means that the saved value was applied, not one from the description.
    dynamic_cast<QVChannel*>(handler.channelWithID(5))->setValue(kCMTimeZero, 7.0);

    const std::string first = save(document);
    // This attribute stands in the start tag of the generator's node. The searches that follow
    // begin at this position, so elements of nodes written earlier in the file cannot match.
    const std::size_t node = first.find("pluginDynamicParams=\"1\"");
    ASSERT_NE(node, std::string::npos) << fxtest::nodesPart(first);
    const std::size_t described = first.find("<dynamicChannels>", node);
    ASSERT_NE(described, std::string::npos) << fxtest::nodesPart(first);
    const std::size_t aspect = first.find("<aspectRatio>", node);
    ASSERT_NE(aspect, std::string::npos) << fxtest::nodesPart(first);
    // Together the two comparisons fix the order inside the node: aspectRatio, then
    // dynamicChannels, then flags.
    EXPECT_LT(aspect, described) << "the transform node's elements come first";
    EXPECT_LT(described, first.find("<flags>", node)) << "the descriptions open the scene node's body";

    // Files of ours written before held the descriptions ahead of every
    // other element of the node; they read the same.
    const std::size_t end = first.find("</dynamicChannels>", described);
    ASSERT_NE(end, std::string::npos);
    // Builds the earlier layout from the present one: the whole dynamicChannels block, closing tag
    // included, is cut out and put back right behind the node's start tag.
    std::string older = first;
    const std::string descriptions = older.substr(described, end + std::strlen("</dynamicChannels>") - described);
    // Erasing moves only the text behind the block. The position in node lies before it and stays
    // valid for the insertion on the next line.
    older.erase(described, descriptions.size());
    older.insert(older.find('>', node) + 1, descriptions);
    // Makes sure the edit really changed the order; otherwise the loop below would read the same
    // layout twice.
    ASSERT_LT(older.find("<dynamicChannels>", node), older.find("<aspectRatio>", node));

    // Pointers are kept rather than copies, so that the loop can tell by address which of the two
    // texts it is reading.
    const std::string* const texts[] = {&first, &older};
    for (const std::string* text : texts) {
        SCOPED_TRACE(text == &first ? "as written now" : "descriptions first");
        QVDocument& copy = read(*text);
        auto* readBack = dynamic_cast<QVFxGenerator*>(copy.getScene()->getNode(generatorID));
        ASSERT_NE(readBack, nullptr);
        EXPECT_TRUE(readBack->getUsesDynamicParams());
        double radius = 0;
        // The slider with ID 5 does not come from the plug-in's set-up, so this succeeds only if
        // the description was read and the parameter made again before its value was applied.
        ASSERT_TRUE(readBack->getParameterHandler().getFloatValue(&radius, 5, kCMTimeZero));
        EXPECT_EQ(radius, 7.0);
        // The host's flip checkbox read with the parameters stays hidden and
        // always saved.
        const QVChannelBool* flip = readBack->getParameterHandler().flipChannel();
        ASSERT_NE(flip, nullptr);
        // The mask has three bits. Comparing the result with the mask itself asks for all three; a
        // test for non-zero would pass with just one of them set.
        EXPECT_EQ(flip->getFlags() & 0x410020, 0x410020u);
        EXPECT_TRUE(flip->testFlag(kQVChannelFlagAlwaysSave));
        // Saving the copy must give the node text of the first save, for both inputs. A file in
        // the earlier layout is therefore written back in the present one.
        EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
    }
    // A file written with the checkbox's flags cleared reads it hidden all
    // the same.
    std::string cleared = first;
    const std::size_t flipAt = cleared.find("<parameter name=\"Flip\" id=\"10002\" flags=\"");
    ASSERT_NE(flipAt, std::string::npos) << fxtest::nodesPart(first);
    // Points at the first character of the flags value, right behind its opening quote.
    const std::size_t value = flipAt + std::strlen("<parameter name=\"Flip\" id=\"10002\" flags=\"");
    // The length runs up to the closing quote, so a value of any number of digits is replaced by
    // the single 0. Later text may move, which does not matter, as no earlier position is used
    // again.
    cleared.replace(value, cleared.find('"', value) - value, "0");
    QVDocument& old = read(cleared);
    auto* oldGenerator = dynamic_cast<QVFxGenerator*>(old.getScene()->getNode(generatorID));
    ASSERT_NE(oldGenerator, nullptr);
    const QVChannelBool* oldFlip = oldGenerator->getParameterHandler().flipChannel();
    ASSERT_NE(oldFlip, nullptr);
    // The file now says 0 and the bits are still expected, so they have to be set by the generator
    // when it reads, not taken from the file.
    EXPECT_EQ(oldFlip->getFlags() & 0x410020, 0x410020u);
}

// The names of the attributes of the "<scenenode" start tag of the node with
// object ID `id`, in order (the project's own nodes are scene nodes too).
std::vector<std::string> sceneNodeAttributes(const std::string& text, std::uint32_t id)
{
    // Finds the start tag that carries the ID, then walks it from one name="value" pair to the
    // next and collects the names. The tag is taken to end at the first '>', so an attribute value
    // must not contain one.
    std::vector<std::string> names;
    // The leading space and the closing quote are part of the search text: for ID 12 neither
    // id="123" nor an attribute whose name merely ends in id can match.
    const std::string idAttribute = " id=\"" + std::to_string(id) + "\"";
    // Each candidate is searched only up to its own '>', so an ID in a later element is not
    // credited to this tag. Starting again at start + 1 moves on to the next tag.
    std::size_t start = text.find("<scenenode ");
    while (start != std::string::npos && text.substr(start, text.find('>', start) - start).find(idAttribute) ==
                                              std::string::npos)
        start = text.find("<scenenode ", start + 1);
    // With no such node the list is empty, which differs from both expected lists, so the caller's
    // comparison fails.
    if (start == std::string::npos)
        return names;
    const std::size_t end = text.find('>', start);
    std::size_t at = start + std::strlen("<scenenode ");
    while (at < end) {
        // For the text name="A" id="7" the first pass stores name, jumps past the quote behind A,
        // skips the space and stands at id for the second pass.
        const std::size_t equals = text.find("=\"", at);
        // What is left of the tag may hold no further attribute, such as the slash of a
        // self-closing one. The next match then lies beyond the end, or there is none, and the
        // walk stops.
        if (equals == std::string::npos || equals > end)
            break;
        names.push_back(text.substr(at, equals - at));
        at = text.find('"', equals + 2) + 1;
        while (at < end && text[at] == ' ')
            ++at;
    }
    return names;
}

// A generator's header names its plug-in right after its factory, and says
// that it adds parameters at run time only when it does.
TEST_F(GeneratorBundleTest, TheHeaderNamesThePlugInAfterTheFactoryAndMarksOnlyDynamicParameters)
{
    // The two lists differ in one entry: pluginDynamicParams, between pluginVersion and
    // pluginName. Comparing vectors checks the order as well as the presence of the names.
    const std::vector<std::string> plain = {"name",         "id",         "factoryID", "pluginUUID",
                                            "pluginVersion", "pluginName", "version"};
    const std::vector<std::string> dynamic = {"name",          "id",
                                              "factoryID",     "pluginUUID",
                                              "pluginVersion", "pluginDynamicParams",
                                              "pluginName",    "version"};
    // Each pass makes its own document and generator, so the slider added in the second cannot
    // influence the first.
    for (const bool addsParameters : {false, true}) {
        SCOPED_TRACE(addsParameters ? "with parameters added at run time" : "without");
        QVDocument document(false);
        auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
        ASSERT_NE(factory, nullptr);
        auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
        ASSERT_NE(generator, nullptr);
        document.getScene()->addRootNodeBefore(generator, nullptr);
        if (addsParameters) {
            ASSERT_TRUE(generator->getParameterHandler().addFloatSlider("Radius", 5, 2.5, 0, 10, 0, 8, 0.5, 0));
        }
        // Checked before saving, so that a wrong header can be told apart from a generator whose
        // state was already wrong.
        ASSERT_EQ(generator->getUsesDynamicParams(), addsParameters);

        const std::string saved = save(document);
        EXPECT_EQ(sceneNodeAttributes(saved, generator->getInstanceID()), addsParameters ? dynamic : plain) << fxtest::nodesPart(saved);
        if (addsParameters) {
            EXPECT_NE(saved.find("pluginDynamicParams=\"1\""), std::string::npos) << fxtest::nodesPart(saved);
        }

        QVFxGenerator* readBack = nullptr;
        // The loop can use the result of read() directly because it is a reference. A document
        // returned by value would be destroyed before the nodes were visited.
        for (QVSceneNode* node : read(saved).getScene()->getRootNodes())
            if ((readBack = dynamic_cast<QVFxGenerator*>(node)))
                break;
        ASSERT_NE(readBack, nullptr);
        EXPECT_EQ(readBack->getPluginUUID(), KWString(kCheckerUUID));
        EXPECT_EQ(readBack->getUsesDynamicParams(), addsParameters);
    }
}

TEST_F(GeneratorBundleTest, AnUpdatedVersionAtCreationMarksTheGeneratorsDocumentEdited)
{
    // This wrapper is used instead of a plain QVDocument because it counts the changes; the scene
    // is that of the document inside it.
    QVObjCDocument window;
    QVScene& scene = *window.getDocument()->getScene();
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    scene.addRootNodeBefore(generator, nullptr);
    // The versioning interface is asked for through the generator's API manager, the way the probe
    // plug-in below gets its parameter creation interface.
    auto* versioning = fxAPI<FxVersioningAPI>(generator->getAPIManager());
    ASSERT_NE(versioning, nullptr);
    // Read only after the node has been added, so that whatever adding it may count does not enter
    // the comparison.
    const long before = window.changeCount();
    EXPECT_TRUE(versioning->updateVersionAtCreation(3));
    EXPECT_EQ(generator->getPluginVersionAtCreation(), 3);
    // Exactly one more: the update has to mark the document, and to do so once.
    EXPECT_EQ(window.changeCount(), before + 1);
}

TEST_F(GeneratorBundleTest, TheParameterFolderIsTheGeneratorsOwnAndTheInternalNameStays)
{
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    // This generator does not enter a scene, so the test owns it and frees it through the pointer.
    std::unique_ptr<QVFxGenerator> generator(
        dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kCheckerUUID), 0, -1, false)));
    ASSERT_NE(generator, nullptr);
    QVChannelFolder* folder = generator->getRootChannelFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(folder->getDescendant(1), nullptr) << "the plug-in's parameter 1";
    // Climbs from the parameter folder through its parents until it meets the generator's root
    // channel. Running out of parents leaves inside false, which means that the folder hangs
    // somewhere else.
    bool inside = false;
    for (QVChannelFolder* f = folder; f && !inside; f = f->getParent())
        inside = f == static_cast<QVChannelFolder*>(generator->getRootChannel());
    EXPECT_TRUE(inside) << "a folder of the generator's own channels";

    // Two names are set to different texts to show that they are separate: getName() follows the
    // root channel, while the internal name keeps its own text.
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
    // The frame is centred on the origin: x is -1920 / 2 = -960 and y is -1080 / 2 = -540, with
    // the full size kept.
    const KWRect<double> b = QVFxGenerator::screenSpaceBounds(document.getScene());
    EXPECT_EQ(b.x, -960.0);
    EXPECT_EQ(b.y, -540.0);
    EXPECT_EQ(b.width, 1920.0);
    EXPECT_EQ(b.height, 1080.0);
    // A null scene is accepted; a width of -1 marks that there are no bounds.
    EXPECT_EQ(QVFxGenerator::screenSpaceBounds(nullptr).width, -1.0);

    using Matrix = KWMatrix44Tmpl<double>;
    // Each case gives a matrix, the pixel scales and the place where the origin must land: half
    // the frame times the scale. At half resolution that is 960 * 0.5 = 480 and 540 * 0.5 = 270.
    // The offsets 10 and -4 already in that matrix must be replaced, not added to.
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
        // The translation is divided by the element (3, 3) because the matrix is homogeneous. With
        // a 2 there, x has to be stored as 1920 to stand for 960.
        EXPECT_NEAR(out(0, 3) / out(3, 3), c.x, 1e-9) << c.what;
        EXPECT_NEAR(out(1, 3) / out(3, 3), c.y, 1e-9) << c.what;
        EXPECT_EQ(out(0, 0), c.m(0, 0)) << c.what << ": the scale stays";
    }
    // The limit itself still fits, and one side beyond it is enough to be too big. The scale
    // counts as well: a height of 2100 is below 4096, but 2100 * 2 = 4200 is not.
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
    // Both calls below share this state and these parameters, so the generator's width is the one
    // thing that changes between them.
    QVRenderGraphState state;
    QVRenderParams params;
    generator->getWidthChannel().setInitialValue(64);
    generator->getHeightChannel().setInitialValue(48);
    generator->makeRenderImageSource(params, state, false);
    EXPECT_EQ(generator->tooBigReports(), 0);
    // Only the width grows; the height stays 48. One side beyond the largest texture must be
    // enough for a report.
    generator->getWidthChannel().setInitialValue(5000);
    generator->makeRenderImageSource(params, state, false);
    EXPECT_EQ(generator->tooBigReports(), 1) << "logged: the tests run without interface";
}

// --- Life in a scene -------------------------------------------------------------------------

constexpr const char* kLensFlareUUID = "7A0C1E55-3B2D-4C8E-9F10-5E6D7C8B9A01";
constexpr const char* kGradientUUID = "7A0C1E55-3B2D-4C8E-9F10-5E6D7C8B9A02";

/// What the scene-life probes heard.
struct SceneProbe {
    // A list rather than the last value, so that a height handed over twice shows up as two
    // entries.
    std::vector<double> heights;
    int windowsClosed = 0;
    bool varies = false;
};
// Global because the host creates the plug-in instances through a plain function that takes no
// test data. The fixture clears it before each test, and tests that loop over cases clear it again
// for each case.
SceneProbe gScene;

// A generator that draws nothing and reports the host's calls to gScene. It does just enough to be
// created and placed in a scene.
class SceneProbeGenerator : public FxGenerator {
public:
    using FxGenerator::FxGenerator;
    // Announces the optional calls the class answers: parameter changes, the height for a gradient
    // and the closing of its windows.
    std::uint64_t capabilities() const override
    {
        return kFxCapability_ParameterChanged | kFxCapability_InitGradientWithHeight |
               kFxCapability_DestroyAllWindows;
    }
    // Fails when the host offers no creation interface. Otherwise it adds one slider, Level, whose
    // ID 1 the copy test uses to find it.
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Level", 1, 1, 0, 2, 0, 2, 0.1, 0);
    }
    bool parameterChanged(std::uint32_t) override { return true; }
    void initKOLGradientWithHeight(double height) override { gScene.heights.push_back(height); }
    void destroyAllWindows() override { ++gScene.windowsClosed; }
    // Read from the global at each call, so a test can switch the answer for a generator that
    // already exists.
    bool variesOverTime() const override { return gScene.varies; }
    bool renderOutput(FxImage*, const FxRenderInfo&) override { return true; }
};

/// A generator record of an in-process class named `className`.
class SceneProbeRecord : public QVEffectPlugIn {
public:
    using Create = FxPlugIn* (*)(const ADNAPIAccessing* manager);
    // Without a third argument the record creates the plain probe. Another create function must
    // allocate its object with new, because the entry built here destroys it with delete.
    SceneProbeRecord(const char* uuid, const char* className,
                     Create create = [](const ADNAPIAccessing* manager) -> FxPlugIn* {
                         return new SceneProbeGenerator(manager);
                     })
        : _uuid(uuid), _entry{className, kFxProtocol_Generator, create, [](FxPlugIn* plugIn) { delete plugIn; }}
    {
    }
    std::string uuid() const override { return _uuid; }
    std::string className() const override { return _entry.className; }
    // Points into this record, so it is valid only while the record lives.
    const FxPlugInClassEntry* inProcessClass() const override { return &_entry; }

private:
    std::string _uuid;
    FxPlugInClassEntry _entry;
};

// Adds two in-process generators to the scanned ones. They go to the shared effect manager, not to
// the bundle registry, and therefore need a clean-up of their own.
class GeneratorSceneTest : public GeneratorBundleTest {
protected:
    void SetUp() override
    {
        GeneratorBundleTest::SetUp();
        auto& manager = QVDefaultEffectPlugInManager::shared();
        manager.addPlugIn(std::make_shared<SceneProbeRecord>(kLensFlareUUID, "KOLLensFlareGenerator"));
        manager.addPlugIn(std::make_shared<SceneProbeRecord>(kGradientUUID, "KOLGradientGenerator"));
        gScene = {};
    }
    void TearDown() override
    {
        // Removes all plug-ins from the manager, including one that a test has added itself.
        QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
        GeneratorBundleTest::TearDown();
    }
    // Returns null when the factory is missing or the node is of another type. The caller owns the
    // result until a scene takes it.
    QVFxGenerator* make(const char* uuid)
    {
        auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
        return factory ? dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(uuid), 0, -1, false)) : nullptr;
    }
};

TEST_F(GeneratorSceneTest, EnteringASceneSetsTheLensFlaresBlendOnceAndHandsANewGradientItsHeightOnce)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    struct Case {
        const char* what;
        const char* uuid;
        bool copy;          // a copy of a generator that was in the scene
        int blendFirst;     // after the first entry
        int blendAgain;     // after leaving, the user's normal blend, and entering again
        std::vector<double> heights;
    };
    const int normal = 0;
    // The flare gets blend mode 8 on its first entry and keeps the user's 0 on the second. The
    // other class stays at 0 throughout. Both are given the height 480 once, while the copy gets
    // neither a blend mode nor a height.
    const Case cases[] = {
        {"the lens flare", kLensFlareUUID, false, 8, normal, {480.0}},
        {"another class", kGradientUUID, false, normal, normal, {480.0}},
        {"a copy of the lens flare", kLensFlareUUID, true, normal, normal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because the heights and the count of closed windows are compared
        // as totals.
        gScene = {};
        QVFxGenerator* original = make(c.uuid);
        ASSERT_NE(original, nullptr);
        ASSERT_NE(original->getPlugInObject(), nullptr);
        original->getHeightChannel().setInitialValue(480);
        QVFxGenerator* generator = original;
        std::unique_ptr<QVFxGenerator> ownedOriginal;
        if (c.copy) {
            // The source entered a scene once: its copy carries the mark.
            scene.addRootNodeBefore(original, nullptr);
            // The original leaves the scene and goes back to the normal blend before it is copied.
            // If the copy did not carry the mark, entering the scene would set its blend mode to 8
            // and the case would fail.
            scene.removeRootNode(original);
            original->setBlendMode(normal, kCMTimeZero);
            // Once removed, the original belongs to the test; this pointer keeps it alive until
            // the end of the pass.
            ownedOriginal.reset(original);
            generator = new QVFxGenerator(*original, 0);
            EXPECT_FALSE(generator->creationFlag());
            // The original's own stay in the scene has already recorded a height and a closed
            // window. They are dropped so that only the copy's calls are counted.
            gScene = {};
        } else {
            EXPECT_TRUE(generator->creationFlag());
        }
        // Shows that creation alone does not set the blend mode: the change is tied to entering a
        // scene.
        EXPECT_EQ(generator->getBlendMode(kCMTimeZero), normal) << "before any scene";
        scene.addRootNodeBefore(generator, nullptr);
        EXPECT_EQ(generator->getBlendMode(kCMTimeZero), c.blendFirst);
        EXPECT_TRUE(generator->blendModeSet());
        EXPECT_EQ(gScene.heights, c.heights);
        EXPECT_FALSE(generator->creationFlag());
        EXPECT_TRUE(generator->isObserving()) << "the plug-in hears of parameter changes";

        scene.removeRootNode(generator);
        EXPECT_FALSE(generator->isObserving());
        EXPECT_EQ(gScene.windowsClosed, 1) << "its windows close as it leaves";
        // Plays the user choosing the normal blend. If the second entry set the mode again, the
        // flare would be back at 8 and the check below would notice.
        generator->setBlendMode(normal, kCMTimeZero);
        scene.addRootNodeBefore(generator, nullptr);
        EXPECT_EQ(generator->getBlendMode(kCMTimeZero), c.blendAgain) << "leaving keeps the mark";
        EXPECT_EQ(gScene.heights, c.heights) << "the height is given once";
        EXPECT_TRUE(generator->isObserving());
        scene.removeRootNode(generator);
        // The scene has let go of the node, so the test has to free it before the next pass.
        delete generator;
    }
}

TEST_F(GeneratorSceneTest, ACopyTakesThePlugInsChannelsBehindTheImageGeneratorsOwnThree)
{
    std::unique_ptr<QVFxGenerator> source(make(kGradientUUID));
    ASSERT_NE(source, nullptr);
    auto* level = dynamic_cast<QVChannel*>(source->getParameterHandler().channelWithID(1));
    ASSERT_NE(level, nullptr);
    // Differs from the 1 with which the slider is created, so the 1.5 read from the copy must have
    // been copied.
    level->setValue(kCMTimeZero, 1.5);
    source->getHeightChannel().setInitialValue(200);
    QVFxGenerator copy(*source, 0);
    // Collects the IDs in folder order for the copy and the source. Comparing the lists finds a
    // channel that is missing, doubled or out of place.
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* child : copy.getGeneratorFolder().getChildren())
        ids.push_back(child->getID());
    std::vector<std::uint32_t> sourceIDs;
    for (const QVChannelBase* child : source->getGeneratorFolder().getChildren())
        sourceIDs.push_back(child->getID());
    EXPECT_EQ(ids, sourceIDs) << "each channel once, in the source's order";
    // The image generator's own three channels and at least two more behind them. The check also
    // guards the index accesses below.
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ(ids[0], QVImageGenerator::kWidthID);
    EXPECT_EQ(ids[1], QVImageGenerator::kHeightID);
    EXPECT_EQ(ids[2], QVImageGenerator::kPixelAspectRatioID);
    double value = 0;
    ASSERT_TRUE(copy.getParameterHandler().getFloatValue(&value, 1, kCMTimeZero));
    EXPECT_EQ(value, 1.5);
    // The same ID must lead to a different object; a shared channel would let edits of the copy
    // change the source.
    EXPECT_NE(copy.getParameterHandler().channelWithID(1), level) << "the copy's own channel";
    EXPECT_NE(copy.getParameterHandler().channelWithID(QVExtendaParameterHandler::kFlipID), nullptr)
        << "the flip checkbox came with the parameters";
    EXPECT_EQ(copy.getHeightChannel().getValueAsUint(kCMTimeZero), 200u);
}

TEST_F(GeneratorSceneTest, APlugInThatVariesOverTimeHashesEachTimeApart)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVFxGenerator* generator = make(kGradientUUID);
    ASSERT_NE(generator, nullptr);
    scene.addRootNodeBefore(generator, nullptr);
    // Every call starts with a new stream, an empty visited list and new parameters, so between
    // two calls on an unchanged generator the time is the only difference.
    const auto hashAt = [&](double seconds) {
        KWHashWriteStream stream;
        QVObjectList visited;
        QVRenderParams params;
        params.setTime(CMTimeMakeWithSeconds(seconds, 600));
        return generator->getHashForState(stream, params, visited);
    };
    struct Case {
        bool varies;
        bool apart;
    };
    // With the plug-in holding still, the hashes at 0 and 1 second must be equal. Once it says
    // that it varies they must differ, although no parameter has changed.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.varies ? "varies" : "holds still");
        gScene.varies = c.varies;
        EXPECT_EQ(generator->variesOverTime(), c.varies);
        EXPECT_EQ(hashAt(0.0) != hashAt(1.0), c.apart);
        EXPECT_EQ(hashAt(1.0), hashAt(1.0)) << "one time, one hash";
    }
    gScene.varies = false;
    scene.removeRootNode(generator);
    delete generator;
}

/// A generator that renders through image-graph nodes: its output image
/// gets a solid node of its own (one reference handed over), or nothing.
class GraphProbeGenerator : public SceneProbeGenerator {
public:
    using SceneProbeGenerator::SceneProbeGenerator;
    // These switches are static because the host creates the instance. They keep their values
    // between tests and are not part of gScene, so the test that changes them sets them back.
    static inline bool succeeds = true;
    static inline bool leavesNode = true;
    // This property tells the host that the plug-in can deliver nodes; the test checks that it
    // arrives before rendering.
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("SupportsNimbrelRendering", true);
        return true;
    }
    bool renderOutput(FxImage* output, const FxRenderInfo&) override
    {
        auto* image = dynamic_cast<FxNimbrelImage*>(output);
        if (!image)
            return false;
        // The node is stored before the result is returned, so a failed render can still leave one
        // behind. The test uses this to see that the host does not show it.
        if (leavesNode) {
            auto* node = new NBSolidColor(0.25f, 0.5f, 0.75f, 1.0f);
            node->Retain(); // the reference handed to the host
            image->node = node;
        }
        return succeeds;
    }
};

TEST_F(GeneratorSceneTest, AnImageGraphGeneratorsNodeIsCutToItsPixelsAndAFailureShowsTheFailedPicture)
{
    // Registered by the test itself, with a create function for the graph probe; the fixture's
    // TearDown removes it with the others.
    constexpr const char* kGraphUUID = "7A0C1E55-3B2D-4C8E-9F10-5E6D7C8B9A03";
    QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<SceneProbeRecord>(
        kGraphUUID, "KOLGraphGenerator",
        [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new GraphProbeGenerator(manager); }));
    std::unique_ptr<QVFxGenerator> generator(make(kGraphUUID));
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(dynamic_cast<GraphProbeGenerator*>(generator->getPlugInObject()), nullptr);
    ASSERT_TRUE(generator->doesSupportNimbrelRendering(kCMTimeZero));
    filtertest::CPUParameters cpu;
    QVRenderParams params;
    // Position and size: x runs from -4 to -4 + 8 = 4 and y from -3 to -3 + 6 = 3, the edges
    // expected of the crop below.
    const KWRect<int> pixels(-4, -3, 8, 6);
    struct Case {
        const char* what;
        bool succeeds;
        bool leavesNode;
        bool cut;       // the plug-in's node under a crop of the pixels
    };
    // Only success together with a node leads to a crop. A failure that leaves a node and a
    // success without one must both give another picture.
    for (const Case c : {Case{"a node", true, true, true}, Case{"a failed render", false, true, false},
                         Case{"no node", true, false, false}}) {
        SCOPED_TRACE(c.what);
        GraphProbeGenerator::succeeds = c.succeeds;
        GraphProbeGenerator::leavesNode = c.leavesNode;
        VxAgent agent(cpu.p, true);
        const NBRef<NBNode> node =
            generator->renderBundleGenerator(agent, kCMTimeZero, params, params.getRenderState(), pixels, 1, 1);
        // A node is expected in all three cases: even a failure has something to show.
        ASSERT_TRUE(node);
        const auto* crop = dynamic_cast<const NBCrop*>(node.get());
        EXPECT_EQ(crop != nullptr, c.cut);
        if (crop) {
            // The crop's input must be the solid node made by the plug-in, so the host has wrapped
            // it and not drawn a replacement.
            EXPECT_NE(dynamic_cast<const NBSolidColor*>(crop->GetInput(0)), nullptr) << "the plug-in's own node";
            const NBRect dod = node->GetDOD(cpu.renderer.get(), 0, NBRect{-100, -100, 100, 100});
            EXPECT_EQ(dod.x0, -4);
            EXPECT_EQ(dod.y0, -3);
            EXPECT_EQ(dod.x1, 4);
            EXPECT_EQ(dod.y1, 3);
        }
    }
    // Set back for later tests, as the fixture does not reset these two.
    GraphProbeGenerator::succeeds = true;
    GraphProbeGenerator::leavesNode = true;
}

TEST_F(GeneratorSceneTest, ADisabledGeneratorTellsItsDocument)
{
    // Made with true, unlike the other documents here, because this test needs a notification
    // manager, as checked two lines below.
    QVDocument document(true);
    QVScene& scene = *document.getScene();
    ASSERT_NE(document.getNotificationManager(), nullptr);
    QVNotificationManager& notifications = *document.getNotificationManager();
    QVFxGenerator* generator = make(kGradientUUID);
    ASSERT_NE(generator, nullptr);
    scene.addRootNodeBefore(generator, nullptr);
    // The bit must be clear after the generator has been added. Otherwise finding it set later
    // would not show that disabling caused it.
    ASSERT_EQ(notifications.getPendingFlags() & 0x8000u, 0u) << "nothing is off yet";
    generator->disableRootChannel();
    EXPECT_FALSE(generator->isEnabled());
    EXPECT_NE(notifications.getPendingFlags() & 0x8000u, 0u) << "the lists and the canvas show it off";
    scene.removeRootNode(generator);
    delete generator;
}

TEST_F(GeneratorSceneTest, TheFlipAndPublishChannelsKeepTheirIDsAndEffectSourcesCannotBeReferenced)
{
    std::unique_ptr<QVFxGenerator> generator(make(kGradientUUID));
    ASSERT_NE(generator, nullptr);
    struct Renumber {
        std::uint32_t id;
        bool renumbered;
    };
    // The saved text above has the flip checkbox under 10002. Its neighbours 10001 and 10003 are
    // renumbered, while the flip and publish IDs and a low ID such as 7 are kept.
    for (const Renumber c : {Renumber{QVExtendaParameterHandler::kFlipID, false},
                             Renumber{QVExtendaParameterHandler::kPublishOSCID, false},
                             Renumber{10003, true}, Renumber{10001, true}, Renumber{7, false}}) {
        SCOPED_TRACE(c.id);
        // Apart from the ID the probes are all alike, so the answer can depend on nothing else.
        QVChannelBool channel(KWString("probe"), nullptr, c.id, 0);
        EXPECT_EQ(generator->shouldRenumberChannel(&channel), c.renumbered);
    }

    // Three elements that differ in their drop zone: none, a transition's and an effect's. Being a
    // drop zone is not what decides, as the second one is still allowed.
    QVImageElement plain(nullptr, "plain", 7201);
    QVImageElement transition(nullptr, "transition", 7202);
    transition.setIsDropZone(1);
    transition.setDropZoneType(QVImageElement::kDropZoneTransitionA);
    QVImageElement source(nullptr, "source", 7203);
    source.setIsDropZone(1);
    source.setDropZoneType(QVImageElement::kDropZoneEffectSource);
    std::unique_ptr<QVFxGenerator> other(make(kLensFlareUUID));
    struct Target {
        const char* what;
        const QVObjectManipulator* target;
        bool allowed;
    };
    // A null target is allowed, so a reference can be cleared. Of the five targets only the
    // effect's source is refused.
    for (const Target& c : {Target{"nothing", nullptr, true}, Target{"another generator", other.get(), true},
                            Target{"an element", &plain, true}, Target{"a transition's source", &transition, true},
                            Target{"an effect's source", &source, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(generator->canChanRefBeSetTo(nullptr, c.target), c.allowed);
    }
}

TEST_F(GeneratorSceneTest, AssignmentTakesTheOthersPlugInClassAndRefusesOtherNodes)
{
    std::unique_ptr<QVFxGenerator> generator(make(kGradientUUID));
    std::unique_ptr<QVFxGenerator> flare(make(kLensFlareUUID));
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(flare, nullptr);
    // Gives the flare a stored class name, which the assignment below must carry over to the
    // gradient generator.
    flare->setPluginClassName(KWString("KOLLensFlareGenerator"));
    *generator = static_cast<const QVSceneNode&>(*flare);
    EXPECT_EQ(generator->getStoredPluginName(), KWString("KOLLensFlareGenerator"));
    QVImageElement element(nullptr, "element", 7204);
    // The cast to the base class makes the compiler accept any scene node, so the type is checked
    // at run time. An element is not a generator and must end in std::bad_cast.
    EXPECT_THROW(*generator = static_cast<const QVSceneNode&>(element), std::bad_cast);

    generator->setInternalName(KWString("Plug-in Name"));
    EXPECT_EQ(generator->getInternalName(), KWString("Plug-in Name"));
    // Taking over the other's class name and receiving a new internal name must not switch the
    // generator off.
    EXPECT_TRUE(generator->isEnabled()) << "a plug-in of this process keeps its connection";
    std::ostringstream printed;
    generator->print(printed, 0);
    // The whole text is compared, including the space before the line break: without image
    // parameters just the heading is printed.
    EXPECT_EQ(printed.str(), "image parameter: \n") << "no image parameters";
}

} // namespace generatorbundletest
