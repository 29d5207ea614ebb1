/*
 * Adds the constant colour in slot 0 to the input in Shade, without regard to pixel position or
 * tile.
 */
#include <Vantrix/VxNbLightProgramAmbient.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramAmbient::VxNbLightProgramAmbient() : NBGeneratedNode(1, 1, 0, 0, -1)
{}

VxNbLightProgramAmbient::~VxNbLightProgramAmbient() = default;

const char* VxNbLightProgramAmbient::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramAmbient");
    return text;
}

NBVec4f VxNbLightProgramAmbient::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& c = ProgramSlot(0);
    // There is no clamp: 0.8 + 0.5 gives 1.3.
    return NBVec4f{in[0].x + c.x, in[0].y + c.y, in[0].z + c.z, in[0].w};
}
