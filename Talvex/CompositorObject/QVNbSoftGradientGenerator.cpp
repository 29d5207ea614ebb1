/*
 * Answers domain queries from the rectangle last stored, ignoring the renderer and rectangle
 * passed in.
 */
#include <Talvex/CompositorObject/QVNbSoftGradientGenerator.h>

QVNbSoftGradientGenerator::QVNbSoftGradientGenerator() = default;
QVNbSoftGradientGenerator::~QVNbSoftGradientGenerator() = default;

NBRect QVNbSoftGradientGenerator::GetDOD(NBRenderer*, int index, NBRect)
{
    return index == 0 ? _dod : NBRectNull();
}
