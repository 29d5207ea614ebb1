/*
 * Mixes a reflection into a layer in Shade after scaling each by its own factor from parameter 0.
 */
#include <Vantrix/VxNbReflectionShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbReflectionShader::VxNbReflectionShader() : NBGeneratedNode(2, 1, 0, 0, -1)
{
}

VxNbReflectionShader::~VxNbReflectionShader() = default;

const char* VxNbReflectionShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbReflectionShader");
    return text;
}

NBVec4f VxNbReflectionShader::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& k = ProgramSlot(0);
    const NBVec4f l = VxNodeMath::mul(in[0], k.x);
    const NBVec4f r = VxNodeMath::mul(in[1], k.y);
    // The alpha comes to l.w * (1 - r.w) + r.w * l.w = l.w, so the reflection leaves the layer's
    // coverage as it was: l.w = 1 and r.w = 0.5 give 0.5 + 0.5 = 1.
    return VxNodeMath::add(VxNodeMath::mul(l, 1.0f - r.w), VxNodeMath::mul(r, l.w));
}
