/*
 * Fades input 0 by one factor: ProgramForm spreads parameter 0's w over all four lanes of the
 * slot, and Shade multiplies lane by lane.
 */
#include <Letterloom/Nodes/NbcTXAlpha.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

NbcTXAlpha::NbcTXAlpha() : NBGeneratedNode(1, 1, 0, 1)
{
    KeepRaw(0, 0);
}

NbcTXAlpha::~NbcTXAlpha() = default;

const char* NbcTXAlpha::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXAlpha");
    return text;
}

NBVec4f NbcTXAlpha::ProgramForm(int, const NBVec4f& v) const
{
    return NBVec4f{v.w, v.w, v.w, v.w};
}

void NbcTXAlpha::Setup(const NBVec4f& parameter, float rows[4][4])
{
    // A w of 0.5 gives 0.5 on the diagonal, the same result as Shade.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            rows[i][j] = i == j ? parameter.w : 0.0f;
}

NBVec4f NbcTXAlpha::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& f = ProgramSlot(0);
    return NBVec4f{in[0].x * f.x, in[0].y * f.y, in[0].z * f.z, in[0].w * f.w};
}
