// GL paths of the nodes that read around a pixel or at computed positions
// (blurs, minimum and maximum, transforms, gradients, wraps) against their
// CPU paths.

#include "NBGLTestSupport.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBBlurGroup.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBMinMax.h>
#include <nimbrel/nodes/NBModulatedBlur.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <nimbrel/nodes/NBXForm.h>

#include <cmath>

using namespace nbtest;

namespace {

// Corners are x0, y0, x1, y1 with the end excluded, so the source is 53 x 35 pixels.
const NBRect kSrc{-7, 3, 46, 38}; // odd sizes, off the origin

NBRef<NBNode> src(unsigned seed = 1, int edge = 3) { return source(randomImage(kSrc, seed, edge)); }

// The nine values of h are in row order with the move in the third column, and map input positions
// to output positions: {1, 0, 3, 0, 1, -2, 0, 0, 1} moves the picture by (3, -2).
NBRef<NBXForm> xform(const double* h, NBNode* input)
{
    NBRef<NBTransform> t(NBTransform::MakeFrom3x3(h));
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    x->SetTransform(t.get());
    x->SetInput(0, input);
    return x;
}

} // namespace

class NBGLNeighbourhoodTest : public NBGLTest {};

TEST_F(NBGLNeighbourhoodTest, BlursMatchTheTilePath)
{
    struct Case {
        float rx, ry;
    };
    // No blur, equal and unequal radii, fractional radii and one axis alone: a path that swaps the
    // axes fails on the unequal pairs.
    for (Case c : {Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{2.5f, 0.7f}, Case{0.0f, 4.0f}, Case{6.0f, 6.0f}}) {
        SCOPED_TRACE(std::to_string(c.rx) + " " + std::to_string(c.ry));
        NBRef<NBBlur> b = NBMakeRef<NBBlur>(c.rx, c.ry);
        b->SetInput(0, src());
        // Reaches at least 22 pixels past the source on every side, so the blurred fringe and the
        // empty surround are compared too.
        expectSame(b.get(), NBRect{-30, -20, 70, 60});
        expectSame(b.get(), NBRect{0, 10, 17, 23}); // region of interest inside the domain
    }
}

TEST_F(NBGLNeighbourhoodTest, BlurGroupModulatedBlurAndMinMaxMatchTheTilePath)
{
    for (float level : {0.0f, 1.0f, 2.5f}) {
        SCOPED_TRACE(level);
        NBRef<NBBlurGroup> g = NBMakeRef<NBBlurGroup>();
        g->SetParameter(0, level, 0, 0, 0);
        g->SetInput(0, src());
        expectSame(g.get(), NBRect{-20, -10, 60, 50});
    }
    NBRef<NBModulatedBlur> m = NBMakeRef<NBModulatedBlur>();
    m->SetBlurList({0.0f, 1.0f, 2.0f, 3.5f});
    m->SetParameter(0, 4.0f, 0, 0, 0);
    m->SetParameter(1, -0.25f, 0, 0, 0);
    // The two inputs get different seeds, so a path that reads one in place of the other shows up.
    m->SetInput(0, src(5));
    m->SetInput(1, src(6, 0));
    expectSame(m.get(), NBRect{-20, -10, 60, 50});
    expectSame(m.get(), NBRect{3, 8, 20, 21});
    for (float mode : {0.0f, 1.0f}) {
        NBRef<NBMinMax> mm = NBMakeRef<NBMinMax>();
        mm->SetParameter(0, mode, 0, 0, 0);
        // Different extents, 2 and 1, so that swapped axes cannot pass.
        mm->SetParameter(1, 2.0f, 1.0f, 0, 0);
        mm->SetInput(0, src(7));
        expectSame(mm.get(), NBRect{-12, -2, 52, 44});
    }
}

TEST_F(NBGLNeighbourhoodTest, TransformsMatchTheTilePath)
{
    // 0.5236 radians is 30 degrees.
    const double c30 = std::cos(0.5236), s30 = std::sin(0.5236);
    struct Case {
        const char* name;
        double h[9];
        int filter;
        // Tight only where every sample lands on a pixel centre. The quarter turn takes (x, y) to
        // (40 - y, x + 5), so the centre (0.5, 0.5) goes to the centre (39.5, 5.5) and nothing is
        // interpolated. In the perspective case the divisor 0.002x + 0.001y + 1 runs from 0.989 to
        // 1.13 over the source, well away from zero.
        float tolerance;
    };
    const Case cases[] = {
        {"whole-pixel move", {1, 0, 3, 0, 1, -2, 0, 0, 1}, 1, 1e-6f},
        {"flip and quarter turn", {0, -1, 40, 1, 0, 5, 0, 0, 1}, 1, 1e-6f},
        {"half-pixel move, bilinear", {1, 0, 0.5, 0, 1, 0.25, 0, 0, 1}, 1, 1e-3f},
        {"rotation, bilinear", {c30, -s30, 4.3, s30, c30, -2.1, 0, 0, 1}, 1, 1e-3f},
        {"enlargement, nearest", {1.5, 0, 0.3, 0, 1.5, 0.2, 0, 0, 1}, 0, 1e-3f},
        {"perspective, bilinear", {1, 0.05, 0, 0.02, 1, 0, 0.002, 0.001, 1}, 1, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle from src() ends with this statement, so the graph relies on x holding its
        // input.
        NBRef<NBXForm> x = xform(c.h, src().get());
        x->SetFilter(c.filter);
        expectSame(x.get(), NBRect{-20, -15, 70, 60}, c.tolerance);
        expectSame(x.get(), NBRect{5, 9, 22, 30}, c.tolerance);
    }
}

TEST_F(NBGLNeighbourhoodTest, AveragingTransformsMatchWithinTheLooserTolerance)
{
    // Footprint averaging: sample counts come from the map's derivatives,
    // computed in single precision on GL; a count that tips over at an edge
    // changes the average, hence 2e-2 per channel.
    const double h[9] = {0.4, 0.1, 2.0, -0.05, 0.35, 1.0, 0, 0, 1};
    // The matrix shrinks by about 0.4 and 0.35, so one output pixel covers roughly 2.5 by 2.9
    // source pixels and there is something to average. The two ways of averaging are set on
    // separate nodes with the same matrix and seed, so a failure points to one of them.
    NBRef<NBXForm> x = xform(h, src(9, 1).get());
    x->SetPreFilter(1.0f, 0);
    expectSame(x.get(), NBRect{-10, -5, 30, 25}, 2e-2f);
    NBRef<NBXForm> a = xform(h, src(9, 1).get());
    a->SetAnisotropy(8.0f);
    expectSame(a.get(), NBRect{-10, -5, 30, 25}, 2e-2f);
}

TEST_F(NBGLNeighbourhoodTest, FoldedTransformChainsMatchTheTilePath)
{
    const double a[9] = {0.9, 0.2, 1.5, -0.2, 0.9, 0.5, 0, 0, 1};
    // A pure move by fractions of a pixel: resampled on its own it would soften the picture a
    // second time, which a folded chain avoids.
    const double b[9] = {1, 0, -2.25, 0, 1, 3.5, 0, 0, 1};
    NBRef<NBXForm> inner = xform(a, src().get());
    NBRef<NBXForm> outer = xform(b, inner.get());
    // Built here instead of going through expectSame, because both renderers need concatenation
    // switched on and the GL statistics are read afterwards. With the option on one side only, the
    // two could resample a different number of times and differ for that reason alone.
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    gl->SetOption(kNBOptionConcatenation, 1);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    cpu->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    cpu->SetOption(kNBOptionConcatenation, 1);
    const NBRect r{-20, -15, 70, 60};
    const Image g = renderGL(outer.get(), r, gl.get());
    const Image c = render(outer.get(), r, cpu.get());
    EXPECT_LE(maxError(g, c), 1e-3f) << worstPixel(g, c);
    // One page for the source and one for both transforms together; an unfolded chain would need
    // another for the inner transform. Equal pixels alone would not prove the fold.
    EXPECT_EQ(gl->GetLastStats().pages, 2) << "the chain is one resampling";
}

TEST_F(NBGLNeighbourhoodTest, GradientsAndWrapsMatchTheTilePath)
{
    // A lookup row of five colours.
    Image lut{NBRect{0, 0, 5, 1}, {}};
    // The colours are premultiplied: no channel exceeds its alpha.
    lut.px = {NBVec4f{0, 0, 0, 0}, NBVec4f{0.5f, 0, 0, 0.5f}, NBVec4f{0, 0.8f, 0, 0.8f}, NBVec4f{0, 0, 1, 1},
              NBVec4f{1, 1, 1, 1}};
    for (int mode : {0, 1})
        for (bool withLut : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (withLut ? " lut" : ""));
            NBRef<NBGradient> g = NBMakeRef<NBGradient>(mode);
            g->SetParameter(0, 1.5f, 0, 0, 0);
            g->SetParameter(1, 3.0f, 4.0f, 0, 0);
            // In mode 0 this is the point where the ramp ends, with parameter 1 as its start; mode
            // 1 gets 25 in the first value alone.
            g->SetParameter(2, mode == 0 ? 40.0f : 25.0f, mode == 0 ? 30.0f : 0.0f, 0, 0);
            g->SetParameter(5, 0.001f, 0.0005f, 0, 1.0f);
            if (withLut)
                g->SetInput(0, source(lut));
            expectSame(g.get(), NBRect{-11, -7, 53, 41});
        }
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        NBRef<NBTextureWrap> w = NBMakeRef<NBTextureWrap>(mode);
        // A 13 x 11 crop inside the source. The request runs past it on all sides by more than one
        // crop size, and x = -40 lies exactly three crop widths left of its edge, so negative
        // offsets are covered as well.
        w->SetCropRect(NBRect{-1, 6, 12, 17});
        w->SetInput(0, src(13, 0));
        expectSame(w.get(), NBRect{-40, -33, 37, 40});
        // The same mode with no crop rectangle set, over a request larger than the source on every
        // side.
        NBRef<NBTextureWrap> whole = NBMakeRef<NBTextureWrap>(mode);
        whole->SetInput(0, src(14, 0));
        expectSame(whole.get(), NBRect{-60, -40, 100, 90});
    }
}

// Looks the names up without drawing a pixel. The list is kept by hand, so a new node is covered
// once its name is added; EXPECT rather than ASSERT lets one run report every name that has no GL
// path.
TEST_F(NBGLNeighbourhoodTest, EveryStockNodeHasAGLSide)
{
    for (const char* name : {"NBSolidColor", "NBPremultiply", "NBUnpremultiply", "NBColorClamp", "NBChannelDuplicate",
                             "NBColorMatrix", "NBGamma", "NBCrop", "NBBlend", "NBGLBlend", "NBGLMultiBlend",
                             "NBStencil", "NBBlur", "NBBlurGroup", "NBModulatedBlur", "NBMinMax", "NBXForm",
                             "NBGradient", "NBTextureWrap", "NBBitmapLoader", "NBAnisotropicXForm", "NBMipmapLevel",
                             "NBReflectionClip", "NBEquirectReorient", "NBTexture", "HFatPixel", "NBCubeToEquirect", "NBEquirectProject", "NBColorConform", "NBDither",
                             "NBGradientMap", "NBWeightedAdd"})
        EXPECT_NE(NBFindGLPath(name), nullptr) << name;
}
