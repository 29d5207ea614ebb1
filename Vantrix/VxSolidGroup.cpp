/*
 * Defines the solid group's defaulted construction and destruction, its KWPtr factory and its
 * reported class name.
 */
#include <Vantrix/VxSolidGroup.h>

VxSolidGroup::VxSolidGroup() = default;
VxSolidGroup::VxSolidGroup(const VxSolidGroup& other) = default;
VxSolidGroup::~VxSolidGroup() = default;

KWPtr<VxSolidGroup> VxSolidGroup::make() { return KWPtr<VxSolidGroup>(new VxSolidGroup()); }

const char* VxSolidGroup::className() const { return "VxSolidGroup"; }
