// GL paths of the level, sphere, colour and plug-in helper nodes against
// their CPU paths, and the equirect made from cube faces checked by probe
// pixels computed from view directions.

#include "NBGLTestSupport.h"

#include <nimbrel/fx/Effectry.h>
#include <nimbrel/fx/HFatPixel.h>
#include <nimbrel/fx/NBCubeToEquirect.h>
#include <nimbrel/nodes/NBAnisotropicXForm.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBEquirectReorient.h>
#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBMipmap.h>
#include <nimbrel/nodes/NBReflectionClip.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTexture.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace nbtest;

namespace nbglsphere_test {

// The origin is at zero, so x1 and y1 are also the width 37 and the height 23, and the tests below
// pass them as texture sizes. A kIn with another origin would break those calls.
const NBRect kIn{0, 0, 37, 23};

// One row of the table: make builds the graph only when its turn comes, rect is the area rendered,
// and tolerance is the largest error allowed between the two paths.
struct Case {
    const char* name;
    std::function<NBRef<NBNode>()> make;
    NBRect rect;
    float tolerance;
    bool ownGLSide;
};

// The cases use different seeds, so a graph that read another case's input would not match by
// chance.
NBRef<NBNode> in(unsigned seed, int edge = 2) { return source(randomImage(kIn, seed, edge)); }

class NBGLSphereAndEffectNodesTest : public NBGLTest {};

TEST_F(NBGLSphereAndEffectNodesTest, MatchTheTilePath)
{
    const std::vector<Case> cases = {
        {"mipmap level 2",
         [] {
             NBRef<NBMipmap> m = NBMakeRef<NBMipmap>();
             m->SetInput(0, in(1));
             // A quarter of 37 by 23 is 9.25 by 5.75, so the case's rect, -1 to 11 by -1 to 7,
             // takes in the whole level and a border around it.
             return m->GetLevel(2);
         },
         NBRect{-1, -1, 11, 7}, 1e-5f, true},
        {"anisotropic transform",
         [] {
             NBRef<NBAnisotropicXForm> a = NBMakeRef<NBAnisotropicXForm>();
             NBTransform t;
             // The far corner (37, 23) goes to 0.3 * 37 + 0.05 * 23 + 1 = 13.25 and 0.45 * 23 +
             // 0.5 = 10.85, inside the rect that ends at 16 by 14. The image shrinks by about 3.3
             // in x and 2.2 in y, and this case has the loosest tolerance of the table.
             const double h[9] = {0.3, 0.05, 1.0, 0.0, 0.45, 0.5, 0, 0, 1};
             t.SetH(h);
             a->SetTransform(t);
             a->SetParameter(0, 1.5f, 0, 4, 16);
             a->SetInput(0, in(2, 0));
             return NBRef<NBNode>(a);
         },
         NBRect{-2, -2, 16, 14}, 2e-2f, true},
        {"fat pixels",
         [] {
             NBTransform t;
             // Enlarged pixel edges fall at 3k + 0.3 in x and 3k - 1.2 in y, while samples sit at
             // half positions, so rounding cannot make the two paths pick different neighbours.
             // The image covers 0.3 to 111.3 by -1.2 to 67.8, within the rect.
             const double h[9] = {3, 0, 0.3, 0, 3, -1.2, 0, 0, 1}; // no sample lands on a pixel edge
             t.SetH(h);
             NBRef<HFatPixel> f = NBMakeRef<HFatPixel>(t, false);
             f->SetInput(0, in(3));
             return NBRef<NBNode>(f);
         },
         NBRect{-5, -5, 115, 72}, 1e-5f, true},
        {"reflection clip",
         [] {
             NBRef<NBReflectionClip> c = NBMakeRef<NBReflectionClip>();
             c->SetParameter(0, 0.01f, 0.1f, 0, -1);
             c->SetParameter(1, 0.002f, 0, 0, 1);
             c->SetParameter(2, 2, 0, 0, 0);
             c->SetInput(0, in(4));
             return NBRef<NBNode>(c);
         },
         NBRect{-3, -2, 40, 25}, 1e-3f, true},
        {"equirect reorientation",
         [] {
             NBRef<NBEquirectReorient> r = NBMakeRef<NBEquirectReorient>();
             r->SetTexW(kIn.x1);
             r->SetTexH(kIn.y1);
             const double a = 0.7;
             r->SetCol0(NBVec3f{float(std::cos(a)), 0, float(-std::sin(a))});
             r->SetCol1(NBVec3f{0, float(std::cos(0.3)), float(std::sin(0.3))});
             r->SetCol2(NBVec3f{float(std::sin(a)), float(-std::sin(0.3)), float(std::cos(a))});
             r->SetInput(0, in(5, 0));
             return NBRef<NBNode>(r);
         },
         kIn, 2e-3f, true},
        {"equirect reorientation under a scaled and moved pixel transform",
         [] {
             NBRef<NBEquirectReorient> r = NBMakeRef<NBEquirectReorient>();
             r->SetTexW(kIn.x1);
             r->SetTexH(kIn.y1);
             // A turn by 0.5 about the y axis needs only columns 0 and 2; column 1 keeps the value
             // the node starts with.
             r->SetCol0(NBVec3f{float(std::cos(0.5)), 0, float(-std::sin(0.5))});
             r->SetCol2(NBVec3f{float(std::sin(0.5)), 0, float(std::cos(0.5))});
             // The input transform 2x + 3, y + 2 and the inverse output transform 0.5x - 1.5, y -
             // 2 undo each other. Output x = 77 gives 37, the texture width, and that gives 77
             // again, the right edge of the input image. Change one pair and the other, the
             // source's rect and the case's rect must follow.
             r->SetInputPTX(NBVec4f{2, 0, 0, 3});
             r->SetInputPTY(NBVec4f{0, 1, 0, 2});
             r->SetInverseOutputPTX(NBVec4f{0.5f, 0, 0, -1.5f});
             r->SetInverseOutputPTY(NBVec4f{0, 1, 0, -2});
             r->SetInput(0, source(randomImage(NBRect{3, 2, 3 + 2 * kIn.x1, 2 + kIn.y1}, 12, 0)));
             return NBRef<NBNode>(r);
         },
         NBRect{3, 2, 3 + 2 * kIn.x1, 2 + kIn.y1}, 2e-3f, true},
        {"equirect projection",
         [] {
             NBEquirectProjectParams p;
             // The output size differs from the texture size in both directions, so mixing up the
             // two would change the picture.
             p.width = 33;
             p.height = 21;
             p.texWidth = kIn.x1;
             p.texHeight = kIn.y1;
             p.angles[0] = 100;
             p.angles[1] = 70;
             const float c = std::cos(0.4f), s = std::sin(0.4f);
             const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
             std::copy(r, r + 9, p.rotation);
             return NewEquirectProjectNode(p, in(11, 0).get());
         },
         NBRect{0, 0, 33, 21}, 2e-3f, true},
        {"colour conform",
         [] {
             NBRef<NBColorConform> c = NBMakeRef<NBColorConform>();
             c->SetConversion({0, 13, 0}, {12, 4, 0});
             c->SetPremultiplyState(true, true);
             c->SetInput(0, in(6));
             return NBRef<NBNode>(c);
         },
         kIn, 1e-3f, true},
        {"colour conform, premultiply state only",
         [] {
             NBRef<NBColorConform> c = NBMakeRef<NBColorConform>();
             // No conversion is set here, so the premultiply step is tested apart from the colour
             // arithmetic, and at a tighter tolerance than the case before.
             c->SetPremultiplyState(true, false);
             c->SetInput(0, in(16));
             return NBRef<NBNode>(c);
         },
         kIn, 1e-5f, true},
        {"dither", [] { return makeDither(in(7).get()); }, NBRect{-3, -2, 40, 25}, 1e-5f, true},
        {"retime add blend",
         [] { return FxSupport::makeRetimeAddBlend2({in(8), 0.25f}, {in(9), 0.75f}); }, kIn, 1e-5f, true},
        {"gradient blend request",
         [] {
             Image row{NBRect{0, 0, 4, 1}, {NBVec4f{0, 0, 0, 1}, NBVec4f{1, 0, 0, 1}, NBVec4f{0, 1, 0, 1}, NBVec4f{1, 1, 1, 1}}};
             return FxApplyGradientBlendRequest(in(10).get(), source(row).get());
         },
         kIn, 1e-4f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NBRef<NBNode> n = c.make();
        // The raw pointer is valid because n holds the graph for the whole comparison. The flag is
        // passed negated, so a node with a GL side of its own gives false.
        expectSame(n.get(), c.rect, c.tolerance, !c.ownGLSide);
    }
}

TEST_F(NBGLSphereAndEffectNodesTest, EquirectFromCubeFacesAgreesWithViewDirections)
{
    // Each face a colour; the probe pixels looking along the axes show them,
    // on GL as on the CPU.
    const int S = 8, W = 64, H = 32;
    // The six colours all differ, so a swapped face cannot pass. The checks index this array with
    // the NBCubeToEquirect constants, so its order must match the order in which the faces are
    // passed.
    const NBVec4f colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    NBRef<NBNode> faces[6];
    for (int i = 0; i < 6; ++i) {
        NBRef<NBSolidColor> s = NBMakeRef<NBSolidColor>(colours[i].x, colours[i].y, colours[i].z, colours[i].w);
        // The array keeps a reference to each face, since only raw pointers go into the call
        // below.
        faces[i] = s;
    }
    NBRef<NBNode> e = fx_RenderToEquirect(faces[0].get(), faces[1].get(), faces[2].get(), faces[3].get(),
                                          faces[4].get(), faces[5].get(), S, W, H, nullptr);
    const Image g = renderGL(e.get(), NBRect{0, 0, W, H});
    const Image c = render(e.get(), NBRect{0, 0, W, H});
    // The probes read only the GL image; this bound is what ties the CPU image to them.
    EXPECT_LE(maxError(g, c), 1e-5f);
    // Longitude runs from -pi at the left edge to pi at the right, latitude from pi/2 at the top
    // down. (0, 0) gives pixel (32, 16), longitude pi/2 gives x = 48, and latitude 1.4 gives row
    // 1. Longitude pi itself would give 64, which the clamp brings back to 63.
    auto probe = [&](double lon, double lat) {
        const int x = static_cast<int>(std::floor((lon + std::numbers::pi) / (2 * std::numbers::pi) * W));
        const int y = static_cast<int>(std::floor((std::numbers::pi / 2 - lat) / std::numbers::pi * H));
        return g.at(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1));
    };
    // Exact equality is fair because each face is one flat colour and the probes lie well away
    // from the face edges.
    auto same = [](NBVec4f a, NBVec4f b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_TRUE(same(probe(0.0, 0.0), colours[NBCubeToEquirect::kFront]));
    EXPECT_TRUE(same(probe(std::numbers::pi / 2, 0.0), colours[NBCubeToEquirect::kRight]));
    EXPECT_TRUE(same(probe(-std::numbers::pi / 2, 0.0), colours[NBCubeToEquirect::kLeft]));
    EXPECT_TRUE(same(probe(0.0, 1.4), colours[NBCubeToEquirect::kTop]));
    EXPECT_TRUE(same(probe(0.0, -1.4), colours[NBCubeToEquirect::kBottom]));
}

TEST_F(NBGLSphereAndEffectNodesTest, TextureSourcesReadTheirTexture)
{
    // A GL render handed out as a texture (top row first) read back as a
    // flipped texture node gives the same pixels; unflipped it gives them
    // upside down.
    const Image img = randomImage(kIn, 21, 0);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRendererOutput out;
    out.node = source(img);
    out.rect = kIn;
    out.format = kNBFormatRGBAFloat;
    out.location = kNBBufferGLTexture;
    ASSERT_EQ(gl->RenderNode(out), 0);
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::wrap(
        out.texture->name, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, kIn.x1, kIn.y1, static_cast<int>(out.texture->internalFormat)));
    // From here the handle answers for the texture's lifetime, and both passes of the loop read
    // through it.
    ASSERT_EQ(handle.takeOwnershipOfTexture(), 0);
    for (bool flipped : {true, false}) {
        SCOPED_TRACE(flipped);
        NBRef<NBTexture> t = NBMakeRef<NBTexture>(handle, kNBFormatRGBAFloat, kIn.x1, kIn.y1, flipped);
        // The same renderer is used again, so the texture is read by the renderer that made it.
        // The rect passes the image on all four sides, so the surroundings are compared too.
        const Image back = renderGL(t.get(), NBRect{-2, -1, 40, 25}, gl.get());
        // Unflipped, row y shows image row 22 - y: row 0 shows 22 and row 22 shows 0. The bound is
        // zero because float texels read at whole pixels need no rounding.
        EXPECT_LE(maxError(back, [&](int x, int y) { return img.at(x, flipped ? y : kIn.y1 - 1 - y); }), 0.0f);
    }
}

} // namespace nbglsphere_test

namespace nbglsphere_test {

TEST_F(NBGLSphereAndEffectNodesTest, DrawingNodesReplayOnGLPages)
{
    // The drawing node replays its recorded calls into the GL renderer's
    // page (linear sampling of a turned quad), as its tile path does.
    const Image tex = randomImage(NBRect{0, 0, 8, 8}, 61, 0);
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->SetInput(0, source(tex));
    // Rectangle textures are addressed in texels, which is why the coordinates below run from 0 to
    // 8 and not to 1. As in GL, the state and the arrays are set before the draw call that uses
    // them.
    g->nbglEnable(NBGLNode::kTextureRectangle);
    g->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMinFilter, NBGLNode::kLinear);
    const float v[8] = {10, 10, 21, 11, 19, 20, 9, 18};
    const float t[8] = {0, 0, 8, 0, 8, 8, 0, 8};
    g->nbglVertexArray(2, v, 4);
    g->nbglTexCoordArray(2, t, 4);
    // Two triangles share the diagonal from corner 0 to corner 2 and together fill the quad.
    const unsigned idx[6] = {0, 1, 2, 0, 2, 3};
    g->nbglDrawElements(NBGLNode::kTriangles, idx, 6);
    // The quad spans 9 to 21 by 10 to 20, so the rect also shows untouched pixels on every side.
    expectSame(g.get(), NBRect{5, 6, 24, 23}, 1e-5f);
}

} // namespace nbglsphere_test
