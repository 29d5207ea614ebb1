/*
 * Adds nothing to the inherited fade shader but a type of its own.
 */
#include <Vantrix/VxNbSoftClip.h>

VxNbSoftClip::VxNbSoftClip() = default;
VxNbSoftClip::~VxNbSoftClip() = default;
