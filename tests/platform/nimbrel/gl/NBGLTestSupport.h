#pragma once

// Helpers of the GL renderer tests: a GL context fixture (never skipping),
// GL renders into float pixels and the comparison with the CPU path.

#include "../NBTestSupport.h"

#include <nimbrel/gl/NBGLRenderer.h>
#include <support/GLTestContext.h>

#include <string>

namespace nbtest {

/// Renders `node` over `rect` on a GL renderer (float pages).
inline Image renderGL(NBNode* node, NBRect rect, NBGLRenderer* renderer = nullptr)
{
    NBRef<NBGLRenderer> own;
    if (!renderer) {
        own = NBMakeRef<NBGLRenderer>();
        own->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        renderer = own.get();
    }
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    EXPECT_EQ(renderer->RenderNode(out), 0) << "GL render of " << (node ? node->GetClassName() : "nothing");
    Image img{rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(rect)))};
    if (out.bitmap)
        out.bitmap->ReadTile(rect, img.px.data(), rect.Width());
    return img;
}

/// Where two renders differ most: "(x, y) gl [...] cpu [...]".
inline std::string worstPixel(const Image& gl, const Image& cpu)
{
    float worst = -1.0f;
    int wx = 0, wy = 0;
    for (int y = gl.rect.y0; y < gl.rect.y1; ++y)
        for (int x = gl.rect.x0; x < gl.rect.x1; ++x) {
            const NBVec4f a = gl.at(x, y), b = cpu.at(x, y);
            const float d = std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z), std::fabs(a.w - b.w)});
            if (!(d <= worst)) {
                worst = d;
                wx = x;
                wy = y;
            }
        }
    const NBVec4f a = gl.at(wx, wy), b = cpu.at(wx, wy);
    char buf[256];
    std::snprintf(buf, sizeof buf, "(%d, %d) gl [%g %g %g %g] cpu [%g %g %g %g]", wx, wy, a.x, a.y, a.z, a.w, b.x, b.y,
                  b.z, b.w);
    return buf;
}

/// GL renders against CPU renders of the same graph.
class NBGLTest : public plexa::test::GLContextTest {
protected:
    /// Renders on both paths over `rect`; expects them within `tolerance`
    /// per channel and the GL renderer to have drawn without the tile path.
    void expectSame(NBNode* node, NBRect rect, float tolerance = 1e-3f, bool allowTilePath = false)
    {
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        const Image g = renderGL(node, rect, gl.get());
        const Image c = render(node, rect);
        const float err = maxError(g, c);
        EXPECT_LE(err, tolerance) << node->GetClassName() << " worst at " << worstPixel(g, c);
        if (!allowTilePath) {
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << node->GetClassName() << " fell back to its tile path";
        }
    }
};

} // namespace nbtest
