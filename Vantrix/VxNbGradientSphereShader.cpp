/*
 * Colours a pixel by turning its position into a view direction, the direction into an angle from
 * an axis, and the angle into a position along a gradient image. Shade does this on the CPU, with
 * GradientParameter supplying the angle step; BindTexture supplies the image's domain to the GLSL
 * program. Both rely on ProgramForm having packed the matrix rows.
 */
#include <Vantrix/VxNbGradientSphereShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

VxNbGradientSphereShader::VxNbGradientSphereShader() : NBGeneratedNode(1, 5, 0, 3, 0)
{
    for (int i = 0; i < 3; ++i)
        KeepRaw(i, i);
    SampleAt(0, 5, true);
}

VxNbGradientSphereShader::~VxNbGradientSphereShader() = default;

const char* VxNbGradientSphereShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbGradientSphereShader");
    return text;
}

NBVec4f VxNbGradientSphereShader::ProgramForm(int index, const NBVec4f& v) const
{
    // Row (a, b, c, d) becomes (a, b, d, 0), so Shade finds the translation in z, not in w.
    if (index <= 2)
        return NBVec4f{v.x, v.y, v.w, 0.0f};
    return v;
}

int VxNbGradientSphereShader::BindTexture(NBHandler* handler, int unit)
{
    // The base binding goes first and its failure is returned unchanged; slot 6 is written only
    // for unit 0.
    const int status = NBGeneratedNode::BindTexture(handler, unit);
    if (status != 0 || unit != 0)
        return status;
    NBRenderer* r = handler->Renderer();
    // Without a renderer or an input, the null rectangle's values are sent.
    const NBRect d = r && GetInput(0) ? r->GetDOD(GetInput(0)) : NBRectNull();
    handler->SetProgramLocal(6, static_cast<float>(d.x0), static_cast<float>(d.y0), static_cast<float>(d.Width()),
                             static_cast<float>(d.Height()));
    return 0;
}

float VxNbGradientSphereShader::GradientParameter(float dx, float dy, float dz) const
{
    const NBVec4f& axis = ProgramSlot(3);
    const NBVec4f& angles = ProgramSlot(4);
    const float c = dx * axis.x + dy * axis.y + dz * axis.z;
    const float ac = std::fabs(c);
    // A polynomial stands in for acos on |c|, and negative c is mirrored about a right angle: c =
    // 0 gives 1.5707, c = -1 gives 3.1416. The max keeps rounding that pushes |c| past 1 from
    // reaching sqrt as a negative.
    const float t = std::sqrt(std::max(1.0f - ac, 0.0f))
                    * (((-0.01872929931f * ac + 0.07426100224f) * ac - 0.2121143937f) * ac + 1.570728779f);
    const float theta = c < 0.0f ? 3.141592741f - t : t;
    const float span = angles.y - angles.x;
    if (std::fabs(span) <= 1e-7f)
        return theta <= angles.x ? 0.0f : 1.0f;
    return (theta - angles.x) / span;
}

NBVec4f VxNbGradientSphereShader::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& r0 = ProgramSlot(0);
    const NBVec4f& r1 = ProgramSlot(1);
    const NBVec4f& r2 = ProgramSlot(2);
    float dx = r0.x * p.x + r0.y * p.y + r0.z;
    float dy = r1.x * p.x + r1.y * p.y + r1.z;
    float dz = r2.x * p.x + r2.y * p.y + r2.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero direction is left as it is, which avoids dividing by zero; its cosine is then 0.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    const float u = GradientParameter(dx, dy, dz);
    const NBRect d = tile.numInputs > 0 ? tile.inputDOD[0] : NBRectNull();
    const float x0 = static_cast<float>(d.x0);
    const float w = static_cast<float>(d.Width());
    // Held half a texel inside the domain: with x0 = 0 and w = 256, u = 0 reads at 0.5 and u = 1
    // at 255.5.
    const float x = std::min(std::max(x0 + u * w, x0 + 0.5f), x0 + w - 0.5f);
    const float y = static_cast<float>(d.y0) + 0.5f * static_cast<float>(d.Height());
    const NBVec4f s = SampleInput(tile, 0, x, y);
    return NBVec4f{s.x * s.w, s.y * s.w, s.z * s.w, s.w};
}
