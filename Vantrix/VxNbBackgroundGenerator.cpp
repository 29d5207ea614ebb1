/*
 * Defines only the special members; the drawing is all inherited.
 */
#include <Vantrix/VxNbBackgroundGenerator.h>

VxNbBackgroundGenerator::VxNbBackgroundGenerator() = default;
VxNbBackgroundGenerator::~VxNbBackgroundGenerator() = default;
