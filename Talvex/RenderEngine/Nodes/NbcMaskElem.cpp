/*
 * Applies finished mask coverage to a picture by a plain product.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcMaskElem::NbcMaskElem() : NBGeneratedNode(2, 0, 0, 0) {}

NbcMaskElem::~NbcMaskElem() = default;

const char* NbcMaskElem::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskElem");
    return text;
}

NBVec4f NbcMaskElem::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& a = in[0];
    const NBVec4f& b = in[1];
    // Alpha is scaled too, so coverage with equal lanes keeps a premultiplied picture
    // premultiplied.
    return NBVec4f{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
