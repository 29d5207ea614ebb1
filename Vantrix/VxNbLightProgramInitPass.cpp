/*
 * Fills the plane with one colour: Shade ignores its arguments and returns slot 0 as it is, alpha
 * included.
 */
#include <Vantrix/VxNbLightProgramInitPass.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramInitPass::VxNbLightProgramInitPass() : NBGeneratedNode(0, 1, 0, 0, -1)
{}

VxNbLightProgramInitPass::~VxNbLightProgramInitPass() = default;

const char* VxNbLightProgramInitPass::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramInitPass");
    return text;
}

NBVec4f VxNbLightProgramInitPass::Shade(const NBTile&, const NBVec4f&, const NBVec4f*) const
{
    // The node declares zero inputs, so the input array must not be read here.
    return ProgramSlot(0);
}
