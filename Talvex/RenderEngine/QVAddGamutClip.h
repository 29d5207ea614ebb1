#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBRef.h>

class KWColorSpaceHandle;
class NBNode;

/// The premultiplied input (in working colour space `working`) limited to the
/// gamut of `gamut`: conformed into `gamut`, its colour clamped to [0, alpha],
/// and conformed back into `working`. The clamp is inserted even when the two
/// spaces are equal. Both conversions take and give premultiplied colour and
/// apply the spaces' curves to the straight colour, so a colour the gamut
/// holds passes unchanged at any alpha.
QV_EXPORT NBRef<NBNode> QVAddGamutClip(const NBRef<NBNode>& input, const KWColorSpaceHandle& working,
                                       const KWColorSpaceHandle& gamut);
