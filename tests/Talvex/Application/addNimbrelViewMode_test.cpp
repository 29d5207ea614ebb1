// The view-mode tail of the displayed image: which nodes each mode chains,
// with which inputs and parameters, and what the chains show.

#include "../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/Application/addNimbrelViewMode.h>
#include <Talvex/RenderEngine/Host/NViewAlpha.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <string>

namespace viewmodetest {

using namespace vxnodetest;

Pixels twoPixels(NBVec4f a, NBVec4f b)
{
    Pixels p;
    p.rect = NBRectMake4i(0, 0, 2, 1);
    p.v = {a, b};
    return p;
}

std::string className(NBNode* n) { return n ? n->GetClassName() : "(none)"; }

NBVec4f parameter(NBNode* n, int i)
{
    float v[4] = {-9, -9, -9, -9};
    n->GetParameter(i, v);
    return NBVec4f{v[0], v[1], v[2], v[3]};
}


TEST(addNimbrelViewMode, ModesWithoutATailReturnTheInput)
{
    Pixels picture = twoPixels({0.1f, 0.2f, 0.3f, 0.5f}, {});
    NBRef<NBNode> source = sourceOf(picture);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    for (int mode : {0, 1, 2, 11, -1, 100})
        EXPECT_EQ(addNimbrelViewMode(source, mode, kKWColorGamutRec709, working).get(), source.get()) << mode;
}

TEST(addNimbrelViewMode, ChainsAndTheirParameters)
{
    Pixels picture = twoPixels({0.1f, 0.2f, 0.3f, 0.5f}, {});
    NBRef<NBNode> source = sourceOf(picture);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    struct Case {
        int mode;
        const char* head;
    };
    const Case cases[] = {{3, "NbcStraight"},    {4, "NBColorMatrix"}, {5, "NBColorMatrix"}, {6, "NBColorMatrix"},
                          {7, "NViewAlpha"},     {8, "NViewAlpha"},    {9, "NbcZebraStripe"}, {10, "NbcZebraStripe"}};
    for (const Case& c : cases) {
        NBRef<NBNode> tail = addNimbrelViewMode(source, c.mode, kKWColorGamutRec709, working);
        EXPECT_EQ(className(tail.get()), c.head) << c.mode;
        if (c.mode < 9) {
            EXPECT_EQ(tail->GetInput(0), source.get()) << c.mode;
        }
    }
    // The channel views' matrix columns: the chosen channel's column feeds
    // red, green and blue, the alpha column feeds alpha, the rest nothing.
    for (int channel = 0; channel < 3; ++channel) {
        NBRef<NBNode> tail = addNimbrelViewMode(source, 4 + channel, kKWColorGamutRec709, working);
        for (int column = 0; column < 4; ++column) {
            const NBVec4f p = parameter(tail.get(), column);
            const float v = column == channel ? 1.0f : 0.0f;
            const NBVec4f want = column == 3 ? NBVec4f{0, 0, 0, 1} : NBVec4f{v, v, v, 0};
            EXPECT_EQ(p.x, want.x) << channel << " column " << column;
            EXPECT_EQ(p.y, want.y) << channel << " column " << column;
            EXPECT_EQ(p.z, want.z) << channel << " column " << column;
            EXPECT_EQ(p.w, want.w) << channel << " column " << column;
        }
    }
    EXPECT_EQ(parameter(addNimbrelViewMode(source, 8, 0, working).get(), 0).x, 1.0f);
    EXPECT_EQ(parameter(addNimbrelViewMode(source, 7, 0, working).get(), 0).x, 0.0f);

    // Overexposure: the check reads the picture, the stripes are red over it.
    NBRef<NBNode> over = addNimbrelViewMode(source, 9, kKWColorGamutRec709, working);
    EXPECT_EQ(className(over->GetInput(0)), "NbcOverexposureCheck");
    EXPECT_EQ(over->GetInput(0)->GetInput(0), source.get());
    EXPECT_EQ(over->GetInput(1), source.get());
    const NBVec4f red = parameter(over.get(), 1);
    EXPECT_EQ(red.x, 1.0f);
    EXPECT_EQ(red.z, 0.0f);
    const NBVec4f luma = parameter(over.get(), 0);
    EXPECT_NEAR(luma.x + luma.y + luma.z, 1.0f, 1e-3);
    EXPECT_EQ(luma.w, 0.0f);

    // Out of gamut: the check reads the conformed picture, the stripes lie
    // over the unconformed one, in blue.
    NBRef<NBNode> gamut = addNimbrelViewMode(source, 10, kKWColorGamutRec709, working);
    EXPECT_EQ(className(gamut->GetInput(0)), "NbcOutOfGamutCheck");
    EXPECT_NE(gamut->GetInput(0)->GetInput(0), source.get());
    EXPECT_EQ(gamut->GetInput(1), source.get());
    EXPECT_EQ(parameter(gamut.get(), 1).z, 1.0f);
    EXPECT_EQ(parameter(gamut.get(), 1).x, 0.0f);
}

// The check and stripe nodes weigh by the view gamut's published luma
// weights (BT.709: 0.2126, 0.7152, 0.0722; BT.2020: 0.2627, 0.6780, 0.0593)
// and stripe in opaque red (overexposure) or opaque blue (out of gamut).
TEST(addNimbrelViewMode, CheckAndStripeParameters)
{
    Pixels picture = twoPixels({0.1f, 0.2f, 0.3f, 0.5f}, {});
    NBRef<NBNode> source = sourceOf(picture);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    struct Case {
        int mode;
        KWColorGamutValue gamut;
        NBVec4f luma, stripe;
    };
    const NBVec4f bt709{0.2126f, 0.7152f, 0.0722f, 0}, bt2020{0.2627f, 0.6780f, 0.0593f, 0};
    const NBVec4f red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const Case cases[] = {{9, kKWColorGamutRec709, bt709, red},
                          {9, kKWColorGamutRec2020, bt2020, red},
                          {10, kKWColorGamutRec709, bt709, blue},
                          {10, kKWColorGamutRec2020, bt2020, blue}};
    const auto expectNear = [](NBVec4f got, NBVec4f want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-4) << what;
        EXPECT_NEAR(got.y, want.y, 1e-4) << what;
        EXPECT_NEAR(got.z, want.z, 1e-4) << what;
        EXPECT_EQ(got.w, want.w) << what;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " gamut " << c.gamut);
        NBRef<NBNode> tail = addNimbrelViewMode(source, c.mode, c.gamut, working);
        ASSERT_NE(tail->GetInput(0), nullptr);
        expectNear(parameter(tail->GetInput(0), 0), c.luma, "the check's weights");
        expectNear(parameter(tail.get(), 0), c.luma, "the stripes' weights");
        expectNear(parameter(tail.get(), 1), c.stripe, "the stripes' colour");
    }
}

TEST(addNimbrelViewMode, WhatTheChainsShow)
{
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    // Premultiplied: (0.2, 0.4, 0.6) at half strength, opaque (0.4, 0.1,
    // 0.2), and full red at half cover.
    Pixels picture;
    picture.rect = NBRectMake4i(0, 0, 3, 1);
    picture.v = {{0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.1f, 0.2f, 1.0f}, {0.5f, 0, 0, 0.5f}};
    NBRef<NBNode> source = sourceOf(picture);
    const NBRect out = NBRectMake4i(0, 0, 2, 1);
    const NBRect three = NBRectMake4i(0, 0, 3, 1);
    for (int channel = 0; channel < 3; ++channel) {
        NBRef<NBNode> tail = addNimbrelViewMode(source, 4 + channel, 0, working);
        const Pixels p = renderPixelsCPU(tail.get(), three);
        for (int x = 0; x < 3; ++x) {
            // The channel as grey at the pixel's own alpha, premultiplied:
            // full red at half cover is (0.5, 0.5, 0.5, 0.5) in the red view,
            // white at half cover once unpremultiplied.
            const NBVec4f in = picture.v[static_cast<std::size_t>(x)];
            const float v = channel == 0 ? in.x : channel == 1 ? in.y : in.z;
            EXPECT_NEAR(p.at(x, 0).x, v, 1e-6) << channel << " at " << x;
            EXPECT_NEAR(p.at(x, 0).y, v, 1e-6) << channel << " at " << x;
            EXPECT_NEAR(p.at(x, 0).z, v, 1e-6) << channel << " at " << x;
            EXPECT_EQ(p.at(x, 0).w, in.w) << channel << " at " << x;
        }
    }
    // Nothing at all stays nothing.
    Pixels clear = twoPixels({0, 0, 0, 0}, {0, 0, 0, 0});
    NBRef<NBNode> none = sourceOf(clear);
    const Pixels c = renderPixelsCPU(addNimbrelViewMode(none, 4, 0, working).get(), out);
    EXPECT_EQ(c.at(0, 0).w, 0.0f);
    EXPECT_EQ(c.at(0, 0).x, 0.0f);
    // The alpha views cover the plane beyond the picture.
    NBRef<NBNode> alpha = addNimbrelViewMode(source, 7, 0, working);
    NBRef<NBNode> inverted = addNimbrelViewMode(source, 8, 0, working);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    EXPECT_TRUE(NBRectIsInfinite(cpu->GetDOD(alpha.get())));
    EXPECT_TRUE(NBRectIsInfinite(cpu->GetDOD(inverted.get())));
    const NBRect wide = NBRectMake4i(-3, -2, 5, 3);
    const Pixels a = renderPixelsCPU(alpha.get(), wide);
    const Pixels i = renderPixelsCPU(inverted.get(), wide);
    EXPECT_NEAR(a.at(0, 0).x, 0.5f, 1e-6);
    EXPECT_NEAR(i.at(0, 0).x, 0.5f, 1e-6);
    EXPECT_NEAR(a.at(1, 0).x, 1.0f, 1e-6);
    EXPECT_NEAR(i.at(1, 0).x, 0.0f, 1e-6);
    EXPECT_EQ(a.at(-3, -2).x, 0.0f);
    EXPECT_EQ(a.at(-3, -2).w, 1.0f);
    EXPECT_EQ(i.at(4, 2).x, 1.0f);
}

TEST(addNimbrelViewMode, OutOfGamutStripesOnlyWhatTheViewGamutCannotShow)
{
    // Pure Rec. 2020 green lies outside Rec. 709; grey lies inside.
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec2020();
    const NBRect out = NBRectMake4i(0, 0, 14, 14);
    Pixels picture;
    picture.rect = out;
    picture.v.assign(196, NBVec4f{0.5f, 0.5f, 0.5f, 1});
    for (int y = 0; y < 14; ++y)
        for (int x = 7; x < 14; ++x)
            picture.v[static_cast<std::size_t>(y * 14 + x)] = NBVec4f{0, 1, 0, 1};
    NBRef<NBNode> source = sourceOf(picture);
    const Pixels p = renderPixelsCPU(addNimbrelViewMode(source, 10, kKWColorGamutRec709, working).get(), out);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_NEAR(p.at(x, y).x, p.at(x, y).z, 1e-5) << "grey at " << x << "," << y;
            EXPECT_LT(p.at(x, y).z, 0.99f) << "grey at " << x << "," << y;
        }
        for (int x = 7; x < 14; ++x)
            EXPECT_EQ(p.at(x, y).z, 1.0f) << "stripe at " << x << "," << y;
    }
    // Overexposure of an in-range colour is the grey picture; of a bright one
    // the red stripes.
    Pixels bright = twoPixels({0.5f, 0.5f, 0.5f, 1}, {3, 3, 3, 1});
    NBRef<NBNode> b = sourceOf(bright);
    const Pixels q = renderPixelsCPU(addNimbrelViewMode(b, 9, kKWColorGamutRec709, working).get(), NBRectMake4i(0, 0, 2, 1));
    EXPECT_NEAR(q.at(0, 0).x, q.at(0, 0).y, 1e-5);
    EXPECT_EQ(q.at(1, 0).x, 1.0f);
}

} // namespace viewmodetest
