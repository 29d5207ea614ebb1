/*
 * Defines the constructor and destructor, which add no setup to the planar shader's.
 */
#include <Vantrix/VxNbGradientPlanarMix.h>

VxNbGradientPlanarMix::VxNbGradientPlanarMix() = default;
VxNbGradientPlanarMix::~VxNbGradientPlanarMix() = default;
