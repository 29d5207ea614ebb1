/*
 * Loads a light's geometry and the image to cut into the inputs and parameter slots of the program
 * class it derives from, all within the constructor.
 */
#include <Vantrix/VxNbSpotLightStencil.h>

#include <Vantrix/VxNbLightMath.h>

#include <cmath>

VxNbSpotLightStencil::VxNbSpotLightStencil(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                           const KWVector3<double>& direction, const KWVector3<double>& normal,
                                           float innerAngle, float outerAngle,
                                           const KWMatrix44Tmpl<double>& screenToLocal)
{
    SetInput(0, input);
    SetParameter(0, float(position.x), float(position.y), float(position.z), 0.0f);
    // The slots do not follow the argument order: the direction goes to slot 2 and the normal to
    // slot 1.
    SetParameter(2, float(direction.x), float(direction.y), float(direction.z), 0.0f);
    SetParameter(1, float(normal.x), float(normal.y), float(normal.z), 0.0f);
    SetParameter(3, std::cos(innerAngle), 0.0f, 0.0f, 0.0f);
    SetParameter(4, std::cos(outerAngle), 0.0f, 0.0f, 0.0f);
    VxNbLightMath::setMatrixColumns(*this, 5, screenToLocal);
}

VxNbSpotLightStencil::~VxNbSpotLightStencil() = default;
