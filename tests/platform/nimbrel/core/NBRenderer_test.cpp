/*
 * Drives the CPU renderer and its graph planner with small graphs whose results can be worked out
 * by hand. Ramp writes each pixel's own coordinates, so a misplaced tile shows in the values;
 * Grower widens domains on the way up and requests on the way down by a known margin. RenderNode
 * leaves its pixels in the output's bitmap and its outcome in both the return value and the status
 * option, where a 1 set by the caller beforehand stops the render. The last test checks the bitmap
 * and buffer classes on their own.
 */
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace nbrenderer_test {

// A source with a fixed domain whose pixels are (x, y, 0, 1).
class Ramp : public NBNode {
public:
    explicit Ramp(NBRect dod) { SetDOD(dod); }
    int RenderTile(NBTile* t) override
    {
        // Coordinates are absolute, but OutputRow(y) points at the tile's left edge, hence x - x0:
        // in a tile starting at x = 5, pixel 7 goes to index 2.
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x)
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{float(x), float(y), 0.0f, 1.0f};
        return 0;
    }
};

// Reads its input grown by `g` pixels and records what it was asked.
class Grower : public NBNode {
public:
    explicit Grower(int g) : NBNode(1, 0), _g(g) {}
    NBRect GetDOD(NBRenderer*, int i, NBRect r) override
    {
        // With _g = 3 the domain 0 0 100 50 becomes -3 -3 103 53; other inputs count as unread and
        // answer null.
        return i == 0 ? NBRectGrow(r, NBRect{-_g, -_g, _g, _g}) : NBRectNull();
    }
    NBRect GetROI(NBRenderer*, int i, NBRect r) override
    {
        return i == 0 ? NBRectGrow(r, NBRect{-_g, -_g, _g, _g}) : NBRectNull();
    }

private:
    int _g;
};

TEST(NBRenderer, OptionsAreStoredAndAnswered)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetOption(kNBOptionIntermediateFormat), kNBFormatRGBAFloat);
    EXPECT_EQ(r->GetOption(kNBOptionSoftwareMode), 1);
    for (int option : {5, 15, 17, 18, 19, 22, 23, 28, 30, 35, 39, 77}) {
        EXPECT_EQ(r->SetOption(option, option + 1000), 0);
        EXPECT_EQ(r->GetOption(option), option + 1000) << option;
    }
    EXPECT_EQ(r->GetTarget(kNBTargetKey), kNBTargetGLSL);
    EXPECT_GE(r->GetTarget(0x60000), 0x60610);
    EXPECT_EQ(r->GetProperty(kNBPropertyRectangleTextures), 0);
    EXPECT_EQ(r->GetProperty(kNBPropertyEdgeTexturePath), 0);
    EXPECT_TRUE(r->SupportsEdgeNodes());
}

TEST(NBRenderer, AbortThroughOptionThirteen)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> src = NBMakeRef<Ramp>(NBRectMake4i(0, 0, 8, 8));
    {
        std::lock_guard lock(r->GetMutex());
        // SetOption runs here while this thread holds the renderer's mutex, so it must not wait
        // for that mutex in a way that blocks its owner.
        r->SetOption(kNBOptionStatus, 1);
    }
    NBRendererOutput out;
    out.node = src;
    out.rect = NBRectMake4i(0, 0, 8, 8);
    out.format = kNBFormatRGBAFloat;
    EXPECT_NE(r->RenderNode(out), 0);
    EXPECT_NE(r->GetOption(kNBOptionStatus), 0);
    // The status set by the caller outlasts the stopped render; setting it to 0 lets the same
    // request run.
    r->SetOption(kNBOptionStatus, 0);
    EXPECT_EQ(r->RenderNode(out), 0);
    EXPECT_EQ(r->GetOption(kNBOptionStatus), 0);
}

TEST(NBRenderer, PlanNegotiatesDomainsAndRegions)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> src = NBMakeRef<Ramp>(NBRectMake4i(0, 0, 100, 50));
    NBRef<NBNode> a = NBMakeRef<Grower>(3);
    a->SetInput(0, src);
    NBRef<NBNode> b = NBMakeRef<Grower>(2);
    b->SetInput(0, a);
    EXPECT_EQ(r->GetDOD(b.get()), NBRectMake4i(-5, -5, 105, 55));

    NBGraphPlan plan(r.get(), b.get(), NBRectMake4i(10, 10, 20, 20));
    ASSERT_EQ(plan.Entries().size(), 3u);
    EXPECT_EQ(plan.Entries()[0].node, src.get()); // inputs first
    EXPECT_EQ(plan.Entries()[plan.Root()].node, b.get());
    // Needs run from the root to the source: 10..20 grown by b's 2 is 8..22, and by a's 3 more is
    // 5..25.
    EXPECT_EQ(plan.Entries()[2].need, NBRectMake4i(10, 10, 20, 20));
    EXPECT_EQ(plan.Entries()[1].need, NBRectMake4i(8, 8, 22, 22));
    EXPECT_EQ(plan.Entries()[0].need, NBRectMake4i(5, 5, 25, 25));
}

TEST(NBRenderer, SharedNodeRendersOnceWithTheUnionOfRequests)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> src = NBMakeRef<Ramp>(NBRectMake4i(0, 0, 100, 100));
    NBRef<NBNode> left = NBMakeRef<Grower>(1);
    left->SetInput(0, src);
    NBRef<NBNode> right = NBMakeRef<Grower>(4);
    right->SetInput(0, src);
    NBRef<NBNode> top = NBMakeRef<NBNode>();
    top->SetInput(0, left);
    top->SetInput(1, right);
    NBGraphPlan plan(r.get(), top.get(), NBRectMake4i(40, 40, 50, 50));
    int count = 0;
    for (const auto& e : plan.Entries())
        if (e.node == src.get()) {
            ++count;
            // 40..50 grown by left's 1 gives 39..51; right's 4 would have given 36..54.
            EXPECT_EQ(e.need, NBRectMake4i(39, 39, 51, 51)); // the plain node reads input 0 only
        }
    EXPECT_EQ(count, 1);
}

TEST(NBRenderer, RendersIntoBitmapTransparentOutsideDomain)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, 3);
    NBRef<NBNode> src = NBMakeRef<Ramp>(NBRectMake4i(0, 0, 301, 257)); // more than one tile, odd sizes
    NBRef<NBNode> pass = NBMakeRef<NBNode>();
    pass->SetInput(0, src);
    NBRendererOutput out;
    out.node = pass;
    out.rect = NBRectMake4i(-3, -2, 305, 260);
    out.format = kNBFormatRGBAFloat;
    ASSERT_EQ(r->RenderNode(out), 0);
    std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(out.rect)));
    out.bitmap->ReadTile(out.rect, px.data(), out.rect.Width());
    for (int y = out.rect.y0; y < out.rect.y1; ++y)
        for (int x = out.rect.x0; x < out.rect.x1; ++x) {
            // px starts at the request's corner and is 308 wide, so domain pixel (0, 0) sits at 2
            // * 308 + 3 = 619.
            const NBVec4f p = px[static_cast<std::size_t>((y - out.rect.y0) * out.rect.Width() + (x - out.rect.x0))];
            const bool inside = x >= 0 && x < 301 && y >= 0 && y < 257;
            ASSERT_EQ(p.x, inside ? float(x) : 0.0f) << x << "," << y;
            // Alpha is checked too because x alone cannot tell column 0 of the ramp from
            // transparent black. Exact comparison works since a float holds these small integers
            // exactly.
            ASSERT_EQ(p.w, inside ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST(NBRenderer, NodeTreePrintAndLogger)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> src = NBMakeRef<Ramp>(NBRectMake4i(0, 0, 4, 5));
    src->SetLabel("ramp");
    NBRef<NBNode> top = NBMakeRef<NBNode>();
    top->SetInput(0, src);
    // Addresses change from run to run, so the expected text is formatted from the live pointers.
    // A label replaces the class name in the listing.
    char expected[256];
    std::snprintf(expected, sizeof expected, "0: %p = NBNode: DOD [0 0 4 5]\n1: %p = ramp: DOD [0 0 4 5]\n",
                  static_cast<void*>(top.get()), static_cast<void*>(src.get()));
    EXPECT_EQ(r->PrintTree(top.get()), expected);

    std::string logged;
    r->GetLogger().setSink([&](const std::string& s) { logged += s; });
    r->SetOption(kNBOptionLogging, 2);
    NBRendererOutput out;
    out.node = top;
    out.rect = NBRectMake4i(0, 0, 4, 5);
    out.format = kNBFormatRGBA8;
    ASSERT_EQ(r->RenderNode(out), 0);
    // Timings vary, so only fragments of the log are looked for.
    EXPECT_NE(logged.find("1: "), std::string::npos);
    EXPECT_NE(logged.find("ms"), std::string::npos);
}

TEST(NBRenderer, ThrowingNodeFailsTheRender)
{
    struct Thrower : NBNode {
        Thrower() { SetDOD(NBRectMake4i(0, 0, 4, 4)); }
        int RenderTile(NBTile*) override { throw std::runtime_error("no"); }
    };
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRendererOutput out;
    out.node = NBMakeRef<Thrower>();
    out.rect = NBRectMake4i(0, 0, 4, 4);
    // The exception must not leave RenderNode; it is turned into answer 2, which the status option
    // repeats.
    EXPECT_EQ(r->RenderNode(out), 2);
    EXPECT_EQ(r->GetOption(kNBOptionStatus), 2);
}

} // namespace nbrenderer_test

#include <nimbrel/core/NBBuffer.h>

namespace nbrenderer_buffer_test {

TEST(NBBitmapFormats, RoundTripThroughEveryFormat)
{
    // Five columns by two rows, ten pixels; the read below asks for six columns, so it needs
    // twelve and a row step of 6.
    const NBRect r = NBRectMake4i(-2, 3, 3, 5);
    const NBVec4f px{0.25f, 0.5f, 0.75f, 1.0f};
    for (NBFormat f : {kNBFormatGray8, kNBFormatARGB8, kNBFormatRGBA8, kNBFormatRGBA16, kNBFormatGrayHalf,
                       kNBFormatRGBAHalf, kNBFormatRGBAFloat, kNBFormatARGBFloat}) {
        NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(r, f);
        std::vector<NBVec4f> in(10, px), out(12);
        b->WriteTile(r, in.data(), 5);
        b->ReadTile(NBRectMake4i(-2, 3, 4, 5), out.data(), 6); // one column more: transparent
        const bool grey = f == kNBFormatGray8 || f == kNBFormatGrayHalf;
        // Float formats must return the exact values; the others get up to one 8-bit step for
        // rounding.
        const float tol = f == kNBFormatRGBAFloat || f == kNBFormatARGBFloat ? 0.0f : 1.0f / 255.0f;
        // A grey format keeps one weighted sum, here 0.05315 + 0.3576 + 0.05415 = 0.4649, which
        // comes back in x.
        const float wantR = grey ? 0.2126f * 0.25f + 0.7152f * 0.5f + 0.0722f * 0.75f : 0.25f;
        EXPECT_NEAR(out[0].x, wantR, tol) << f;
        EXPECT_NEAR(out[0].w, 1.0f, tol) << f;
        EXPECT_EQ(out[5].w, 0.0f) << f;
    }
    NBRef<NBBuffer> buf = NBMakeRef<NBBuffer>(r);
    ASSERT_NE(buf->Pixel(-2, 3), nullptr);
    // The right edge is excluded, so x = 3 has no pixel and answers null.
    EXPECT_EQ(buf->Pixel(3, 3), nullptr);
    *buf->Pixel(0, 4) = px;
    std::vector<NBVec4f> one(1);
    buf->ReadTile(NBRectMake4i(0, 4, 1, 5), one.data(), 1);
    EXPECT_EQ(one[0].y, 0.5f);
}

} // namespace nbrenderer_buffer_test
