/*
 * Defines the host interface's destructor, its one virtual that isn't pure.
 */
#include <Talvex/Viewer/HKHostDelegate.h>

HKHostDelegate::~HKHostDelegate() = default;
