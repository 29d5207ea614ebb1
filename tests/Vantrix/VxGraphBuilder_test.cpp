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
    const std::string path = std::string(PLEXA_VANTRIX_TEST_DATA_DIR) + "/golden/" + name + ".txt";
    const char* update = std::getenv("PLEXA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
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

TEST(VxGraphBuilderTrace, theLineCheckRefusesTornLines)
{
    EXPECT_TRUE(isWholeTraceLine("add2d: P13VxSceneObject \"flat\""));
    EXPECT_TRUE(isWholeTraceLine("prepare3d: 0000abcd \"\" (2) / 12345678 \"root\" (1), 9abcdef0 \"\" synth (1)"));
    EXPECT_TRUE(isWholeTraceLine("  leaving _3dgroup P7VxGroup \"\""));
    EXPECT_FALSE(isWholeTraceLine("add2d: P13VxSceneObject \"flat\"add3d: P13VxSceneObject \"solid\""));
    EXPECT_FALSE(isWholeTraceLine("endInsertingIntoGroup: None / 12345678 \"root\" (1)add2d: P13VxSceneObject"));
    EXPECT_FALSE(isWholeTraceLine("startInsertingIntoGroup: None / 1234567 \"root\" (1)"));
}

