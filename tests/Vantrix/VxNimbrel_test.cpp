// Conversions between the renderer and the image graph.

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBRect.h>

#include <gtest/gtest.h>

namespace {

TEST(VxNimbrel, ConvertNBRect)
{
    struct Case {
        NBRect in;
        int x, y, w, h;
    } cases[] = {
        {NBRectNull(), 0, 0, -1, -1},
        {NBRectMake4i(1, 2, 11, 7), 1, 2, 10, 5},
        {NBRectInfinite(), -1073741823, -1073741823, 2147483645, 2147483645},
    };
    for (const Case& c : cases) {
        const KWRect<int> r = VxNimbrel::convertNBRect(c.in);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
}

TEST(VxNimbrel, NodesOnlyWhenSomethingChanges)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    const KWMatrix44Tmpl<double> id;
    EXPECT_EQ(VxNimbrel::createTransformNode(id, in, false, false, KWVector2<float>(1, 1), false), in);
    KWMatrix44Tmpl<double> m;
    m[0][3] = 5.0;
    NBRef<NBNode> x = VxNimbrel::createTransformNode(m, in, false, false, KWVector2<float>(1, 1), false);
    ASSERT_TRUE(dynamic_cast<NBXForm*>(x.get()));
    EXPECT_EQ(x->GetInput(0), in.get());
    EXPECT_EQ(VxNimbrel::createTransformNode(m, NBRef<NBNode>(), false, false, KWVector2<float>(1, 1), false)->GetInput(0),
              nullptr);

    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    EXPECT_EQ(VxNimbrel::createColorConformNode(in, linear, true, linear, true), in);
    NBRef<NBNode> premultiplied = VxNimbrel::createColorConformNode(in, linear, false, linear, true);
    auto* premultiply = dynamic_cast<NBColorConform*>(premultiplied.get());
    ASSERT_NE(premultiply, nullptr);
    EXPECT_FALSE(premultiply->HasConversion());
    NBRef<NBNode> convert = VxNimbrel::createColorConformNode(in, srgb, true, linear, true);
    auto* c = dynamic_cast<NBColorConform*>(convert.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->HasConversion());
    EXPECT_EQ(c->GetFrom().transfer, 8);
    EXPECT_EQ(c->GetTo().transfer, 1);
    EXPECT_FALSE(VxNimbrel::createColorConformNode(NBRef<NBNode>(), srgb, true, linear, true));
}

} // namespace
