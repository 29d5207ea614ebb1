/*
 * Defines the constructor and destructor out of line, adding no behaviour.
 */
#include <Vantrix/VxNbGrid.h>

VxNbGrid::VxNbGrid() = default;
VxNbGrid::~VxNbGrid() = default;
