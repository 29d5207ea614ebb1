/*
 * Decodes a normal map pixel, flips x and y on request and scales the result to unit length.
 * ProgramForm keeps the switch negated, so Shade only has to test for a negative sign.
 */
#include <Vantrix/NbcNormalMapToBumpMap.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

NbcNormalMapToBumpMap::NbcNormalMapToBumpMap() : NBGeneratedNode(1, 1, 0, 1, -1) { KeepRaw(0, 0); }

NbcNormalMapToBumpMap::~NbcNormalMapToBumpMap() = default;

const char* NbcNormalMapToBumpMap::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("NbcNormalMapToBumpMap");
    return text;
}

NBVec4f NbcNormalMapToBumpMap::ProgramForm(int, const NBVec4f& v) const { return NBVec4f{-v.x, -v.x, 0.0f, 0.0f}; }

NBVec4f NbcNormalMapToBumpMap::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& flip = ProgramSlot(0);
    // Red and green are expanded but blue is not: (0.8, 0.5, 0.8) decodes to (0.6, 0, 0.8).
    float x = 2.0f * in[0].x - 1.0f;
    float y = 2.0f * in[0].y - 1.0f;
    const float z = in[0].z;
    if (flip.x < 0.0f)
        x = -x;
    if (flip.y < 0.0f)
        y = -y;
    const float k = 1.0f / std::sqrt(x * x + y * y + z * z);
    return NBVec4f{x * k, y * k, z * k, 1.0f};
}
