/*
 * Defines the destructor and the empty node reference given to agents.
 */
#include <Talvex/Effects/FxFilter/QVVxNbPixelTransformFixer.h>

#include <nimbrel/core/NBNode.h>

QVVxNbPixelTransformFixer::~QVVxNbPixelTransformFixer() = default;

NBRef<NBNode> QVVxNbPixelTransformFixer::getNimbrel(VxAgent&) { return {}; }
