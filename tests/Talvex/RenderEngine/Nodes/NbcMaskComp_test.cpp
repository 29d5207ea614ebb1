// The mask compositing nodes: the coverage steps on the tile path against
// hand-worked values, every program against its tile path, and program
// texts.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcMaskCompAdd.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompFirstPass.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompIntersect.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompReplace.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompSubtract.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>

#include <support/GLTestContext.h>

#include <functional>

namespace {

using namespace vxnodetest;

// The kinds pick the node class in makeNode, and also decide whether input 1 is connected and
// whether parameters are set.
enum class MaskKind { FirstPass, Add, Subtract, Intersect, Replace, Elem };

NBRef<NBNode> makeNode(MaskKind k)
{
    switch (k) {
    case MaskKind::FirstPass: return NBMakeRef<NbcMaskCompFirstPass>();
    case MaskKind::Add: return NBMakeRef<NbcMaskCompAdd>();
    case MaskKind::Subtract: return NBMakeRef<NbcMaskCompSubtract>();
    case MaskKind::Intersect: return NBMakeRef<NbcMaskCompIntersect>();
    case MaskKind::Replace: return NBMakeRef<NbcMaskCompReplace>();
    case MaskKind::Elem: return NBMakeRef<NbcMaskElem>();
    }
    // Reached for a value outside the enumeration; the caller then gets an empty reference.
    return {};
}

// First pass and replace work from the mask alone. The other kinds also read the coverage so far
// from input 1.
bool twoInputs(MaskKind k) { return k != MaskKind::FirstPass && k != MaskKind::Replace; }

Pixels flat(NBRect rect, NBVec4f v)
{
    Pixels p;
    p.rect = rect;
    // One value in every pixel lets a case check the whole rectangle against a single expected
    // result.
    p.v.assign(static_cast<std::size_t>(rect.Width() * rect.Height()), v);
    return p;
}

// One row of the table. The tile path test uses all of it, while the GL test takes the kind and
// the parameters and brings its own random pixels.
struct ValueCase {
    MaskKind kind;
    NBVec4f mask;     // input 0's pixel
    // Ignored for the kinds that have no second input; their rows hold kNone here.
    NBVec4f coverage; // input 1's pixel
    // Parameter 0: the dot product of the mask pixel with these four weights gives A·W.
    NBVec4f weights;
    // Parameter 1. In a first pass mode value 1 turns y into 1 − y, while 0, 2 and 3 leave y as it
    // is. A pass switch of 1 makes add, subtract, intersect and replace compute that first pass
    // and ignore any coverage.
    NBVec4f p1; // (invert, opacity, mode value, pass switch)
    // For the inverted, covered case m = 1 · 0.5 = 0.5 and y = 0.5 + (1 − 1) = 0.5; uncovered, m =
    // 0 and y = 1. For add, y = 0.75 on coverage (0.5, 0.1, 0.25, 0.5) gives (1, 0.85, 1, 1), the
    // first and last lanes clamped from 1.25.
    NBVec4f expected;
    const char* what;
};

// As weights this picks the mask's alpha lane, so A·W is simply the mask's alpha.
const NBVec4f kAlpha{0, 0, 0, 1};
const NBVec4f kNone{0, 0, 0, 0};

// Worked by hand from m = (A·W)·o, y = m + i(1 − 2m), z.
const ValueCase kValueCases[] = {
    {MaskKind::FirstPass, {0, 0, 0, 0.25f}, kNone, kAlpha, {0, 1, 1, 0}, {0.75f, 0.75f, 0.75f, 0.75f},
     "first subtract mask: 1 − 0.25"},
    {MaskKind::FirstPass, {0, 0, 0, 0.25f}, kNone, kAlpha, {0, 1, 2, 0}, {0.25f, 0.25f, 0.25f, 0.25f},
     "mode value 2 keeps the coverage"},
    {MaskKind::FirstPass, {0, 0, 0, 0.25f}, kNone, kAlpha, {0, 1, 3, 0}, {0.25f, 0.25f, 0.25f, 0.25f},
     "mode value 3 keeps the coverage"},
    {MaskKind::FirstPass, {0, 0, 0, 1}, kNone, kAlpha, {1, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
     "inverted at half opacity, covered: 1 − 0.5"},
    {MaskKind::FirstPass, {0, 0, 0, 0}, kNone, kAlpha, {1, 0.5f, 0, 0}, {1, 1, 1, 1}, "inverted, uncovered: 1"},
    {MaskKind::FirstPass, {0.5f, 0.2f, 0.1f, 0.4f}, kNone, {0.30f, 0.59f, 0.11f, 0}, {0, 1, 0, 0},
     {0.279f, 0.279f, 0.279f, 0.279f}, "luminance weights: 0.15 + 0.118 + 0.011"},
    {MaskKind::FirstPass, {0.1f, 0.2f, 0.3f, 0.4f}, kNone, {1, 1, 1, 1}, {0, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
     "the weights use all four lanes, alpha included"},
    {MaskKind::Add, {0, 0, 0, 0.75f}, {0.5f, 0.1f, 0.25f, 0.5f}, kAlpha, {0, 1, 0, 0}, {1, 0.85f, 1, 1},
     "add saturates at 1 per lane"},
    {MaskKind::Subtract, {0, 0, 0, 1}, {0.5f, 0.7f, 0.2f, 0.9f}, kAlpha, {0, 1, 1, 0}, {0, 0, 0, 0},
     "subtract with y = 1 clears"},
    {MaskKind::Subtract, {0, 0, 0, 0.25f}, {0.8f, 0.8f, 0.4f, 0.8f}, kAlpha, {0, 1, 1, 0}, {0.6f, 0.6f, 0.3f, 0.6f},
     "subtract: (1 − y)·B"},
    {MaskKind::Intersect, {0, 0, 0, 0}, {0.5f, 0.7f, 0.2f, 0.9f}, kAlpha, {0, 1, 3, 0}, {0, 0, 0, 0},
     "intersect with y = 0 clears"},
    {MaskKind::Intersect, {0, 0, 0, 0.5f}, {0.8f, 0.6f, 0.4f, 0.2f}, kAlpha, {0, 1, 3, 0}, {0.4f, 0.3f, 0.2f, 0.1f},
     "intersect: y·B"},
    {MaskKind::Replace, {0, 0, 0, 0.3f}, kNone, kAlpha, {0, 1, 2, 0}, {0.3f, 0.3f, 0.3f, 0.3f}, "replace: y"},
    {MaskKind::Add, {0, 0, 0, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, kAlpha, {0, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 0.75f},
     "the pass switch makes add a first pass"},
    {MaskKind::Subtract, {0, 0, 0, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, kAlpha, {0, 1, 2, 1}, {0.25f, 0.25f, 0.25f, 0.25f},
     "the pass switch makes subtract a first pass"},
    {MaskKind::Intersect, {0, 0, 0, 0.25f}, {0, 0, 0, 0}, kAlpha, {0, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 0.75f},
     "the pass switch ignores the coverage"},
    {MaskKind::Replace, {0, 0, 0, 0.25f}, kNone, kAlpha, {0, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 0.75f},
     "the pass switch on replace"},
    {MaskKind::Elem, {0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.5f, 0.25f, 0.5f}, kNone, kNone, {0.1f, 0.2f, 0.15f, 0.4f},
     "element times coverage"},
};

void setUp(NBNode& n, const ValueCase& c)
{
    // The element node refuses parameters, so its rows carry zeros there that are never sent.
    if (c.kind == MaskKind::Elem)
        return;
    n.SetParameter(0, c.weights.x, c.weights.y, c.weights.z, c.weights.w);
    n.SetParameter(1, c.p1.x, c.p1.y, c.p1.z, c.p1.w);
}

TEST(NbcMaskComp, TilePathsGiveTheHandWorkedValues)
{
    // Odd widths, so that the last pixel of a row is covered too.
    const NBRect rect = NBRectMake4i(-3, 2, 4, 5);
    for (const ValueCase& c : kValueCases) {
        Pixels a = flat(rect, c.mask);
        Pixels b = flat(rect, c.coverage);
        // A fresh node for each case keeps parameters and inputs of the previous one from leaking
        // in.
        NBRef<NBNode> n = makeNode(c.kind);
        n->SetInput(0, sourceOf(a).get());
        // Input 1 is connected just for the kinds that read it.
        if (twoInputs(c.kind))
            n->SetInput(1, sourceOf(b).get());
        setUp(*n, c);
        const Pixels out = renderPixelsCPU(n.get(), rect);
        for (const NBVec4f& o : out.v) {
            // A failed ASSERT ends the whole test at the first wrong pixel, so the message names
            // one case and the later rows do not run.
            ASSERT_NEAR(o.x, c.expected.x, 1e-6f) << c.what;
            ASSERT_NEAR(o.y, c.expected.y, 1e-6f) << c.what;
            ASSERT_NEAR(o.z, c.expected.z, 1e-6f) << c.what;
            ASSERT_NEAR(o.w, c.expected.w, 1e-6f) << c.what;
        }
    }
}

TEST(NbcMaskComp, ParametersAndProgramTexts)
{
    // The element node is left out because it has no parameters; it is checked after the loop.
    for (MaskKind k :
         {MaskKind::FirstPass, MaskKind::Add, MaskKind::Subtract, MaskKind::Intersect, MaskKind::Replace}) {
        NBRef<NBNode> n = makeNode(k);
        float out[4];
        // An ASSERT, since a failed read could leave the array unset for the next line.
        ASSERT_EQ(n->GetParameter(1, out), 0) << n->GetClassName();
        // Parameter 1 starts as zeros, and zero opacity makes m = 0 whatever the mask holds.
        EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(0.0000, 0.0000, 0.0000, 0.0000)");
        // SetParameter answers 1 when the value changes, 0 when the same value is set again, and
        // -1 for an index the node does not have.
        EXPECT_EQ(n->SetParameter(1, 1, 0.5f, 1, 0), 1);
        EXPECT_EQ(n->SetParameter(1, 1, 0.5f, 1, 0), 0);
        EXPECT_EQ(n->SetParameter(2, 0, 0, 0, 0), -1);
        expectProgramText(*n);
    }
    NBRef<NBNode> elem = makeNode(MaskKind::Elem);
    EXPECT_EQ(elem->SetParameter(0, 0, 0, 0, 0), -1);
    expectProgramText(*elem);
}

class NbcMaskCompGL : public plexa::test::GLContextTest {};

TEST_F(NbcMaskCompGL, ProgramsMatchTheTilePaths)
{
    // Random masks and coverages (with transparent pixels) under every
    // parameter set of the table.
    const NBRect rect = NBRectMake4i(0, 0, 37, 23);
    // The two pictures share a rectangle but not a seed, so mask and coverage differ from pixel to
    // pixel.
    Pixels a = randomPixels(rect, 61);
    Pixels b = randomPixels(rect, 62);
    // Every seventh pixel is cleared. The width of 37 is not a multiple of 7, so the cleared
    // pixels shift columns from row to row.
    for (std::size_t i = 0; i < a.v.size(); i += 7)
        a.v[i] = NBVec4f{};
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const ValueCase& c : kValueCases) {
        NBRef<NBNode> n = makeNode(c.kind);
        n->SetInput(0, sourceOf(a).get());
        if (twoInputs(c.kind))
            n->SetInput(1, sourceOf(b).get());
        setUp(*n, c);
        const Pixels gpu = renderPixels(gl.get(), n.get(), rect);
        // Here the tile path is the reference, having been checked against the hand-worked values
        // above. The limit is 1e-3, looser than the 1e-6 used there.
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), rect)), 1e-3f) << c.what;
        // Read after the GL render of this case, so each row of the table has to go through a
        // program.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << c.what;
    }
}

} // namespace
