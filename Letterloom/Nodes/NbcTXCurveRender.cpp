/*
 * Evaluates an implicit curve at a pixel and turns its distance from the edge into coverage. The
 * CPU entry points differ in where the position, colour and curve values come from, and they all
 * end in Paint, which calls Coverage when antialiasing is on. Drawn triangles bring the values in
 * their coordinate sets. ShadeGLSL repeats the arithmetic as shader text, so a change to Coverage
 * or Paint must be made there as well.
 */
#include <Letterloom/Nodes/NbcTXCurveRender.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

#include <algorithm>
#include <cmath>

namespace {

// The z component is skipped because a pixel position has z = 0 and w = 1.
float dot4(const NBVec4f& a, float x, float y) { return a.x * x + a.y * y + a.w; }

} // namespace

NbcTXCurveRender::NbcTXCurveRender() : NBGeneratedNode(0, 5, 0, 0, 0)
{
    // With aa at 0 Paint never calls Coverage, so these values fill the plane with opaque white.
    InitProgramSlot(0, 1, 1, 1, 1);
    InitProgramSlot(1, 0, 1, 0, 0);
    InitProgramSlot(2, 1, 0, 0, 0);
    InitProgramSlot(3, 0, 1, 0, 0);
    InitProgramSlot(4, 0, 0, 0, 1);
}

NbcTXCurveRender::~NbcTXCurveRender() = default;

const char* NbcTXCurveRender::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXCurveRender");
    return text;
}

unsigned NbcTXCurveRender::GetProperty(int property)
{
    return property == 20 ? 0u : NBGeneratedNode::GetProperty(property);
}

float NbcTXCurveRender::Coverage(float px, float py, const NBVec4f& csa, const NBVec4f& invx, const NBVec4f& invy,
                                 const NBVec4f& invw)
{
    const float curve = csa.x, sign = csa.y;
    const float posx = dot4(invx, px, py);
    const float posy = dot4(invy, px, py);
    const float posw = dot4(invw, px, py);
    const float u = posx / posw, v = posy / posw;
    const float f = sign * (curve * u * u - v + u * (1.0f - curve));
    const float w2 = posw * posw;
    // Quotient rule: the x derivative of posx is invx.x and that of posw is invw.x, which keeps
    // the gradient right under perspective.
    const float dudx = (posw * invx.x - posx * invw.x) / w2;
    const float dudy = (posw * invx.y - posx * invw.y) / w2;
    const float dvdx = (posw * invy.x - posy * invw.x) / w2;
    const float dvdy = (posw * invy.y - posy * invw.y) / w2;
    const float dfdu = 2.0f * u * curve + (1.0f - curve);
    const float dfdx = dfdu * dudx - dvdx;
    const float dfdy = dfdu * dudy - dvdy;
    // On the edge f is 0 and coverage 0.5. For a straight edge with identity rows and sign 1,
    // pixel (1, 1.5) has f = -0.5 and gradient length 1.414, so coverage is about 0.85.
    return std::clamp(0.5f - f / std::sqrt(dfdx * dfdx + dfdy * dfdy), 0.0f, 1.0f);
}

NBVec4f NbcTXCurveRender::Paint(float px, float py, const NBVec4f& c, const NBVec4f& csa, const NBVec4f& invx,
                                const NBVec4f& invy, const NBVec4f& invw)
{
    const float k = csa.z > 0.0f ? Coverage(px, py, csa, invx, invy, invw) : 1.0f;
    return NBVec4f{c.x * c.w * k, c.y * c.w * k, c.z * c.w * k, c.w * k};
}

NBVec4f NbcTXCurveRender::Shade(const NBTile&, const NBVec4f& p, const NBVec4f*) const
{
    // The position is used as given; the triangle entry points add the half pixel themselves.
    return Paint(p.x, p.y, ProgramSlot(0), ProgramSlot(1), ProgramSlot(2), ProgramSlot(3), ProgramSlot(4));
}

NBVec4f NbcTXCurveRender::Shade(const NBTile&, int x, int y, float, float, const NBVec4f& colour) const
{
    // Triangles without the further sets take the node's own function.
    return Paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, colour, ProgramSlot(1), ProgramSlot(2),
                 ProgramSlot(3), ProgramSlot(4));
}

NBVec4f NbcTXCurveRender::ShadeSets(const NBTile& tile, int x, int y, const NBVec4f* sets, int count,
                                    const NBVec4f& colour) const
{
    // Set 5 is the highest one read below. The fallback still reads set 0, so at least one set
    // must be present.
    if (count < 6)
        return Shade(tile, x, y, sets[0].x, sets[0].y, colour);
    return Paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, colour, sets[2], sets[3], sets[4],
                 sets[5]);
}

const char* NbcTXCurveRender::ShadeGLSL() const
{
    // The arithmetic of Coverage and Paint, on the triangle's sets 2 to 5.
    return R"(highp vec4 nb_curvePaint(highp vec2 q, highp vec4 colour, highp vec4 csa, highp vec4 invx,
                          highp vec4 invy, highp vec4 invw)
{
    highp float k = 1.0;
    if (csa.z > 0.0) {
        highp float curve = csa.x;
        highp float posx = invx.x * q.x + invx.y * q.y + invx.w;
        highp float posy = invy.x * q.x + invy.y * q.y + invy.w;
        highp float posw = invw.x * q.x + invw.y * q.y + invw.w;
        highp float u = posx / posw;
        highp float v = posy / posw;
        highp float f = csa.y * (curve * u * u - v + u * (1.0 - curve));
        highp float w2 = posw * posw;
        highp vec2 du = (posw * invx.xy - posx * invw.xy) / w2;
        highp vec2 dv = (posw * invy.xy - posy * invw.xy) / w2;
        highp float dfdu = 2.0 * u * curve + (1.0 - curve);
        highp vec2 df = dfdu * du - dv;
        k = clamp(0.5 - f / sqrt(dot(df, df)), 0.0, 1.0);
    }
    return vec4(colour.rgb * colour.a, colour.a) * k;
}
vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    return nb_curvePaint(pixel + vec2(0.5), colour, nb_TexCoord2, nb_TexCoord3, nb_TexCoord4, nb_TexCoord5);
}
)";
}
