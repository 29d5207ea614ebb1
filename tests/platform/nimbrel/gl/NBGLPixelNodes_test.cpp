// GL paths of the pointwise nodes and the blends against their CPU paths.

#include "NBGLTestSupport.h"

#include <nimbrel/nodes/NBBlend.h>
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

#include <functional>

using namespace nbtest;

namespace {

// Odd-sized sources with transparent edges, one of them off the origin.
const NBRect kA{-3, 2, 34, 29};
// Overlaps kA only in x 5 to 34 and y 2 to 22, so one blend render covers pixels with both inputs,
// with either alone and with neither.
const NBRect kB{5, -4, 40, 22};

// Holds a recipe rather than a node: make builds the graph when its case runs, so no node is
// shared between cases.
struct PixelCase {
    const char* name;
    std::function<NBRef<NBNode>()> make;
};

// Sets input 0 and hands the node back, so that a case can build its whole graph in one return
// statement.
NBRef<NBNode> withInput(NBRef<NBNode> n, unsigned seed = 1)
{
    n->SetInput(0, source(randomImage(kA, seed)));
    return n;
}

} // namespace

class NBGLPixelNodesTest : public NBGLTest {};

TEST_F(NBGLPixelNodesTest, PointwiseNodesMatchTheTilePath)
{
    const std::vector<PixelCase> cases = {
        {"solid colour", [] { return NBRef<NBNode>(NBMakeRef<NBSolidColor>(0.2f, 0.3f, 0.4f, 0.5f)); }},
        {"premultiply", [] { return withInput(NBMakeRef<NBPremultiply>()); }},
        {"unpremultiply", [] { return withInput(NBMakeRef<NBUnpremultiply>()); }},
        {"colour clamp",
         [] {
             // The matrix in front gives the clamp something to cut: its coefficients 2.0 and -0.5
             // can take channels out of 0 to 1, as 0.8 times 2.0 is already 1.6.
             NBRef<NBColorMatrix> m = NBMakeRef<NBColorMatrix>();
             m->SetParameter(0, 2.0f, -0.5f, 0, 0);
             m->SetInput(0, source(randomImage(kA, 3)));
             NBRef<NBNode> c = NBMakeRef<NBColorClamp>();
             c->SetInput(0, m);
             return c;
         }},
        {"channel duplicate red", [] { return withInput(NBMakeRef<NBChannelDuplicate>(0)); }},
        {"channel duplicate alpha", [] { return withInput(NBMakeRef<NBChannelDuplicate>(3)); }},
        {"colour matrix",
         [] {
             NBRef<NBNode> m = NBMakeRef<NBColorMatrix>();
             // The rows are not symmetric, so a path that mixes up rows and columns gives other
             // colours. Parameter 2 keeps the value the node starts with.
             m->SetParameter(0, 0.5f, 0.25f, 0, 0);
             m->SetParameter(1, 0.1f, 0.9f, 0.2f, 0);
             m->SetParameter(3, 0.05f, 0, 0, 1);
             return withInput(m);
         }},
        {"gamma", [] {
             NBRef<NBNode> g = NBMakeRef<NBGamma>();
             // Four different values, above, below and at 1, so that one used for the wrong
             // channel shows.
             g->SetParameter(0, 2.2f, 0.45f, 1.0f, 1.5f);
             return withInput(g);
         }},
        {"gamma pass-through", [] { return withInput(NBMakeRef<NBGamma>()); }},
        {"crop, fractional edges", [] { return withInput(NBMakeRef<NBCrop>(0.25f, 4.5f, 20.75f, 17.0f)); }},
        {"crop, whole pixels", [] { return withInput(NBMakeRef<NBCrop>(2, 3, 11, 27)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NBRef<NBNode> n = c.make();
        // At least 3 pixels past kA on every side, so the empty surround is compared too.
        expectSame(n.get(), NBRect{-6, -1, 37, 33});
        // A region of interest smaller than the domain, off its corner.
        expectSame(n.get(), NBRect{4, 7, 19, 16});
    }
}

TEST_F(NBGLPixelNodesTest, EveryBlendOperatorMatchesTheTilePath)
{
    // Made once outside the loops: every operator and gamma blends the same pixels.
    const Image bg = randomImage(kA, 11);
    const Image fg = randomImage(kB, 12);
    // Operator 26 is left out because its result jumps; HardMixMatchesAwayFromItsStep compares it
    // on chosen colours.
    const int ops[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                       27, 28, 29, 30, 31, 32, 33, 34, 35, 40, 41, 3};
    for (int op : ops)
        for (float gamma : {1.0f, 2.2f}) {
            SCOPED_TRACE("operator " + std::to_string(op) + " gamma " + std::to_string(gamma));
            NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
            b->SetParameter(0, static_cast<float>(op), 0, 0, 0);
            // Opacity, which is 1 when left unset; 0.8 makes it take part in every comparison.
            b->SetParameter(1, 0.8f, 0, 0, 0);
            b->SetParameter(5, gamma, 0, 0, 0);
            b->SetInput(0, source(bg));
            b->SetInput(1, source(fg));
            expectSame(b.get(), NBRect{-5, -5, 41, 31});
        }
}

TEST_F(NBGLPixelNodesTest, HardMixMatchesAwayFromItsStep)
{
    // Hard mix jumps where cb + cs = 1: compare on colours kept clear of it.
    Image bg{kA, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kA)))};
    // Copied for its rectangle and buffer size; the loop overwrites every pixel of both images.
    Image fg = bg;
    for (int y = kA.y0; y < kA.y1; ++y)
        for (int x = kA.x0; x < kA.x1; ++x) {
            // Alpha cycles through 0.25, 0.5, 0.75 and 1 and is never 0, so each colour can be
            // recovered by dividing by it. x + y = 5 gives 0.5.
            const float a = 0.25f * static_cast<float>((x + y) & 3) + 0.25f;
            const float v = 0.1f * static_cast<float>((x * 7 + y) % 4);
            // Stored premultiplied. Without alpha, the sums with fg below are at most 0.65 in red,
            // 0.7 in green and 1.2 in blue: both sides of the step are met, and no sum comes
            // nearer to 1 than 0.2.
            bg.ref(x, y) = NBVec4f{v * a, 0.2f * a, 0.9f * a, a};
            fg.ref(x, y) = NBVec4f{0.35f * a, 0.5f * a, 0.3f * a, a};
        }
    NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
    b->SetParameter(0, 26, 0, 0, 0);
    b->SetInput(0, source(bg));
    b->SetInput(1, source(fg));
    expectSame(b.get(), kA);
}

TEST_F(NBGLPixelNodesTest, SimpleBlendStencilAndMultiBlendMatchTheTilePath)
{
    const Image a = randomImage(kA, 21);
    const Image b = randomImage(kB, 22);
    for (float kind : {0.0f, 1.0f, 4.0f, 8.0f, 15.0f}) {
        SCOPED_TRACE(kind);
        NBRef<NBBlend> n = NBMakeRef<NBBlend>();
        n->SetParameter(0, kind, 0, 0, 0);
        n->SetParameter(1, 0.6f, 0, 0, 0);
        n->SetInput(0, source(a));
        n->SetInput(1, source(b));
        expectSame(n.get(), NBRect{-4, -4, 41, 30});
    }
    // Both values of parameter 0, each at full and at partial strength.
    for (float channel : {0.0f, 1.0f})
        for (float strength : {1.0f, 0.4f}) {
            NBRef<NBStencil> s = NBMakeRef<NBStencil>();
            s->SetParameter(0, channel, 0, 0, 0);
            s->SetParameter(1, strength, 0, 0, 0);
            s->SetInput(0, source(a));
            s->SetInput(1, source(b));
            expectSame(s.get(), NBRect{-4, -4, 41, 30});
        }
    NBRef<NBGLMultiBlend> m = NBMakeRef<NBGLMultiBlend>();
    // A gamma other than 1, unlike the second multi-blend below.
    m->SetParameter(5, 1.8f, 0, 0, 0);
    m->set(0, source(a), 9, 1.0f, 0);
    // The first and last arguments of set differ here and in the next call (2 with 1, 1 with 2),
    // so that neither number can stand in for the other unnoticed.
    m->set(2, source(b), 17, 0.7f, 1);
    m->set(1, source(randomImage(NBRect{20, 10, 33, 27}, 23)), 12, 0.9f, 2);
    expectSame(m.get(), NBRect{-4, -4, 41, 30});
    expectSame(m.get(), NBRect{10, 12, 25, 20});

    // Gamma 1: layers whose operator keeps the picture where they are
    // transparent are blended under their own rectangle only; the others,
    // the last layer, a missing one and ones reaching past the page take
    // the whole page.
    NBRef<NBGLMultiBlend> linear = NBMakeRef<NBGLMultiBlend>();
    // Operator 9 is plain over, which leaves the picture as it is wherever the layer is
    // transparent.
    linear->set(0, source(a), 9, 1.0f, 0);
    linear->set(1, source(randomImage(NBRect{20, 10, 33, 27}, 24)), 9, 0.8f, 1);
    // Starts at x = -8, left of the first page's edge at -4; layer 6 reaches past the right and
    // bottom edges instead.
    linear->set(2, source(randomImage(NBRect{-8, 2, 6, 12}, 25)), 15, 0.5f, 2);
    linear->set(3, source(randomImage(NBRect{4, 4, 14, 14}, 26)), 29, 0.7f, 3);
    linear->set(4, source(randomImage(NBRect{8, 0, 30, 9}, 27)), 12, 0.9f, 4);
    // The missing layer sits between present ones, so the layers after it must still be blended.
    linear->set(5, nullptr, 9, 1.0f, 5);
    linear->set(6, source(randomImage(NBRect{30, 20, 50, 40}, 28)), 33, 1.0f, 6);
    linear->set(7, source(b), 9, 0.6f, 7);
    expectSame(linear.get(), NBRect{-4, -4, 41, 30});
    // On this smaller page the layers fall differently: 2, 4 and 6 do not touch it at all, while 1
    // and 3, inside the first page, now reach past its edge.
    expectSame(linear.get(), NBRect{10, 12, 25, 20});
}

TEST_F(NBGLPixelNodesTest, LightWrapMatchesTheTilePath)
{
    NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
    // This call alone sets the effect up; no operator, opacity or gamma is set through
    // SetParameter.
    b->SetLightWrapParams(2.5f, 0.8f, 17.0f, 0.9f);
    b->SetInput(0, source(randomImage(kA, 31)));
    b->SetInput(1, source(randomImage(kB, 32, 5)));
    expectSame(b.get(), NBRect{-5, -5, 41, 31});
}

TEST_F(NBGLPixelNodesTest, ADefaultGLBlendIsPlainOverOnGL)
{
    // What callers that set nothing get (the drop shadow's composite):
    // operator 9, opacity 1, gamma 1.
    const Image bg = randomImage(kA, 41);
    const Image fg = randomImage(kB, 42);
    NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
    b->SetInput(0, source(bg));
    b->SetInput(1, source(fg));
    const Image g = renderGL(b.get(), NBRect{-5, -5, 41, 31});
    // Checked against the over formula written out, not against the CPU path, so a wrong default
    // shared by both paths would still fail. With s = 0.3 at alpha 0.5 over d = 0.4 the result is
    // 0.3 + 0.4 * 0.5 = 0.5. The rendered rectangle is larger than either image, so the formula
    // counts on at() giving transparent black outside them.
    EXPECT_LE(maxError(g,
                       [&](int x, int y) {
                           const NBVec4f s = fg.at(x, y), d = bg.at(x, y);
                           const float k = 1.0f - s.w;
                           return NBVec4f{s.x + d.x * k, s.y + d.y * k, s.z + d.z * k, s.w + d.w * k};
                       }),
              1e-6f);
}
