/*
 * Makes each kind of generator node through the kit's factories and checks its channel layout, its
 * size and duration on joining a scene, its bounds, and how its state survives copying, assignment
 * and a save and read. Two parameterised suites run one body over a list of classes, and the
 * remaining tests each cover a single rule. SceneFrame provides a scene whose size, aspect and
 * length the expected values derive from, while the file tests use a whole document. The
 * still-duration preference belongs to a shared instance, so tests that expect a joining node to
 * take the project's duration set it first.
 */
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include "GeneratorTestKit.h"

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVSoftGradientGenerator.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/CompositorObject/QVSphere.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

using namespace gentest;

namespace {

// --- Golden channel tables ----------------------------------------------------------------------

struct GoldenCase {
    // Serves both as the section to look up in the fixture and as the suffix of the test's name,
    // so it has to be unique and made of characters gtest accepts in names.
    const char* section;
    KWUUID classID;
};

std::vector<GoldenCase> goldenCases()
{
    return {
        {"QVImageGenerator", kImageGeneratorClass}, {"QVSolid", kSolidClass},
        {"QVPolyhedron", kPolyhedronClass},         {"QVSphere", kSphereClass},
        {"QVGradientGenerator", kGradientGeneratorClass},
        {"QVImageEnvironment", kImageEnvironmentClass},
        {"QVGradientEnvironment", kGradientEnvironmentClass},
    };
}

class GeneratorChannelTable : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GeneratorChannelTable, MatchesTheGoldenTable)
{
    const GoldenCase& c = GetParam();
    std::unique_ptr<QVSceneNode> node(makeNode(c.classID, "Node"));
    ASSERT_NE(node, nullptr) << c.section;
    // A misspelt or absent section comes back empty. The ASSERT after it stops there with the
    // section's name instead of reporting each channel as a difference.
    const std::vector<std::string> expected = goldenSection(c.section);
    ASSERT_FALSE(expected.empty()) << "no section [" << c.section << "] in the fixture";
    expectSameTable(expected, channelTable(node->getObjectFolder()), c.section);
    // A copy has the same table.
    std::unique_ptr<QVSceneNode> copy(copyNode(node.get(), 0));
    ASSERT_NE(copy, nullptr);
    // The copy is held against the fixture and not against the original's table, so an error
    // shared by both nodes still shows up.
    expectSameTable(expected, channelTable(copy->getObjectFolder()), std::string(c.section) + " (copy)");
}

// The lambda names each case after its section, as in
// AllGenerators/GeneratorChannelTable.MatchesTheGoldenTable/QVSolid, so a single class can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(AllGenerators, GeneratorChannelTable, ::testing::ValuesIn(goldenCases()),
                         [](const auto& info) { return std::string(info.param.section); });

// A plain TEST may share the fixture's name here: the parameterised cases run under the
// AllGenerators/ prefix, so gtest sees two different suites.
TEST(GeneratorChannelTable, SoftGradientMatchesTheGoldenTable)
{
    // No factory makes the soft gradient: it is constructed directly.
    QVSoftGradientGenerator node(factoryOf(kImageGeneratorClass), KWString("Node"), 0);
    expectSameTable(goldenSection("QVSoftGradientGenerator"), channelTable(node.getObjectFolder()),
                    "QVSoftGradientGenerator");
    // Uses the copy constructor directly, whereas the parameterised test above goes through
    // copyNode.
    QVSoftGradientGenerator copy(node, 0);
    expectSameTable(goldenSection("QVSoftGradientGenerator"), channelTable(copy.getObjectFolder()),
                    "QVSoftGradientGenerator (copy)");
}

// --- Joining a scene ----------------------------------------------------------------------------

struct SceneFrame {
    QVScene scene{nullptr};
    // The length is stored twice, as a frame count in the settings and as the scene's time range,
    // and both must agree: some tests compare with one and some with the other. The frame rate is
    // left as the scene has it, so expected durations are built from getFrameDuration() and not
    // from seconds.
    SceneFrame(int width, int height, double aspect, std::uint32_t frames)
    {
        scene.getSettings().width = width;
        scene.getSettings().height = height;
        scene.getSettings().pixelAspectRatio = aspect;
        scene.getSettings().duration = frames;
        scene.setTimeRange(KWTimeRange(kCMTimeZero,
                                       CMTimeMultiply(scene.getSettings().getFrameDuration(), int(frames))));
    }
};

// The caller owns the node. If the factory made something other than an image generator, the cast
// would give an empty pointer.
std::unique_ptr<QVImageGenerator> newGenerator()
{
    return std::unique_ptr<QVImageGenerator>(
        dynamic_cast<QVImageGenerator*>(makeNode(kImageGeneratorClass, "Generator")));
}

TEST(QVImageGenerator, TakesTheProjectSizeInSinglePrecision)
{
    // Set on the shared instance and not restored afterwards, so this test does not rely on what
    // an earlier one left behind.
    QVPreferenceManager::Instance()->setUseProjectDurationForStills(true);
    SceneFrame frame(1920, 1080, 0.9, 300);
    auto generator = newGenerator();
    generator->didAddToScene(&frame.scene);
    EXPECT_EQ(generator->getWidthChannel().getValueAsDouble(kCMTimeZero), 1920);
    EXPECT_EQ(generator->getHeightChannel().getValueAsDouble(kCMTimeZero), 1080);
    // The aspect passes through a float on its way: 0.9 becomes 0.8999999761581421 when widened
    // back to double. The comparison is exact on purpose, since 0.9 itself would not match.
    EXPECT_EQ(generator->getPixelAspectRatio(), 0.8999999761581421);
    EXPECT_EQ(generator->getWidthChannel().getSliderMax(), 1920);
    EXPECT_EQ(generator->getHeightChannel().getSliderMax(), 1080);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, frame.scene.getTimeRange().duration), 0);
    EXPECT_TRUE(generator->areBoundsInitialized());
}

TEST(QVImageGenerator, WithoutASceneTakesTheStandardSize)
{
    auto generator = newGenerator();
    // With no scene there is nothing to measure, so the size falls back to 720 by 486 with an
    // aspect of 1, and the duration stays zero because no project length is available.
    generator->didAddToScene(nullptr);
    EXPECT_EQ(generator->getWidthChannel().getValueAsDouble(kCMTimeZero), 720);
    EXPECT_EQ(generator->getHeightChannel().getValueAsDouble(kCMTimeZero), 486);
    EXPECT_EQ(generator->getPixelAspectRatio(), 1);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(generator->getNaturalDuration(), kCMTimeZero), 0);
}

TEST(QVImageGenerator, AnInitialisedGeneratorKeepsItsSizeUnlessItsAspectIsZero)
{
    QVPreferenceManager::Instance()->setUseProjectDurationForStills(true);
    SceneFrame first(1920, 1080, 1, 300);
    SceneFrame second(640, 480, 1, 100);
    auto generator = newGenerator();
    // Marks the bounds as initialised before any scene is joined, so joining must leave 100 by 50
    // alone. The slider's maximum is not part of that protection and follows the scene: 1920
    // first, 640 later.
    generator->initializeGeneratorBounds(100, 50, 1);
    generator->didAddToScene(&first.scene);
    EXPECT_EQ(generator->getWidthChannel().getValueAsDouble(kCMTimeZero), 100);
    EXPECT_EQ(generator->getWidthChannel().getSliderMax(), 1920);
    // A zero duration is still replaced.
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, first.scene.getTimeRange().duration), 0);
    // The duration is no longer zero, so the second scene's 100 frames do not replace the 300
    // frames taken from the first.
    generator->didAddToScene(&second.scene);
    EXPECT_EQ(generator->getWidthChannel().getValueAsDouble(kCMTimeZero), 100);
    EXPECT_EQ(generator->getWidthChannel().getSliderMax(), 640);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, first.scene.getTimeRange().duration), 0);

    // A zero aspect makes the node count as having no size, even though its bounds were
    // initialised. The next join takes all of it from the scene: the width goes from 100 to 640
    // and the aspect from 0 to 1.
    generator->getPixelAspectRatioChannel().setValue(kCMTimeZero, 0);
    generator->didAddToScene(&second.scene);
    EXPECT_EQ(generator->getWidthChannel().getValueAsDouble(kCMTimeZero), 640);
    EXPECT_EQ(generator->getPixelAspectRatio(), 1);
}

TEST(QVImageGenerator, ZeroDurationMeansTheWholeProject)
{
    SceneFrame frame(1920, 1080, 1, 300);
    auto generator = newGenerator();
    // Without a scene the zero cannot be resolved and is stored as given. It is not resolved later
    // either, which is why the same call is repeated once the scene is set.
    generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, kCMTimeZero), 0) << "no scene: kept as given";
    generator->setScene(&frame.scene);
    generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration,
                            CMTimeMultiply(frame.scene.getSettings().getFrameDuration(), 300)),
              0);
    EXPECT_EQ(CMTimeCompare(generator->getNaturalDuration(), frame.scene.getTimeRange().duration), 0);
    generator->setScene(nullptr);
}

TEST(QVImageGenerator, RenamingRenamesTheGeneratorFolderAndCopiesKeepTheSize)
{
    auto generator = newGenerator();
    generator->setName(KWString("Backdrop"));
    EXPECT_EQ(generator->getGeneratorFolder().getName(), KWString("Backdrop"));
    // An aspect of 2 is chosen to show that it does not enter the bounds below: they stay 64 wide.
    generator->initializeGeneratorBounds(64, 32, 2);
    std::unique_ptr<QVSceneNode> copy(copyNode(generator.get(), 0));
    auto* g = dynamic_cast<QVImageGenerator*>(copy.get());
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->areBoundsInitialized());
    EXPECT_EQ(g->getWidthChannel().getValueAsDouble(kCMTimeZero), 64);
    EXPECT_EQ(g->getPixelAspectRatio(), 2);
    // The copy's getter must return the folder in its own tree. A pointer carried over from the
    // source would still have the right name but fail here.
    EXPECT_EQ(&g->getGeneratorFolder(), g->getObjectFolder().getChildWithID(QVImageGenerator::kGeneratorFolderID));
    QVRenderState state;
    KWRect<double> bounds;
    // The bounds are centred on the origin, so the corner is minus half the size: 64 by 32 gives
    // -32 and -16.
    g->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(-32, -16, 64, 32));
}

TEST(QVImageGenerator, AssignmentFromAnotherClassFailsAfterTheElementPart)
{
    auto generator = newGenerator();
    std::unique_ptr<QVSceneNode> group(makeNode(kGroupClass, "Group"));
    // A group is a scene node but no image generator. std::bad_cast is what a failed dynamic_cast
    // to a reference throws, so callers that assign through the base class must expect an
    // exception and not a silent no-op.
    EXPECT_THROW(*generator = *group, std::bad_cast);
    auto other = newGenerator();
    other->initializeGeneratorBounds(10, 20, 1);
    // Assigns through the base type on purpose: the height of 20 arrives only if the operator is
    // virtual and reaches the generator's own version.
    static_cast<QVSceneNode&>(*generator) = *other;
    EXPECT_EQ(generator->getHeightChannel().getValueAsDouble(kCMTimeZero), 20);
}

// --- Solids --------------------------------------------------------------------------------------

TEST(QVSolid, ANewPolyhedronIsACubeOfSize100)
{
    std::unique_ptr<QVSceneNode> node(makeNode(kPolyhedronClass, "Cube"));
    auto* polyhedron = dynamic_cast<QVPolyhedron*>(node.get());
    ASSERT_NE(polyhedron, nullptr);
    EXPECT_TRUE(polyhedron->is3D());
    EXPECT_EQ(polyhedron->getSides(), 6u);
    QVRenderState state;
    // Size is measured from the centre outwards, so the default of 100 covers -100 to 100, which
    // is 200 across.
    KWRect<double> bounds;
    polyhedron->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(-100, -100, 200, 200));
    // The face count follows the value at time zero.
    polyhedron->getSidesChannel().setValue(kCMTimeZero, 4);
    EXPECT_EQ(polyhedron->getSides(), 20u);
}

TEST(QVSolid, FaceCountsOfTheSidesItems)
{
    // Items 0 to 4 map to 4, 6, 8, 12 and 20 faces. Item 5, the first one past the list, gives 0.
    const std::uint32_t expected[] = {4, 6, 8, 12, 20, 0};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(QVPolyhedron::getSidesForEnum(i), expected[i]) << "item " << i;
    // The largest index, which would be -1 as a signed number, must also end up as 0 instead of
    // being used to index anything.
    EXPECT_EQ(QVPolyhedron::getSidesForEnum(0xFFFFFFFFu), 0u);
}

TEST(QVSolid, AssignmentBetweenSolids)
{
    std::unique_ptr<QVSceneNode> a(makeNode(kSphereClass, "A"));
    std::unique_ptr<QVSceneNode> b(makeNode(kPolyhedronClass, "B"));
    auto* polyhedron = dynamic_cast<QVPolyhedron*>(b.get());
    polyhedron->getShininessChannel().setValue(kCMTimeZero, 20);
    // Three different values, so that reading z back as 7 also shows that the components were not
    // swapped.
    polyhedron->getSizeChannel().setValue(kCMTimeZero, 5, 6, 7);
    polyhedron->getSidesChannel().setValue(kCMTimeZero, 3);
    // Another solid: no failure, the material comes along.
    EXPECT_NO_THROW(*a = *polyhedron);
    // The sphere has no sides to take, so assignment between two kinds of solid carries what they
    // share. Between two polyhedra, below, size and sides come along too: item 3 reads back as 12
    // faces.
    EXPECT_EQ(dynamic_cast<QVSphere*>(a.get())->getShininessChannel().getValueAsDouble(kCMTimeZero), 20);
    std::unique_ptr<QVSceneNode> c(makeNode(kPolyhedronClass, "C"));
    *c = *polyhedron;
    auto* copy = dynamic_cast<QVPolyhedron*>(c.get());
    double x = 0, y = 0, z = 0;
    copy->getSizeChannel().getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(z, 7);
    EXPECT_EQ(copy->getSides(), 12u);
}

TEST(QVSolid, SizeChannelsStayHiddenButTakeTheSceneDefaults)
{
    SceneFrame frame(1280, 720, 1, 100);
    std::unique_ptr<QVSceneNode> node(makeNode(kSphereClass, "Ball"));
    auto* sphere = dynamic_cast<QVSphere*>(node.get());
    sphere->didAddToScene(&frame.scene);
    EXPECT_TRUE(sphere->getWidthChannel().testFlag(kQVChannelFlagHidden));
    // A hidden width is still filled in from the scene when the node joins, but it does not decide
    // the bounds: those come from the size channel, as the check below shows.
    EXPECT_EQ(sphere->getWidthChannel().getValueAsDouble(kCMTimeZero), 1280);
    QVRenderState state;
    KWRect<double> bounds;
    // Zero in x gives a rectangle of no width at x = 0, while y still covers -10 to 10.
    sphere->getSizeChannel().setValue(kCMTimeZero, 0, 10, 10);
    sphere->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(0, -10, 0, 20)) << "a zero size flattens the object";
}

// --- Gradient generators -------------------------------------------------------------------------

TEST(QVGradientGenerator, IsBoundToTheGradientPluginWhateverItsName)
{
    std::unique_ptr<QVSceneNode> node(makeNode(kGradientGeneratorClass, "Anything"));
    auto* generator = dynamic_cast<QVGradientGenerator*>(node.get());
    ASSERT_NE(generator, nullptr);
    // The folder carries the plugin's identifier and not the node's name "Anything", so the
    // binding does not depend on what the caller passes.
    EXPECT_EQ(generator->getGeneratorFolder().getName(), KWString("40091D89-9517-4344-9CB5-18436B1542D1"));
    EXPECT_EQ(generator->getPluginVersionAtCreation(), 0);
    EXPECT_FALSE(generator->getUsesDynamicParams());
}

TEST(QVSoftGradientGenerator, BoundsFollowTheRadius)
{
    QVSoftGradientGenerator node(factoryOf(kImageGeneratorClass), KWString("Spot"), 0);
    QVRenderState state;
    KWRect<double> bounds;
    // The default radius of 100 gives a square of 200 around the origin.
    node.getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(-100, -100, 200, 200));
    EXPECT_TRUE(node.filteredEdges());
    QVSoftGradientGenerator other(node, 0);
    other.getRadiusChannel().setValue(kCMTimeZero, 30);
    EXPECT_NO_THROW(static_cast<QVSceneNode&>(node) = other);
}


// --- Assignment carries the element's state ------------------------------------------------------

struct ElementAssignmentCase {
    const char* label;
    // A plain function pointer, so the lambdas in the list below must not capture anything. A
    // maker is used instead of a class ID because the soft gradient is constructed directly.
    QVSceneNode* (*make)(const char* name);
};

QVSceneNode* makeSoftGradient(const char* name)
{
    return new QVSoftGradientGenerator(factoryOf(kImageGeneratorClass), KWString(name), 0);
}

class ElementAssignment : public ::testing::TestWithParam<ElementAssignmentCase> {};

// Source and target have the same class in each case, so the assignment takes the road of that
// class.
TEST_P(ElementAssignment, OpacityAndDropShadowArriveByAssignment)
{
    std::unique_ptr<QVSceneNode> source(GetParam().make("Source"));
    std::unique_ptr<QVSceneNode> target(GetParam().make("Target"));
    auto* from = dynamic_cast<QVElement*>(source.get());
    auto* to = dynamic_cast<QVElement*>(target.get());
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    from->getOpacityChannel().setValue(kCMTimeZero, 0.25);
    from->setDropShadowEnable(true, kCMTimeZero);
    // Set relative to the target's value, so the two differ whatever the default is.
    from->setOverride(to->getOverride() + 3);
    // This and the opacity check below make sure that the target differs from the source
    // beforehand. Without them the comparisons after the assignment could pass although nothing
    // was copied.
    ASSERT_FALSE(to->isDropShadowEnabled());
    const double before = to->getOpacity(kCMTimeZero);
    ASSERT_NE(from->getOpacity(kCMTimeZero), before);
    *target = *source;
    EXPECT_DOUBLE_EQ(to->getOpacity(kCMTimeZero), from->getOpacity(kCMTimeZero));
    // The drop shadow's switch arrives; an image environment then hides and
    // switches off its drop-shadow folder again (a gradient environment takes
    // the element's assignment only), and no environment shows a drop shadow.
    const bool environment = dynamic_cast<QVImageEnvironment*>(to) != nullptr;
    // A gradient environment also passes the cast to QVImageEnvironment, so it has to be excluded
    // by name. For the image environment both drop-shadow checks below expect false; for the
    // gradient environment the folder is enabled, yet isDropShadowEnabled() is false; for the
    // other classes both are true.
    const bool hiddenAgain = environment && dynamic_cast<QVGradientEnvironment*>(to) == nullptr;
    EXPECT_EQ(to->getDropShadowFolder().isEnabled(false, true), !hiddenAgain);
    EXPECT_EQ(to->isDropShadowEnabled(), !environment);
    // State the element keeps outside its channels comes along too.
    EXPECT_EQ(to->getOverride(), from->getOverride());
}

INSTANTIATE_TEST_SUITE_P(
    AllGeneratorClasses, ElementAssignment,
    ::testing::Values(
        ElementAssignmentCase{"ImageGenerator", [](const char* n) { return makeNode(kImageGeneratorClass, n); }},
        ElementAssignmentCase{"Solid", [](const char* n) { return makeNode(kSolidClass, n); }},
        ElementAssignmentCase{"SoftGradient", &makeSoftGradient},
        ElementAssignmentCase{"ImageEnvironment", [](const char* n) { return makeNode(kImageEnvironmentClass, n); }},
        ElementAssignmentCase{"GradientEnvironment",
                              [](const char* n) { return makeNode(kGradientEnvironmentClass, n); }}),
    [](const ::testing::TestParamInfo<ElementAssignmentCase>& info) { return std::string(info.param.label); });

} // namespace

// --- Project files --------------------------------------------------------------------------------

namespace {

/// The generator's width and height elements as written.
std::string sizeOf(const std::string& xml)
{
    // Matches whole opening tags with the IDs 300 and 301, attributes included, so comparing two
    // results also compares defaults and not just values. The tags are joined in file order, and a
    // text without a match gives an empty string.
    const std::regex size("<parameter name=\"(Width|Height)\" id=\"30[01]\"[^>]*>");
    std::string out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), size), end; it != end; ++it)
        out += it->str() + "\n";
    return out;
}

class GeneratorFileTest : public doctest::ProjectFileFixture {
protected:
    GeneratorFileTest() : ProjectFileFixture("plexa-generator-file") {}

    /// The first image generator of the document's scene.
    static QVImageGenerator* generatorOf(QVDocument& document)
    {
        // Returns null when there is no scene or no image generator in it, so callers assert
        // before use. The pointer is borrowed from the document's scene.
        QVScene* scene = document.getScene();
        if (!scene)
            return nullptr;
        for (auto it = scene->begin_t<QVImageGenerator>(); it != scene->end_t<QVImageGenerator>(); ++it)
            return *it;
        return nullptr;
    }
};

} // namespace

TEST_F(GeneratorFileTest, SizeSurvivesWriteReadWrite)
{
    const struct {
        const char* what;
        KWUUID classID;
        // A negative number leaves the size taken on joining, and a want below zero then stands
        // for the scene's 320. The scene is square so that one want serves both directions.
        double width; // set after joining the scene; < 0: the scene's size
        double height;
        bool zeroDefaults; // the file was written with defaults of 0
        double want;       // width and height read back (equal here)
    } cases[] = {
        {"generator in a scene", kImageGeneratorClass, -1, -1, false, -1},
        {"polyhedron in a scene", kPolyhedronClass, -1, -1, false, -1},
        {"the smallest size", kImageGeneratorClass, 1, 1, false, 1},
        {"a size of its own", kSphereClass, 64, 64, false, 64},
        {"a file with defaults below the minimum", kImageGeneratorClass, 1, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        QVScene* scene = document.getScene();
        ASSERT_NE(scene, nullptr);
        // Has to happen before addNode, because a new generator reads its size from the settings
        // when it joins the scene.
        scene->getSettings().width = 320;
        scene->getSettings().height = 320;
        auto* generator = dynamic_cast<QVImageGenerator*>(_app.createSceneNode(c.classID, "Generator", 0));
        ASSERT_NE(generator, nullptr);
        scene->addNode(generator, KWString("Add"), 0, false, nullptr);
        // Applied after joining, since joining would otherwise replace the size with the scene's
        // 320.
        if (c.width >= 0) {
            generator->getWidthChannel().setInitialValue(c.width);
            generator->getHeightChannel().setInitialValue(c.height);
        }
        // The steps are write, read, write, read, write. Values are checked after each read, and
        // the size tags are compared between successive texts.
        std::string first = save(document);
        if (c.zeroDefaults)
            first = std::regex_replace(first, std::regex("(id=\"30[01]\"[^>]*default=)\"\\d+\""), "$1\"0\"");
        QVImageGenerator* read1 = generatorOf(read(first));
        ASSERT_NE(read1, nullptr);
        const double want = c.want < 0 ? 320 : c.want;
        EXPECT_EQ(read1->getWidthChannel().getValueAsDouble(kCMTimeZero), want);
        EXPECT_EQ(read1->getHeightChannel().getValueAsDouble(kCMTimeZero), want);
        // Holds for the rewritten file as well: a default of 0 in the text is raised to at least 1
        // on reading.
        EXPECT_GE(read1->getWidthChannel().getDefaultValue(), 1);
        const std::string second = save(*_documents.back());
        // In the rewritten file the first text says default 0 and the second one the corrected
        // default, so the two must differ. From the second text on the tags are stable, and the
        // last comparison covers every case.
        if (!c.zeroDefaults) {
            EXPECT_EQ(sizeOf(second), sizeOf(first));
        }
        QVImageGenerator* read2 = generatorOf(read(second));
        ASSERT_NE(read2, nullptr);
        EXPECT_EQ(read2->getWidthChannel().getValueAsDouble(kCMTimeZero), want);
        EXPECT_EQ(sizeOf(save(*_documents.back())), sizeOf(second));
    }
}

TEST(QVImageGenerator, ANewGeneratorsSizeDefaultIsWithinItsLimits)
{
    // Before any scene gives it a size the channels hold their minimum as
    // value and default alike, so what is written reads back unchanged.
    for (const KWUUID& classID : {kImageGeneratorClass, kPolyhedronClass, kSphereClass}) {
        std::unique_ptr<QVImageGenerator> generator(
            dynamic_cast<QVImageGenerator*>(makeNode(classID, "Generator")));
        ASSERT_NE(generator, nullptr);
        // No scene is joined here, so these are the values the constructor leaves. A default below
        // the minimum would be corrected on reading, and the next write would then differ from the
        // first.
        for (QVChannelUint32* size : {&generator->getWidthChannel(), &generator->getHeightChannel()}) {
            EXPECT_EQ(size->getDefaultValue(), 1);
            EXPECT_EQ(size->getValueAsDouble(kCMTimeZero), 1);
        }
    }
}
