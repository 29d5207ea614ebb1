// What a drawing node asks of the image it draws with: the part its
// primitives read, not the whole of what it is asked for, so that a layer
// drawn over a small part of the frame costs about its own area upstream.

#include <nimbrel/core/NBTile.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <gtest/gtest.h>

#include <cmath>

namespace nbglnoderegion_test {

/// A source over a given domain (the whole plane unless said).
class Source : public NBNode {
public:
    explicit Source(NBRect dod = NBRectInfinite()) { SetDOD(dod); }
    int RenderTile(NBTile*) override { return 0; }
};

/// A fragment program reading input 0 at the pixel it shades.
class AtThePixel : public NBNode, public NBGLFragmentProgram {
public:
    AtThePixel() : NBNode(0, 1) {}
    NBVec4f Shade(const NBTile& tile, int x, int y, float, float, const NBVec4f& c) const override
    {
        const NBVec4f p = tile.InputPixel(0, x, y);
        return NBVec4f{c.x * p.x, c.y * p.y, c.z * p.z, c.w * p.w};
    }
    bool ReadsInputAtThePixelOnly() const override { return true; }
    const char* ShadeGLSL() const override
    {
        return "vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour) { return colour * nb_texel(nb_Texture0, nb_Slot0, "
               "pixel); }\n";
    }
    int RenderTile(NBTile*) override { return 0; }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRectNull(); }
};

enum class Kind {
    kClearedInPlaceProgram, // as a 2D layer draws: cleared, blending in place, a program
    kInPlace,               // over input 0 as its background
    kInPlaceLimited,        // the same, told where nothing beyond shows
    kRectangleTexture,      // texture coordinates in pixels
    kNormalisedTexture,     // texture coordinates over the input's domain
    kBehindTheEye,          // a vertex with q = 0: the coordinates cannot be bounded
};

TEST(NBGLNodeRegion, ADrawingNodeAsksItsInputForWhatItsPrimitivesRead)
{
    struct Case {
        Kind kind;
        NBRect inputDomain;
        NBRect expected; // of a request for the frame (0, 0) to (1920, 1080)
    };
    const NBRect frame = NBRectMake4i(0, 0, 1920, 1080);
    const Case cases[] = {
        // The quad (100, 100) to (200, 150) and a pixel around it.
        {Kind::kClearedInPlaceProgram, NBRectInfinite(), NBRectMake4i(99, 99, 201, 151)},
        {Kind::kInPlace, NBRectInfinite(), frame},
        // In place under a read limit: the frame within (50, 60) to (300, 200).
        {Kind::kInPlaceLimited, NBRectInfinite(), NBRectMake4i(50, 60, 300, 200)},
        // Coordinates (10, 20) to (60, 40) and two texels around them.
        {Kind::kRectangleTexture, NBRectInfinite(), NBRectMake4i(8, 18, 62, 42)},
        // Half of the domain (0, 0) to (8, 8), within a texel around the domain.
        {Kind::kNormalisedTexture, NBRectMake4i(0, 0, 8, 8), NBRectMake4i(-1, -1, 6, 6)},
        {Kind::kBehindTheEye, NBRectMake4i(0, 0, 300, 200), NBRectMake4i(-1, -1, 301, 201)},
    };
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
        g->SetInput(0, NBMakeRef<Source>(c.inputDomain));
        const float xy[8] = {100, 100, 200, 100, 200, 150, 100, 150};
        float st[16] = {10, 20, 0, 1, 60, 20, 0, 1, 60, 40, 0, 1, 10, 40, 0, 1};
        switch (c.kind) {
        case Kind::kClearedInPlaceProgram:
            g->enableInplaceBlending();
            g->nbglClear();
            g->addFragmentShader(NBMakeRef<AtThePixel>().get());
            break;
        case Kind::kInPlace:
            g->enableInplaceBlending();
            break;
        case Kind::kInPlaceLimited:
            g->enableInplaceBlending();
            g->setInputReadLimit(NBRectMake4i(50, 60, 300, 200));
            break;
        case Kind::kRectangleTexture:
            g->nbglEnable(NBGLNode::kTextureRectangle);
            break;
        case Kind::kNormalisedTexture:
            g->nbglEnable(NBGLNode::kTexture);
            for (float& v : st)
                v = v == 1.0f || v == 0.0f ? v : 0.5f * (v == 10 || v == 20 ? 0.0f : 1.0f);
            break;
        case Kind::kBehindTheEye:
            g->nbglEnable(NBGLNode::kTexture);
            st[3] = 0.0f;
            break;
        }
        g->nbglVertexArray(2, xy, 4);
        g->nbglTexCoordArray(4, st, 4);
        g->nbglDrawArrays(NBGLNode::kTriangleFan, 0, 4);
        EXPECT_EQ(g->GetROI(renderer.get(), 0, frame), c.expected);
    }
}

} // namespace nbglnoderegion_test
