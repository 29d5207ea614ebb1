#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBRef.h>

class KWColorSpaceHandle;
class NBNode;

/// The input (in working colour space `working`) limited to the gamut of
/// `gamut`: conformed into `gamut`, clamped to [0, 1] with colour at most
/// alpha, and conformed back into `working`. The clamp is inserted even when
/// the two spaces are equal. Both conversions work on straight colour.
QV_EXPORT NBRef<NBNode> QVAddGamutClip(const NBRef<NBNode>& input, const KWColorSpaceHandle& working,
                                       const KWColorSpaceHandle& gamut);
