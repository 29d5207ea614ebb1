#include <Letterloom/Nodes/NbcTXCurveRender.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

#include <algorithm>
#include <cmath>

namespace {

float dot4(const NBVec4f& a, float x, float y) { return a.x * x + a.y * y + a.w; }

} // namespace

NbcTXCurveRender::NbcTXCurveRender() : NBGeneratedNode(0, 5, 0, 0, 0)
{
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
    const float dudx = (posw * invx.x - posx * invw.x) / w2;
    const float dudy = (posw * invx.y - posx * invw.y) / w2;
    const float dvdx = (posw * invy.x - posy * invw.x) / w2;
    const float dvdy = (posw * invy.y - posy * invw.y) / w2;
    const float dfdu = 2.0f * u * curve + (1.0f - curve);
    const float dfdx = dfdu * dudx - dvdx;
    const float dfdy = dfdu * dudy - dvdy;
    return std::clamp(0.5f - f / std::sqrt(dfdx * dfdx + dfdy * dfdy), 0.0f, 1.0f);
}

NBVec4f NbcTXCurveRender::Shade(const NBTile&, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& c = ProgramSlot(0);
    const NBVec4f& csa = ProgramSlot(1);
    const float k = csa.z > 0.0f ? Coverage(p.x, p.y, csa, ProgramSlot(2), ProgramSlot(3), ProgramSlot(4)) : 1.0f;
    return NBVec4f{c.x * c.w * k, c.y * c.w * k, c.z * c.w * k, c.w * k};
}
