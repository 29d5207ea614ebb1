#include <Vantrix/VxNbEdgeMix.h>

#include <Vantrix/VxNbEdgeNodeFragment.h>

#include <nimbrel/core/NBTile.h>

#include <string>

namespace {

NBVec4f edgeMix(const NBVec4f& background, const NBVec4f& node, float k)
{
    return NBVec4f{background.x + (node.x - background.x) * k, background.y + (node.y - background.y) * k,
                   background.z + (node.z - background.z) * k, background.w + (node.w - background.w) * k};
}

} // namespace

VxNbEdgeMix::VxNbEdgeMix() : NBNode(3, 1)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, 1.0f, 0.0f, 0.0f, 0.0f);
}

NBVec4f VxNbEdgeMix::Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const
{
    const float k = VxNbEdgeNodeFragment::edgeCoverage(tile, 1, s, t) * Param(0).x;
    const NBVec4f p = tile.numInputs > 0 && tile.input[0] ? tile.InputPixel(0, x, y) : NBVec4f{};
    const NBVec4f m = edgeMix(NBVec4f{}, p, k);
    return NBVec4f{colour.x * m.x, colour.y * m.y, colour.z * m.z, colour.w * m.w};
}

const char* VxNbEdgeMix::ShadeGLSL() const
{
    // The background of the drawing node is transparent: mix(0, p, k).
    static const std::string& text = *new const std::string(std::string(VxNbEdgeNodeFragment::edgeCoverageGLSL()) +
                                    R"(vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    float k = vx_edgeCoverage(st) * nb_Param0.x;
    return colour * (nb_texel(nb_Texture0, nb_Slot0, pixel) * k);
}
)");
    return text.c_str();
}

int VxNbEdgeMix::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    const float opacity = Param(0).x;
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x) {
            const float k = tile->InputPixel(2, x, y).w * opacity;
            out[x - r.x0] = edgeMix(tile->InputPixel(1, x, y), tile->InputPixel(0, x, y), k);
        }
    }
    return 0;
}

// The node shows within the coverage and wherever the background shows.
NBRect VxNbEdgeMix::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 1 || input == 2 ? rect : NBRectNull();
}

NBRect VxNbEdgeMix::GetROI(NBRenderer*, int, NBRect rect) { return rect; }
