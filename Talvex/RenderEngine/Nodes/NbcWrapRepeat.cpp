/*
 * Folds a coordinate into a repeating tile for the shading in NbcWrapNode.
 */
#include <Talvex/RenderEngine/Nodes/NbcWrapRepeat.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <cmath>

NbcWrapRepeat::NbcWrapRepeat() = default;

NbcWrapRepeat::~NbcWrapRepeat() = default;

const char* NbcWrapRepeat::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcWrapRepeat");
    return text;
}

float NbcWrapRepeat::Fold(float u, float size)
{
    // Floor rounds downwards, so u = −30 with size 100 gives 70.
    return u - size * Floor(u * Reciprocal(size));
}
