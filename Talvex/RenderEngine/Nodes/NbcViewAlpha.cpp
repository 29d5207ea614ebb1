/*
 * Blends between alpha and its inverse; ProgramForm copies the one amount into the three lanes
 * that Shade reads per colour.
 */
#include <Talvex/RenderEngine/Nodes/NbcViewAlpha.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcViewAlpha::NbcViewAlpha() : NBGeneratedNode(1, 1, 0, 1) { KeepRaw(0, 0); }

NbcViewAlpha::~NbcViewAlpha() = default;

const char* NbcViewAlpha::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcViewAlpha");
    return text;
}

NBVec4f NbcViewAlpha::ProgramForm(int, const NBVec4f& v) const { return NBVec4f{v.x, v.x, v.x, 0.0f}; }

NBVec4f NbcViewAlpha::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const float a = in[0].w;
    const NBVec4f& k = ProgramSlot(0);
    // With a = 0.25, k = 1 gives 0.5 · 1 + 0.25 = 0.75, and k = 0 gives 0.25.
    return NBVec4f{(1.0f - 2.0f * a) * k.x + a, (1.0f - 2.0f * a) * k.y + a, (1.0f - 2.0f * a) * k.z + a, 1.0f};
}
