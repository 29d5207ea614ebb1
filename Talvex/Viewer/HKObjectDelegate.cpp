/*
 * Gives the object interface its destructor, which every implementer's destructor calls.
 */
#include <Talvex/Viewer/HKObjectDelegate.h>

HKObjectDelegate::~HKObjectDelegate() = default;
