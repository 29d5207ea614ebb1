/*
 * Holds the interface's one definition outside the header, the defaulted virtual destructor.
 */
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>

QVTextInfoDelegate::~QVTextInfoDelegate() = default;
