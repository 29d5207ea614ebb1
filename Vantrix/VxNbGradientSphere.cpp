/*
 * Defines the constructor and destructor out of line, adding no behaviour.
 */
#include <Vantrix/VxNbGradientSphere.h>

VxNbGradientSphere::VxNbGradientSphere() = default;
VxNbGradientSphere::~VxNbGradientSphere() = default;
