/*
 * Folds a coordinate into a mirrored tile for the shading in NbcWrapNode.
 */
#include <Talvex/RenderEngine/Nodes/NbcWrapMirror.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <cmath>

NbcWrapMirror::NbcWrapMirror() = default;

NbcWrapMirror::~NbcWrapMirror() = default;

const char* NbcWrapMirror::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcWrapMirror");
    return text;
}

float NbcWrapMirror::Fold(float u, float size)
{
    const float period = 2.0f * size;
    // For size 100, u = −30 gives v = 170, which reflects to 100 − 70 = 30.
    const float v = u - period * Floor(u * Reciprocal(period));
    return size - std::fabs(v - size);
}
