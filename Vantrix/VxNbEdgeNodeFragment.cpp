/*
 * Multiplies an image by an edge falloff and an opacity, either as a node over two inputs or as a
 * fragment of the polygon rasterizer. The node form multiplies channel by channel, while the
 * fragment form takes one coverage number from edgeCoverage and applies it to all four channels.
 * The C++ and GLSL versions of that lookup follow the same steps and must stay in agreement. Both
 * are static, so other fragments can share them.
 */
#include <Vantrix/VxNbEdgeNodeFragment.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>
#include <string>

// Input 0 nearest, input 1 linear; the caller's parameter 0 in raw slot 0
// (block slot 1).
VxNbEdgeNodeFragment::VxNbEdgeNodeFragment() : NBGeneratedNode(2, 1, 0, 1)
{
    OrFlags(kNBFlagPointwise);
    FilterInput(1, true);
    // ProgramForm overwrites y, z and w in the program slot, so the values as set have to be kept
    // apart.
    KeepRaw(0, 0);
    InitProgramSlot(0, 1.0f, 1.0f, 1.0f, 1.0f);
}

VxNbEdgeNodeFragment::~VxNbEdgeNodeFragment() = default;

const char* VxNbEdgeNodeFragment::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbEdgeNodeFragment");
    return text;
}

NBVec4f VxNbEdgeNodeFragment::ProgramForm(int index, const NBVec4f& v) const
{
    // Spreading x lets the node form multiply lane by lane: (0.5, 0, 0, 0) becomes 0.5 in all four
    // channels.
    return index == 0 ? NBVec4f{v.x, v.x, v.x, v.x} : v;
}

NBVec4f VxNbEdgeNodeFragment::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& k = ProgramSlot(0);
    return NBVec4f{in[0].x * in[1].x * k.x, in[0].y * in[1].y * k.y, in[0].z * in[1].z * k.z,
                   in[0].w * in[1].w * k.w};
}

float VxNbEdgeNodeFragment::edgeCoverage(const NBTile& tile, int input, float s, float t)
{
    // The index is checked against the input count before the array is read; a missing texture
    // counts as full coverage.
    if (input >= tile.numInputs || !tile.input[input])
        return 1.0f;
    const NBRect r = tile.inputRect[input];
    // An empty rectangle would give the clamps below a lower bound above the upper one, which
    // std::clamp does not allow.
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return 1.0f;
    // Linear between texel centres, clamped to the edge texels.
    const double u = std::clamp(double(s), r.x0 + 0.5, r.x1 - 0.5) - 0.5;
    const double v = std::clamp(double(t), r.y0 + 0.5, r.y1 - 0.5) - 0.5;
    // Floor, not truncation, keeps the fractions within 0 to 1 for negative coordinates too. With
    // texels 0 to 3, s = 1.75 gives u = 1.25: texels 1 and 2, fraction 0.25.
    const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
    // At the last texel centre the right or lower neighbour would lie outside the rectangle. With
    // x1 = 4 and s = 9, u is 3 and both columns are texel 3.
    const int i1 = std::min(i0 + 1, r.x1 - 1), j1 = std::min(j0 + 1, r.y1 - 1);
    const float fx = static_cast<float>(u - i0), fy = static_cast<float>(v - j0);
    // Coverage is the w channel of the edge texture; its other channels play no part here.
    const float a = tile.InputPixel(input, i0, j0).w, b = tile.InputPixel(input, i1, j0).w;
    const float c = tile.InputPixel(input, i0, j1).w, d = tile.InputPixel(input, i1, j1).w;
    return (a + (b - a) * fx) * (1.0f - fy) + (c + (d - c) * fx) * fy;
}

const char* VxNbEdgeNodeFragment::edgeCoverageGLSL()
{
    // Texel by texel as above (the texture samples nearest).
    return R"(float vx_edgeCoverage(vec2 st)
{
    vec4 r = nb_Rect1;
    if (r.z <= r.x || r.w <= r.y)
        return 1.0;
    vec2 u = clamp(st, r.xy + 0.5, r.zw - 0.5) - 0.5;
    vec2 i0 = floor(u);
    vec2 i1 = min(i0 + 1.0, r.zw - 1.0);
    vec2 f = u - i0;
    float a = nb_texel(nb_Texture1, nb_Slot1, i0).w;
    float b = nb_texel(nb_Texture1, nb_Slot1, vec2(i1.x, i0.y)).w;
    float c = nb_texel(nb_Texture1, nb_Slot1, vec2(i0.x, i1.y)).w;
    float d = nb_texel(nb_Texture1, nb_Slot1, i1).w;
    return (a + (b - a) * f.x) * (1.0 - f.y) + (c + (d - c) * f.x) * f.y;
}
)";
}

const char* VxNbEdgeNodeFragment::coverageShadeGLSL()
{
    static const std::string& text =
        *new const std::string(std::string(edgeCoverageGLSL()) + R"(vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    float k = vx_edgeCoverage(st) * nb_Param0.x;
    return colour * nb_texel(nb_Texture0, nb_Slot0, pixel) * k;
}
)");
    return text.c_str();
}

const char* VxNbEdgeNodeFragment::ShadeGLSL() const
{
    return coverageShadeGLSL();
}

NBVec4f VxNbEdgeNodeFragment::Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const
{
    const float k = edgeCoverage(tile, 1, s, t) * ProgramSlot(0).x;
    const NBVec4f p = tile.numInputs > 0 && tile.input[0] ? tile.InputPixel(0, x, y) : NBVec4f{};
    return NBVec4f{colour.x * p.x * k, colour.y * p.y * k, colour.z * p.z * k, colour.w * p.w * k};
}

NBRect VxNbEdgeNodeFragment::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 0)
        return rect;
    if (input == 1)
        return NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1));
    return NBRectNull();
}

NBRect VxNbEdgeNodeFragment::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    return GetDOD(renderer, input, rect);
}
