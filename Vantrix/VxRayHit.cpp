#include <Vantrix/VxRayHit.h>

#include <Vantrix/VxSceneInstance.h>

VxRayHit::VxRayHit() = default;
VxRayHit::VxRayHit(const VxRayHit& other) = default;
VxRayHit& VxRayHit::operator=(const VxRayHit& other) = default;
VxRayHit::~VxRayHit() = default;
