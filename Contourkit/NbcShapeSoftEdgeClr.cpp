/*
 * Multiplies by one colour parameter in two roles. As a node of its own it uses GetGLSLText and
 * the Shade that takes input pixels; as a drawing node's fragment program it uses ShadeGLSL and
 * the Shade that takes coordinates, which also bring in the primitive's colour and the edge
 * coverage. Each role has a GLSL and a C++ version that must agree. The static coverage functions
 * also serve NbcShapeSoftEdgeFalloff, so a change to them reaches both classes.
 */
#include <Contourkit/NbcShapeSoftEdgeClr.h>

#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* const kMultiplyGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * nb_ProgramLocal0;
}
)";

} // namespace

NbcShapeSoftEdgeClr::NbcShapeSoftEdgeClr() : NBGeneratedNode(1, 1, 0, 0, -1) { InitProgramSlot(0, 0, 0, 0, 0); }

NbcShapeSoftEdgeClr::~NbcShapeSoftEdgeClr() = default;

const char* NbcShapeSoftEdgeClr::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kMultiplyGLSL,
                            NBProgramText::MakeSignature(0x101, 2, 1, 0, 1, 1, 1, 1)));
    return text.c_str();
}

float NbcShapeSoftEdgeClr::edgeCoverage(const NBTile& tile, float s, float t)
{
    // The count is tested first, so the input array is read at this index only when the tile has
    // that many inputs.
    if (tile.numInputs <= kEdgeInput || !tile.input[kEdgeInput])
        return 1.0f;
    const NBRect r = tile.inputRect[kEdgeInput];
    // An empty rectangle would give std::clamp a lower bound above its upper one, which it does
    // not allow.
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return 1.0f;
    // Linear between texel centres, clamped to the edge texels.
    const double u = std::clamp(double(s), r.x0 + 0.5, r.x1 - 0.5) - 0.5;
    // Texel centres lie at halves, so taking off 0.5 puts them on whole numbers. With rows 0 to 4,
    // t = 2.25 gives v = 1.75: rows 1 and 2 are mixed with fy = 0.75.
    const double v = std::clamp(double(t), r.y0 + 0.5, r.y1 - 0.5) - 0.5;
    // floor, not a bare cast, because the rectangle may start below zero: -1.5 must give -2, where
    // a cast would give -1.
    const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
    // On the last texel the neighbour would lie outside the rectangle; it is held at the edge,
    // where the fraction is 0 anyway.
    const int i1 = std::min(i0 + 1, r.x1 - 1), j1 = std::min(j0 + 1, r.y1 - 1);
    const float fx = static_cast<float>(u - i0), fy = static_cast<float>(v - j0);
    const float a = tile.InputPixel(kEdgeInput, i0, j0).w, b = tile.InputPixel(kEdgeInput, i1, j0).w;
    const float c = tile.InputPixel(kEdgeInput, i0, j1).w, d = tile.InputPixel(kEdgeInput, i1, j1).w;
    return (a + (b - a) * fx) * (1.0f - fy) + (c + (d - c) * fx) * fy;
}

const char* NbcShapeSoftEdgeClr::ShadeGLSL() const { return coverageProgram(); }

const char* NbcShapeSoftEdgeClr::coverageProgram()
{
    // The GLSL twin of edgeCoverage, followed by the product. The edge input's number is written
    // into the names nb_Rect1, nb_Texture1 and nb_Slot1, so changing kEdgeInput alone would leave
    // this text reading the old input.
    return R"(float ck_edgeCoverage(vec2 st)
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
vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    return colour * nb_Param0 * ck_edgeCoverage(st);
}
)";
}

NBVec4f NbcShapeSoftEdgeClr::Shade(const NBTile& tile, int, int, float s, float t, const NBVec4f& colour) const
{
    // The coverage scales alpha together with the colours, so a premultiplied colour stays
    // premultiplied along the soft edge.
    const float k = edgeCoverage(tile, s, t);
    const NBVec4f p = ProgramSlot(0);
    return NBVec4f{colour.x * p.x * k, colour.y * p.y * k, colour.z * p.z * k, colour.w * p.w * k};
}

NBVec4f NbcShapeSoftEdgeClr::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f p = ProgramSlot(0);
    return NBVec4f{in[0].x * p.x, in[0].y * p.y, in[0].z * p.z, in[0].w * p.w};
}

NBRect NbcShapeSoftEdgeClr::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBRect NbcShapeSoftEdgeClr::GetROI(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }
