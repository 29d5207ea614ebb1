/*
 * Builds small node graphs and pairs each with a name. goldens() stores factories instead of
 * finished nodes, so a graph is built when a test calls make(), and goldenPath() turns the same
 * name into the path of the PNG to compare with. Renaming an entry therefore means renaming its
 * image. discs() is the common picture behind the radial gradient, blur and blend scenes, so a
 * change to it alters all three.
 */
#pragma once

// The graphs of the golden images a person checks by eye (gradients, blur,
// blends, cube faces to equirect), shared by the CPU and GL golden tests so
// that both render exactly the same graphs against the same PNGs in
// tests/data/nimbrel.

#include "NBTestSupport.h"

#include <nimbrel/fx/Effectry.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBFlatToEquirect.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <support/GoldenImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nbgolden {

// These sizes also enter the graphs themselves, as the end of the background ramp, the width of
// the bands and the size of the equirect outputs. Changing them changes the images, not just the
// area rendered.
inline constexpr int W = 96, H = 64;

// Makes an image one pixel high with colour i at x = i, for a gradient to look its colours up in.
// The size is read before the vector is moved from, which holds because a braced list is evaluated
// from left to right.
inline NBRef<NBNode> lookupRow(std::vector<NBVec4f> colours)
{
    nbtest::Image row{NBRectMake4i(0, 0, int(colours.size()), 1), std::move(colours)};
    return nbtest::source(row);
}

// Colours are premultiplied, so no channel exceeds alpha. The gradient is centred 10 pixels right
// of the red rectangle's edge at x = 50 and goes on input 1, over the red on input 0.
inline NBRef<NBNode> discs()
{
    NBRef<NBNode> red(new NBCrop(10, 10, 50, 40));
    red->SetInput(0, NBMakeRef<NBSolidColor>(0.8f, 0.1f, 0.1f, 0.8f));
    NBRef<NBGradient> g = NBMakeRef<NBGradient>(1);
    g->SetParameter(1, 60, 30, 0, 0);
    g->SetParameter(2, 25, 0, 0, 0);
    g->SetInput(0, lookupRow({{0.1f, 0.4f, 0.9f, 1.0f}, {0, 0, 0, 0}}));
    NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
    b->SetInput(0, red);
    b->SetInput(1, g);
    return b;
}

struct Golden {
    const char* name;
    std::function<NBRef<NBNode>()> make;
};

inline std::vector<Golden> goldens()
{
    return {
        {"gradient_linear",
         [] {
             NBRef<NBGradient> g = NBMakeRef<NBGradient>(0);
             g->SetParameter(1, 8, 8, 0, 0);
             g->SetParameter(2, 88, 56, 0, 0);
             g->SetInput(0, lookupRow({{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 0.5f, 1, 1}}));
             return NBRef<NBNode>(g);
         }},
        {"gradient_radial", [] { return discs(); }},
        {"blur",
         [] {
             NBRef<NBBlur> b = NBMakeRef<NBBlur>(4.0f, 1.5f);
             b->SetInput(0, discs());
             return NBRef<NBNode>(b);
         }},
        {"blend_modes",
         [] {
             // Stripes of operators over a background ramp.
             NBRef<NBGradient> bg = NBMakeRef<NBGradient>(0);
             bg->SetParameter(1, 0, 0, 0, 0);
             bg->SetParameter(2, W, 0, 0, 0);
             NBRef<NBNode> top = bg;
             const int ops[6] = {9, 12, 17, 20, 27, 15};
             // Each round wraps the result so far as input 0 of a new blend, so the six operators
             // stack up in one picture. Band i covers rows i * 10 + 2 to i * 10 + 9, which leaves
             // two rows between bands; the last ends at row 59, inside the height of 64.
             for (int i = 0; i < 6; ++i) {
                 NBRef<NBNode> band(new NBCrop(0, i * 10 + 2, W, i * 10 + 10));
                 band->SetInput(0, discs());
                 NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
                 b->SetParameter(0, float(ops[i]), 0, 0, 0);
                 b->SetInput(0, top);
                 b->SetInput(1, band);
                 top = b;
             }
             return top;
         }},
        {"flat_to_equirect",
         [] {
             // A framed picture on a plane 20 pixels away, the view turned
             // 40 degrees to the right: the frame bends on the sphere.
             NBRef<NBNode> inner(new NBCrop(-22, -14, 22, 14));
             inner->SetInput(0, NBMakeRef<NBSolidColor>(0.9f, 0.6f, 0.1f, 1.0f));
             NBRef<NBGLBlend> picture = NBMakeRef<NBGLBlend>();
             NBRef<NBNode> frame(new NBCrop(-26, -18, 26, 18));
             frame->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.2f, 0.7f, 1.0f));
             // The frame goes underneath and the smaller inner picture on top, so a border of 4
             // pixels stays visible on every side.
             picture->SetInput(0, frame);
             picture->SetInput(1, inner);
             // Only the four entries of a rotation about the y axis are written; the others keep
             // the identity that a new matrix starts with.
             KWMatrix44Tmpl<double> r;
             const double a = 40.0 * 3.14159265358979323846 / 180.0;
             r(0, 0) = std::cos(a);
             r(0, 2) = std::sin(a);
             r(2, 0) = -std::sin(a);
             r(2, 2) = std::cos(a);
             const KWMatrix44Tmpl<double> identity;
             NBRef<NBNode> node = NewEquirectProjectNode(W, H, 0, 0, 20.0f, r, identity, identity, false);
             node->SetFilter(1);
             node->SetInput(0, picture);
             return node;
         }},
        {"equirect",
         [] {
             NBRef<NBNode> f[6];
             const NBVec4f c[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 1, 1}};
             // The six colours all differ, so swapped faces would show. The crop from 2 to 30
             // belongs to the face size of 32 passed below, and the two must change together.
             for (int i = 0; i < 6; ++i) {
                 // Each face: its colour with a dark frame one sixteenth wide.
                 NBRef<NBNode> inner(new NBCrop(2, 2, 30, 30));
                 inner->SetInput(0, NBMakeRef<NBSolidColor>(c[i].x, c[i].y, c[i].z, c[i].w));
                 NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
                 b->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.1f, 0.1f, 1.0f));
                 b->SetInput(1, inner);
                 f[i] = b;
             }
             return fx_RenderToEquirect(f[0].get(), f[1].get(), f[2].get(), f[3].get(), f[4].get(), f[5].get(), 32, W,
                                        H, nullptr);
         }},
    };
}

/// The PNG of a golden image.
inline std::string goldenPath(const char* name)
{
    // The directory macro must expand to a string literal, as it is joined to the slash at compile
    // time.
    return std::string(PLEXA_NIMBREL_TEST_DATA_DIR "/").append(name).append(".png");
}

} // namespace nbgolden
