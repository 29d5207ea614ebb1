#include "support/GoldenUpdate.h"

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxDebug.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxSolidRendererImageSource.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBNode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxgraphbuilder_test {

// A flat object with a unit box: what the frameworks hand over as layers.
class BuilderLayer : public VxSceneObject {
public:
    explicit BuilderLayer(const char* layerName) { name = layerName; }
    void localBoundingBox(KWBox<double>& box) const override
    {
        box = KWBox<double>(0, 1, 0, 1, 0, 0);
    }
    KWVector4<double> plane() const override { return KWVector4<double>(0, 0, 1, 0); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
};

KWPtr<VxSceneObject> builderLayer(const char* name) { return KWPtr<VxSceneObject>(new BuilderLayer(name)); }

KWPtr<VxGroup> builderGroup(const char* name)
{
    KWPtr<VxGroup> g = KWMakePtr<VxGroup>();
    g->name = name;
    return g;
}

// Scene objects the builder makes keep the composite order of the
// process-wide counter, which depends on the process's history: the
// fixture starts that counter far above anything a builder hands out, and
// the prints mask every order at or above it.
constexpr std::int32_t kSerialBase = 1000000;

std::string maskSerial(const std::string& text)
{
    static const std::regex serial("compositeOrder=(\\d{7,})");
    return std::regex_replace(text, serial, "compositeOrder=#");
}

std::string builderPrint(const VxSceneObject& object)
{
    std::ostringstream out;
    object.print(out, 0);
    return maskSerial(out.str());
}

// Compares text with tests/data/Vantrix/golden/<name>.txt;
// PLEXA_UPDATE_GOLDEN=1 rewrites the file from the text instead.
void expectGolden(const std::string& name, const std::string& text)
{
    const std::string path = std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name).append(".txt");
    if (plexa::test::updatingGoldenImages()) {
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read the golden text " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "golden text " << path;
}

// The world, then every 3D scene handed in, each after a title line.
std::string sceneDump(const VxGraphBuilder& b, const std::vector<KWPtr<VxGeode>>& geodes)
{
    std::string text = "world:\n" + builderPrint(*b.worldRoot());
    for (std::size_t i = 0; i < geodes.size(); ++i) {
        KWPtr<VxSolidRendererImageSource> source;
        source = geodes[i]->texture();
        text += "3D scene " + std::to_string(i + 1) + ":\n" + builderPrint(*source->getScene());
    }
    return text;
}

// A filter that stands for a 3D filter of the frameworks.
class BuilderFilter : public VxImageFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
};

class VxGraphBuilderTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (VxSceneObject::serial_compositeOrder.load() < kSerialBase)
            VxSceneObject::serial_compositeOrder.store(kSerialBase);
    }
    VxAASettings aa;
};

} // namespace vxgraphbuilder_test
using namespace vxgraphbuilder_test;

TEST_F(VxGraphBuilderTest, flatLayersStayInTheRoot)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    b.add2d(builderLayer("a"));
    b.add2d(builderLayer("b"));
    b.add2d(builderLayer("c"));
    EXPECT_EQ(b.worldRoot(), root);
    EXPECT_EQ(builderPrint(*root), "VxGroup(\"root\", compositeOrder=0, layerOrder=false, is360=false, 3 children)\n"
                                   "  VxSceneObject(\"a\", compositeOrder=1)\n"
                                   "  VxSceneObject(\"b\", compositeOrder=2)\n"
                                   "  VxSceneObject(\"c\", compositeOrder=3)\n");
}




TEST_F(VxGraphBuilderTest, queriesOnEmptyGroupsAndStacks)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    EXPECT_FALSE(b.getLastChildInCurrentGroup());
    KWPtr<VxSceneObject> a = builderLayer("a");
    b.add2d(a);
    EXPECT_EQ(b.getLastChildInCurrentGroup(), a);
    EXPECT_EQ(b.getAndIncrementCompositeOrder(), 2);
    EXPECT_EQ(b.getAndIncrementCompositeOrder(), 3);
    KWPtr<VxGroup> g = builderGroup("g");
    KWMatrix44Tmpl<double> s;
    s.rightScale(2, 2, 2);
    g->transform = s;
    root->transform.leftTranslate(5, 0, 0);
    b.addGroupAndMakeCurrent(g);
    EXPECT_EQ(b.getCurrentLocalToWorld(), root->transform * s);
    b.endInsertingIntoGroup();
    b.endInsertingIntoGroup();
    EXPECT_THROW(b.getCurrentInsertionGroup(), KWBadIndexException);
    b.endInsertingIntoGroup(); // an empty stack stays empty
    EXPECT_THROW(VxGraphBuilder(KWPtr<VxGroup>(), aa), KWNullPointerException);
}

TEST_F(VxGraphBuilderTest, copiesContinueTheStackWithLightOnlyCopies)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    KWPtr<VxGroup> g1 = builderGroup("g1");
    b.addGroupAndMakeCurrent(g1);
    g1->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>()));
    b.add2d(builderLayer("not copied"));
    KWPtr<VxGroup> g2 = builderGroup("g2");
    b.addGroupAndMakeCurrent(g2);

    VxGraphBuilder copy(b);
    const KWArray<VxGraphBuilderGroup>& stack = copy.stack();
    ASSERT_EQ(stack.count(), 3);
    const char* names[] = {"root", "g1", "g2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(stack[i].group->name.c_str(), names[i]);
        EXPECT_EQ(stack[i].group->compositeOrder, i);
        EXPECT_FALSE(stack[i].synthesised);
        if (i > 0) {
            ASSERT_GE(stack[i - 1].group->numChildren(), 1);
            EXPECT_EQ(stack[i - 1].group->child(stack[i - 1].group->numChildren() - 1),
                      KWPtr<VxSceneObject>(stack[i].group));
        }
    }
    EXPECT_EQ(copy.worldRoot(), stack[0].group);
    EXPECT_EQ(stack[1].group->numChildren(), 2); // g1's light and the copy of g2
    EXPECT_EQ(copy.getAndIncrementCompositeOrder(), 3);

    // A builder with a partition group copies into a partition group of its own.
    b.add3d(builderLayer("solid"), 0);
    VxGraphBuilder partitioned(b);
    EXPECT_TRUE(partitioned.worldRoot()->layerOrder());
    EXPECT_EQ(partitioned.worldRoot()->numChildren(), 1);
    EXPECT_EQ(partitioned.worldRoot()->child(0), KWPtr<VxSceneObject>(partitioned.stack()[0].group));

}



TEST_F(VxGraphBuilderTest, threeDRunsBecomeOnePartition)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    b.add2d(builderLayer("first"));
    b.add3d(builderLayer("solid1"), 0);
    b.add3d(builderLayer("solid2"), 0);
    KWPtr<VxGeode> geode = b.get3dGeode();
    b.add2d(builderLayer("last"));
    EXPECT_EQ(b.get3dGeode(), KWPtr<VxGeode>()); // released with the partition
    KWPtr<VxGroup> world = b.worldRoot();
    ASSERT_NE(world, root);
    EXPECT_TRUE(world->layerOrder());
    ASSERT_EQ(world->numChildren(), 3);
    EXPECT_EQ(world->child(0), KWPtr<VxSceneObject>(root));
    expectGolden("graphbuilder-2d-3d-3d-2d", sceneDump(b, {geode}));
}

TEST_F(VxGraphBuilderTest, partitionWorldSplitsThreeDRuns)
{
    VxGraphBuilder b(builderGroup("root"), aa);
    b.add3d(builderLayer("s1"), 0);
    KWPtr<VxGeode> first = b.get3dGeode();
    b.partitionWorld();
    b.add3d(builderLayer("s2"), 0);
    KWPtr<VxGeode> second = b.get3dGeode();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    expectGolden("graphbuilder-partition-world", sceneDump(b, {first, second}));
}

TEST_F(VxGraphBuilderTest, projectingGroupGetsAProjectionGroupAboveIt)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    KWPtr<VxGroup> p = builderGroup("P");
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    camera->setPixelAspectRatio(2);
    p->setCamera(KWPtr<VxCamera>(camera));
    KWMatrix44Tmpl<double> moved;
    moved.leftTranslate(1, 2, 3);
    p->transform = moved;
    b.addGroupAndMakeCurrent(p);
    KWPtr<VxGroup> inner = builderGroup("inner");
    b.addGroupAndMakeCurrent(inner);
    b.add3d(builderLayer("solid"), 0);

    // The stack: the light-only copies of root, P and inner, with the
    // synthesised projection group between P's copy and inner's.
    const KWArray<VxGraphBuilderGroup>& stack = b.stack();
    ASSERT_EQ(stack.count(), 4);
    EXPECT_FALSE(stack[1].synthesised);
    EXPECT_TRUE(stack[2].synthesised);
    EXPECT_EQ(stack[2].group->transform(0, 0), 2.0); // the camera's pixel aspect ratio
    EXPECT_EQ(stack[1].group->child(stack[1].group->numChildren() - 1), KWPtr<VxSceneObject>(stack[2].group));
    EXPECT_EQ(stack[2].group->child(0), KWPtr<VxSceneObject>(stack[3].group));

    // The solid source renders through P's camera with the combined
    // transform of root and P, its z column zeroed.
    KWPtr<VxSolidRendererImageSource> source;
    source = b.get3dGeode()->texture();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getCamera(), KWPtr<VxCamera>(camera));
    KWMatrix44Tmpl<double> expected = moved;
    for (int r = 0; r < 4; ++r)
        expected(r, 2) = 0;
    EXPECT_EQ(source->getSceneTransform(), expected);

    // Leaving inner keeps the partition open; leaving P pops the projection
    // group too and closes it, so the next 3D object starts a new one.
    b.endInsertingIntoGroup();
    KWPtr<VxGeode> geode = b.get3dGeode();
    b.add3d(builderLayer("solid2"), 0);
    EXPECT_EQ(b.get3dGeode(), geode);
    b.endInsertingIntoGroup();
    EXPECT_EQ(b.stack().count(), 1);
    b.add3d(builderLayer("solid3"), 0);
    EXPECT_NE(b.get3dGeode(), geode);
    expectGolden("graphbuilder-projecting-group", sceneDump(b, {geode, b.get3dGeode()}));
}

TEST_F(VxGraphBuilderTest, buildersTraceNothingWhenTheSwitchIsOff)
{
    testing::internal::CaptureStderr();
    {
        VxGraphBuilder b(builderGroup("root"), aa);
        b.add2d(builderLayer("a"));
        b.add3d(builderLayer("b"), 0);
        b.endInsertingIntoGroup();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}


namespace vxgraphbuilder_test {

// One scene with groups, 2D and 3D runs and a projecting group.
void buildTracedScene(int seed)
{
    VxAASettings aa;
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    for (int i = 0; i < 20; ++i) {
        b.add2d(builderLayer("flat"));
        KWPtr<VxGroup> g = builderGroup(i % 2 ? "odd" : "even");
        if ((i + seed) % 3 == 0)
            g->setCamera(KWPtr<VxCamera>(KWMakePtr<VxSimpleCamera>()));
        b.addGroupAndMakeCurrent(g);
        b.add3d(builderLayer("solid \"quoted\""), 0);
        b.add3d(builderLayer("solid"), 0);
        b.add2d(builderLayer("after"));
        b.endInsertingIntoGroup();
        if (i % 5 == 0)
            b.partitionWorld();
    }
    b.endInsertingIntoGroup();
    b.render();
}

bool isWholeTraceLine(const std::string& line)
{
    // Only the names the scenes above use, so that two lines run together
    // cannot pass for one.
    static const std::string group = "\"(root|odd|even|)\"";
    static const std::string entry = "[0-9a-f]{8} " + group + "( synth)? \\([0-9]+\\)";
    static const std::string stack =
        "(None|[0-9a-f]{8} " + group + " \\([0-9]+\\)) / (" + entry + "(, " + entry + ")*)?";
    static const std::regex whole("((startInsertingIntoGroup|endInsertingIntoGroup|prepare3d|"
                                  "makeNewPartition\\((true|false)\\)): " +
                                  stack +
                                  ")|((add2d|add3d): P13VxSceneObject \"(flat|after|solid|solid \"quoted\")\")|"
                                  "(  leaving _3dgroup P7VxGroup " + group + ")");
    return std::regex_match(line, whole);
}

} // namespace vxgraphbuilder_test

// With the switch on, four threads building scenes at once write only whole
// trace lines: each line is written under the console lock. The switch is
// read once per process, so this runs in a fresh one.
TEST(VxGraphBuilderTrace, concurrentBuildsWriteWholeLines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("VANTRIX_DEBUG", "VxGraphBuilder", 1);
            vxDebugReloadForTesting();
            char path[] = "/tmp/vxgraphbuilder-trace-XXXXXX";
            const int fd = ::mkstemp(path);
            const int saved = ::dup(2);
            ::dup2(fd, 2);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([t] {
                    for (int k = 0; k < 3; ++k)
                        buildTracedScene(t + k);
                });
            for (std::thread& t : threads)
                t.join();
            std::fflush(stderr);
            ::dup2(saved, 2);
            std::ifstream in(path);
            std::string line;
            int lines = 0;
            while (std::getline(in, line)) {
                ++lines;
                if (!isWholeTraceLine(line)) {
                    std::fprintf(stderr, "torn line: [%s]\n", line.c_str());
                    std::exit(1);
                }
            }
            ::unlink(path);
            std::fprintf(stderr, "lines=%d\n", lines);
            std::exit(lines > 2000 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "lines=[0-9]+");
}

TEST(VxGraphBuilderTrace, theLineCheckRefusesTornLines)
{
    EXPECT_TRUE(isWholeTraceLine("add2d: P13VxSceneObject \"flat\""));
    EXPECT_TRUE(isWholeTraceLine("prepare3d: 0000abcd \"\" (2) / 12345678 \"root\" (1), 9abcdef0 \"\" synth (1)"));
    EXPECT_TRUE(isWholeTraceLine("  leaving _3dgroup P7VxGroup \"\""));
    EXPECT_FALSE(isWholeTraceLine("add2d: P13VxSceneObject \"flat\"add3d: P13VxSceneObject \"solid\""));
    EXPECT_FALSE(isWholeTraceLine("endInsertingIntoGroup: None / 12345678 \"root\" (1)add2d: P13VxSceneObject"));
    EXPECT_FALSE(isWholeTraceLine("startInsertingIntoGroup: None / 1234567 \"root\" (1)"));
}

TEST_F(VxGraphBuilderTest, threeDFiltersInsideEquirectangularGroups)
{
    KWPtr<VxGroup> root = builderGroup("root");
    VxGraphBuilder b(root, aa);
    KWPtr<const VxCamera> camera(KWMakePtr<VxSimpleCamera>());
    VxLightSet lights;
    lights.add(VxLight());
    KWPtr<Vx3DGroupForEquirect> e = KWMakePtr<Vx3DGroupForEquirect>(camera, lights, 64, 32);
    e->name = "equirect";
    b.addGroupAndMakeCurrent(e);
    KWPtr<BuilderFilter> filter = KWMakePtr<BuilderFilter>();

    // Inside the group: the partition's geode joins the group itself.
    b.add3dFilter(filter.get(), 0, camera, lights, 64, 32, false);
    KWPtr<VxGeode> inside = b.get3dGeode();
    EXPECT_EQ(inside->numFilters(), 1);
    ASSERT_EQ(e->numChildren(), 1);
    EXPECT_EQ(e->child(0), KWPtr<VxSceneObject>(inside));
    // The open groups were replaced by light-only copies: the equirectangular
    // group stays one (the first copy), the ones after it become plain groups.
    const KWArray<VxGraphBuilderGroup>& stack = b.stack();
    ASSERT_EQ(stack.count(), 3);
    EXPECT_STREQ(stack[0].group->className(), "VxGroup");
    EXPECT_TRUE(stack[0].synthesised);
    EXPECT_STREQ(stack[1].group->className(), "VxGroup");
    EXPECT_STREQ(stack[2].group->className(), "Vx3DGroupForEquirect");

    // For equirectangular output: a new equirectangular group holding the
    // geode goes into the partition group.
    b.partitionWorld();
    b.add3dFilter(filter.get(), 0, camera, lights, 128, 64, true);
    KWPtr<VxGeode> output = b.get3dGeode();
    KWPtr<Vx3DGroupForEquirect> made;
    const KWPtr<VxGroup>& world = b.worldRoot();
    made = world->child(world->numChildren() - 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getRenderer()->getEquirectWidth(), 128);
    ASSERT_EQ(made->numChildren(), 1);
    EXPECT_EQ(made->child(0), KWPtr<VxSceneObject>(output));

    // Without a camera the geode goes to the partition group.
    b.partitionWorld();
    b.add3d(builderLayer("solid"), 0);
    EXPECT_EQ(world->child(world->numChildren() - 1), KWPtr<VxSceneObject>(b.get3dGeode()));
    expectGolden("graphbuilder-equirect", sceneDump(b, {inside, output, b.get3dGeode()}));
}

// --- Dumps -------------------------------------------------------------------------------------------

namespace vxgraphbuilder_test {

// A source that names one parameter in its description.
class DumpSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    VxString repr() const override { return "DumpSource(7)"; }
};

} // namespace vxgraphbuilder_test

// Every kind of object with its details: a projecting group with a camera
// and transform, a geode with an image chain and filters and non-default
// flags, a light, a 3D partition with its nested solid scene.
TEST_F(VxGraphBuilderTest, dumpsShowEveryKindOfObject)
{
    KWPtr<VxGroup> root = builderGroup("root");
    root->setLayerOrder(true);
    VxGraphBuilder b(root, aa);

    KWPtr<VxGroup> g = builderGroup("group \"G\"");
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    camera->setFilmback(KWVector2<double>(640, 480));
    g->setCamera(KWPtr<VxCamera>(camera));
    g->transform.leftTranslate(10, -0.0, 2.5);
    g->elementID[0] = 42;
    g->flipped = true;
    b.addGroupAndMakeCurrent(g);

    KWPtr<BuilderFilter> inner = KWMakePtr<BuilderFilter>();
    inner->setInput(KWPtr<VxImageSource>(KWMakePtr<DumpSource>()).get());
    KWPtr<VxGeode> geode = KWMakePtr<VxGeode>(KWPtr<VxImageSource>(inner));
    geode->name = "layer";
    geode->elementID[0] = 7;
    geode->opacity = 0.25;
    geode->setBlendMode(25, KWPtr<KWBlendOptions>());
    geode->doesReflect = false;
    geode->setReflectivity(0.5);
    geode->allowCrop = false;
    geode->shadowBounds = KWRect<double>(-50, -25, 100, 50);
    KWPtr<BuilderFilter> f1 = KWMakePtr<BuilderFilter>();
    f1->setPriority(3);
    geode->filters().append(KWPtr<BuilderFilter>(KWMakePtr<BuilderFilter>()).get());
    geode->filters().append(f1.get());
    b.add2d(KWPtr<VxSceneObject>(geode));

    KWPtr<VxLight> light = KWMakePtr<VxLight>();
    light->name = "sun";
    light->type = VxLight::kDirectional;
    light->direction = KWVector3<double>(0, -1, 0);
    light->castsShadows = false;
    b.add2d(KWPtr<VxSceneObject>(light));
    b.endInsertingIntoGroup();

    VxLightSet lights;
    VxLight lamp;
    lamp.type = VxLight::kPoint;
    lamp.name = "lamp";
    lights.add(lamp);
    b.setLights(lights);
    b.add3d(builderLayer("solid"), 0);
    b.add2d(builderLayer("top"));

    expectGolden("graphdump-every-kind", VxGraphBuilder::dump(*b.worldRoot()));
    expectGolden("graphdump-every-kind-json", b.dumpJson());
    EXPECT_EQ(b.dump(), VxGraphBuilder::dump(*b.worldRoot()));
}

// Orders from the process-wide counter print as "auto", those of objects
// shared between builds as "shared"; numbers keep six
// significant digits and negative zero prints as 0; names are quoted.
TEST_F(VxGraphBuilderTest, dumpsAreStableFromRunToRun)
{
    struct Case {
        std::int32_t order;
        double opacity;
        const char* name;
        const char* text;
        const char* json;
        bool shared = false;
    };
    const Case cases[] = {
        {0, 1.0, "a", "BuilderLayer a co=0\n", "{\"kind\": \"vxgraphbuilder_test::BuilderLayer\", \"name\": \"a\", "
                                               "\"co\": 0, \"children\": []}\n"},
        {VxGraphBuilder::kAutomaticCompositeOrders, 1.0, "b", "BuilderLayer b co=auto\n",
         "{\"kind\": \"vxgraphbuilder_test::BuilderLayer\", \"name\": \"b\", \"co\": \"auto\", \"children\": []}\n"},
        {5, 1.0 / 3.0, "x\"y\\", "BuilderLayer x\"y\\ co=5 opacity=0.333333\n",
         "{\"kind\": \"vxgraphbuilder_test::BuilderLayer\", \"name\": \"x\\\"y\\\\\", \"co\": 5, \"opacity\": "
         "0.333333, \"children\": []}\n"},
        {6, -0.0, "z", "BuilderLayer z co=6 opacity=0\n",
         "{\"kind\": \"vxgraphbuilder_test::BuilderLayer\", \"name\": \"z\", \"co\": 6, \"opacity\": 0, "
         "\"children\": []}\n"},
        // A shared object's own order is no build's.
        {7, 1.0, "s", "BuilderLayer s co=shared\n",
         "{\"kind\": \"vxgraphbuilder_test::BuilderLayer\", \"name\": \"s\", \"co\": \"shared\", \"children\": []}\n",
         true},
    };
    for (const Case& c : cases) {
        BuilderLayer layer(c.name);
        layer.compositeOrder = c.order;
        layer.opacity = c.opacity;
        layer.sharedBetweenBuilds = c.shared;
        std::string text = VxGraphBuilder::dump(layer);
        // The name is printed in quotes in the text form.
        text = std::regex_replace(text, std::regex("^vxgraphbuilder_test::BuilderLayer \"(.*)\" "),
                                  "BuilderLayer $1 ");
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(VxGraphBuilder::dumpJson(layer), c.json) << c.name;
    }
}

TEST(VxGraphBuilderDump, reservingAutomaticOrdersOnlyRaisesTheCounter)
{
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    EXPECT_GE(VxSceneObject::serial_compositeOrder.load(), VxGraphBuilder::kAutomaticCompositeOrders);
    VxSceneObject::serial_compositeOrder.store(VxGraphBuilder::kAutomaticCompositeOrders + 10);
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    EXPECT_EQ(VxSceneObject::serial_compositeOrder.load(), VxGraphBuilder::kAutomaticCompositeOrders + 10);
    BuilderLayer later("later");
    EXPECT_EQ(VxGraphBuilder::dump(later), "vxgraphbuilder_test::BuilderLayer \"later\" co=auto\n");
}

// Each partition's solid source takes the anti-aliasing fields its type
// uses and keeps its defaults for the others; every source gets the shadow
// setting 3 and the texture limit 1024.
TEST(VxGraphBuilderPartitions, solidSourcesTakeTheAntiAliasingOfTheirType)
{
    struct Case {
        int type;
        int samples;
        float supersampling;
        int kernel;
    } cases[] = {
        {0, 0, 1.0f, 0},
        {1, 16, 1.0f, 0},
        {4, 0, 3.0f, 2},
        {2, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        VxAASettings aa;
        aa.type = c.type;
        aa.samples = 16;
        aa.supersamples = 3;
        aa.kernelType = 2;
        VxGraphBuilder b(builderGroup("root"), aa);
        b.add3d(builderLayer("solid"), 0);
        KWPtr<VxSolidRendererImageSource> source;
        source = b.get3dGeode()->texture();
        ASSERT_TRUE(source) << c.type;
        EXPECT_EQ(source->getAAType(), c.type);
        EXPECT_EQ(source->getMultisampleCount(), c.samples) << c.type;
        EXPECT_EQ(source->getSupersampling(), c.supersampling) << c.type;
        EXPECT_EQ(source->getFilterKernel(), c.kernel) << c.type;
        EXPECT_EQ(source->getShadowSetting(), 3) << c.type;
        EXPECT_EQ(source->getMaxTextureSize(), 1024) << c.type;
    }
}

// setLights replaces the builder's lights and flag, addLights appends and
// ORs the flag; each partition gets its own copy of every light, in order.
TEST(VxGraphBuilderPartitions, lightsAreReplacedAddedAndCopiedIntoEachPartition)
{
    VxAASettings aa;
    VxGraphBuilder b(builderGroup("root"), aa);
    VxLightSet first;
    VxLight a;
    a.name = "a";
    first.add(a);
    first.hasDisabledLights = true;
    b.setLights(first);
    VxLightSet replaced;
    VxLight key;
    key.name = "key";
    replaced.add(key);
    b.setLights(replaced);
    EXPECT_EQ(b.getLights().count(), 1);
    EXPECT_FALSE(b.getLights().hasDisabledLights);
    VxLightSet more;
    VxLight fill;
    fill.name = "fill";
    more.add(fill);
    more.hasDisabledLights = true;
    b.addLights(more);
    ASSERT_EQ(b.getLights().count(), 2);
    EXPECT_TRUE(b.getLights().hasDisabledLights);

    b.add3d(builderLayer("solid"), 0);
    KWPtr<VxSolidRendererImageSource> source;
    source = b.get3dGeode()->texture();
    ASSERT_TRUE(source);
    KWPtr<VxGroup> scene;
    scene = source->getScene();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->numChildren(), 3); // two lights, then the projection group
    const char* names[] = {"key", "fill"};
    for (int i = 0; i < 2; ++i) {
        const VxLight* light = dynamic_cast<const VxLight*>(scene->child(i).get());
        ASSERT_NE(light, nullptr) << i;
        EXPECT_STREQ(light->name.c_str(), names[i]);
    }
    EXPECT_NE(dynamic_cast<const VxGroup*>(scene->child(2).get()), nullptr);
}
