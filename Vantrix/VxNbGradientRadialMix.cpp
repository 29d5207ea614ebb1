/*
 * Defines the constructor and destructor out of line, adding no behaviour.
 */
#include <Vantrix/VxNbGradientRadialMix.h>

VxNbGradientRadialMix::VxNbGradientRadialMix() = default;
VxNbGradientRadialMix::~VxNbGradientRadialMix() = default;
