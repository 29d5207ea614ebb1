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

#include <gtest/gtest.h>

#include <cstdio>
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


