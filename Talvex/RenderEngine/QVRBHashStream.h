#pragma once

#include <Talvex/TalvexExport.h>

struct CMTime;
class KWHashWriteStream;
class RBPlexaEffect;
class RBSVContext;
class RBStreamVideo;

/// Adds the identity of the host media frame a stream shows at a time to a
/// render hash, so that cached renders of a hosted template change when the
/// host's media changes.
///
/// Nothing without a stream. A time before zero counts as zero; the host
/// effect (may be null: then the time becomes the all-zero time value) maps
/// it to its component time; a valid offset is subtracted (saturating); the
/// stream's clip then adds its frame digest (QVRBAddMD5AtTimeToHash).
QV_EXPORT void QVRBHashStream(RBPlexaEffect* effect, RBStreamVideo* stream, const CMTime& time,
                              const CMTime& offset, RBSVContext* context, KWHashWriteStream& hash);
