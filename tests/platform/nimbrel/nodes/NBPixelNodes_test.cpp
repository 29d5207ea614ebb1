/*
 * Renders small graphs of colour and blend nodes and compares the pixels with formulas written out
 * beside them. A test makes its inputs from random images or a solid colour, sets parameters by
 * index, connects the inputs and hands node and region to nbtest::render. nbtest::maxError then
 * calls a lambda with absolute x and y for the expected pixel, so images, crops and regions share
 * one coordinate system. Domains, defaults and blend order are queried from the nodes directly.
 */
#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBChannelDuplicate.h>
#include <nimbrel/nodes/NBColorClamp.h>
#include <nimbrel/nodes/NBColorMatrix.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGamma.h>
#include <nimbrel/nodes/NBPremultiply.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBStencil.h>
#include <nimbrel/nodes/NBUnpremultiply.h>

#include "../NBTestSupport.h"

#include <functional>

namespace nbpixelnodes_test {

using nbtest::Image;

// Odd-sized images with transparent edges; renders ask for a region smaller
// than the domain and one larger than it.
const NBRect kDomain = NBRectMake4i(-3, 2, 300, 261);
const NBRect kSmall = NBRectMake4i(17, 30, 140, 91);
const NBRect kLarge = NBRectMake4i(-8, -1, 305, 270);

struct OneInputCase {
    const char* name;
    std::function<NBRef<NBNode>()> make;
    std::function<NBVec4f(const NBVec4f&)> formula;
};

TEST(NBPixelNodes, OneInputFormulaTable)
{
    const Image in = nbtest::randomImage(kDomain, 11);
    const OneInputCase cases[] = {
        {"premultiply", [] { return NBRef<NBNode>(new NBPremultiply); },
         [](const NBVec4f& p) { return NBVec4f{p.x * p.w, p.y * p.w, p.z * p.w, p.w}; }},
        {"unpremultiply", [] { return NBRef<NBNode>(new NBUnpremultiply); },
         [](const NBVec4f& p) {
             // Without the zero case a transparent pixel would become 0 / 0, and a NaN expectation
             // cannot be compared.
             return p.w == 0 ? NBVec4f{} : NBVec4f{p.x / p.w, p.y / p.w, p.z / p.w, p.w};
         }},
        {"clamp", [] { return NBRef<NBNode>(new NBColorClamp); },
         [](const NBVec4f& p) { return p; }}, // valid premultiplied pixels pass unchanged
        {"duplicate green", [] { return NBRef<NBNode>(new NBChannelDuplicate(1)); },
         [](const NBVec4f& p) { return NBVec4f{p.y, p.y, p.y, p.y}; }},
        {"duplicate alpha", [] { return NBRef<NBNode>(new NBChannelDuplicate); },
         [](const NBVec4f& p) { return NBVec4f{p.w, p.w, p.w, p.w}; }},
        {"matrix",
         [] {
             // Each parameter is one input channel's share in the four outputs, and the unset
             // parameter 1 leaves green as it is. A pixel (0.2, 0.3, 0.4, 0.5) gives red 0.4 + 0.1
             // * 0.5 = 0.45, green 0.3, blue 0.2 and alpha 0.5.
             NBRef<NBNode> n(new NBColorMatrix);
             n->SetParameter(0, 0, 0, 1, 0); // red -> blue
             n->SetParameter(2, 1, 0, 0, 0); // blue -> red
             n->SetParameter(3, 0.1f, 0, 0, 1);
             return n;
         },
         [](const NBVec4f& p) { return NBVec4f{p.z + 0.1f * p.w, p.y, p.x, p.w}; }},
        {"gamma pass", [] { return NBRef<NBNode>(new NBGamma); }, [](const NBVec4f& p) { return p; }},
        {"gamma 2",
         [] {
             NBRef<NBNode> n(new NBGamma);
             n->SetParameter(0, 2, 2, 2, 1);
             return n;
         },
         [](const NBVec4f& p) {
             if (p.w == 0)
                 return NBVec4f{};
             // The curve applies to straight colour, so alpha is divided out and multiplied back:
             // 0.2 at alpha 0.5 is 0.4, squared 0.16, stored as 0.08.
             auto g = [&](float c) { return (c / p.w) * (c / p.w) * p.w; };
             return NBVec4f{g(p.x), g(p.y), g(p.z), p.w};
         }},
        {"crop", [] { return NBRef<NBNode>(new NBCrop(10, 40, 101, 77)); },
         [](const NBVec4f& p) { return p; }}, // checked against the crop below
    };
    for (const OneInputCase& c : cases) {
        NBRef<NBNode> n = c.make();
        n->SetInput(0, nbtest::source(in));
        // The crop's formula knows no position, so its window is tested in the lambda below. The
        // ends 101 and 77 are exclusive, and only kLarge reaches the left edge at 10, because
        // kSmall starts at 17.
        const bool crop = std::string(c.name) == "crop";
        for (NBRect r : {kSmall, kLarge}) {
            const Image out = nbtest::render(n.get(), r);
            const float err = nbtest::maxError(out, [&](int x, int y) {
                if (crop && !(x >= 10 && x < 101 && y >= 40 && y < 77))
                    return NBVec4f{};
                return c.formula(in.at(x, y));
            });
            EXPECT_LE(err, 1e-6f) << c.name;
        }
    }
}

// A cropped pixel is scaled by the part of it that the window covers. From 1.25 to 3.5, pixel 1
// keeps 2 - 1.25 = 0.75, pixel 2 all of it and pixel 3 keeps 3.5 - 3 = 0.5.
TEST(NBPixelNodes, FractionalCropScalesEdgePixels)
{
    NBRef<NBNode> n(new NBCrop(1.25f, 0.0f, 3.5f, 2.0f));
    n->SetInput(0, NBMakeRef<NBSolidColor>(1, 1, 1, 1));
    const Image out = nbtest::render(n.get(), NBRectMake4i(0, 0, 5, 1));
    const float expected[5] = {0.0f, 0.75f, 1.0f, 0.5f, 0.0f};
    for (int x = 0; x < 5; ++x)
        EXPECT_FLOAT_EQ(out.at(x, 0).w, expected[x]) << x;
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The domain is rounded outwards, 1.25 down to 1 and 3.5 up to 4, or the partly covered pixels
    // would be lost.
    EXPECT_EQ(r->GetDOD(n.get()), NBRectMake4i(1, 0, 4, 2));
}

TEST(NBPixelNodes, SolidColorIsEndless)
{
    NBRef<NBNode> n = NBMakeRef<NBSolidColor>(0.1f, 0.2f, 0.3f, 0.4f);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_TRUE(NBRectIsInfinite(r->GetDOD(n.get())));
    const Image out = nbtest::render(n.get(), NBRectMake4i(-7, -7, 9, 3));
    EXPECT_EQ(nbtest::maxError(out, [](int, int) { return NBVec4f{0.1f, 0.2f, 0.3f, 0.4f}; }), 0.0f);
}

TEST(NBPixelNodes, StencilByAlphaAndLuma)
{
    const Image a = nbtest::randomImage(kDomain, 3);
    const Image b = nbtest::randomImage(NBRectMake4i(50, 50, 200, 150), 4);
    for (int channel : {0, 1})
        for (float strength : {1.0f, 0.4f}) {
            NBRef<NBNode> n(new NBStencil);
            n->SetParameter(0, float(channel), 0, 0, 0);
            n->SetParameter(1, strength, 0, 0, 0);
            n->SetInput(0, nbtest::source(a));
            n->SetInput(1, nbtest::source(b));
            const Image out = nbtest::render(n.get(), kLarge);
            const float err = nbtest::maxError(out, [&](int x, int y) {
                const NBVec4f p = a.at(x, y);
                const NBVec4f c = b.at(x, y);
                // Strength fades between leaving a alone and multiplying it by the mask. With
                // strength 0.4 and a mask of 0.5, k is 0.6 + 0.2 = 0.8; where the mask is
                // transparent, k is 0.6.
                const float k = 1 - strength + strength * (channel ? NBLuma(c) : c.w);
                return NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k};
            });
            EXPECT_LE(err, 1e-6f) << channel << " " << strength;
            NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
            // At full strength nothing is left outside the mask, so the domain shrinks to b, which
            // lies wholly inside a. Below that, a still shows outside b and its whole domain must
            // stay.
            EXPECT_EQ(r->GetDOD(n.get()), strength >= 1 ? b.rect : a.rect);
        }
}

TEST(NBPixelNodes, BlendNodesMatchTheOperatorFormula)
{
    const Image bg = nbtest::randomImage(kDomain, 5);
    const Image fg = nbtest::randomImage(NBRectMake4i(40, 20, 211, 199), 6);
    for (int op : {9, 10, 12, 15, 17, 20, 21, 27, 29, 31, 33, 34, 35, 40, 41}) {
        NBRef<NBGLBlend> n = NBMakeRef<NBGLBlend>();
        n->SetParameter(0, float(op), 0, 0, 0);
        n->SetParameter(1, 0.7f, 0, 0, 0);
        // Parameter 5 is an extra argument of the operator, varied for 17 alone. The lambda has to
        // pass NBBlendPixel the same value, or node and formula would work on different inputs.
        n->SetParameter(5, op == 17 ? 2.2f : 1.0f, 0, 0, 0);
        n->SetInput(0, nbtest::source(bg));
        n->SetInput(1, nbtest::source(fg));
        const Image out = nbtest::render(n.get(), kLarge);
        const float err = nbtest::maxError(out, [&](int x, int y) {
            return NBBlendPixel(op, bg.at(x, y), fg.at(x, y), 0.7f, op == 17 ? 2.2f : 1.0f);
        });
        EXPECT_LE(err, 1e-6f) << op;
    }
    // NBBlend: 0 over, 1 add, 8 the mix (replace), other values blend modes.
    const struct {
        float kind;
        int op;
    } kinds[] = {{0, 9}, {1, 15}, {8, 41}, {48, 41}, {9, 16}, {4, 12}, {26, 30}};
    // The kinds are numbered apart from the operators: kind 9 means operator 16, while operator 9
    // belongs to kind 0. Kinds 8 and 48 share operator 41.
    for (auto k : kinds) {
        NBRef<NBBlend> n = NBMakeRef<NBBlend>();
        n->SetParameter(0, k.kind, 0, 0, 0);
        n->SetParameter(1, 0.5f, 0, 0, 0);
        EXPECT_EQ(n->GetOperator(), k.op);
        n->SetInput(0, nbtest::source(bg));
        n->SetInput(1, nbtest::source(fg));
        const Image out = nbtest::render(n.get(), kSmall);
        EXPECT_LE(nbtest::maxError(out, [&](int x, int y) { return NBBlendPixel(k.op, bg.at(x, y), fg.at(x, y), 0.5f, 1.0f); }),
                  1e-6f);
    }
}

TEST(NBPixelNodes, GLBlendDefaultsAreOverAtFullOpacity)
{
    NBRef<NBGLBlend> n = NBMakeRef<NBGLBlend>();
    float p[4];
    n->GetParameter(0, p);
    EXPECT_EQ(p[0], 9.0f);
    n->GetParameter(1, p);
    EXPECT_EQ(p[0], 1.0f);
    n->GetParameter(2, p);
    EXPECT_EQ(p[0], 0.0f);
    n->GetParameter(5, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_FALSE(n->HasLightWrap());
    EXPECT_EQ(n->SetParameter(6, 0, 0, 0, 0), -1);
}

TEST(NBPixelNodes, LightWrapOnlyTouchesTheForegroundEdge)
{
    NBRef<NBGLBlend> n = NBMakeRef<NBGLBlend>();
    NBRef<NBNode> bg = NBMakeRef<NBSolidColor>(1, 1, 1, 1);
    NBRef<NBNode> fgSolid = NBMakeRef<NBSolidColor>(0, 0, 0, 1);
    // The solid colour has no end and so no edge for a wrap to follow; the crop turns it into a
    // black square from 20 to 60.
    NBRef<NBNode> fg(new NBCrop(20, 20, 60, 60));
    fg->SetInput(0, fgSolid);
    n->SetInput(0, bg);
    n->SetInput(1, fg);
    n->SetLightWrapParams(3.0f, 1.0f, 15.0f, 1.0f);
    EXPECT_TRUE(n->HasLightWrap());
    const Image out = nbtest::render(n.get(), NBRectMake4i(0, 0, 80, 80));
    EXPECT_NEAR(out.at(40, 40).x, 0.0f, 1e-6f); // deep inside: no wrap
    // Column 20 is the first one inside the square. Without the wrap the opaque black foreground
    // would give 0 here.
    EXPECT_GT(out.at(20, 40).x, 0.1f);       // the edge gets background light
    EXPECT_NEAR(out.at(5, 5).x, 1.0f, 1e-6f); // outside: background
}

TEST(NBPixelNodes, MultiBlendBlendsByPassThenIndex)
{
    const Image base = nbtest::randomImage(kDomain, 7);
    const Image a = nbtest::randomImage(NBRectMake4i(10, 10, 100, 100), 8);
    const Image b = nbtest::randomImage(NBRectMake4i(50, 50, 150, 150), 9);
    NBRef<NBGLMultiBlend> m = NBMakeRef<NBGLMultiBlend>();
    m->SetParameter(5, 1, 0, 0, 0);
    m->set(0, nbtest::source(base), 9, 1.0f, 0);
    m->set(1, nbtest::source(b), 12, 0.8f, 2); // later pass, lower index
    m->set(2, nbtest::source(a), 9, 0.6f, 1);
    // Passes 0, 1 and 2 belong to indices 0, 2 and 1, so the pass alone settles the order here.
    EXPECT_EQ(m->GetOrder(), (std::vector<int>{0, 2, 1}));
    const Image out = nbtest::render(m.get(), kLarge);
    const float err = nbtest::maxError(out, [&](int x, int y) {
        // The lowest layer is itself blended, over an empty pixel, and each result becomes the
        // background of the next layer.
        NBVec4f acc = NBBlendPixel(9, NBVec4f{}, base.at(x, y), 1.0f, 1.0f);
        acc = NBBlendPixel(9, acc, a.at(x, y), 0.6f, 1.0f);
        return NBBlendPixel(12, acc, b.at(x, y), 0.8f, 1.0f);
    });
    EXPECT_LE(err, 1e-6f);
    // Where a layer laid over is transparent, what is below stays exactly.
    EXPECT_EQ(err, 0.0f);
}

} // namespace nbpixelnodes_test
