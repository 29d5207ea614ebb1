/*
 * Gives the same stored colour whatever the tile or position.
 */
#include <Vantrix/VxNbBackgroundGeneratorShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbBackgroundGeneratorShader::VxNbBackgroundGeneratorShader() : NBGeneratedNode(0, 1, 0, 0, -1)
{
}

VxNbBackgroundGeneratorShader::~VxNbBackgroundGeneratorShader() = default;

const char* VxNbBackgroundGeneratorShader::GetGLSLText() const
{
    // The function-local static looks the text up on the first call, and all instances then share
    // the pointer.
    static const char* const text = vxNodeProgramGLSL("VxNbBackgroundGeneratorShader");
    return text;
}

NBVec4f VxNbBackgroundGeneratorShader::Shade(const NBTile&, const NBVec4f&, const NBVec4f*) const
{
    return ProgramSlot(0);
}
