/*
 * Paints input 0's alpha in a straight colour, either as a matrix from Setup or pixel by pixel in
 * Shade.
 */
#include <Letterloom/Nodes/NbcTXColor.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

NbcTXColor::NbcTXColor() : NBGeneratedNode(1, 1, 0, 0) {}

NbcTXColor::~NbcTXColor() = default;

const char* NbcTXColor::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXColor");
    return text;
}

void NbcTXColor::Setup(const NBVec4f& c, float rows[4][4])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            rows[i][j] = 0.0f;
    rows[3][0] = c.x * c.w;
    rows[3][1] = c.y * c.w;
    rows[3][2] = c.z * c.w;
    rows[3][3] = c.w;
}

NBVec4f NbcTXColor::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& c = ProgramSlot(0);
    // Colour (1, 0.5, 0, 0.5) over alpha 0.5 gives k = 0.25 and the output (0.25, 0.125, 0, 0.25).
    const float k = c.w * in[0].w;
    return NBVec4f{c.x * k, c.y * k, c.z * k, k};
}
