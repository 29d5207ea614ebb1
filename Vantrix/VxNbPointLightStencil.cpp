/*
 * Loads a light position, a plane normal and a matrix into the inherited node's parameters,
 * narrowing the vectors from double to float.
 */
#include <Vantrix/VxNbPointLightStencil.h>

#include <Vantrix/VxNbLightMath.h>

VxNbPointLightStencil::VxNbPointLightStencil(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                             const KWVector3<double>& normal,
                                             const KWMatrix44Tmpl<double>& screenToLocal)
{
    SetInput(0, input);
    SetParameter(0, float(position.x), float(position.y), float(position.z), 0.0f);
    SetParameter(1, float(normal.x), float(normal.y), float(normal.z), 0.0f);
    // Four columns from slot 2 take slots 2 to 5, directly after the normal.
    VxNbLightMath::setMatrixColumns(*this, 2, screenToLocal);
}

VxNbPointLightStencil::~VxNbPointLightStencil() = default;
